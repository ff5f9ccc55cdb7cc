// Execute and Version Check on the window: the enabling of the controls event by event, through
// a whole update and through each kind of failure, the busy guard and the report box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <algorithm>
#include <optional>
#include <ostream>

#include "device/shipped_device.h"
#include "dialog_rig.h"
#include "midi/midi_backends.h"
#include "midi/midi_system_holder.h"
#include "midi/null_midi_system.h"
#include "update/firmware_image.h"
#include "update/flash_steps.h"

namespace rqt60::test {
namespace {

using Action = FaultRule::Action;

const Enabling kAllOn{true, true, true, true};

TEST(UpdateOnControls, WholeRunThenRescan) {
    BoxRecorder boxes;
    DialogRig rig;
    EXPECT_EQ(rig.enabling(), kAllOn);

    QTest::mouseClick(rig.dialog.Control(ControlId::kExecute), Qt::LeftButton);
    // The worker reaches the widgets only through this thread, so this is the state the
    // handler left.
    EXPECT_EQ(rig.enabling(), (Enabling{false, false, false, false}));
    EXPECT_EQ(rig.dialog.session().busy.load(), 1);

    ASSERT_TRUE(rig.WaitForWorker());
    EXPECT_TRUE(boxes.seen.empty()) << boxes.texts().join(" | ").toStdString();
    EXPECT_EQ(rig.enabling(), (Enabling{false, false, true, false}));
    EXPECT_EQ(rig.dialog.session().busy.load(), 0);
    EXPECT_EQ(rig.text(ControlId::kStatusLine), "Version update completed.");
    EXPECT_EQ(rig.text(ControlId::kStepCounter), "2/2");
    EXPECT_EQ(rig.progress()->maximum(), kFirmwareImageSize);
    EXPECT_EQ(rig.progress()->value(), kFirmwareImageSize);

    rig.midi.WaitUntilIdle();
    const auto image = LoadFirmwareImage(kMainImageId);
    ASSERT_TRUE(image);
    const bool written = rig.midi.WithModel([&](DeviceModel& m) {
        const auto main = m.Region(kMainRegion);
        return m.finishCount() == 1 && std::equal(main.begin(), main.end(), image->bytes.begin());
    });
    EXPECT_TRUE(written);

    // Only a rescan that finds the device turns Execute and Version Check on again.
    QTest::mouseClick(rig.dialog.Control(ControlId::kRescan), Qt::LeftButton);
    EXPECT_EQ(rig.enabling(), (Enabling{true, true, true, false}));
    EXPECT_EQ(rig.text(ControlId::kStatusLine), "");
    EXPECT_EQ(rig.text(ControlId::kStepCounter), "");
    EXPECT_EQ(rig.progress()->value(), 0);
    EXPECT_EQ(rig.progress()->maximum(), kFirmwareImageSize);  // the range stays
}

// Execute is the default button, so a stray Return starts a run; the question before the erase
// then has No as its default, so a second Return ends the run with the device untouched. The
// question names the device's port, the version it replaces and the one it writes, and says
// TEST FIRMWARE when that is what the program carries.
TEST(UpdateOnControls, ReturnThenReturnAgainStartsNoErase) {
    BoxRecorder boxes;
    DeviceModel model;
    model.SetStamp(kMainRegion, "1.05");
    DialogRig rig(DeviceWithThroughPort(), std::move(model));
    rig.dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.dialog));
    rig.dialog.Control(ControlId::kStatusLine)->setFocus();
    // Return goes where the box's focus is once it is up; a box still up a while later is
    // closed with Esc, so a Return that went astray fails the test rather than hanging it.
    bool focusOnNo = false;
    boxes.answerQuestion = [&](QMessageBox& box) {
        QTimer::singleShot(0, &box, [&box, &focusOnNo] {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
            QWidget* focus = box.focusWidget();
            focusOnNo = focus != nullptr && focus == box.button(QMessageBox::No);
            QTest::keyClick(focus != nullptr ? focus : &box, Qt::Key_Return);
        });
        QTimer::singleShot(5000, &box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
    };

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(rig.WaitForWorker());
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_TRUE(focusOnNo);
    EXPECT_TRUE(boxes.seen.empty()) << boxes.texts().join(" | ").toStdString();

    rig.midi.WaitUntilIdle();
    rig.midi.WithModel([](DeviceModel& m) {
        EXPECT_EQ(m.CountRequests(RequestKind::EnterUpdate) + m.CountRequests(RequestKind::Erase) +
                      m.CountRequests(RequestKind::Write),
                  0);
        EXPECT_FALSE(m.inUpdateMode());
    });
    EXPECT_EQ(rig.enabling(), (Enabling{true, false, true, false}));
    EXPECT_EQ(rig.text(ControlId::kStatusLine), "");
    EXPECT_EQ(rig.text(ControlId::kStepCounter), "");

    const BoxSeen& question = boxes.questions[0];
    const std::string text = question.text.toStdString();
    const std::string to = LoadFirmwareImage(kMainImageId)->VersionStamp();
    EXPECT_NE(text.find("TARN RQT-60 on \"TARN RQT-60\""), std::string::npos) << text;
    EXPECT_NE(text.find("version 1.05"), std::string::npos) << text;
    EXPECT_NE(text.find(to), std::string::npos) << text;
    EXPECT_NE(text.find("Keep the device connected"), std::string::npos) << text;
    const bool test = LoadFirmwareImage(kMainImageId)->testImage;
    EXPECT_EQ(question.caption.contains("TEST FIRMWARE"), test);
    EXPECT_EQ(text.find("TEST FIRMWARE") != std::string::npos, test);
    EXPECT_EQ(question.icon, test ? QMessageBox::Warning : QMessageBox::Question);
}

// A device that answers no read: the window says "completed", and beside it that nothing could
// be verified.
TEST(UpdateOnControls, CompletedButNotVerifiedSaysSoInTheStatusLine) {
    BoxRecorder boxes;
    DeviceConfig noReads;
    noReads.maxReadLength = 0;
    DialogRig rig(DeviceWithThroughPort(), DeviceModel(noReads));
    QTest::mouseClick(rig.dialog.Control(ControlId::kExecute), Qt::LeftButton);
    ASSERT_TRUE(rig.WaitForWorker());
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(rig.text(ControlId::kStatusLine),
              "Version update completed. Not verified: the device does not answer read requests.");
    EXPECT_EQ(rig.enabling(), (Enabling{false, false, true, false}));
}

// A stamp is four bytes of the device's, shown one character each, never decoded as UTF-8.
TEST(UpdateOnControls, VersionReportShowsStampBytesAsTheyAre) {
    BoxRecorder boxes;
    DeviceModel model;
    model.SetStamp(kBootRegion, "1.\xE9\xFF");
    model.SetStamp(kSubRegion, "\xC3\xA9.0");
    model.SetStamp(kMainRegion, "1.00");
    DialogRig rig(DeviceWithThroughPort(), std::move(model));
    QTest::mouseClick(rig.dialog.Control(ControlId::kVersionCheck), Qt::LeftButton);
    ASSERT_TRUE(rig.WaitForWorker());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_TRUE(boxes.seen[0].text.startsWith(QStringLiteral("BOOT:\t\t1.\u00E9\u00FF ")))
        << boxes.seen[0].text.toStdString();
    EXPECT_TRUE(boxes.seen[0].text.contains(QStringLiteral("SUB: \t\t\u00C3\u00A9.0 ")))
        << boxes.seen[0].text.toStdString();
}

struct FailureCase {
    const char* name;
    bool versionCheck;  // else Execute
    std::vector<FaultRule> faults;
    DeviceConfig device;
    const char* box;
    const char* statusLineAfter;  // the texts of erase and write failures stay on screen
};

// Test output names the case instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailureOnControls : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureOnControls, ShowsTextAndEndsBusy) {
    const FailureCase& c = GetParam();
    BoxRecorder boxes;
    DialogRig rig(DeviceWithThroughPort(), DeviceModel(c.device));
    rig.SetFaults(c.faults);

    const int button = c.versionCheck ? ControlId::kVersionCheck : ControlId::kExecute;
    QTest::mouseClick(rig.dialog.Control(button), Qt::LeftButton);
    EXPECT_EQ(rig.enabling(), (Enabling{false, c.versionCheck, false, false}));
    ASSERT_TRUE(rig.WaitForWorker());

    ASSERT_EQ(boxes.seen.size(), 1u) << boxes.texts().join(" | ").toStdString();
    EXPECT_EQ(boxes.seen[0].text, c.box);
    EXPECT_EQ(boxes.seen[0].caption, "Error");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    // EndBusy gives back Execute and Rescan Device; Version Check keeps what the handler left.
    EXPECT_EQ(rig.enabling(), (Enabling{true, c.versionCheck, true, false}));
    EXPECT_EQ(rig.dialog.session().busy.load(), 0);
    EXPECT_EQ(rig.text(ControlId::kStatusLine), c.statusLineAfter);

    // The window is usable again: the next click starts a new run instead of "In Progress.".
    rig.SetFaults(std::vector<FaultRule>{});
    rig.midi.WithModel([](DeviceModel& m) { return m.config() = DeviceConfig{}; });
    QTest::mouseClick(rig.dialog.Control(button), Qt::LeftButton);
    ASSERT_TRUE(rig.WaitForWorker());
    EXPECT_EQ(boxes.seen.size(), c.versionCheck ? 2u : 1u);  // the report box, or none
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureOnControls,
    // What the window adds to the procedures' failures, once for each way they end: the texts
    // cleared, the texts kept where an erase or write stopped, and Version Check left on.
    ::testing::Values(FailureCase{"IdentityTimeOut",
                                  false,
                                  {Rule(Action::Drop, RequestKind::Identity)},
                                  {},
                                  "Time out error(1)",
                                  ""},
                      FailureCase{"WriteTimeOut",
                                  false,
                                  {Rule(Action::Drop, RequestKind::Write, -1, 1, 5)},
                                  {},
                                  "Time out error(4)",
                                  "Data transmit  1280 / 262144 "},
                      FailureCase{"VersionReadTimeOut",
                                  true,
                                  {Rule(Action::Drop, RequestKind::Read)},
                                  {},
                                  "Time out error(6)",
                                  ""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A device that stops answering: after a quiet moment the bar goes busy and the window shows the
// busy cursor, the status line keeping its text; during an unanswered identity request (three of
// them, half a minute in all), during an unanswered erase, and while a block is sent again and
// again (each send writes the same status line: no news, so the wait goes on showing). The error
// box then finds the bar as the step left it and no busy cursor, and once the run has ended
// nothing shows a wait any more.
TEST(UpdateOnControls, LongWaitForTheDeviceIsShownUntilTheNextNews) {
    struct Case {
        const char* name;
        FaultRule fault;
        std::chrono::milliseconds quiet;
        const char* status;
        const char* box;
        int maximum, value;  // the bar as the step left it
    };
    UpdateTiming resends = FastTiming();
    resends.writeSendsPerBlock = 8;
    resends.writeWait = 60ms;  // a send every 65 ms, well within the quiet limit
    resends.writePause = 5ms;
    const Case cases[] = {
        {"unanswered identity request", Rule(Action::Drop, RequestKind::Identity), 30ms, "",
         "Time out error(1)", 100, 0},
        {"unanswered erase", Rule(Action::Drop, RequestKind::Erase), 30ms, "Erasing Flash memory.",
         "Time out error(3)", kEraseProgressMaximum, 1},
        {"block sent again", Rule(Action::Drop, RequestKind::Write, -1, 1, 5), 150ms,
         "Data transmit  1280 / 262144 ", "Time out error(4)", kFirmwareImageSize, 1280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxRecorder boxes;
        DialogRig rig(DeviceWithThroughPort(), DeviceModel{}, 1, resends);
        rig.dialog.SetQuietLimit(c.quiet);
        rig.SetFaults(std::vector{c.fault});
        const auto busyCursor = [&] { return rig.dialog.cursor().shape() == Qt::BusyCursor; };
        struct BarSeen {
            int maximum, value;
            bool busyCursor;
            bool operator==(const BarSeen&) const = default;
        };
        std::optional<BarSeen> atBox;
        boxes.answer = [&](QMessageBox& box) {
            atBox = BarSeen{rig.progress()->maximum(), rig.progress()->value(), busyCursor()};
            QTimer::singleShot(0, &box, &QMessageBox::accept);
        };

        QTest::mouseClick(rig.dialog.Control(ControlId::kExecute), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return rig.text(ControlId::kStatusLine) == c.status &&
                       rig.progress()->maximum() == 0 && busyCursor();
            },
            5000));
        ASSERT_TRUE(rig.WaitForWorker());
        EXPECT_EQ(boxes.texts(), QStringList{c.box});
        const BarSeen asTheStepLeftIt{c.maximum, c.value, false};
        EXPECT_TRUE(atBox == asTheStepLeftIt);
        QTest::qWait(100);
        EXPECT_EQ(rig.progress()->maximum(), c.maximum);
        EXPECT_EQ(rig.progress()->value(), c.value);
        EXPECT_FALSE(busyCursor());
        EXPECT_EQ(rig.text(ControlId::kStatusLine), c.status);
    }
}

// What the disabled commands tell the user (their tooltips, as the text they show): why they are
// off and what to do. An enabled command has no tooltip; a disabled one says the same to
// assistive tools.
struct Hints {
    QString execute, versionCheck, rescan;
    bool operator==(const Hints&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Hints& h) {
    return os << "{execute \"" << h.execute.toStdString() << "\", versionCheck \""
              << h.versionCheck.toStdString() << "\", rescan \"" << h.rescan.toStdString() << "\"}";
}

Hints HintsOf(const CVx9UpdatorDlg& dialog) {
    const auto hint = [&](int id) {
        const QWidget* w = dialog.Control(id);
        const QString shown = QTextDocumentFragment::fromHtml(w->toolTip()).toPlainText();
        EXPECT_EQ(w->isEnabled(), shown.isEmpty()) << "control " << id;
        EXPECT_TRUE(w->accessibleDescription().endsWith(shown)) << "control " << id;
        return shown;
    };
    return {hint(ControlId::kExecute), hint(ControlId::kVersionCheck), hint(ControlId::kRescan)};
}
Hints HintsOf(const DialogRig& rig) {
    return HintsOf(rig.dialog);
}

const QString kRunning = "An update or a version check is running. Wait until it ends.";
const QString kRescanAfterExecute =
    "Off since Execute. Press Rescan Device to look for the device again.";

TEST(UpdateOnControls, DisabledCommandsSayWhyAndWhatToDo) {
    // Off from the start: the devices or ports found.
    struct Start {
        std::vector<std::string> outputs, inputs;
        QString why;
    };
    for (const Start& start :
         {Start{{"TARN RQT-60", "TARN RQT-60 (2)"},
                {"TARN RQT-60 (2)", "TARN RQT-60"},
                "More than one device is connected. Connect only one, then press Rescan Device."},
          Start{{"Midi Through Port-0", "TARN RQT-60"},
                {},
                "Too few MIDI ports: one input port and at least two output ports are needed. "
                "Connect the device, then press Rescan Device."}}) {
        VirtualMidiSystem::Options options;
        options.standsFor = FindMidiBackend("alsa");  // the port-count rule is ALSA's
        options.outputPorts = start.outputs;
        options.inputPorts = start.inputs;
        DialogRig rig(options);
        EXPECT_EQ(HintsOf(rig), (Hints{start.why, start.why, ""}));
        // The devices gone, a rescan leaves the commands off but not for the old reason.
        rig.midi.ReplacePorts({"Midi Through Port-0"}, {"Midi Through Port-0", "Synth"});
        QTest::mouseClick(rig.dialog.Control(ControlId::kRescan), Qt::LeftButton);
        const QString none = "No device is found. Connect the device, then press Rescan Device.";
        EXPECT_EQ(HintsOf(rig), (Hints{none, none, ""}));
    }

    // Off along runs: while one runs, after a failed Execute, after a successful one.
    BoxRecorder boxes;
    UpdateTiming timing = FastTiming();
    timing.identityWait = 20s;  // the device is held in identification until released below
    DialogRig rig(DeviceWithThroughPort(), DeviceModel{}, 1, timing);
    EXPECT_EQ(HintsOf(rig), (Hints{}));

    rig.SetFaults(std::vector{Rule(Action::Late, RequestKind::Identity, 1)});
    QTest::mouseClick(rig.dialog.Control(ControlId::kVersionCheck), Qt::LeftButton);
    EXPECT_EQ(HintsOf(rig), (Hints{kRunning, "", kRunning}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rig.midi.WithModel([](DeviceModel& m) { return m.HasLateReplies(); }); }));
    rig.midi.ReleaseLateReplies();
    ASSERT_TRUE(rig.WaitForWorker());
    EXPECT_EQ(HintsOf(rig), (Hints{}));

    rig.SetFaults(std::vector{Rule(Action::Status, RequestKind::EnterUpdate, 1, 3)});
    QTest::mouseClick(rig.dialog.Control(ControlId::kExecute), Qt::LeftButton);
    EXPECT_EQ(HintsOf(rig), (Hints{kRunning, kRunning, kRunning}));
    ASSERT_TRUE(rig.WaitForWorker());
    EXPECT_EQ(HintsOf(rig), (Hints{"", kRescanAfterExecute, ""}));

    QTest::mouseClick(rig.dialog.Control(ControlId::kExecute), Qt::LeftButton);
    ASSERT_TRUE(rig.WaitForWorker());
    ASSERT_EQ(boxes.seen.size(), 2u);  // the version report, then the failed Execute's box
    EXPECT_EQ(boxes.seen[1].text, "Transfer error occurred.");
    EXPECT_EQ(HintsOf(rig),
              (Hints{"The firmware has been written. Press Rescan Device to look for the device "
                     "again.",
                     kRescanAfterExecute, ""}));

    QTest::mouseClick(rig.dialog.Control(ControlId::kRescan), Qt::LeftButton);
    EXPECT_EQ(HintsOf(rig), (Hints{}));
}

// With no MIDI system the commands are off for that reason, with what was tried, not for the
// port count; the tooltip wraps rather than running across the screen.
TEST(UpdateOnControls, WithNoMidiSystemTheReasonIsTheMissingSystem) {
    const QString noneAtAll =
        "No MIDI system is open. Once one runs and the device is connected, press Rescan Device.";
    NullMidiSystem none;
    CVx9UpdatorDlg bare(none, 1, FastTiming());
    EXPECT_EQ(HintsOf(bare), (Hints{noneAtAll, noneAtAll, ""}));

    // The program's own holder, on a machine with no JACK server (nor one it may start).
    const QByteArray server = qgetenv("JACK_DEFAULT_SERVER");
    const QByteArray start = qgetenv("JACK_NO_START_SERVER");
    qputenv("JACK_DEFAULT_SERVER",
            "rqt60-none-" + QByteArray::number(QCoreApplication::applicationPid()));
    qputenv("JACK_NO_START_SERVER", "1");
    MidiSystemHolder holder(MidiChoice::Jack, "rqt60-app-test");
    qputenv("JACK_DEFAULT_SERVER", server);
    qputenv("JACK_NO_START_SERVER", start);
    ASSERT_FALSE(holder.isOpen());
    CVx9UpdatorDlg dialog(holder, 1, FastTiming(), &holder);
    dialog.show();
    const QString why = "No MIDI system is open: " + QString::fromStdString(holder.whyNone()) +
                        ". Once one runs and the device is connected, press Rescan Device.";
    EXPECT_TRUE(why.startsWith("No MIDI system is open: no JACK server")) << why.toStdString();
    EXPECT_EQ(HintsOf(dialog), (Hints{why, why, ""}));

    QWidget* execute = dialog.Control(ControlId::kExecute);
    QToolTip::showText(execute->mapToGlobal(QPoint(0, 0)), execute->toolTip(), execute);
    const QWidget* tip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
        return tip != nullptr;
    }));
    const QFontMetrics metrics(tip->font());
    EXPECT_LT(tip->width(), metrics.horizontalAdvance(why) / 2);
    EXPECT_GE(tip->height(), 3 * metrics.height());
    QToolTip::hideText();
}

TEST(UpdateOnControls, PortsThatCannotOpen) {
    BoxRecorder boxes;
    // Ports present, none matching: Execute stays on and opens no name, which fails.
    VirtualMidiSystem::Options options;
    options.outputPorts = {"Midi Through Port-0", "Synth"};
    options.inputPorts = {"Midi Through Port-0"};
    DialogRig none(options);
    QTest::mouseClick(none.dialog.Control(ControlId::kExecute), Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"Can't open MIDI Out device."});
    EXPECT_EQ(none.enabling(), kAllOn);
    EXPECT_EQ(none.dialog.session().busy.load(), 0);
    EXPECT_FALSE(none.dialog.outPort().isOpen());

    // The output opens but the input's selection is gone: the output stays open.
    boxes.seen.clear();
    DialogRig rig;
    rig.list(ControlId::kMidiInList)->setCurrentIndex(-1);
    QTest::mouseClick(rig.dialog.Control(ControlId::kVersionCheck), Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"Can't open MIDI In device."});
    EXPECT_EQ(rig.enabling(), kAllOn);
    EXPECT_EQ(rig.dialog.session().busy.load(), 0);
    EXPECT_TRUE(rig.dialog.outPort().isOpen());
    EXPECT_FALSE(rig.dialog.inPort().isOpen());
}

// The device found is unplugged and another port takes its place in the lists; Execute without a
// rescan must not open what now sits at the old position.
TEST(UpdateOnControls, ExecuteNeverOpensAnotherPortAtTheFoundPosition) {
    struct Case {
        int instance;
        std::string device, replacement;
    };
    for (const Case& c :
         {Case{2, "TARN RQT-60 (2)", "TARN RQT-60 (3)"}, Case{1, "TARN RQT-60", "Other Synth"}}) {
        BoxRecorder boxes;
        VirtualMidiSystem::Options options;
        options.deviceName = c.device;
        options.inputPorts = options.outputPorts = {"Midi Through Port-0", c.device};
        DialogRig rig(options, DeviceModel{}, c.instance);
        ASSERT_TRUE(rig.enabled(ControlId::kExecute)) << c.device;
        rig.midi.ReplacePorts({"Midi Through Port-0", c.replacement},
                              {"Midi Through Port-0", c.replacement});

        QTest::mouseClick(rig.dialog.Control(ControlId::kExecute), Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"Can't open MIDI Out device."}) << c.device;
        EXPECT_EQ(rig.dialog.session().busy.load(), 0);
        EXPECT_EQ(rig.midi.MessagesTo(c.replacement), 0) << c.device;
    }
}

TEST(UpdateOnControls, SecondClickIsInProgressThenReportShows) {
    BoxRecorder boxes;
    DeviceModel model = ShippedDevice();
    model.SetStamp(kMainRegion, "1.05");
    UpdateTiming timing = FastTiming();
    timing.identityWait = 20s;  // the device is held in identification until released below
    DialogRig rig(DeviceWithThroughPort(), std::move(model), 1, timing);
    rig.SetFaults(std::vector{Rule(Action::Late, RequestKind::Identity, 1)});

    QTest::mouseClick(rig.dialog.Control(ControlId::kVersionCheck), Qt::LeftButton);
    ASSERT_EQ(rig.enabling(), (Enabling{false, true, false, false}));
    QTest::mouseClick(rig.dialog.Control(ControlId::kVersionCheck), Qt::LeftButton);
    rig.dialog.OnExecute();  // disabled as a button, guarded all the same
    EXPECT_EQ(boxes.texts(), (QStringList{"In Progress.", "In Progress."}));
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(rig.enabling(), (Enabling{false, true, false, false}));

    // Released only once held: a release that came first would leave the reply held for good.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rig.midi.WithModel([](DeviceModel& m) { return m.HasLateReplies(); }); }));
    rig.midi.ReleaseLateReplies();
    ASSERT_TRUE(rig.WaitForWorker());
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.seen[2].caption, "Version Information");
    EXPECT_EQ(boxes.seen[2].icon, QMessageBox::Information);
    const QString expected =
        "BOOT:\t\t1.00         \nSUB: \t\t1.10         \nMAIN:\t\t1.05 -> " +
        QString::fromStdString(LoadFirmwareImage(kMainImageId)->VersionStamp()) + " ";
    EXPECT_EQ(boxes.seen[2].text, expected);
    EXPECT_EQ(rig.enabling(), (Enabling{true, true, true, false}));
}

}  // namespace
}  // namespace rqt60::test

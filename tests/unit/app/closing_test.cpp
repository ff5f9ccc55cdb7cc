// Closing the window at any moment: during each phase of a run and with an error box open,
// by Exit, Esc or the close box. The close must not wait for a time-out, must not show
// anything more, and must leave nothing running that could touch the released dialog (the
// sanitizer builds run these too).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>

#include "dialog_rig.h"

namespace rqt60::test {
namespace {

using Action = FaultRule::Action;
using Clock = std::chrono::steady_clock;

enum class CloseBy { Exit, Escape, CloseBox };

struct ClosingCase {
    const char* name;
    bool versionCheck;
    std::vector<FaultRule> faults;
    RequestKind heldAt;  // the run is closed once the device has seen this request
    CloseBy by;
    bool asksFirst;  // the run is changing the device's flash: the close asks (answered yes)
};

const QString kCloseQuestion = "Stop the update?";

int CloseQuestions(const BoxRecorder& boxes) {
    return static_cast<int>(
        std::count_if(boxes.questions.begin(), boxes.questions.end(),
                      [](const BoxSeen& q) { return q.caption == kCloseQuestion; }));
}

// Test output names the case instead of dumping its bytes.
void PrintTo(const ClosingCase& c, std::ostream* os) {
    *os << c.name;
}

void Close(CVx9UpdatorDlg& dialog, CloseBy by) {
    switch (by) {
        case CloseBy::Exit:
            QTest::mouseClick(dialog.Control(ControlId::kExit), Qt::LeftButton);
            break;
        case CloseBy::Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        case CloseBy::CloseBox:
            dialog.close();
            break;
    }
}

// The built-in limits, so a close that waited for a reply would take seconds, not moments.
UpdateTiming LongTiming() {
    UpdateTiming t = kBuiltInTiming;
    t.identityPause = std::chrono::milliseconds(1);
    t.planPause = std::chrono::milliseconds(1);
    return t;
}

class ClosingInPhase : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingInPhase, EndsAtOnceAndSilently) {
    const ClosingCase& c = GetParam();
    BoxRecorder boxes;
    auto rig = std::make_unique<DialogRig>(DeviceWithThroughPort(), DeviceModel{}, 1, LongTiming());
    rig->SetFaults(c.faults);

    QTest::mouseClick(
        rig->dialog.Control(c.versionCheck ? ControlId::kVersionCheck : ControlId::kExecute),
        Qt::LeftButton);
    const auto seen = [&] {
        return rig->midi.WithModel([&](DeviceModel& m) { return m.CountRequests(c.heldAt); }) > 0;
    };
    ASSERT_TRUE(QTest::qWaitFor(seen, 20000));

    const auto start = Clock::now();
    Close(rig->dialog, c.by);
    EXPECT_FALSE(rig->dialog.isVisible());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));  // far below every reply limit
    EXPECT_FALSE(rig->dialog.outPort().isOpen());
    EXPECT_FALSE(rig->dialog.inPort().isOpen());
    EXPECT_EQ(rig->dialog.session().listening.load(), 0);

    // Whatever was still queued for the window runs against a closed dialog, then it goes.
    QCoreApplication::processEvents();
    rig->midi.ReleaseLateReplies();
    rig.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.seen.empty()) << boxes.texts().join(" | ").toStdString();
    EXPECT_EQ(CloseQuestions(boxes), c.asksFirst ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClosingInPhase,
    ::testing::Values(ClosingCase{"IdentificationByExit",
                                  false,
                                  {Rule(Action::Late, RequestKind::Identity)},
                                  RequestKind::Identity,
                                  CloseBy::Exit,
                                  false},
                      ClosingCase{"EraseByEscape",
                                  false,
                                  {Rule(Action::Late, RequestKind::Erase)},
                                  RequestKind::Erase,
                                  CloseBy::Escape,
                                  true},
                      ClosingCase{"WriteWaitByCloseBox",
                                  false,
                                  {Rule(Action::Late, RequestKind::Write, 1, 1, 40)},
                                  RequestKind::Write,
                                  CloseBy::CloseBox,
                                  true},
                      ClosingCase{
                          "WritingByExit", false, {}, RequestKind::Write, CloseBy::Exit, true},
                      ClosingCase{"VersionCheckReadByExit",
                                  true,
                                  {Rule(Action::Late, RequestKind::Read)},
                                  RequestKind::Read,
                                  CloseBy::Exit,
                                  false}),
    [](const ::testing::TestParamInfo<ClosingCase>& info) { return info.param.name; });

// Closing while the device is being written asks first, No being the default (and Esc's): a
// "no" leaves the window open and the run going to its end; closed by each way there is.
TEST(Closing, DuringTheWriteAsksAndANoLetsTheRunGoOn) {
    for (const CloseBy by : {CloseBy::Exit, CloseBy::Escape, CloseBy::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(by));
        BoxRecorder boxes;
        DialogRig rig;
        bool defaultIsNo = false;
        boxes.answerQuestion = [&](QMessageBox& box) {
            if (box.windowTitle() != kCloseQuestion) {  // the one before the erase
                QTimer::singleShot(0, box.button(QMessageBox::Yes), &QAbstractButton::click);
                return;
            }
            defaultIsNo = box.defaultButton() == box.button(QMessageBox::No);
            QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
        };
        QTest::mouseClick(rig.dialog.Control(ControlId::kExecute), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return rig.midi.WithModel(
                           [](DeviceModel& m) { return m.CountRequests(RequestKind::Write); }) > 0;
            },
            20000));
        Close(rig.dialog, by);
        EXPECT_EQ(CloseQuestions(boxes), 1);
        EXPECT_TRUE(defaultIsNo);
        EXPECT_TRUE(rig.dialog.isVisible());
        ASSERT_TRUE(rig.WaitForWorker());
        EXPECT_EQ(rig.text(ControlId::kStatusLine), "Version update completed.");
        EXPECT_TRUE(boxes.seen.empty()) << boxes.texts().join(" | ").toStdString();

        // Once the run has ended there is nothing to ask.
        Close(rig.dialog, by);
        EXPECT_FALSE(rig.dialog.isVisible());
        EXPECT_EQ(CloseQuestions(boxes), 1);
    }
}

// The worker's error box is open on the window thread's stack when the window closes: the box
// goes, the worker is released without the rest of its calls, and nothing is left waiting.
TEST(Closing, WithWorkersErrorBoxOpen) {
    BoxRecorder boxes;
    auto rig = std::make_unique<DialogRig>();
    rig->SetFaults(std::vector{Rule(Action::Drop, RequestKind::Identity)});
    boxes.answer = [&](QMessageBox&) {
        QTimer::singleShot(0, &rig->dialog, [&] { rig->dialog.reject(); });
    };

    QTest::mouseClick(rig->dialog.Control(ControlId::kExecute), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig->dialog.isVisible(); }, 20000));
    EXPECT_EQ(boxes.texts(), QStringList{"Time out error(1)"});
    // ClearStatusTexts and EndBusy after the box were answered without touching the window.
    EXPECT_EQ(rig->dialog.session().busy.load(), 1);
    EXPECT_TRUE(rig->dialog.findChildren<QMessageBox*>().isEmpty());
    rig.reset();
}

// Closing while the window itself shows "In Progress." during a run.
TEST(Closing, WithInProgressBoxOpen) {
    BoxRecorder boxes;
    auto rig = std::make_unique<DialogRig>(DeviceWithThroughPort(), DeviceModel{}, 1, LongTiming());
    rig->SetFaults(std::vector{Rule(Action::Late, RequestKind::Identity)});
    boxes.answer = [&](QMessageBox&) {
        QTimer::singleShot(0, &rig->dialog, [&] { rig->dialog.reject(); });
    };
    QTest::mouseClick(rig->dialog.Control(ControlId::kVersionCheck), Qt::LeftButton);
    QTest::mouseClick(rig->dialog.Control(ControlId::kVersionCheck), Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"In Progress."});
    EXPECT_FALSE(rig->dialog.isVisible());
    rig.reset();
}

}  // namespace
}  // namespace rqt60::test

// The window on the ALSA sequencer (Qt's offscreen platform): the device appears after the
// window opened, Rescan Device finds it among the sequencer's own ports, and Version Check
// reads its stamps through the real ports; and the device message follows a device that comes
// and goes, from the sequencer's announcements, without Rescan Device.
#include <gtest/gtest.h>

#include <memory>

#include "dialog_rig.h"
#include "midi/midi_backends.h"
#include "midi/midi_system.h"
#include "support/child_process.h"
#include "support/device_ports_wait.h"

namespace rqt60::test {
namespace {

TEST(WindowOverAlsa, RescanFindsADeviceThatCameLaterAndVersionCheckReadsIt) {
    std::string error;
    const std::unique_ptr<MidiSystem> midi =
        OpenMidiSystem(MidiChoice::Alsa, "rqt60-window-e2e", &error);
    ASSERT_EQ(midi->name(), "alsa") << "no ALSA sequencer here: " << error;
    BoxRecorder boxes;
    CVx9UpdatorDlg dialog(*midi, 1);
    QSignalSpy finished(&dialog, &CVx9UpdatorDlg::workerFinished);
    dialog.show();
    auto message = [&] {
        return qobject_cast<QPlainTextEdit*>(dialog.Control(ControlId::kDeviceMessage))
            ->toPlainText();
    };
    EXPECT_EQ(message(), "No device found.");

    rqt60::testing::ChildProcess sim({RQT60_SIM_PATH, "--midi", "alsa", "--name", "TARN RQT-60",
                                      "--boot", "1.00", "--sub", "1.10", "--main", "erased"});
    ASSERT_TRUE(rqt60::testing::WaitForDevicePorts(*midi, 1))
        << "the simulator's ports never showed";

    QTest::mouseClick(dialog.Control(ControlId::kRescan), Qt::LeftButton);
    EXPECT_EQ(message(), "Device found. \nReady for update.");
    // The sequencer's "Midi Through" is there, so the port-count rule leaves the commands on.
    EXPECT_TRUE(dialog.Control(ControlId::kExecute)->isEnabled());
    ASSERT_TRUE(dialog.Control(ControlId::kVersionCheck)->isEnabled());
    const auto* outputs = qobject_cast<QComboBox*>(dialog.Control(ControlId::kMidiOutList));
    EXPECT_TRUE(outputs->currentText().startsWith("TARN RQT-60:"))
        << outputs->currentText().toStdString();

    QTest::mouseClick(dialog.Control(ControlId::kVersionCheck), Qt::LeftButton);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    ASSERT_EQ(boxes.seen.size(), 1u) << boxes.texts().join(" | ").toStdString();
    EXPECT_EQ(boxes.seen[0].text,
              "BOOT:\t\t1.00         \nSUB: \t\t1.10         \nMAIN:\t\tErased -> 1.10 ");
}

TEST(WindowOverAlsa, DeviceMessageFollowsTheDeviceComingAndGoing) {
    std::string error;
    const std::unique_ptr<MidiSystem> midi =
        OpenMidiSystem(MidiChoice::Alsa, "rqt60-window-e2e", &error);
    ASSERT_EQ(midi->name(), "alsa") << "no ALSA sequencer here: " << error;
    CVx9UpdatorDlg dialog(*midi, 1);
    dialog.show();
    auto message = [&] {
        return qobject_cast<QPlainTextEdit*>(dialog.Control(ControlId::kDeviceMessage))
            ->toPlainText();
    };
    EXPECT_EQ(message(), "No device found.");

    auto sim = std::make_unique<rqt60::testing::ChildProcess>(
        std::vector<std::string>{RQT60_SIM_PATH, "--midi", "alsa", "--name", "TARN RQT-60"});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return message() == "Device found. \nReady for update."; }, 10000))
        << message().toStdString();
    EXPECT_TRUE(dialog.Control(ControlId::kExecute)->isEnabled());

    sim.reset();  // its client leaves the sequencer
    EXPECT_TRUE(QTest::qWaitFor([&] { return message() == "No device found."; }, 10000))
        << message().toStdString();
}

}  // namespace
}  // namespace rqt60::test

// The window against rqt60-sim over a private JACK server (Qt's offscreen platform): the server
// stops while the window is open and starts again; Rescan Device finds the device once more, and
// Version Check and Execute work with no restart of the program.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "dialog_rig.h"
#include "midi/midi_backends.h"
#include "midi/midi_system_holder.h"
#include "support/child_process.h"
#include "support/device_ports_wait.h"
#include "support/jack_server.h"

namespace rqt60::test {
namespace {

using rqt60::testing::ChildProcess;
using rqt60::testing::JackServer;

// Under a fixed name: the test stops its server, and only a server of the same name reclaims a
// place in the machine's registry that a stop gone wrong leaves behind.
const std::string kServerName = std::string("rqt60-") + RQT60_JACK_NAME_TAG + "-window";

// The simulator as the device, once its ports show to a client of its own.
std::unique_ptr<ChildProcess> StartSim() {
    auto sim = std::make_unique<ChildProcess>(std::vector<std::string>{
        RQT60_SIM_PATH, "--midi", "jack", "--name", "TARN RQT-60", "--main", "1.00"});
    std::string error;
    auto probe = OpenMidiSystem(MidiChoice::Jack, "rqt60-window-e2e-probe", &error);
    EXPECT_EQ(probe->name(), "jack") << error;
    EXPECT_TRUE(rqt60::testing::WaitForDevicePorts(*probe, 1))
        << "the simulator's ports never showed";
    return sim;
}

TEST(WindowOverJack, WorksAgainAfterTheServerStoppedAndStartedAgain) {
    // A short period: the whole update below runs in seconds.
    std::optional<JackServer> server;
    server.emplace(kServerName, true, 64);
    ASSERT_TRUE(server->ready()) << "jackd did not start";
    std::unique_ptr<ChildProcess> sim = StartSim();

    MidiSystemHolder midi(MidiChoice::Jack, "rqt60-window-e2e");
    ASSERT_TRUE(midi.isOpen()) << midi.details();
    BoxRecorder boxes;
    {
        CVx9UpdatorDlg dialog(midi, 1, kBuiltInTiming, &midi);
        QSignalSpy finished(&dialog, &CVx9UpdatorDlg::workerFinished);
        dialog.show();
        const auto message = [&] {
            return qobject_cast<QPlainTextEdit*>(dialog.Control(ControlId::kDeviceMessage))
                ->toPlainText();
        };
        // In an event loop of its own, which serves the worker's calls at once (qWaitFor
        // would sleep between its looks).
        const auto runToItsEnd = [&](int button) {
            const int before = finished.count();
            QTest::mouseClick(dialog.Control(button), Qt::LeftButton);
            return finished.count() > before || finished.wait(120000);
        };
        ASSERT_EQ(message(), "Device found. \nReady for update.");

        // The server goes while the window is open: the window's MIDI system notices, and a
        // rescan lets it go (libjack wants a client of a server that has gone closed before
        // this process opens another).
        server->Stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !midi.isOpen(); }, 10000));
        sim.reset();
        server.reset();
        QTest::mouseClick(dialog.Control(ControlId::kRescan), Qt::LeftButton);
        ASSERT_TRUE(message().startsWith("No device found.")) << message().toStdString();
        // Off, for the missing system rather than for too few ports.
        EXPECT_FALSE(dialog.Control(ControlId::kExecute)->isEnabled());
        EXPECT_TRUE(
            dialog.Control(ControlId::kExecute)->toolTip().contains("No MIDI system is open"))
            << dialog.Control(ControlId::kExecute)->toolTip().toStdString();

        server.emplace(kServerName, true, 64);
        ASSERT_TRUE(server->ready()) << "jackd did not start again";
        sim = StartSim();
        QTest::mouseClick(dialog.Control(ControlId::kRescan), Qt::LeftButton);
        ASSERT_EQ(message(), "Device found. \nReady for update.");

        ASSERT_TRUE(runToItsEnd(ControlId::kVersionCheck));
        ASSERT_EQ(boxes.seen.size(), 1u) << boxes.texts().join(" | ").toStdString();
        EXPECT_EQ(boxes.seen[0].caption, "Version Information");
        EXPECT_TRUE(boxes.seen[0].text.contains("MAIN:\t\t1.00 -> "))
            << boxes.seen[0].text.toStdString();

        boxes.seen.clear();
        ASSERT_TRUE(runToItsEnd(ControlId::kExecute));
        EXPECT_TRUE(boxes.seen.empty()) << boxes.texts().join(" | ").toStdString();
        EXPECT_EQ(boxes.questions.size(), 1u);  // the one before the erase, answered yes
        EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.Control(ControlId::kStatusLine))->text(),
                  "Version update completed.");
    }
}

}  // namespace
}  // namespace rqt60::test

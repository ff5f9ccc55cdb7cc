// The MIDI system a front end holds: opened again once a JACK server has stopped, restarted or
// started late, and what it says while none is open.
#include "midi/midi_system_holder.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "midi/midi_backends.h"
#include "support/alsa_client.h"
#include "support/jack_server.h"
#include "unit/midi_backends/jack_test_support.h"

namespace rqt60 {
namespace {

using namespace rqt60::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class MidiSystemHolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testing::HasAlsaSequencer()) GTEST_SKIP() << "this machine has an ALSA sequencer";
        runtimeDir_ = fs::temp_directory_path() / ("rqt60-holder-" + std::to_string(getpid()));
        fs::create_directories(runtimeDir_);
        setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
        NoServer();
    }
    void TearDown() override {
        if (pipewire_ >= 0) ::close(pipewire_);
        std::error_code ec;
        fs::remove_all(runtimeDir_, ec);
    }

    // A server name nobody runs, and no client may start one.
    static void NoServer() {
        setenv("JACK_DEFAULT_SERVER", ("rqt60-none-" + std::to_string(getpid())).c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
    }

    // The socket a running PipeWire has in the user's runtime directory.
    void PretendPipeWireRuns() {
        pipewire_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (runtimeDir_ / "pipewire-0").string();
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(pipewire_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }

    // Waits (bounded) until the held system has noticed that its server went.
    static bool NoticesTheServerGone(MidiSystemHolder& midi) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (midi.isOpen()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    fs::path runtimeDir_;
    int pipewire_ = -1;
};

TEST_F(MidiSystemHolderTest, SaysWhatWasTriedAndPointsPipeWireUsersToPwJack) {
    MidiSystemHolder midi(MidiChoice::Automatic, "rqt60-holder-test");
    EXPECT_FALSE(midi.isOpen());
    EXPECT_EQ(midi.name(), "none");
    EXPECT_EQ(midi.whyNone(), "no ALSA sequencer, no JACK server");
    EXPECT_NE(midi.details().find("ALSA"), std::string::npos) << midi.details();

    ASSERT_NO_FATAL_FAILURE(PretendPipeWireRuns());
    EXPECT_FALSE(midi.Reopen());
    EXPECT_EQ(midi.whyNone(),
              "no ALSA sequencer, no JACK server; PipeWire is running: start the program under "
              "pw-jack to use it");
    MidiSystemHolder alsaOnly(MidiChoice::Alsa, "rqt60-holder-test");
    EXPECT_EQ(alsaOnly.whyNone(), "no ALSA sequencer");  // PipeWire would not help here
}

TEST_F(MidiSystemHolderTest, FindsTheServerStartedLateStoppedAndRestarted) {
    std::optional<JackServer> server;  // outlives the holder's clients
    MidiSystemHolder midi(MidiChoice::Automatic, "rqt60-holder-test");
    ASSERT_FALSE(midi.isOpen());

    server.emplace();
    ASSERT_TRUE(server->ready());
    Received atPeer;
    std::string error;
    auto peer = OpenPeer(atPeer, &error);
    ASSERT_NE(peer, nullptr) << error;
    EXPECT_EQ(midi.OutputPortNames(), std::vector<std::string>{});  // not opened again yet
    ASSERT_TRUE(midi.Reopen());
    EXPECT_EQ(midi.name(), "jack");
    EXPECT_EQ(midi.whyNone(), "");
    EXPECT_EQ(midi.OutputPortNames(), std::vector<std::string>{"peer:in"});
    auto heldOver = midi.OpenOutput("peer:in");
    ASSERT_NE(heldOver, nullptr);
    ASSERT_EQ(heldOver->Send(SysEx(6, 0x01)), 1);
    EXPECT_EQ(atPeer.WaitFor(1).size(), 1u);

    peer.reset();
    server->Stop();
    ASSERT_TRUE(NoticesTheServerGone(midi));
    // Its port still open, the system that went is kept: nothing else is opened yet.
    EXPECT_FALSE(midi.Reopen());
    EXPECT_EQ(midi.whyNone(), "the jack MIDI system has gone; close its ports to open it again");
    EXPECT_EQ(heldOver->Send(SysEx(6, 0x01)), 0);
    heldOver.reset();
    server.reset();
    NoServer();
    EXPECT_FALSE(midi.Reopen());
    EXPECT_EQ(midi.whyNone(), "no ALSA sequencer, no JACK server");

    server.emplace();
    ASSERT_TRUE(server->ready());
    peer = OpenPeer(atPeer, &error, "peer2");
    ASSERT_NE(peer, nullptr) << error;
    ASSERT_TRUE(midi.Reopen());
    EXPECT_EQ(midi.OutputPortNames(), std::vector<std::string>{"peer2:in"});
    auto out = midi.OpenOutput("peer2:in");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Send(SysEx(6, 0x02)), 1);
    EXPECT_EQ(atPeer.WaitFor(2).size(), 2u);
    out.reset();
    peer.reset();

    // With no port open our client is out of the server's graph; its going is noticed all the
    // same.
    server->Stop();
    EXPECT_TRUE(NoticesTheServerGone(midi));
}

}  // namespace
}  // namespace rqt60

// What the JACK backend does beyond what every MIDI system promises (tests/contract), against a
// private server: posted messages, a stranger's connection undone, two senders at once, an
// asynchronous server, xruns, and a server that stops or dies in the middle of a run.
#include "midi/jack/jack_midi_system.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "midi/jack/jack_log.h"
#include "midi/midi_backends.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "support/jack_server.h"
#include "unit/midi_backends/jack_test_support.h"

namespace rqt60 {
namespace {

using namespace rqt60::testing;

using namespace std::chrono_literals;

class JackMidiSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ready()) << "jackd did not start";
        std::string error;
        peer_ = OpenPeer(peerReceived_, &error);
        ASSERT_NE(peer_, nullptr) << error << " / " << LastJackError();
        system_ = JackMidiSystem::Open("rqt60-host", &error, 500ms);
        ASSERT_NE(system_, nullptr) << error;
    }
    void TearDown() override {
        system_.reset();
        peer_.reset();
    }

    // Our output to the peer's input, and our input from the peer's output.
    std::unique_ptr<MidiOutputConnection> OpenToPeer() { return system_->OpenOutput("peer:in"); }
    std::unique_ptr<MidiInputConnection> OpenFromPeer(Received& into) {
        return system_->OpenInput("peer:out", [&into](std::span<const uint8_t> m) { into.Add(m); });
    }

    JackServer server_;
    Received peerReceived_;
    std::unique_ptr<JackClient> peer_;
    std::unique_ptr<JackMidiSystem> system_;
};

// Posted messages (the listener's answers) go out in order without waiting for a period each.
TEST_F(JackMidiSystemTest, PostedMessagesGoOutInOrder) {
    auto out = OpenToPeer();
    ASSERT_NE(out, nullptr);
    std::vector<Bytes> posted;
    for (int i = 0; i < 50; ++i) {
        posted.push_back(SysEx(7 + i % 9, static_cast<uint8_t>(i)));
        ASSERT_EQ(out->Post(posted.back()), 1) << i;
    }
    ASSERT_EQ(out->Send(SysEx(311, 0x7F)), 1);  // a send beside them still goes out whole
    auto got = peerReceived_.WaitFor(51);
    ASSERT_EQ(got.size(), 51u);
    got.erase(std::find(got.begin(), got.end(), SysEx(311, 0x7F)));
    EXPECT_EQ(got, posted);
}

// Only the port an input was opened on speaks to it: a stranger's connection is undone as soon
// as the graph shows it, and nothing the stranger sent meanwhile arrives. Before the open our
// client is not in the graph, and its port takes no connection at all.
TEST_F(JackMidiSystemTest, InputTakesMessagesFromItsSourceOnly) {
    Received unused;
    std::string error;
    auto stranger = OpenPeer(unused, &error, "stranger");
    ASSERT_NE(stranger, nullptr) << error;
    std::mutex noticesMutex;
    std::vector<std::string> notices;
    system_->SetNoticeHandler([&](const std::string& n) {
        std::lock_guard lock(noticesMutex);
        notices.push_back(n);
    });
    const char* ourIn = "rqt60-host:in";
    const auto strangerConnected = [&] {
        return jack_port_connected_to(stranger->outPort(), ourIn) != 0;
    };
    EXPECT_NE(jack_connect(stranger->handle(), "stranger:out", ourIn), 0);

    Received hostReceived;
    auto in = OpenFromPeer(hostReceived);
    ASSERT_NE(in, nullptr);
    // The stranger reconnects and sends, again and again, each message a forged acknowledgement.
    const Bytes forged{0xF0, 0x52, 0x00, 0x00, 0x00, 0x00, 0xF7};
    for (int round = 0; round < 20; ++round) {
        jack_connect(stranger->handle(), "stranger:out", ourIn);
        ASSERT_EQ(stranger->Send(forged, nullptr), 1);
        ASSERT_EQ(stranger->Send(forged, nullptr), 1);
    }
    EXPECT_TRUE(stranger->WaitForGraph([&] { return !strangerConnected(); }, 5s));
    const Bytes reply = SysEx(15, 0x21);
    ASSERT_EQ(peer_->Send(reply, nullptr), 1);
    EXPECT_EQ(hostReceived.WaitFor(1), std::vector<Bytes>{reply});
    EXPECT_GE(system_->foreignConnectionsUndone(), 2u);
    std::lock_guard lock(noticesMutex);
    EXPECT_NE(std::find_if(notices.begin(), notices.end(),
                           [](const std::string& n) {
                               return n.rfind("undoing the connection stranger:out", 0) == 0;
                           }),
              notices.end());
}

TEST_F(JackMidiSystemTest, TwoThreadsSendingEachMessageArrivesWhole) {
    auto out = OpenToPeer();
    ASSERT_NE(out, nullptr);
    constexpr int kEach = 40;
    std::atomic<int> failures{0};
    auto sender = [&](uint8_t fill) {
        for (int i = 0; i < kEach; ++i)
            if (out->Send(SysEx(311, fill)) != 1) ++failures;
    };
    std::thread a(sender, 0x0A), b(sender, 0x0B);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    const auto got = peerReceived_.WaitFor(2 * kEach);
    ASSERT_EQ(got.size(), 2u * kEach);
    int fromA = 0;
    for (const Bytes& m : got) {
        ASSERT_TRUE(m == SysEx(311, 0x0A) || m == SysEx(311, 0x0B));
        fromA += m[1] == 0x0A;
    }
    EXPECT_EQ(fromA, kEach);
}

// On an asynchronous server (what users run) a new connection reaches the client's view of the
// graph a cycle later; a send right after the open must not take the port for disconnected.
class AsyncServerTest : public ::testing::Test {
  protected:
    JackServer server_{false};
};

TEST_F(AsyncServerTest, SendRightAfterOpenGoesOut) {
    ASSERT_TRUE(server_.ready());
    Received peerReceived;
    std::string error;
    auto peer = OpenPeer(peerReceived, &error);
    ASSERT_NE(peer, nullptr) << error;
    auto system = JackMidiSystem::Open("rqt60-host", &error);
    ASSERT_NE(system, nullptr) << error;
    for (int round = 0; round < 20; ++round) {
        auto out = system->OpenOutput("peer:in");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Send(SysEx(7, static_cast<uint8_t>(round))), 1) << round;
    }
    // Every one arrives, unless the server skipped a client's cycle on the way (an xrun on a
    // loaded machine), which the system counts as trouble.
    const size_t arrived = peerReceived.WaitFor(20).size();
    if (system->TroubleCount() == 0) {
        EXPECT_EQ(arrived, 20u);
    }
}

// A client that misses its time makes an asynchronous server skip it: that is an xrun, and
// messages may have been lost or repeated in it, so it counts as trouble.
TEST_F(AsyncServerTest, AnXrunCountsAsTrouble) {
    ASSERT_TRUE(server_.ready());
    std::string error;
    Received peerReceived;
    auto peer = OpenPeer(peerReceived, &error);
    ASSERT_NE(peer, nullptr) << error;
    auto system = JackMidiSystem::Open("rqt60-host", &error);
    ASSERT_NE(system, nullptr) << error;
    // The client is in the graph, and so sees the xruns, while a run has a port open.
    auto out = system->OpenOutput("peer:in");
    ASSERT_NE(out, nullptr);
    jack_status_t status{};
    jack_client_t* slow = jack_client_open("slow", JackNoStartServer, &status);
    ASSERT_NE(slow, nullptr);
    static std::atomic<int> stalls{0};
    stalls = 3;
    jack_set_process_callback(
        slow,
        [](jack_nframes_t, void*) {
            if (stalls > 0 && stalls-- > 0) std::this_thread::sleep_for(50ms);  // the fault
            return 0;
        },
        nullptr);
    const uint64_t before = system->TroubleCount();
    ASSERT_EQ(jack_activate(slow), 0);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (system->TroubleCount() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GT(system->TroubleCount(), before);
    jack_client_close(slow);
}

// A server that hangs (stopped) holds nothing of ours without a limit: a send waiting for it ends
// as soon as its port is closed, closing the ports waits for nothing, and the system's close
// gives up after its bound. Once the server runs again, the close finishes.
TEST(StoppedServer, HoldsNoSendNoPortCloseAndNoSystemClosePastItsBound) {
    JackServer server("rqt60-" RQT60_JACK_NAME_TAG "-paused", true);
    ASSERT_TRUE(server.ready());
    Received peerReceived;
    std::string error;
    auto peer = OpenPeer(peerReceived, &error);
    ASSERT_NE(peer, nullptr) << error;
    auto system = JackMidiSystem::Open("rqt60-host", &error);  // the built-in 2 s send limit
    ASSERT_NE(system, nullptr) << error;
    Received hostReceived;
    CMidiOutPort out(*system);
    CMidiInPort in(*system);
    in.portName = "peer:out";
    ASSERT_EQ(out.Open("peer:in"), 1);
    ASSERT_EQ(in.Open(), 1);

    server.Pause();
    using Clock = std::chrono::steady_clock;
    std::atomic<int> sent{-1};
    Clock::duration sendTook{};
    std::thread sender([&] {
        const auto t0 = Clock::now();
        sent = out.SendLongMessage(SysEx(311, 0x05));  // the graph stands: waits for its limit
        sendTook = Clock::now() - t0;
    });
    const auto t0 = Clock::now();
    out.Close();
    in.Close();
    sender.join();
    EXPECT_EQ(sent, 0);
    EXPECT_LT(sendTook, 1s);  // not the 2 s send limit
    EXPECT_FALSE(system->CloseWithin(300ms));
    EXPECT_LT(Clock::now() - t0, 1500ms);

    server.Resume();
    EXPECT_TRUE(system->CloseWithin(10s));
    system.reset();  // returns at once: the close is done
    peer.reset();
}

// An idle window follows the device: with no connection open our client is not in the graph and
// libjack tells it of no port, so the ports' coming and going is seen by looking.
TEST_F(JackMidiSystemTest, PortsChangedAreToldWhileNoConnectionIsOpen) {
    std::atomic<int> changes{0};
    system_->SetPortsChangedHandler([&] { ++changes; });
    const auto waitFor = [&](int atLeast) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (changes.load() < atLeast && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return changes.load() >= atLeast;
    };
    std::this_thread::sleep_for(700ms);  // the lists as they were are seen first
    EXPECT_EQ(changes.load(), 0);
    Received unused;
    std::string error;
    auto device = OpenPeer(unused, &error, "late device");
    ASSERT_NE(device, nullptr) << error;
    EXPECT_TRUE(waitFor(1));
    const int before = changes.load();
    device.reset();
    EXPECT_TRUE(waitFor(before + 1));
    system_->SetPortsChangedHandler(nullptr);
}

// Opening a client waits for a stopped server no longer than its limit, and an interrupt ends
// the wait at once; what still waits is handed back and closes once the server runs again.
TEST(StoppedServer, AnOpenWaitsNoLongerThanItsLimitOrAnInterrupt) {
    // Before the server, so that it goes after it: destroyed, these wait for the server.
    std::vector<std::unique_ptr<MidiSystem>> held;
    JackServer server("rqt60-" RQT60_JACK_NAME_TAG "-unanswered", true);
    ASSERT_TRUE(server.ready());
    server.Pause();
    using Clock = std::chrono::steady_clock;
    const int interrupt = ::eventfd(0, EFD_CLOEXEC);
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "interrupted" : "out of time");
        MidiOpenLimits limits;
        limits.answer = interrupted ? 30s : 300ms;
        limits.interrupt = interrupt;
        if (interrupted) {
            const uint64_t one = 1;
            ASSERT_EQ(::write(interrupt, &one, sizeof one), static_cast<ssize_t>(sizeof one));
        }
        std::string error;
        std::unique_ptr<MidiSystem> unanswered;
        const auto t0 = Clock::now();
        auto system = JackMidiSystem::Open("rqt60-host", &error, 2s, &limits, &unanswered);
        EXPECT_LT(Clock::now() - t0, 1500ms);
        EXPECT_EQ(system, nullptr);
        ASSERT_NE(unanswered, nullptr);
        EXPECT_NE(error.find(interrupted ? "interrupted" : "does not answer"), std::string::npos)
            << error;
        EXPECT_FALSE(unanswered->alive());
        EXPECT_TRUE(unanswered->InputPortNames().empty());
        EXPECT_FALSE(unanswered->CloseWithin(100ms));
        held.push_back(std::move(unanswered));
    }
    ::close(interrupt);
    // As a program opens it: no system, said in words a user can act on, holding the open.
    MidiOpenFailure why;
    MidiOpenLimits limits;
    limits.answer = 300ms;
    auto none = OpenMidiSystem(MidiChoice::Jack, "rqt60-host", &why, limits);
    EXPECT_FALSE(none->opened());
    EXPECT_EQ(why.summary, "the JACK server does not answer");
    EXPECT_FALSE(why.interrupted);
    EXPECT_FALSE(none->CloseWithin(100ms));
    held.push_back(std::move(none));
    server.Resume();
    for (auto& system : held) EXPECT_TRUE(system->CloseWithin(10s));
    held.clear();  // returns at once: the closes are done
}

// The server stops while ports are open and a sender is busy: sends and opens fail with 0,
// nothing waits past its limit, and the system can still be destroyed.
class JackServerGone : public JackMidiSystemTest, public ::testing::WithParamInterface<int> {};

TEST_P(JackServerGone, SendsAndOpensFailNothingHangs) {
    Received hostReceived;
    auto out = OpenToPeer();
    auto in = OpenFromPeer(hostReceived);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int64_t> longestMs{0};
    std::thread sender([&] {
        while (!stop) {
            const auto t0 = std::chrono::steady_clock::now();
            out->Send(SysEx(311, 0x05));
            const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - t0)
                                   .count();
            if (ms > longestMs) longestMs = ms;
        }
    });
    peerReceived_.WaitFor(3);
    if (GetParam() == SIGKILL) {
        server_.Kill();
    } else {
        server_.Stop();
    }
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (system_->alive() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(system_->alive());
    stop = true;
    sender.join();

    EXPECT_LE(longestMs, 500 + 200);  // the send limit, never more
    EXPECT_EQ(out->Send(SysEx(7, 0x01)), 0);
    EXPECT_TRUE(system_->OutputPortNames().empty());
    EXPECT_EQ(system_->OpenOutput("peer:in"), nullptr);
    std::string error;
    EXPECT_EQ(system_->OpenInput(
                  "peer:out", [](std::span<const uint8_t>) {}, &error),
              nullptr);
    EXPECT_FALSE(error.empty());
    in.reset();
    out.reset();
    peer_.reset();
    system_.reset();  // closing a client whose server is gone returns
}

INSTANTIATE_TEST_SUITE_P(StopOrKill, JackServerGone, ::testing::Values(SIGTERM, SIGKILL));

}  // namespace
}  // namespace rqt60

// Ports, listener and MIDI system threads together; these run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "midi/virtual/virtual_midi_system.h"
#include "protocol/messages.h"
#include "protocol/reply_listener.h"
#include "support/fake_ports.h"

namespace rqt60 {
namespace {

using namespace std::chrono_literals;

TEST(MidiPortsConcurrency, ListenerDrainsWhileRepliesArriveAndTwoThreadsSend) {
    VirtualMidiSystem system;
    CMidiInPort in(system);
    CMidiOutPort out(system);
    UpdateSession session;
    in.portName = "TARN RQT-60";
    ASSERT_EQ(in.Open(), 1);
    ASSERT_EQ(out.Open("TARN RQT-60"), 1);

    // Every reply is preceded by an AckRequest, so the listener sends while a worker sends.
    system.WithModel([](DeviceModel& m) {
        m.SetFaultPlan({.rules = {{.action = FaultRule::Action::AckRequestFirst,
                                   .on = RequestKind::Identity,
                                   .count = -1}}});
    });
    ListenerThread listener(session, in, out);
    listener.Start();

    constexpr int kPerThread = 200;
    auto sender = [&] {
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(SendSysEx(out, kIdentityRequest.data(), kIdentityRequest.size()), 0);
    };
    std::thread a(sender), b(sender);
    a.join();
    b.join();
    system.WaitUntilIdle();
    // The listener's acks went through the same port; wait until the model has seen them all.
    for (int i = 0; i < 200 && system.WithModel([](DeviceModel& m) { return m.acksReceived(); }) <
                                   2 * kPerThread;
         ++i)
        std::this_thread::sleep_for(10ms);
    listener.Stop();

    system.WithModel([&](DeviceModel& m) {
        // Each message arrived whole: a torn one would not classify as what was sent.
        EXPECT_EQ(m.CountRequests(RequestKind::Identity), 2 * kPerThread);
        EXPECT_EQ(m.acksReceived(), 2 * kPerThread);
        EXPECT_EQ(m.CountRequests(RequestKind::Unknown), 0);
    });
    EXPECT_EQ(session.deviceFamily, 114);
    EXPECT_EQ(in.QueuedCount(), 0u);
}

TEST(MidiPortsConcurrency, CloseAndOpenWhileMessagesArrive) {
    VirtualMidiSystem system;
    CMidiInPort in(system);
    CMidiOutPort out(system);
    UpdateSession session;
    ASSERT_EQ(out.Open("TARN RQT-60"), 1);
    in.portName = "TARN RQT-60";
    ListenerThread listener(session, in, out);
    listener.Start();

    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop) out.SendLongMessage(kIdentityRequest);
    });
    for (int i = 0; i < 200; ++i) {
        in.Open();
        std::this_thread::yield();
        in.Close();
    }
    stop = true;
    sender.join();
    out.Close();  // closing the output while the listener may still answer is safe too
    listener.Stop();
}

}  // namespace
}  // namespace rqt60

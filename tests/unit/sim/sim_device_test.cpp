/*
 * Runs the simulated device against the real clock and checks when its replies leave. Requests go
 * in through Receive, and replies come back through the function given to Start, which stamps each
 * with its time. The tests cover a reply held back by a fault rule, the pace of a MIDI cable, and
 * a stop while a reply is still pending.
 */
#include "sim/sim_device.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "protocol/messages.h"

namespace rqt60::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the simulated device sends, with the time each reply went out.
class Replies {
  public:
    // The lock lets the device send from another thread while the test waits for or copies the
    // list.
    SimDevice::SendFunction Sink() {
        return [this](std::span<const uint8_t> m) {
            std::lock_guard lock(mutex_);
            got_.push_back({Clock::now(), {m.begin(), m.end()}});
            changed_.notify_all();
            return 1;
        };
    }
    struct Reply {
        Clock::time_point at;
        std::vector<uint8_t> bytes;
    };
    // Returns a copy of what has arrived, which on a timeout may be fewer than n, so callers check
    // the size before indexing.
    std::vector<Reply> WaitFor(size_t n, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return got_.size() >= n; });
        return got_;
    }

  private:
    std::mutex mutex_;  // guards got_
    std::condition_variable changed_;
    std::vector<Reply> got_;
};

TEST(SimDevice, HeldBackRepliesGoOutAfterTheLateDelay) {
    DeviceModel model;
    FaultRule late;
    late.action = FaultRule::Action::Late;
    late.on = RequestKind::Identity;
    model.SetFaultPlan({{late}});
    SimDevice device(std::move(model), {.lateDelay = 300ms});
    Replies replies;
    device.Start(replies.Sink());

    // Taken before the requests go in, so the lower bounds on the delays below cannot fail because
    // the test itself was slow.
    const auto sent = Clock::now();
    device.Receive(kIdentityRequest);
    device.Receive(kIdentityRequest);  // the rule held only the first: this one answers at once
    const auto got = replies.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes.size(), kIdentityReply.size());
    // Arrival order is reversed: got[0] answers the second request and got[1] is the held reply to
    // the first.
    EXPECT_LT(got[0].at - sent, 300ms);
    EXPECT_GE(got[1].at - sent, 300ms);
}

TEST(SimDevice, WireSpeedTakesTheCablesTimeBothWays) {
    SimDevice device(DeviceModel{}, {.wireSpeed = true});
    Replies replies;
    device.Start(replies.Sink());
    const auto sent = Clock::now();
    device.Receive(kIdentityRequest);  // 6 bytes in, 15 bytes out
    const auto got = replies.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    // Both directions are charged, 21 byte times in all. Only a lower bound is checked, since a
    // busy machine can add any delay.
    EXPECT_GE(got[0].at - sent, SimDevice::kByteTime * (6 + 15));
}

TEST(SimDevice, StopDoesNotWaitOutTheLatency) {
    SimDevice device(DeviceModel{}, {.latency = 60s});
    Replies replies;
    device.Start(replies.Sink());
    device.Receive(kIdentityRequest);
    const auto t0 = Clock::now();
    device.Stop();
    EXPECT_LT(Clock::now() - t0, 5s);
    // The pending reply must be discarded by Stop, not sent early.
    EXPECT_TRUE(replies.WaitFor(1, 0ms).empty());
}

}  // namespace
}  // namespace rqt60::sim

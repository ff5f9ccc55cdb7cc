// Received messages, from JACK's process thread to the receiver: the process thread writes each
// whole message into the inbox (a jack_ringbuffer: no locks, no allocation) and posts received_;
// the delivery thread, ours, reads them and calls the receiver. The same thread tells of
// messages lost for want of room, and calls the gone handler once the server has gone (the
// shutdown callback, which may take no lock, only wakes it).
//
// Threads: the inbox has one writer (the process thread) and one reader (the delivery thread).
// receiverMutex_ is held while the receiver runs, so clearing the receiver waits for a call in
// progress; the loss handler likewise. goneMutex_ guards onGone_ and goneNoticed_ and is held
// while onGone_ runs. lossesTold_ is the delivery thread's.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include "midi/jack/locked_handler.h"
#include "midi/jack/message_ring.h"
#include "midi/jack/posix_semaphore.h"
#include "midi/midi_system.h"

namespace rqt60 {

class JackDelivery {
  public:
    // `serverGone` is set by the shutdown callback before Wake; `afterGone` runs on the delivery
    // thread once the gone handler has been told.
    JackDelivery(const std::atomic<bool>& serverGone, std::function<void()> afterGone)
        : serverGone_(serverGone), afterGone_(std::move(afterGone)) {}
    // Stops and joins the thread, then the inbox goes: after the client has been closed.
    ~JackDelivery();
    JackDelivery(const JackDelivery&) = delete;
    JackDelivery& operator=(const JackDelivery&) = delete;

    // Before the process callback is set: false when out of memory.
    bool Allocate();
    void StartThread();
    // Ends the thread once it is done with what it is doing; the inbox stays.
    void Stop();

    // The process thread: whether the input is kept at all, and each message completed.
    bool receiving() const { return receiving_.load(std::memory_order_acquire); }
    void Put(std::span<const uint8_t> message);
    // The shutdown callback: the thread looks at serverGone (no locks here).
    void Wake() { received_.Post(); }

    // See JackClient for these three.
    void SetReceiver(SysExCallback receiver);
    void SetGoneHandler(std::function<void()> onGone);
    void SetInputLossHandler(std::function<void()> handler) {
        onInputLoss_.Set(std::move(handler));
    }
    // Received messages lost because the inbox was full.
    uint64_t lost() const { return lost_.load(std::memory_order_relaxed); }

  private:
    void Loop();
    void NoticeServerGone();

    const std::atomic<bool>& serverGone_;
    const std::function<void()> afterGone_;

    message_ring::Ring inbox_;
    PosixSemaphore received_;  // one post per message written to inbox_, and one to stop
    std::atomic<uint64_t> lost_{0};
    std::atomic<bool> receiving_{false};
    std::atomic<bool> stopping_{false};

    std::mutex receiverMutex_;  // guards receiver_, held while it runs
    SysExCallback receiver_;
    LockedHandler<> onInputLoss_;
    uint64_t lossesTold_ = 0;

    std::mutex goneMutex_;
    std::function<void()> onGone_;
    bool goneNoticed_ = false;

    std::thread thread_;
};

}  // namespace rqt60

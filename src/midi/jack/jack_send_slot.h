// The output's send slot: one message at a time, handed from a sender to JACK's process thread,
// which writes it into the next period, and the answer handed back.
//
// Threads: any thread may call Send; slotHeld_ (under slotMutex_) lets one sender at a time into
// the slot, and a sender waits for its turn no longer than its limit. The slot's bytes are handed
// between the sender and the process thread by state_ (release/acquire): the sender's in kIdle
// and kPending, the process thread's in kTaking. A sender that gives up takes the slot back only
// from kPending, so the process thread never reads bytes being rewritten.
#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "midi/jack/posix_semaphore.h"
#include "protocol/messages.h"

namespace rqt60 {

class JackSendSlot {
  public:
    // Largest message that fits one output event.
    static constexpr size_t kCapacity = kMaxMessageSize;

    // `alive` is the client's: false once the server has gone or the client closes.
    JackSendSlot(const std::atomic<bool>& alive, std::chrono::milliseconds limit)
        : alive_(alive), limit_(limit) {}

    // Any thread. 1 once the process thread wrote the message into a period, else 0 with the
    // reason; see JackClient::Send.
    int Send(std::span<const uint8_t> message, std::string* error,
             const std::atomic<bool>* cancelled);
    // Any thread: every waiting sender looks at its `cancelled` and at `alive` again.
    void WakeSenders();
    // The shutdown callback: wakes a sender waiting for the process thread (no locks).
    void WakeForServerGone() { sent_.Post(); }

    // The process thread: writes a pending message into this period's output buffer, or refuses
    // it when it cannot fit.
    void WriteInto(void* buffer);

  private:
    enum State : int { kIdle, kPending, kTaking, kSent, kRefused };
    bool alive() const { return alive_.load(std::memory_order_acquire); }

    const std::atomic<bool>& alive_;
    const std::chrono::milliseconds limit_;  // bounds each send, its wait for its turn included

    std::mutex slotMutex_;  // guards slotHeld_
    std::condition_variable slotFreed_;
    bool slotHeld_ = false;  // a sender owns the slot
    std::atomic<int> state_{kIdle};
    std::array<uint8_t, kCapacity> bytes_{};  // owned as state_ says
    size_t size_ = 0;                         // likewise
    PosixSemaphore sent_;  // posted by the process thread after a slot leaves kTaking, and by
                           // shutdown and WakeSenders
};

}  // namespace rqt60

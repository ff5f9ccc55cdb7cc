#include "midi/jack/jack_send_slot.h"

#include <jack/midiport.h>

#include <cstring>

#include "midi/midi_timing.h"

namespace rqt60 {

void JackSendSlot::WriteInto(void* buffer) {
    int expected = kPending;
    if (!state_.compare_exchange_strong(expected, kTaking, std::memory_order_acq_rel)) return;
    // A JACK MIDI event must fit in one period's port buffer; a larger one is refused, never cut.
    const bool fits = size_ <= jack_midi_max_event_size(buffer) &&
                      jack_midi_event_write(buffer, 0, bytes_.data(), size_) == 0;
    state_.store(fits ? kSent : kRefused, std::memory_order_release);
    sent_.Post();
}

void JackSendSlot::WakeSenders() {
    {
        std::lock_guard lock(slotMutex_);  // a sender between its look and its wait sees it
    }
    slotFreed_.notify_all();
    sent_.Post();
}

int JackSendSlot::Send(std::span<const uint8_t> message, std::string* error,
                       const std::atomic<bool>* cancelled) {
    const auto isCancelled = [cancelled] {
        return cancelled != nullptr && cancelled->load(std::memory_order_acquire);
    };
    auto fail = [&](const char* reason) {
        if (error) *error = reason;
        return 0;
    };
    if (message.empty()) return fail("empty message");
    if (message.size() > kCapacity) return fail("message too large for a JACK MIDI event");
    auto deadline = std::chrono::steady_clock::now() + limit_;
    {
        std::unique_lock lock(slotMutex_);
        if (!slotFreed_.wait_until(lock, deadline,
                                   [&] { return !slotHeld_ || !alive() || isCancelled(); }))
            return fail("JACK did not take the earlier messages in time");
        if (!alive()) return fail("the JACK server has gone away");
        if (isCancelled()) return fail("the port was closed");
        slotHeld_ = true;
    }
    struct Release {
        JackSendSlot& s;
        ~Release() {
            {
                std::lock_guard lock(s.slotMutex_);
                s.slotHeld_ = false;
            }
            s.slotFreed_.notify_one();
        }
    } release{*this};
    if (state_.load(std::memory_order_acquire) == kTaking)
        return fail("JACK is still writing an earlier message");
    // Posts left over from an earlier send that gave up are not ours.
    while (sent_.TryWait()) {
    }
    std::memcpy(bytes_.data(), message.data(), message.size());
    size_ = message.size();
    state_.store(kPending, std::memory_order_release);

    bool extended = false;
    for (;;) {
        // A closed port need not wait, unless the process thread is writing its message now.
        const bool closing = isCancelled() && state_.load(std::memory_order_acquire) == kPending;
        const bool woken = closing || sent_.WaitUntil(deadline);
        const int state = state_.load(std::memory_order_acquire);
        if (state == kSent || state == kRefused) {
            state_.store(kIdle, std::memory_order_relaxed);
            return state == kSent ? 1 : fail("message does not fit a JACK period's MIDI buffer");
        }
        if (woken && alive() && !isCancelled()) continue;  // not for this message
        // Gone, closed or late: take the message back unless the process thread holds it now.
        int expected = kPending;
        if (state_.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel))
            return fail(!alive()        ? "the JACK server has gone away"
                        : isCancelled() ? "the port was closed"
                                        : "JACK did not take the message in time");
        if (!alive() || extended) {
            // The process thread started on it and never finished: the server died under it. The
            // slot stays taken, so nothing can write it again; every later send fails above.
            return fail("the JACK server has gone away");
        }
        extended = true;  // the process thread is writing it now; that takes microseconds
        deadline = std::chrono::steady_clock::now() + midi_timing::kJackSendFinish;
    }
}

}  // namespace rqt60

// What the CLI's main thread waits for: a count that any thread adds to (a worker's end, an
// interrupt), as an object of the platform's that can be waited on beside others. An eventfd on
// Linux, an event beside an atomic count on Windows (wakeup_linux.cpp, wakeup_windows.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "midi/midi_system.h"

namespace rqt60 {

class Wakeup {
  public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    bool ok() const { return handle_ != kNoWaitable; }
    // What WaitForAny and a MIDI system's open wait on; kNoWaitable when it could not be made.
    Waitable handle() const { return handle_; }
    // Any thread: adds `n`, and the handle is ready until the next Take.
    void Add(uint64_t n = 1);
    // The count added since the last Take, 0 when none; never waits.
    uint64_t Take();

  private:
    Waitable handle_ = kNoWaitable;
    std::atomic<uint64_t> count_{0};  // Windows: the count beside the event
};

// What WaitForAny returns when its limit passed first.
inline constexpr int kWaitTimedOut = -2;

// Waits until one of `handles` (kNoWaitable ones are left out) is ready: its position, -1 when
// the wait failed, or kWaitTimedOut once `limit` has passed (none: no limit).
int WaitForAny(std::initializer_list<Waitable> handles,
               std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace rqt60

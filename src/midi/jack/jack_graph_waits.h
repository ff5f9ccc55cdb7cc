// Waits for our view of JACK's graph to show something (a connection just made): a change shows
// from some cycle on, so a wait looks again at each graph callback and at each process cycle.
//
// Threads: any thread waits; the notification thread posts at each graph change, the process
// thread at each cycle while waiters_ (atomic) says someone waits.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "midi/jack/posix_semaphore.h"

namespace rqt60 {

class JackGraphWaits {
  public:
    // The notification thread.
    void Changed() { changed_.Post(); }
    // The process thread, each cycle.
    void CycleRan() {
        if (waiters_.load(std::memory_order_acquire) > 0) changed_.Post();
    }
    // Waits at most `limit` until `holds` is true, or the client is no longer `alive`; true when
    // it held.
    bool WaitFor(const std::function<bool()>& holds, std::chrono::milliseconds limit,
                 const std::atomic<bool>& alive) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        waiters_.fetch_add(1, std::memory_order_acq_rel);
        bool held = holds();
        while (!held && alive.load(std::memory_order_acquire) && changed_.WaitUntil(deadline))
            held = holds();
        waiters_.fetch_sub(1, std::memory_order_acq_rel);
        return held || holds();
    }

  private:
    PosixSemaphore changed_;
    std::atomic<int> waiters_{0};
};

}  // namespace rqt60

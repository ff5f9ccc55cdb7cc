// A counting semaphore for the wakes JACK's threads give: sem_post never blocks and is safe in
// the process callback and in the shutdown callback, which runs like a signal handler, where a
// condition variable's mutex is not.
#pragma once

#include <semaphore.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace rqt60 {

class PosixSemaphore {
  public:
    PosixSemaphore() { sem_init(&sem_, 0, 0); }
    ~PosixSemaphore() { sem_destroy(&sem_); }
    PosixSemaphore(const PosixSemaphore&) = delete;
    PosixSemaphore& operator=(const PosixSemaphore&) = delete;

    void Post() { sem_post(&sem_); }
    // Takes one post if there is one, without waiting.
    bool TryWait() { return sem_trywait(&sem_) == 0; }
    void Wait() {
        while (sem_wait(&sem_) != 0 && errno == EINTR) {
        }
    }
    // Waits for one post until the deadline; false when it passed.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) {
        // steady_clock is CLOCK_MONOTONIC on Linux, which sem_clockwait takes directly.
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
        ts.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
        for (;;) {
            if (sem_clockwait(&sem_, CLOCK_MONOTONIC, &ts) == 0) return true;
            if (errno != EINTR) return false;
        }
    }

  private:
    sem_t sem_;
};

}  // namespace rqt60

// An event that one Set wakes exactly one successful Wait; the wait consumes the signal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace rqt60 {

class AutoResetEvent {
  public:
    void Set();
    void Reset();
    // True when the event was (or became) signalled within the limit; the signal is consumed.
    bool Wait(std::chrono::milliseconds limit);

  private:
    std::mutex mutex_;  // guards signalled_
    std::condition_variable changed_;
    bool signalled_ = false;
};

}  // namespace rqt60

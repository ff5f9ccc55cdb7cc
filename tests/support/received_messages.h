// What a test's MIDI peer received, so a test can wait for it; and SysEx messages to send.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace rqt60::testing {

using Bytes = std::vector<uint8_t>;

class Received {
  public:
    void Add(std::span<const uint8_t> m) {
        {
            std::lock_guard lock(mutex_);
            messages_.emplace_back(m.begin(), m.end());
        }
        changed_.notify_all();
    }
    // Waits (at most `limit`) until n messages are in; returns what is in by then.
    std::vector<Bytes> WaitFor(size_t n,
                               std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return messages_.size() >= n; });
        return messages_;
    }
    size_t count() {
        std::lock_guard lock(mutex_);
        return messages_.size();
    }

  private:
    std::mutex mutex_;  // guards messages_
    std::condition_variable changed_;
    std::vector<Bytes> messages_;
};

inline Bytes SysEx(size_t size, uint8_t fill) {
    Bytes m(size, fill);
    m.front() = 0xF0;
    m.back() = 0xF7;
    return m;
}

}  // namespace rqt60::testing

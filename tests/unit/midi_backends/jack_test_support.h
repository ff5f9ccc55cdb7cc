// A JACK peer for the backend tests: a client of its own ("peer:in", "peer:out") that keeps what
// it receives, so a test can wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/jack/jack_client.h"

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

inline std::unique_ptr<JackClient> OpenPeer(Received& received, std::string* error,
                                            const std::string& name = "peer") {
    JackClient::Options options;
    options.clientName = name;
    options.exactName = true;
    auto peer = JackClient::Open(std::move(options), error);
    if (peer) peer->SetReceiver([&received](std::span<const uint8_t> m) { received.Add(m); });
    return peer;
}

inline Bytes SysEx(size_t size, uint8_t fill) {
    Bytes m(size, fill);
    m.front() = 0xF0;
    m.back() = 0xF7;
    return m;
}

inline int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

}  // namespace rqt60::testing

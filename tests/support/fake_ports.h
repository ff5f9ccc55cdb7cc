// Stand-ins for the MIDI ports: a queue the test fills and a sink that records what was sent.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "protocol/auto_reset_event.h"
#include "protocol/sysex_ports.h"

namespace rqt60::testing {

using Bytes = std::vector<uint8_t>;

class FakeMessageSource : public MessageSource {
  public:
    void Push(std::span<const uint8_t> bytes) {
        {
            std::lock_guard lock(mutex_);
            queue_.emplace_back(bytes);
        }
        arrived_.Set();
    }
    const SysExMessage* WaitForMessage() override {
        if (const SysExMessage* head = Head()) return head;
        arrived_.Wait(std::chrono::milliseconds(100));
        return Head();
    }
    void RemoveHead() override {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) queue_.pop_front();
    }
    size_t size() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    const SysExMessage* Head() override {
        std::lock_guard lock(mutex_);
        return queue_.empty() ? nullptr : &queue_.front();
    }

  private:
    std::mutex mutex_;  // guards queue_
    std::deque<SysExMessage> queue_;
    AutoResetEvent arrived_;
};

class RecordingSink : public SysExSink {
  public:
    // A refused message returns 0 and leaves no record.
    int SendLongMessage(std::span<const uint8_t> message) override {
        std::lock_guard lock(mutex_);
        if (!accept_) return 0;
        sent_.emplace_back(message.begin(), message.end());
        return 1;
    }
    // A copy, so a test can inspect it while another thread goes on sending.
    std::vector<Bytes> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    void SetAccept(bool accept) {
        std::lock_guard lock(mutex_);
        accept_ = accept;
    }

  private:
    std::mutex mutex_;  // guards sent_ and accept_
    std::vector<Bytes> sent_;
    bool accept_ = true;
};

}  // namespace rqt60::testing

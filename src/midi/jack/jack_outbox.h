// Posted messages: queued by any thread without waiting, written by JACK's process thread into
// the next period after the send slot's message, as many as the period's buffer takes.
//
// Threads: postMutex_ serialises the writers of the ring; the process thread is its one reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "midi/jack/message_ring.h"

namespace rqt60 {

class JackOutbox {
  public:
    explicit JackOutbox(const std::atomic<bool>& alive) : alive_(alive) {}

    // Before the process callback is set: false when out of memory.
    bool Allocate();
    // Any thread: 1 when queued, 0 when the client is not alive or the outbox is full (counted).
    int Post(std::span<const uint8_t> message);
    // The process thread: moves posted messages into this period's output buffer. One that can
    // never fit an empty period is dropped and counted.
    void WriteInto(void* buffer);
    // Posted messages dropped because the outbox was full or they never fit.
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  private:
    const std::atomic<bool>& alive_;
    std::mutex postMutex_;  // one writer of ring_ at a time
    message_ring::Ring ring_;
    std::atomic<uint64_t> dropped_{0};
};

}  // namespace rqt60

// The libjack calls that wait for the server (connecting, disconnecting, deactivating, closing)
// run here, one after another in the order queued, never on the caller's thread: libjack waits
// for the server without a limit, and a stopped server must not hold a caller that has a limit
// of its own (an open, Ctrl+C, closing the window).
//
// Threads: any thread queues; the one thread of ours runs the requests. mutex_ guards the queue
// and the counters.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rqt60 {

class JackRequestThread {
  public:
    JackRequestThread();
    // Runs what is still queued, then joins: as long as libjack takes. Callers that must not
    // wait that long use Drain first and end the process when it fails.
    ~JackRequestThread();
    JackRequestThread(const JackRequestThread&) = delete;
    JackRequestThread& operator=(const JackRequestThread&) = delete;

    // Runs `request` after everything queued before it, without waiting for it.
    void Queue(std::function<void()> request);
    // The same, then waits at most `limit`: true once it has run. On false it still runs later,
    // so it must own (or share) everything it uses.
    bool Run(std::function<void()> request, std::chrono::milliseconds limit);
    // True once everything queued so far has run, within `limit`.
    bool Drain(std::chrono::milliseconds limit);
    // Runs what is still queued, then joins (as the destructor does). Nothing may be queued
    // after it.
    void Finish();

  private:
    uint64_t Push(std::function<void()> request);
    bool WaitDone(uint64_t ticket, std::chrono::milliseconds limit);
    void Loop();

    std::mutex mutex_;
    std::condition_variable changed_;  // a request queued or done, or stopping
    std::deque<std::function<void()>> queue_;
    uint64_t queued_ = 0;  // requests ever queued
    uint64_t done_ = 0;    // requests ever run
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace rqt60

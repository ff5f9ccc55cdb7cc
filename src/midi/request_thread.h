// Calls into a MIDI system that may wait for it without a limit (libjack's connects and closes,
// which wait for the server; the ALSA sequencer's port deletions, which wait for a USB device's
// output to drain after an unplug) run here, one after another in the order queued, never on the
// caller's thread: a stopped server or a vanished device must not hold a caller that has a limit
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

class RequestThread {
  public:
    RequestThread();
    // Runs what is still queued, then joins: as long as the MIDI system takes. Callers that must
    // not wait that long use Drain first and end the process when it fails.
    ~RequestThread();
    RequestThread(const RequestThread&) = delete;
    RequestThread& operator=(const RequestThread&) = delete;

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

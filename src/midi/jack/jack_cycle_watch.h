// Evidence, gathered on JACK's process thread, that a message may have been lost or repeated
// unseen: cycles our process callback missed, and input identical to the cycle before's.
//
// Threads: the cycle fields are the process thread's alone; the counters are atomic, read by any.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>

namespace rqt60 {

class JackCycleWatch {
  public:
    // The process thread, each cycle: the cycle's first frame and length, and its input.
    void Watch(jack_nframes_t start, jack_nframes_t frames, void* inputBuffer,
               jack_nframes_t events);
    // The process thread, each cycle after its output is written.
    void NoteOutput(bool wroteEvent) { wroteOutput_ = wroteEvent; }

    uint64_t missedCycles() const { return missedCycles_.load(std::memory_order_relaxed); }
    uint64_t repeatedInput() const { return repeatedInput_.load(std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> missedCycles_{0};
    std::atomic<uint64_t> repeatedInput_{0};
    bool cycleSeen_ = false;
    jack_nframes_t lastCycleStart_ = 0;
    uint64_t lastInputHash_ = 0;  // 0: the cycle before had no input
    bool wroteOutput_ = false;    // the cycle before wrote an event
};

}  // namespace rqt60

// Ctrl+C as a descriptor that becomes readable, so the main thread can wait for it and for the
// worker's end in one poll. SIGINT is blocked in the thread that creates the watch, and so in
// every thread it starts afterwards (MIDI system threads included): no thread is ever cut short
// by it, and the run ends the orderly way instead.
#pragma once

#include <signal.h>

namespace rqt60 {

class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Readable once SIGINT has arrived; -1 when the watch could not be set up.
    int fd() const { return fd_; }

private:
    sigset_t previousMask_{};
    int fd_ = -1;
};

}  // namespace rqt60

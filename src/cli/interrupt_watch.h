// Ctrl+C and SIGTERM as a descriptor that becomes readable, so the main thread can wait for them
// and for the workers' end in one poll. Both signals are blocked in the thread that creates the
// watch, and so in every thread it starts afterwards (MIDI system threads included): no thread
// is ever cut short by them, and the run ends the orderly way instead.
#pragma once

#include <signal.h>

namespace rqt60 {

class InterruptWatch {
  public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Readable once SIGINT or SIGTERM has arrived; -1 when the watch could not be set up.
    int fd() const { return fd_; }
    // Which of the two arrived (the first one, once fd() is readable): SIGINT or SIGTERM.
    int TakeSignal();

  private:
    sigset_t previousMask_{};
    int fd_ = -1;
};

}  // namespace rqt60

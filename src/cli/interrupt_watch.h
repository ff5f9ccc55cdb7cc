// Ctrl+C and its kin as something the main thread waits for beside the workers' ends, so that a
// run ends the orderly way instead of being cut short. On Linux SIGINT and SIGTERM, blocked in
// the thread that creates the watch and so in every thread it starts afterwards (MIDI system
// threads included), taken through a signalfd, while SIGHUP and SIGPIPE are ignored: a lost
// terminal or reader does not stop a run (interrupt_watch_linux.cpp). On Windows Ctrl+C,
// Ctrl+Break and the console's close (or a logoff, a shutdown), through a console control
// handler (interrupt_watch_windows.cpp).
#pragma once

#include <memory>

#include "midi/midi_system.h"

namespace rqt60 {

class InterruptWatch {
  public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Ready once an interrupt has come; kNoWaitable when the watch could not be set up.
    Waitable handle() const;
    // Which came first, once handle() is ready: SIGINT (Ctrl+C, Ctrl+Break) or SIGTERM (a request
    // to end: SIGTERM, or the console closed).
    int TakeSignal();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace rqt60

// The CLI's main thread waits for its workers' ends and for Ctrl+C or SIGTERM in one poll.
#pragma once

#include <csignal>
#include <cstdint>

#include "cli/interrupt_watch.h"

namespace rqt60 {

// An eventfd the workers count their ends on.
class DoneCounter {
  public:
    DoneCounter();
    ~DoneCounter();
    DoneCounter(const DoneCounter&) = delete;
    DoneCounter& operator=(const DoneCounter&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Where Ctrl+C and SIGTERM come from: the program's signal watch, or a test's descriptor.
struct InterruptSource {
    int fd = -1;
    InterruptWatch* watch = nullptr;
    int testSignal = SIGINT;  // what a test's descriptor stands for
    bool Pending() const;     // readable now, without waiting
    int Take() const { return watch != nullptr ? watch->TakeSignal() : testSignal; }
};

// Waits until `workers` workers have counted their end on `done` (true) or an interrupt came
// first (false).
bool WaitForWorkers(const DoneCounter& done, uint64_t workers, const InterruptSource& interrupt);

}  // namespace rqt60

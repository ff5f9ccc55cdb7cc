// The CLI's main thread waits for its workers' ends and for an interrupt (Ctrl+C and its kin) at
// once.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>

#include "cli/interrupt_watch.h"
#include "cli/wakeup.h"

namespace rqt60 {

// What the workers count their ends on: each adds 1 as its last act.
using DoneCounter = Wakeup;

// Where interrupts come from: the program's watch, or a test's wakeup.
struct InterruptSource {
    Waitable handle = kNoWaitable;
    InterruptWatch* watch = nullptr;
    int testSignal = SIGINT;                        // what a test's wakeup stands for
    bool Pending() const { return Ready(handle); }  // ready now, without waiting
    int Take() const { return watch != nullptr ? watch->TakeSignal() : testSignal; }
};

// What the waiting thread does every `interval` while it waits (the notes of a long wait).
struct WaitTick {
    std::chrono::milliseconds interval;
    std::function<void()> call;
};

// Waits until `workers` workers have counted their end on `done` (true) or an interrupt came
// first (false). `tick`, when given, is called on this thread at its interval meanwhile.
bool WaitForWorkers(DoneCounter& done, uint64_t workers, const InterruptSource& interrupt,
                    const WaitTick* tick = nullptr);

}  // namespace rqt60

// The procedures' time limits, shortened for tests: short enough for quick runs, long enough
// that a loaded machine never misses a reply that was sent.
#pragma once

#include <chrono>

#include "update/timing.h"

namespace rqt60::testing {

struct ShortLimits {
    std::chrono::milliseconds wait;       // identity, update mode, erase
    std::chrono::milliseconds readWait;   // a version or stamp read
    std::chrono::milliseconds writeWait;  // a write, and a read-back's read
    std::chrono::milliseconds pause;      // every pause
};

inline UpdateTiming ShortTiming(const ShortLimits& l) {
    UpdateTiming t;
    t.identityWait = l.wait;
    t.enterUpdateWait = l.wait;
    t.eraseWait = l.wait;
    t.readWait = l.readWait;
    t.questionReadWait = l.readWait;
    t.writeWait = l.writeWait;
    t.verifyReadWait = l.writeWait;
    t.verifyReadWaitPerKiB = std::chrono::milliseconds(0);
    t.identityPause = l.pause;
    t.planPause = l.pause;
    t.erasePause = l.pause;
    t.writePause = l.pause;
    return t;
}

// The in-process device's: a sanitizer build on a loaded machine still answers well within.
inline UpdateTiming FastTiming() {
    using namespace std::chrono_literals;
    return ShortTiming({.wait = 300ms, .readWait = 1000ms, .writeWait = 100ms, .pause = 2ms});
}

}  // namespace rqt60::testing

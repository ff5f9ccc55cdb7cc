// The procedures' time limits, shortened for tests: short enough for quick runs, long enough
// that a loaded sanitizer build never misses a reply that was sent.
#pragma once

#include <chrono>

#include "update/timing.h"

namespace rqt60::testing {

inline UpdateTiming FastTiming() {
    using namespace std::chrono_literals;
    UpdateTiming t;
    t.identityWait = 300ms;
    t.identityPause = 2ms;
    t.enterUpdateWait = 300ms;
    t.planPause = 1ms;
    t.eraseWait = 300ms;
    t.erasePause = 1ms;
    t.writeWait = 100ms;
    t.writePause = 2ms;
    t.readWait = 1000ms;
    // The read-back's reads, like the writes.
    t.verifyReadWait = 100ms;
    t.verifyReadWaitPerKiB = 0ms;
    return t;
}

}  // namespace rqt60::testing

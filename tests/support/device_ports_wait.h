// Waiting for a simulator's ports: a program started in another process registers them a moment
// later.
#pragma once

#include <chrono>
#include <thread>

#include "discovery/discovery.h"
#include "midi/midi_system.h"

namespace rqt60::testing {

// True once discovery finds copy `copy`'s device among `system`'s ports; false after `limit`.
inline bool WaitForDevicePorts(MidiSystem& system, int copy,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (DiscoverDevice(system.OutputPortNames(), system.InputPortNames(), copy).selectedOutput <
           0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace rqt60::testing

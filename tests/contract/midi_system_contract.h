// What every MIDI system of the backend table promises the exchange step, written once: the
// device's ports listed by their names and never our own, a send that completes or fails within
// its bound, a message whole or not at all, input from the device's port alone, the peer gone,
// the close. Each backend runs it where its system is (JACK on a private server, ALSA on a real
// sequencer) by instantiating MidiContract with a rig of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "midi/midi_system.h"

namespace rqt60::testing {

struct MidiContractRig {
    std::string name;   // the instantiation's name: "alsa", "jack"
    MidiChoice choice;  // which entry of the backend table is under test
    // Starts what the system needs for one test (a private JACK server), held while the result
    // lives; nullptr when nothing could be started.
    std::function<std::shared_ptr<void>()> start;
    // Another program on the same system that puts `message` into the host's input port
    // (`hostClient` is the host's name there), `times` times, as directly as the system lets it;
    // it stays while the result lives. nullptr when it could not even start.
    std::function<std::shared_ptr<void>(MidiSystem& host, const std::string& hostClient,
                                        std::span<const uint8_t> message, int times)>
        stranger;
};

inline void PrintTo(const MidiContractRig& rig, std::ostream* os) {
    *os << rig.name;
}

class MidiContract : public ::testing::TestWithParam<MidiContractRig> {};

// The instantiation's name, for INSTANTIATE_TEST_SUITE_P.
inline std::string MidiContractName(const ::testing::TestParamInfo<MidiContractRig>& info) {
    return info.param.name;
}

}  // namespace rqt60::testing

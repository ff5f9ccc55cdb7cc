// rqt60-sim's command line: what device to be, on which MIDI system, with which faults.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "command_line/option_reader.h"
#include "device/device_model.h"
#include "device/shipped_device.h"
#include "midi/midi_system.h"

namespace rqt60::sim {

struct SimOptions {
    MidiChoice midi = MidiChoice::Automatic;
    std::string name{kRqt60Profile.name};
    DeviceConfig device;
    // Stamps per region, 4 characters; nullopt leaves the region erased. Unless told, the device
    // as it leaves the factory.
    std::optional<std::string> bootStamp{kShippedBootStamp};
    std::optional<std::string> subStamp{kShippedSubStamp};
    std::optional<std::string> mainStamp{kShippedMainStamp};
    FaultPlan faults;
    std::chrono::milliseconds latency{0};
    std::chrono::milliseconds lateDelay{1500};
    bool wireSpeed = false;
    bool trace = false;
    std::string dumpFlash;  // "" writes nothing
};

enum class ParseResult { Run, Help, Version, Bad };

// Fills options from argv; on Bad, *error says what was wrong.
ParseResult ParseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                            std::string* error);

// The --help text, with the MIDI systems this build has.
std::string SimUsage();
// The options as declared, in --help's order (the man page and completion checks read them).
std::vector<OptionSpec> SimOptionSpecs();

}  // namespace rqt60::sim

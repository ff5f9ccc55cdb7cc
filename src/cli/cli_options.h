// The command line of rqt60-cli: what to do, and with which copy number and MIDI system.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "midi/midi_system.h"

namespace rqt60 {

inline constexpr std::string_view kCliUsage =
    "usage: rqt60-cli list|version|update|verify [--instance N] [--midi alsa|jack] [--simulate]\n"
    "                 [--no-verify]";

enum class CliCommand { List, Version, Update, Verify, Help, ShowVersion };

struct CliOptions {
    CliCommand command = CliCommand::Help;
    int instance = 0;  // 0: the lowest free slot; 1..20: exactly that one
    MidiChoice midi = MidiChoice::Automatic;
    bool simulate = false;
    bool verify = true;  // update: read back what was written
};

struct ParsedCommandLine {
    CliOptions options;
    std::string error;  // empty when the line was understood
    bool ok() const { return error.empty(); }
};

// `args` without the program name. "--help" or "--version" anywhere wins over the rest of the
// line, as usual; anything not understood is a usage error.
ParsedCommandLine ParseCommandLine(std::span<const std::string> args);

// The --help text: the usage line and what each part means.
std::string CliHelpText();

}  // namespace rqt60

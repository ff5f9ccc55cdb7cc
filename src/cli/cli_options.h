// The command line of rqt60-cli: what to do, on which device, and how much to say.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/option_reader.h"
#include "midi/midi_system.h"

namespace rqt60 {

enum class CliCommand { List, Version, Update, Verify, Help, ShowVersion };

struct CliOptions {
    CliCommand command = CliCommand::Help;
    int instance = 0;  // 0: the lowest free slot; 1..20: exactly that one
    MidiChoice midi = MidiChoice::Automatic;
    std::string port;  // --port: an output port's name or its index in the list; "" for none
    bool all = false;  // update every device found, each in its own copy slot
    bool simulate = false;
    bool verify = true;              // update: read back what was written
    bool force = false;              // update: write without comparing first
    bool json = false;               // the result as JSON on stdout
    bool quiet = false;              // errors only on stderr
    bool verbose = false;            // every request and reply on stderr
    std::string logFile;             // --log: what -v shows, and every line of stderr, also here
    std::string firmwareDir;         // --firmware: 142.bin, 143.bin, 144.bin from here
    bool allowTestFirmware = false;  // update: a test image may go to a device
};

// Whether the runs trace their messages: for stderr (-v), for the log file, or both.
inline bool TracesMessages(const CliOptions& options) {
    return options.verbose || !options.logFile.empty();
}

struct ParsedCommandLine {
    CliOptions options;
    std::string error;  // empty when the line was understood
    bool ok() const { return error.empty(); }
};

// `args` without the program name. Options may come before or after the command, short ones
// bundle (-qs), "--" ends them, and long ones take their value as "--opt value" or "--opt=value".
// "--help" or "--version" anywhere wins over the rest of the line, as usual (--version keeps
// --firmware, to describe those images); anything not understood is a usage error.
ParsedCommandLine ParseCommandLine(std::span<const std::string> args);

// The --help text: the usage line and what each part means.
std::string CliHelpText();
// The usage lines alone, the MIDI systems' names from the backend table.
std::string CliUsage();
// The options as declared, in --help's order (the man page and completion checks read them).
std::vector<OptionSpec> CliOptionSpecs();

}  // namespace rqt60

/*
 * Turns the argument list into a CliOptions with a command, or into one error text. The option
 * table drives both parsing and help: the reader reports an option by its index, the handler at
 * that index writes into a shared CliLine, and command words are gathered aside. Only when the
 * whole line has been read is anything decided, in a fixed order: --help or --version, then the
 * first option error, then the command word, then the combinations. Handlers print nothing; they
 * leave their text in the CliLine.
 */
#include "cli/cli_options.h"

#include <charconv>
#include <optional>
#include <vector>

#include "cli/cli_firmware.h"
#include "cli/cli_texts.h"
#include "command_line/option_help.h"
#include "command_line/option_table.h"
#include "discovery/instance_slots.h"
#include "midi/midi_backends.h"
#include "update/message_texts.h"

namespace rqt60 {

namespace {

// What the line has said so far.
struct CliLine {
    CliOptions options;
    std::optional<CliCommand> special;  // the first --help or --version
    bool haveMidi = false;
    std::string error;  // the first thing not understood

    // Returns false so that a handler can end with it, and keeps the first text only: for "--port=
    // --log=" the complaint is about --port.
    bool Fail(std::string text) {
        if (error.empty()) error = std::move(text);
        return false;
    }
};

// from_chars must use up the whole text: "7x" stops at the x and is refused, and "" is an invalid
// argument. "0" does parse and is stored in number before the range check refuses it, so number
// may be used only after a true result.
bool ParseInstance(std::string_view text, int& number) {
    const char* end = text.data() + text.size();
    const auto [rest, ec] = std::from_chars(text.data(), end, number);
    return ec == std::errc{} && rest == end && number >= 1 && number <= kInstanceSlotCount;
}

// A flag's handler: sets the member it names.
template <bool CliOptions::*member, bool to = true>
bool Set(CliLine& line, const std::string&) {
    line.options.*member = to;
    return true;
}

// A value no one may leave empty ("--port="), into the member it names.
template <std::string CliOptions::*member, const std::string_view* needed>
bool SetText(CliLine& line, const std::string& value) {
    if (value.empty()) return line.Fail(std::string(*needed));
    line.options.*member = value;
    return true;
}

template <CliCommand command>
bool Special(CliLine& line, const std::string&) {
    if (!line.special) line.special = command;
    return true;
}

// The MIDI systems' names (alsa|jack) and the automatic choice come from the backend table.
constexpr std::string_view kSystemsMark = "{systems}";
// Both marks stand unchanged in the constant table; CliHelpText supplies their replacements when
// the text is built.
constexpr std::string_view kAutomaticMark = "{automatic}";

// In --help's order. A value missing at the end of the line is handed over as "".
constexpr Option<CliLine> kOptions[] = {
    {"instance", 'i', "N",
     "use copy number N (1 to 20) and its port names; default: the\n"
     "lowest number no other running copy holds",
     [](CliLine& l, const std::string& v) {
         if (v.empty()) return l.Fail(std::string(kCliInstanceNeededText));
         return ParseInstance(v, l.options.instance) || l.Fail(std::string(kCliInstanceRangeText));
     },
     "options (before or after the command; -- ends them):"},
    {"midi", 'm', kSystemsMark, "the MIDI system to use; default: {automatic}",
     [](CliLine& l, const std::string& v) {
         // Noted even when the name turns out wrong, and kept apart from options.midi, because
         // Automatic there is also the value of a line without --midi. CheckCombination needs it
         // to refuse --midi together with --simulate.
         l.haveMidi = true;
         const MidiBackend* backend = FindMidiBackend(v);
         if (backend != nullptr) {
             l.options.midi = backend->choice;
             return true;
         }
         return l.Fail(FormatText(v.empty() ? kCliMidiNeededFormat : kCliMidiChoiceFormat,
                                  {MidiBackendNames(" or ")}));
     }},
    {"port", 'p', "NAME|INDEX",
     "use this MIDI output port (its name, or its index in list)\n"
     "and the input port of the same client, whatever their\n"
     "names; the device must still answer as an RQT-60",
     SetText<&CliOptions::port, &kCliPortNeededText>},
    {"all", 'a', "", "update every device found, one per copy name, at once",
     Set<&CliOptions::all>},
    {"simulate", 's', "", "run against a simulated device inside this program",
     Set<&CliOptions::simulate>},
    {"no-verify", 0, "", "update without reading the firmware back (faster, unproven)",
     Set<&CliOptions::verify, false>},
    {"force", 0, "",
     "update without comparing first: write even a device that\n"
     "already holds the firmware",
     Set<&CliOptions::force>},
    {"json", 0, "", "the result as JSON on stdout", Set<&CliOptions::json>},
    {"firmware", 0, "DIR",
     "the firmware images 142.bin, 143.bin and 144.bin from DIR\n"
     "instead of the built-in ones, checked as the build checks them",
     SetText<&CliOptions::firmwareDir, &kCliFirmwareNeededText>},
    {"allow-test-firmware", 0, "",
     "update: write generated test firmware to a device (such as\n"
     "rqt60-sim); without it a build's test images reach only\n"
     "--simulate",
     Set<&CliOptions::allowTestFirmware>},
    {"quiet", 'q', "", "nothing on stderr but errors", Set<&CliOptions::quiet>},
    // -v already shows every request and reply and there is no more detailed level, so -vv is a
    // usage error rather than a silent -v.
    {"verbose", 'v', "", "each request and reply on stderr, with its time",
     [](CliLine& l, const std::string&) {
         if (l.options.verbose) return l.Fail(std::string(kCliVerboseOnceText));
         // An assignment, not a comparison: it sets the flag and hands true back as the handler's
         // result.
         return l.options.verbose = true;
     }},
    {"log", 0, "FILE",
     "write what -v shows and every line on stderr to FILE as well\n"
     "(created, or emptied first), for a bug report; what the\n"
     "terminal shows stays as it is",
     SetText<&CliOptions::logFile, &kCliLogNeededText>},
    {"help", 'h', "", "show this text", Special<CliCommand::Help>},
    {"version", 'V', "",
     "show the program's version and its firmware images (stamp,\n"
     "SHA-256)",
     Special<CliCommand::ShowVersion>},
};

// Exact words only, no abbreviations. The word version asks the device for its version, while the
// option --version becomes ShowVersion and needs no device.
std::optional<CliCommand> CommandNamed(std::string_view word) {
    if (word == "list") return CliCommand::List;
    if (word == "version") return CliCommand::Version;
    if (word == "update") return CliCommand::Update;
    if (word == "verify") return CliCommand::Verify;
    return std::nullopt;
}

// An option that could not be taken, in our words.
std::string OptionError(const OptionEvent& e) {
    if (e.kind == OptionEvent::Kind::UnexpectedValue)
        return FormatText(kCliTakesNoValueFormat, {"--" + std::string(e.option->name)});
    if (e.written.starts_with("--")) return FormatText(kCliAmbiguousOptionFormat, {e.written});
    return FormatText(kCliUnknownOptionFormat, {e.written});
}

// The combinations that make no sense, once the whole line is read.
std::string CheckCombination(const CliOptions& o, bool haveMidi) {
    // The first rule that matches gives the message, so "list --all --port=x" is told that --all
    // belongs to update, not that --port does not fit. o.command must be set before the call.
    const CliCommand c = o.command;
    if (haveMidi && o.simulate) return std::string(kCliSimulateWithMidiText);
    if (!o.verify && c != CliCommand::Update) return std::string(kCliNoVerifyUpdateOnlyText);
    if (o.force && c != CliCommand::Update) return std::string(kCliForceUpdateOnlyText);
    if (o.allowTestFirmware && c != CliCommand::Update)
        return std::string(kCliAllowTestFirmwareUpdateOnlyText);
    if (o.all && c != CliCommand::Update) return std::string(kCliAllUpdateOnlyText);
    // --midi may go with --all, which still opens a real MIDI system and lists its ports.
    if (o.all && (o.instance != 0 || !o.port.empty() || o.simulate))
        return std::string(kCliAllAloneText);
    if (!o.port.empty() && c == CliCommand::List) return std::string(kCliPortCommandsText);
    if (o.quiet && o.verbose) return std::string(kCliQuietVerboseText);
    return {};
}

}  // namespace

std::vector<OptionSpec> CliOptionSpecs() {
    return OptionSpecs<CliLine>(kOptions);
}

ParsedCommandLine ParseCommandLine(std::span<const std::string> args) {
    const std::vector<OptionSpec> specs = CliOptionSpecs();
    OptionReader words(specs, args);
    CliLine line;
    std::vector<std::string> commands;
    for (OptionEvent e; words.Next(e);) {
        using Kind = OptionEvent::Kind;
        if (e.kind == Kind::Word) {
            commands.push_back(std::move(e.value));
        } else if (e.kind == Kind::Option || e.kind == Kind::MissingValue) {
            // e.index counts in the specs, which are built from kOptions, so both must keep the
            // same order. The handler's result is dropped: a failure is already in line.error, and
            // reading goes on so that a later --help still counts.
            kOptions[e.index].handle(line, e.value);
        } else {
            line.Fail(OptionError(e));
        }
    }
    // After "--" every word is a command word, even one that starts with '-'.
    for (const std::string& word : words.rest()) commands.push_back(word);

    ParsedCommandLine parsed;
    CliOptions& o = parsed.options;
    if (line.special) {  // the rest of the line is not looked at
        o.command = *line.special;
        // --firmware is honoured on either side of --version, since the whole line has been read
        // by now.
        if (o.command == CliCommand::ShowVersion) o.firmwareDir = line.options.firmwareDir;
        return parsed;
    }
    if (!line.error.empty()) {
        parsed.error = std::move(line.error);
        return parsed;
    }
    if (commands.empty()) {
        parsed.error = kCliNoCommandText;
        return parsed;
    }
    // The first word is checked before the count: "foo update" is an unknown command, "update foo"
    // is more than one.
    const std::optional<CliCommand> command = CommandNamed(commands.front());
    if (!command) {
        parsed.error = FormatText(kCliUnknownCommandFormat, {commands.front()});
        return parsed;
    }
    if (commands.size() > 1) {
        parsed.error = kCliOneCommandText;
        return parsed;
    }
    // The move replaces all of o, so the command is set after it, and CheckCombination then reads
    // both. After a refused combination the options stay filled in, so callers have to look at
    // ok() first.
    o = std::move(line.options);
    o.command = *command;
    parsed.error = CheckCombination(o, line.haveMidi);
    return parsed;
}

std::string CliUsage() {
    return FormatText(kCliUsageFormat, {MidiBackendNames()});
}

std::string CliHelpText() {
    // Each fill pairs a mark from the table with its text, so the option table itself names no
    // MIDI system.
    const HelpFill fills[] = {{kSystemsMark, MidiBackendNames()},
                              {kAutomaticMark, MidiAutomaticChoiceText()}};
    return CliUsage() + "\n\n" + std::string(kCliHelpCommandsText) +
           OptionsHelp(CliOptionSpecs(), {}, fills) + std::string(kCliHelpExitText);
}

}  // namespace rqt60

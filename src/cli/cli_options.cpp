#include "cli/cli_options.h"

#include <charconv>
#include <optional>
#include <vector>

#include "cli/cli_firmware.h"
#include "cli/cli_texts.h"
#include "command_line/option_reader.h"
#include "discovery/instance_slots.h"
#include "midi/midi_backends.h"
#include "update/message_texts.h"

namespace rqt60 {

namespace {

enum OptionId {
    kInstanceOption,
    kMidiOption,
    kPortOption,
    kAllOption,
    kSimulateOption,
    kQuietOption,
    kVerboseOption,
    kHelpOption,
    kVersionOption,
    kNoVerifyOption,
    kJsonOption,
    kForceOption,
    kFirmwareOption,
    kAllowTestFirmwareOption,
};

constexpr OptionSpec kOptions[] = {
    {"instance", 'i', true, kInstanceOption},
    {"midi", 'm', true, kMidiOption},
    {"port", 'p', true, kPortOption},
    {"all", 'a', false, kAllOption},
    {"simulate", 's', false, kSimulateOption},
    {"quiet", 'q', false, kQuietOption},
    {"verbose", 'v', false, kVerboseOption},
    {"help", 'h', false, kHelpOption},
    {"version", 'V', false, kVersionOption},
    {"no-verify", 0, false, kNoVerifyOption},
    {"json", 0, false, kJsonOption},
    {"force", 0, false, kForceOption},
    {"firmware", 0, true, kFirmwareOption},
    {"allow-test-firmware", 0, false, kAllowTestFirmwareOption},
};

bool ParseInstance(std::string_view text, int& number) {
    const char* end = text.data() + text.size();
    const auto [rest, ec] = std::from_chars(text.data(), end, number);
    return ec == std::errc{} && rest == end && number >= 1 && number <= kInstanceSlotCount;
}

std::optional<CliCommand> CommandNamed(std::string_view word) {
    if (word == "list") return CliCommand::List;
    if (word == "version") return CliCommand::Version;
    if (word == "update") return CliCommand::Update;
    if (word == "verify") return CliCommand::Verify;
    return std::nullopt;
}

// An option that could not be taken, in our words.
std::string OptionError(const OptionEvent& e) {
    using Kind = OptionEvent::Kind;
    if (e.kind == Kind::MissingValue) {
        switch (e.option->id) {
            case kInstanceOption:
                return std::string(kCliInstanceNeededText);
            case kMidiOption:
                return FormatText(kCliMidiNeededFormat, {MidiBackendNames(" or ")});
            case kFirmwareOption:
                return std::string(kCliFirmwareNeededText);
            default:
                return std::string(kCliPortNeededText);
        }
    }
    if (e.kind == Kind::UnexpectedValue)
        return FormatText(kCliTakesNoValueFormat, {"--" + std::string(e.option->name)});
    if (e.written.starts_with("--")) return FormatText(kCliAmbiguousOptionFormat, {e.written});
    return FormatText(kCliUnknownOptionFormat, {e.written});
}

// The combinations that make no sense, once the whole line is read.
std::string CheckCombination(const CliOptions& o, bool haveMidi) {
    const CliCommand c = o.command;
    if (haveMidi && o.simulate) return std::string(kCliSimulateWithMidiText);
    if (!o.verify && c != CliCommand::Update) return std::string(kCliNoVerifyUpdateOnlyText);
    if (o.force && c != CliCommand::Update) return std::string(kCliForceUpdateOnlyText);
    if (o.allowTestFirmware && c != CliCommand::Update)
        return std::string(kCliAllowTestFirmwareUpdateOnlyText);
    if (o.all && c != CliCommand::Update) return std::string(kCliAllUpdateOnlyText);
    if (o.all && (o.instance != 0 || !o.port.empty() || o.simulate))
        return std::string(kCliAllAloneText);
    if (!o.port.empty() && c == CliCommand::List) return std::string(kCliPortCommandsText);
    if (o.quiet && o.verbose) return std::string(kCliQuietVerboseText);
    return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> args) {
    OptionReader words(kOptions, args);
    ParsedCommandLine parsed;
    CliOptions& o = parsed.options;
    std::optional<CliCommand> special;  // the first --help or --version
    std::string error;                  // the first thing not understood
    auto failOnce = [&](std::string text) {
        if (error.empty()) error = std::move(text);
    };
    std::vector<std::string> commands;
    bool haveMidi = false;

    for (OptionEvent e; words.Next(e);) {
        if (e.kind == OptionEvent::Kind::Word) {
            commands.push_back(std::move(e.value));
            continue;
        }
        if (e.kind != OptionEvent::Kind::Option) {
            failOnce(OptionError(e));
            continue;
        }
        const std::string& value = e.value;
        switch (e.option->id) {
            case kInstanceOption:
                if (!ParseInstance(value, o.instance)) failOnce(std::string(kCliInstanceRangeText));
                break;
            case kMidiOption:
                haveMidi = true;
                if (const MidiBackend* backend = FindMidiBackend(value)) {
                    o.midi = backend->choice;
                } else {
                    failOnce(FormatText(kCliMidiChoiceFormat, {MidiBackendNames(" or ")}));
                }
                break;
            case kPortOption:
                if (value.empty()) failOnce(std::string(kCliPortNeededText));
                o.port = value;
                break;
            case kAllOption:
                o.all = true;
                break;
            case kSimulateOption:
                o.simulate = true;
                break;
            case kQuietOption:
                o.quiet = true;
                break;
            case kVerboseOption:
                o.verbose = true;
                break;
            case kNoVerifyOption:
                o.verify = false;
                break;
            case kJsonOption:
                o.json = true;
                break;
            case kForceOption:
                o.force = true;
                break;
            case kFirmwareOption:
                if (value.empty()) failOnce(std::string(kCliFirmwareNeededText));
                o.firmwareDir = value;
                break;
            case kAllowTestFirmwareOption:
                o.allowTestFirmware = true;
                break;
            case kHelpOption:
                if (!special) special = CliCommand::Help;
                break;
            case kVersionOption:
                if (!special) special = CliCommand::ShowVersion;
                break;
        }
    }
    // After "--" every word is a command word, even one that starts with '-'.
    for (const std::string& word : words.rest()) commands.push_back(word);

    if (special) {
        std::string firmwareDir = std::move(o.firmwareDir);
        o = CliOptions{};  // the rest of the line is not looked at
        o.command = *special;
        if (o.command == CliCommand::ShowVersion) o.firmwareDir = std::move(firmwareDir);
        return parsed;
    }
    if (!error.empty()) {
        parsed.error = std::move(error);
        return parsed;
    }
    if (commands.empty()) {
        parsed.error = kCliNoCommandText;
        return parsed;
    }
    const std::optional<CliCommand> command = CommandNamed(commands.front());
    if (!command) {
        parsed.error = FormatText(kCliUnknownCommandFormat, {commands.front()});
        return parsed;
    }
    if (commands.size() > 1) {
        parsed.error = kCliOneCommandText;
        return parsed;
    }
    o.command = *command;
    parsed.error = CheckCombination(o, haveMidi);
    return parsed;
}

std::string CliUsage() {
    return FormatText(kCliUsageFormat, {MidiBackendNames()});
}

std::string CliHelpText() {
    // The option's column is 23 characters wide, as the others'.
    std::string option = MidiBackendNames();
    option.resize(std::max<size_t>(option.size() + 1, 12), ' ');
    return CliUsage() + "\n\n" +
           FormatText(kCliHelpBodyFormat, {option, MidiAutomaticChoiceText()});
}

}  // namespace rqt60

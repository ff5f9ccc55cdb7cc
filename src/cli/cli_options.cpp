#include "cli/cli_options.h"

#include <charconv>
#include <optional>
#include <vector>

#include "cli/cli_firmware.h"
#include "cli/cli_texts.h"
#include "command_line/getopt_words.h"
#include "discovery/instance_slots.h"
#include "midi/midi_backends.h"
#include "update/message_texts.h"

namespace rqt60 {

namespace {

// Values getopt_long returns for the options without a short form.
enum : int {
    kNoVerifyOption = 256,
    kJsonOption,
    kForceOption,
    kFirmwareOption,
    kAllowTestFirmwareOption
};

constexpr option kLongOptions[] = {
    {"instance", required_argument, nullptr, 'i'},
    {"midi", required_argument, nullptr, 'm'},
    {"port", required_argument, nullptr, 'p'},
    {"all", no_argument, nullptr, 'a'},
    {"simulate", no_argument, nullptr, 's'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"no-verify", no_argument, nullptr, kNoVerifyOption},
    {"json", no_argument, nullptr, kJsonOption},
    {"force", no_argument, nullptr, kForceOption},
    {"firmware", required_argument, nullptr, kFirmwareOption},
    {"allow-test-firmware", no_argument, nullptr, kAllowTestFirmwareOption},
    {nullptr, 0, nullptr, 0},
};
// '-': words that are no option come back in place (as 1), whatever POSIXLY_CORRECT says, so the
// command may stand anywhere; ':': a missing value comes back as ':', and getopt prints nothing.
constexpr char kShortOptions[] = "-:i:m:p:asqvhV";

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

// What getopt_long reported for the option it could not take, in our words. `word` is the
// argument it was looking at.
std::string OptionError(int result, int failed, std::string_view word) {
    if (result == ':') {
        switch (failed) {
            case 'i':
                return std::string(kCliInstanceNeededText);
            case 'm':
                return std::string(kCliMidiNeededText);
            case kFirmwareOption:
                return std::string(kCliFirmwareNeededText);
            default:
                return std::string(kCliPortNeededText);
        }
    }
    if (failed == 0)  // a long option no entry matches, or whose abbreviation fits several
        return FormatText(kCliAmbiguousOptionFormat, {std::string(word.substr(0, word.find('=')))});
    for (const option& o : kLongOptions) {
        if (o.name != nullptr && o.val == failed && word.starts_with("--"))
            return FormatText(kCliTakesNoValueFormat, {"--" + std::string(o.name)});
    }
    return FormatText(kCliUnknownOptionFormat, {std::string("-") + static_cast<char>(failed)});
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
    GetoptWords words("rqt60-cli", args);
    ParsedCommandLine parsed;
    CliOptions& o = parsed.options;
    std::optional<CliCommand> special;  // the first --help or --version
    std::string error;                  // the first thing not understood
    auto failOnce = [&](std::string text) {
        if (error.empty()) error = std::move(text);
    };
    std::vector<std::string> commands;
    bool haveMidi = false;

    for (int r; (r = words.Next(kShortOptions, kLongOptions)) != -1;) {
        const std::string_view value = optarg != nullptr ? optarg : "";
        switch (r) {
            case 1:
                commands.emplace_back(value);
                break;
            case 'i':
                if (!ParseInstance(value, o.instance)) failOnce(std::string(kCliInstanceRangeText));
                break;
            case 'm':
                haveMidi = true;
                if (const MidiBackend* backend = FindMidiBackend(value)) {
                    o.midi = backend->choice;
                } else {
                    failOnce(std::string(kCliMidiChoiceText));
                }
                break;
            case 'p':
                if (value.empty()) failOnce(std::string(kCliPortNeededText));
                o.port = value;
                break;
            case 'a':
                o.all = true;
                break;
            case 's':
                o.simulate = true;
                break;
            case 'q':
                o.quiet = true;
                break;
            case 'v':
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
            case 'h':
                if (!special) special = CliCommand::Help;
                break;
            case 'V':
                if (!special) special = CliCommand::ShowVersion;
                break;
            default:  // '?' or ':'
                failOnce(OptionError(r, optopt, words.current()));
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

#include "cli/cli_options.h"

#include <charconv>

#include "discovery/instance_slots.h"

namespace rqt60 {

namespace {

bool ParseInstance(std::string_view text, int& number) {
    const char* end = text.data() + text.size();
    const auto [rest, ec] = std::from_chars(text.data(), end, number);
    return ec == std::errc{} && rest == end && number >= 1 && number <= kInstanceSlotCount;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> args) {
    ParsedCommandLine parsed;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            parsed.options.command = CliCommand::Help;
            return parsed;
        }
        if (arg == "--version") {
            parsed.options.command = CliCommand::ShowVersion;
            return parsed;
        }
    }

    auto fail = [&](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    bool haveCommand = false;
    bool haveMidi = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::string_view value;
        bool inlineValue = false;
        if (arg.starts_with("--")) {
            if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        }
        auto takeValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };

        if (arg == "--instance") {
            if (!takeValue()) return fail("--instance needs a number");
            if (!ParseInstance(value, parsed.options.instance))
                return fail("--instance must be a number from 1 to 20");
        } else if (arg == "--midi") {
            if (!takeValue()) return fail("--midi needs alsa or jack");
            if (value == "alsa") {
                parsed.options.midi = MidiChoice::Alsa;
            } else if (value == "jack") {
                parsed.options.midi = MidiChoice::Jack;
            } else {
                return fail("--midi must be alsa or jack");
            }
            haveMidi = true;
        } else if (arg == "--simulate" && !inlineValue) {
            parsed.options.simulate = true;
        } else if (arg == "--no-verify" && !inlineValue) {
            parsed.options.verify = false;
        } else if (arg.starts_with("-")) {
            return fail("unknown option " + std::string(args[i]));
        } else if (haveCommand) {
            return fail("one command only");
        } else if (arg == "list") {
            parsed.options.command = CliCommand::List;
            haveCommand = true;
        } else if (arg == "version") {
            parsed.options.command = CliCommand::Version;
            haveCommand = true;
        } else if (arg == "update") {
            parsed.options.command = CliCommand::Update;
            haveCommand = true;
        } else if (arg == "verify") {
            parsed.options.command = CliCommand::Verify;
            haveCommand = true;
        } else {
            return fail("unknown command " + std::string(arg));
        }
    }
    if (!haveCommand) return fail("no command given");
    if (haveMidi && parsed.options.simulate)
        return fail("--simulate brings its own MIDI system; leave out --midi");
    if (!parsed.options.verify && parsed.options.command != CliCommand::Update)
        return fail("--no-verify goes with update only");
    return parsed;
}

std::string CliHelpText() {
    std::string text(kCliUsage);
    text +=
        "\n\n"
        "Updates the firmware of a TARN RQT-60 over MIDI, or reports its versions.\n"
        "\n"
        "commands:\n"
        "  list       list the MIDI ports, mark the device's, and say whether one was found\n"
        "  version    show the device's BOOT, SUB and MAIN versions beside the embedded ones\n"
        "  update     write the embedded MAIN firmware into the device, read it back and\n"
        "             write again any block that did not arrive\n"
        "  verify     read the device's MAIN back and compare it with the embedded\n"
        "             firmware, changing nothing\n"
        "\n"
        "options:\n"
        "  --instance N      use copy number N (1 to 20) and its port names; default: the\n"
        "                    lowest number no other running copy holds\n"
        "  --midi alsa|jack  the MIDI system to use; default: ALSA if it opens, else JACK\n"
        "  --simulate        run against a simulated device inside this program\n"
        "  --no-verify       update without reading the firmware back (faster, unproven)\n"
        "  --help            show this text\n"
        "  --version         show the program's version\n"
        "\n"
        "exit status: 0 done, 1 failed, 2 usage error, 3 no single device found,\n"
        "130 interrupted\n";
    return text;
}

}  // namespace rqt60

/*
 * Checks how command lines become CliOptions, which of them are refused and with what words, and
 * that the usage and version texts agree with the program. Accepted forms and exact error messages
 * are tested on ParseCommandLine alone; refusals are also run through RunCliCaptured, which gives
 * the exit code, both streams and the number of times a MIDI system was opened. MIDI names come
 * from the platform's own backend table, so the cases hold wherever the tests are built. Each
 * table row stands alone: no parser state is carried from one to the next.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include "cli/cli_texts.h"
#include "cli_test_support.h"
#include "midi/midi_backends.h"
#include "update/firmware_image.h"
#include "update/firmware_set.h"

namespace rqt60 {
namespace {

// The platform's MIDI systems, first and last in its table (ALSA and JACK on Linux).
const MidiBackend& FirstMidi() {
    // front() and back() need a table with at least one entry. With exactly one, FirstMidi and
    // LastMidi are the same backend, and the cases still hold.
    return MidiBackends().front();
}
const MidiBackend& LastMidi() {
    return MidiBackends().back();
}
std::string Name(const MidiBackend& b) {
    return std::string(b.name);
}

TEST(CliOptionsTest, UnderstandsEveryForm) {
    struct Case {
        std::vector<std::string> args;
        CliOptions expected;
    };
    // Starts from a default CliOptions and applies only what the case names. Since the loop below
    // compares the other fields too, each case also checks that an option leaves the rest at their
    // defaults.
    auto with = [](CliCommand command, auto change) {
        CliOptions o;
        o.command = command;
        change(o);
        return o;
    };
    const auto same = [](CliOptions&) {};
    // Some rows expect less than was typed. For "--version --firmware fw --simulate" only the
    // folder is kept, and simulate must stay false. "update --version --instance 99" succeeds
    // although 99 is out of range, and "bogus --help" although there is no such command: help and
    // version win over errors elsewhere on the line. Between the two, the first one typed decides,
    // so "-V --help" shows the version.
    const Case cases[] = {
        {{"list"}, with(CliCommand::List, same)},
        {{"update", "--instance", "20", "--midi", Name(LastMidi())},
         with(CliCommand::Update,
              [](CliOptions& o) { o.instance = 20, o.midi = LastMidi().choice; })},
        {{"--midi=" + Name(FirstMidi()), "version", "--instance=1"},
         with(CliCommand::Version,
              [](CliOptions& o) { o.instance = 1, o.midi = FirstMidi().choice; })},
        {{"update", "--simulate"},
         with(CliCommand::Update, [](CliOptions& o) { o.simulate = true; })},
        {{"update", "--no-verify"},
         with(CliCommand::Update, [](CliOptions& o) { o.verify = false; })},
        {{"verify", "--midi", Name(LastMidi())},
         with(CliCommand::Verify, [](CliOptions& o) { o.midi = LastMidi().choice; })},
        // A long option by the start of its name, when no other starts so.
        {{"update", "--sim", "--inst", "3"},
         with(CliCommand::Update, [](CliOptions& o) { o.simulate = true, o.instance = 3; })},
        // Short forms, bundled, with their values attached or apart.
        {{"-qs", "update", "-i7"},
         with(CliCommand::Update,
              [](CliOptions& o) { o.quiet = o.simulate = true, o.instance = 7; })},
        {{"-vm" + Name(LastMidi()), "version", "-p", "3"},
         with(CliCommand::Version,
              [](CliOptions& o) { o.verbose = true, o.midi = LastMidi().choice, o.port = "3"; })},
        {{"update", "-a", "--no-verify"},
         with(CliCommand::Update, [](CliOptions& o) { o.all = true, o.verify = false; })},
        {{"--json", "list"}, with(CliCommand::List, [](CliOptions& o) { o.json = true; })},
        {{"update", "--force", "--json", "-a"},
         with(CliCommand::Update, [](CliOptions& o) { o.force = o.json = o.all = true; })},
        {{"version", "--port=TARN RQT-60:in", "--json"},
         with(CliCommand::Version,
              [](CliOptions& o) { o.port = "TARN RQT-60:in", o.json = true; })},
        // "--" ends the options; the command may follow it.
        {{"-q", "--", "update"}, with(CliCommand::Update, [](CliOptions& o) { o.quiet = true; })},
        {{"update", "--firmware", "/opt/fw", "--allow-test-firmware"},
         with(CliCommand::Update,
              [](CliOptions& o) { o.firmwareDir = "/opt/fw", o.allowTestFirmware = true; })},
        {{"--firmware=fw", "verify"},
         with(CliCommand::Verify, [](CliOptions& o) { o.firmwareDir = "fw"; })},
        // --version describes the images --firmware names.
        {{"--version", "--firmware", "fw", "--simulate"},
         with(CliCommand::ShowVersion, [](CliOptions& o) { o.firmwareDir = "fw"; })},
        {{"bogus", "--help"}, with(CliCommand::Help, same)},
        {{"update", "-h"}, with(CliCommand::Help, same)},
        {{"update", "--version", "--instance", "99"}, with(CliCommand::ShowVersion, same)},
        {{"-V", "--help"}, with(CliCommand::ShowVersion, same)},
        {{"update", "--log", "run.log", "-v"},
         with(CliCommand::Update, [](CliOptions& o) { o.logFile = "run.log", o.verbose = true; })},
        {{"--log=-", "list"}, with(CliCommand::List, [](CliOptions& o) { o.logFile = "-"; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ParsedCommandLine p = ParseCommandLine(c.args);
        // ASSERT leaves the whole test at the first line that fails to parse, because options
        // compared after a parse error would mean nothing.
        ASSERT_TRUE(p.ok()) << p.error;
        const CliOptions& o = p.options;
        const CliOptions& e = c.expected;
        // The fields are compared one by one, so a field added to CliOptions is checked only once
        // it has a line here.
        EXPECT_EQ(o.command, e.command);
        EXPECT_EQ(o.instance, e.instance);
        EXPECT_EQ(o.midi, e.midi);
        EXPECT_EQ(o.port, e.port);
        EXPECT_EQ(o.firmwareDir, e.firmwareDir);
        EXPECT_EQ(o.allowTestFirmware, e.allowTestFirmware);
        EXPECT_EQ(o.logFile, e.logFile);
        // The flags are compared as two lists, so a failure prints both, and the position tells
        // which flag differs. Both lists must keep the same order.
        EXPECT_EQ(
            std::vector<bool>({o.all, o.simulate, o.verify, o.force, o.json, o.quiet, o.verbose}),
            std::vector<bool>({e.all, e.simulate, e.verify, e.force, e.json, e.quiet, e.verbose}));
    }
}

// Bad input ends with the usage line and exit 2 before any MIDI system is opened, so nothing
// can reach a device.
TEST(CliOptionsTest, BadInputIsAUsageErrorAndTouchesNoMidiSystem) {
    // The instance rows sit on both sides of the range: 0 and 21 are refused here, while 1 and 20
    // are accepted in the test above. In "update -- --simulate" the last word is no longer an
    // option but a second command. Other rows pair options that are each valid alone, such as
    // --all with --port.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"flash"},
        {"update", "--forced"},
        {"update", "-x"},
        {"list", "update"},
        {"update", "--instance"},
        {"update", "--instance", "0"},
        {"update", "--instance", "21"},
        {"update", "--instance", "-1"},
        {"update", "--instance", "2x"},
        {"update", "--instance", ""},
        {"update", "--midi"},
        {"update", "--midi", "nosuch"},
        {"update", "--midi=ALSA"},
        {"verify", "--no-verify"},
        {"update", "--no-verify=yes"},
        {"update", "--simulate=yes"},
        {"update", "--simulate", "--midi", Name(FirstMidi())},
        {"update", "--", "--simulate"},
        {"update", "-qx"},
        {"update", "--port"},
        {"update", "--port="},
        {"update", "--all=yes"},
        {"list", "--port", "1"},
        {"version", "--all"},
        {"update", "--all", "--instance", "2"},
        {"update", "--all", "--port", "1"},
        {"update", "--all", "--simulate"},
        {"verify", "--force"},
        {"update", "-q", "-v"},
        {"update", "--ver"},  // --verbose or --version
        {"update", "--firmware"},
        {"update", "--firmware="},
        {"version", "--allow-test-firmware"},
        {"update", "-vv"},
        {"update", "--log"},
        {"update", "--log="},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        int opens = 0;
        // No simulated system is handed over; opens stays 0 only if the run ends before it asks
        // for one.
        const testing::CliResult r = testing::RunCliCaptured(args, nullptr, &opens);
        EXPECT_EQ(r.exitCode, CliExit::kUsage);
        // The same prefix as every other error, then the usage.
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(CliUsage() + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(opens, 0);
    }

    // The first line names what was wrong, in the words the user typed.
    const std::pair<std::vector<std::string>, std::string> named[] = {
        {{"update", "--simulate=yes"}, "--simulate takes no value"},
        {{"update", "-qx"}, "unknown option -x"},
        {{"update", "--forced"}, "unknown or ambiguous option --forced"},
        {{"list", "--force"}, "--force goes with update only"},
        {{"update", "-i"}, "--instance needs a number"},
        {{"update", "--", "-s"}, "one command only"},
        {{"update", "--firmware"}, "--firmware needs a folder"},
        // -v already shows every request and reply: more of it is asked for in vain.
        {{"update", "-vv"}, "-v goes once: it already shows every request and reply"},
        {{"-v", "update", "--verbose"}, "-v goes once: it already shows every request and reply"},
        {{"update", "--log"}, "--log needs a file name"},
    };
    // The parser is called directly here, so the message is compared whole and without the "error:
    // " prefix. A known option is named by its long form even when typed short: "-i" without a
    // number gives "--instance needs a number".
    for (const auto& [args, message] : named) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ParsedCommandLine p = ParseCommandLine(args);
        EXPECT_EQ(p.error, message);
    }
}

// The usage lines are written by hand: each declared option has its place there, by its short
// name where it has one ("[-a]", "[-q|-v]", "[--json]"), but --help and --version.
TEST(CliOptionsTest, UsageNamesEveryDeclaredOption) {
    const std::string usage = CliUsage();
    for (const OptionSpec& option : CliOptionSpecs()) {
        if (option.name == "help" || option.name == "version") continue;
        // A letter of 0 means the option has no short name, and its long form is looked for
        // instead.
        const std::string form =
            option.letter != 0 ? std::string("-") + option.letter : "--" + std::string(option.name);
        bool named = false;
        // Goes through every occurrence until one stands by itself. Looking for "-a", a hit inside
        // "--all" has '-' before it and 'l' after it and does not count, so the search resumes one
        // character further on. Without that step, find would return the same place forever.
        for (size_t at = 0; !named && (at = usage.find(form, at)) != std::string::npos; ++at) {
            const char before = at > 0 ? usage[at - 1] : ' ';
            // The end of the text counts as a blank, so a form that closes the usage is accepted
            // and nothing is read past the string.
            const char after = at + form.size() < usage.size() ? usage[at + form.size()] : ' ';
            named =
                (before == '[' || before == '|') && (after == ']' || after == ' ' || after == '|');
        }
        EXPECT_TRUE(named) << form << " is not in the usage:\n" << usage;
    }
}

TEST(CliOptionsTest, HelpAndVersionGoToStdout) {
    const testing::CliResult help = testing::RunCliCaptured({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind from position 0 can match only at the start, so the help has to begin with the usage,
    // whatever follows it.
    EXPECT_EQ(help.out.rfind(CliUsage(), 0), 0u);

    const testing::CliResult version = testing::RunCliCaptured({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The program's line, then each image's stamp and SHA-256.
    EXPECT_EQ(version.out, std::string("rqt60-cli 1.0.0.0 (") + FirmwareImagesDescription() +
                               ")\n" + FirmwareVersionLines(FirmwareSet{}));
    if (FirmwareImagesAreTestImages()) {
        EXPECT_NE(version.out.find("test firmware images"), std::string::npos);
    }
}

}  // namespace
}  // namespace rqt60

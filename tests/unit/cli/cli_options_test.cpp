#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "update/firmware_image.h"

namespace rqt60 {
namespace {

TEST(CliOptionsTest, UnderstandsEveryForm) {
    struct Case {
        std::vector<std::string> args;
        CliCommand command;
        int instance;
        MidiChoice midi;
        bool simulate;
        bool verify = true;
    };
    // clang-format off
    const Case cases[] = {
        {{"list"}, CliCommand::List, 0, MidiChoice::Automatic, false},
        {{"update", "--instance", "20", "--midi", "jack"}, CliCommand::Update, 20,
         MidiChoice::Jack, false},
        {{"--midi=alsa", "version", "--instance=1"}, CliCommand::Version, 1, MidiChoice::Alsa,
         false},
        {{"update", "--simulate"}, CliCommand::Update, 0, MidiChoice::Automatic, true},
        {{"update", "--no-verify"}, CliCommand::Update, 0, MidiChoice::Automatic, false, false},
        {{"verify", "--midi", "jack"}, CliCommand::Verify, 0, MidiChoice::Jack, false},
        {{"bogus", "--help"}, CliCommand::Help, 0, MidiChoice::Automatic, false},
        {{"update", "--version", "--instance", "99"}, CliCommand::ShowVersion, 0,
         MidiChoice::Automatic, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ParsedCommandLine p = ParseCommandLine(c.args);
        ASSERT_TRUE(p.ok()) << p.error;
        EXPECT_EQ(p.options.command, c.command);
        EXPECT_EQ(p.options.instance, c.instance);
        EXPECT_EQ(p.options.midi, c.midi);
        EXPECT_EQ(p.options.simulate, c.simulate);
        EXPECT_EQ(p.options.verify, c.verify);
    }
}

// Bad input ends with the usage line and exit 2 before any MIDI system is opened, so nothing
// can reach a device.
TEST(CliOptionsTest, BadInputIsAUsageErrorAndTouchesNoMidiSystem) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"flash"},
        {"update", "--force"},
        {"update", "-x"},
        {"list", "update"},
        {"update", "--instance"},
        {"update", "--instance", "0"},
        {"update", "--instance", "21"},
        {"update", "--instance", "-1"},
        {"update", "--instance", "2x"},
        {"update", "--instance", ""},
        {"update", "--midi"},
        {"update", "--midi", "winmm"},
        {"update", "--midi=ALSA"},
        {"verify", "--no-verify"},
        {"update", "--no-verify=yes"},
        {"update", "--simulate=yes"},
        {"update", "--simulate", "--midi", "jack"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        int opens = 0;
        const testing::CliResult r = testing::RunCliCaptured(args, nullptr, &opens);
        EXPECT_EQ(r.exitCode, CliExit::kUsage);
        EXPECT_NE(r.err.find(std::string(kCliUsage) + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(opens, 0);
    }
}

TEST(CliOptionsTest, HelpAndVersionGoToStdout) {
    const testing::CliResult help = testing::RunCliCaptured({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind(std::string(kCliUsage), 0), 0u);

    const testing::CliResult version = testing::RunCliCaptured({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out,
              std::string("rqt60-cli 1.0.0.0 (") + FirmwareImagesDescription() + ")\n");
    if (FirmwareImagesAreTestImages()) {
        EXPECT_NE(version.out.find("test firmware images"), std::string::npos);
    }
}

}  // namespace
}  // namespace rqt60

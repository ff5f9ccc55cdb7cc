// rqt60-updater's own command line: its options taken out before Qt's, and --help, --version
// and a bad --firmware answered with no display at all (packagers run them on build machines).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/updater_command_line.h"
#include "support/image_folder.h"
#include "support/program_run.h"
#include "update/firmware_set.h"

namespace rqt60::test {
namespace {

using Action = UpdaterCommandLine::Action;

// TakeUpdaterOptions edits argc and argv in place, so each case checks both what it returns and
// what it leaves behind in the array.
TEST(UpdaterCommandLine, TakesItsOwnOptionsAndLeavesQtsInOrder) {
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::string firmwareDir;
        std::vector<std::string> left;  // for QApplication, after the program's name
    };
    // The folder may follow --firmware as the next word or after an equals sign; with neither, or
    // with nothing after the sign, the action is Bad. A folder given along with --version is still
    // reported.
    const Case cases[] = {
        {{}, Action::Run, "", {}},
        {{"-platform", "offscreen", "--firmware", "/fw"},
         Action::Run,
         "/fw",
         {"-platform", "offscreen"}},
        {{"--firmware=/fw", "-style", "fusion"}, Action::Run, "/fw", {"-style", "fusion"}},
        {{"--firmware", "/fw", "--version"}, Action::Version, "/fw", {}},
        {{"--bogus", "-h"}, Action::Help, "", {"--bogus"}},
        {{"-V"}, Action::Version, "", {}},
        {{"--firmware"}, Action::Bad, "", {}},
        {{"--firmware="}, Action::Bad, "", {}},
        {{"--bogus"}, Action::Run, "", {"--bogus"}},  // Qt's to take, or refused after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // These strings own the characters argv points into, so the vector must be complete before
        // the first pointer is taken: a later insertion could move them and leave the pointers
        // dangling.
        std::vector<std::string> words{"rqt60-updater"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        // Ends the array as main's argv ends. The null is not counted in argc, which is taken from
        // words.
        argv.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        const UpdaterCommandLine line = TakeUpdaterOptions(argc, argv.data());
        EXPECT_EQ(line.action, c.action) << line.error;
        EXPECT_EQ(line.firmwareDir, c.firmwareDir);
        EXPECT_EQ(line.action == Action::Bad, !line.error.empty());
        // Uses argc as the call left it. For "-platform offscreen --firmware /fw" it goes from 5
        // to 3, so the range covers entries 1 and 2, past the program's name.
        std::vector<std::string> left(argv.begin() + 1, argv.begin() + argc);
        EXPECT_EQ(left, c.left);
        // The terminating null has to move down with the entries, in that case to index 3.
        EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr);
    }
}

// Runs the program with no display of any kind.
testing::ProgramRun RunWithoutDisplay(std::vector<std::string> args,
                                      const testing::ImageFolder& scratch) {
    args.insert(args.begin(), RQT60_UPDATER_PATH);
    // An empty optional records a variable that was not set, which is different from one set to an
    // empty string.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        // The value is copied before unsetenv, after which the pointer from getenv may no longer
        // be valid.
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    testing::ProgramRun run = testing::RunToEnd(args, scratch.path());
    // The variables were removed from the test process itself, so they are put back for the tests
    // that follow. Those that were unset stay unset.
    for (const auto& [name, value] : saved)
        if (value) setenv(name.c_str(), value->c_str(), 1);
    return run;
}

// The steps share one scratch folder and depend on their order: it gets its images halfway through
// and loses one before the last run.
TEST(UpdaterProgram, HelpVersionAndBadFirmwareNeedNoDisplay) {
    testing::ImageFolder scratch("updater-program");
    const testing::ProgramRun help = RunWithoutDisplay({"--help"}, scratch);
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out, UpdaterHelpText());

    const testing::ProgramRun version = RunWithoutDisplay({"--version"}, scratch);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    // The expected text is built from a default FirmwareSet in this process, so it follows
    // whatever images are built in.
    const FirmwareSet builtIn;
    EXPECT_EQ(version.out, std::string("rqt60-updater 1.0.0.0 (") + builtIn.Description() + ")\n" +
                               FirmwareVersionLines(builtIn));

    scratch.WriteImages(testing::ImageFolder::VendorLike);
    const testing::ProgramRun folder =
        RunWithoutDisplay({"--version", "--firmware", scratch.string()}, scratch);
    EXPECT_EQ(folder.exitCode, 0) << folder.err;
    // Loads the same folder here to get the version lines the program should have printed.
    const std::optional<FirmwareSet> loaded = FirmwareSet::LoadFolder(scratch.string(), nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(folder.out,
              "rqt60-updater 1.0.0.0 (vendor firmware images)\n" + FirmwareVersionLines(*loaded));

    // Without a display: an option Qt would refuse is a usage error, a plain start says why it
    // cannot open the window; neither aborts.
    const testing::ProgramRun bogus = RunWithoutDisplay({"--bogus"}, scratch);
    // Exit code 2 goes with a command line that cannot be used, 1 with a start that fails for want
    // of a display.
    EXPECT_EQ(bogus.exitCode, 2);
    EXPECT_EQ(bogus.err, "rqt60-updater: unknown option --bogus\nTry 'rqt60-updater --help'.\n");
    const testing::ProgramRun plain = RunWithoutDisplay({}, scratch);
    EXPECT_EQ(plain.exitCode, 1);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(plain.err.rfind("rqt60-updater: no display to open the window on", 0), 0u)
        << plain.err;

    // Must come after the folder has been loaded successfully above, since a single absent image
    // makes the whole folder unusable.
    std::filesystem::remove(scratch.path() / "144.bin");
    const testing::ProgramRun bad = RunWithoutDisplay({"--firmware", scratch.string()}, scratch);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(
        bad.err,
        "rqt60-updater: firmware image " + scratch.string() +
            "/144.bin cannot be read: No such file or directory\nTry 'rqt60-updater --help'.\n");
}

}  // namespace
}  // namespace rqt60::test

// The Windows program, rqt60-cli.exe under Wine, against rqt60-sim on the ALSA sequencer: Wine's
// WinMM driver puts the sequencer's ports before the program as Windows MIDI devices. It needs
// /dev/snd/seq; elsewhere CTest runs the whole binary inside a VM that has one (one boot).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "device/device_model.h"
#include "discovery/discovery.h"
#include "midi/midi_backends.h"
#include "midi/midi_system.h"
#include "support/child_process.h"
#include "support/device_ports_wait.h"
#include "support/program_run.h"
#include "support/sim_trace.h"
#include "update/firmware_image.h"

namespace rqt60 {
namespace {

using namespace rqt60::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Wine 8 in our emulated (TCG) guest sometimes dies of SIGSEGV in the middle of TerminateProcess,
// after the program has written all it had to say and closed its ports: a core shows Wine's
// MIDI notify thread crashing in Wine's own code as the process ends. The program's own faults
// never end that way (Wine turns them into exceptions, and the process ends with the
// exception's code, not by a signal). Seen here: now and then with one device's ports, at every
// end with two devices'. A command that changes nothing is run again, a few times; any run takes
// this ending or its own status, and what it printed is checked in full.
constexpr int kWineEndCrash = 128 + SIGSEGV;

class WindowsCliOverAlsa : public ::testing::Test {
  protected:
    void SetUp() override {
        // The build's own prefix, no display, and no asking to download what is never used.
        setenv("WINEPREFIX", RQT60_WINE_PREFIX, 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        unsetenv("DISPLAY");
        std::string error;
        probe_ = OpenMidiSystem(MidiChoice::Alsa, "rqt60-windows-e2e-probe", &error);
        ASSERT_EQ(probe_->name(), "alsa") << "no ALSA sequencer here: " << error;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("rqt60-windows-e2e-" + std::to_string(getpid()) + "-" + test->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        clis_.clear();
        sims_.clear();
        fs::remove_all(dir_);
    }

    fs::path Path(const std::string& file) const { return dir_ / file; }
    fs::path SimLog(int key) const { return Path("sim-" + std::to_string(key) + ".log"); }
    fs::path FlashDump(int key) const { return Path("flash-" + std::to_string(key) + ".bin"); }
    fs::path CliLog(int key) const { return Path("cli-" + std::to_string(key) + ".log"); }

    // A simulator called `name`, known to the test as `key`; waits until copy `copy` finds it.
    void StartSim(int key, const std::string& name, int copy, std::vector<std::string> args = {}) {
        args.insert(args.begin(), {RQT60_SIM_PATH, "--midi", "alsa", "--name", name, "--trace",
                                   "--main", "1.00", "--dump-flash", FlashDump(key).string()});
        sims_[key] =
            std::make_unique<ChildProcess>(args, std::vector<std::string>{}, SimLog(key).string());
        ASSERT_TRUE(WaitForDevicePorts(*probe_, copy)) << "the simulator's ports never showed\n"
                                                       << ReadFile(SimLog(key));
    }
    std::string StopSim(int key) {
        const auto status = sims_.at(key)->Stop();
        EXPECT_TRUE(status && ExitCode(*status) == 0) << ReadFile(SimLog(key));
        return ReadFile(FlashDump(key));
    }
    void WaitForWrites(int key, size_t count) {
        const auto deadline = Clock::now() + 60s;
        for (;;) {
            const std::string trace = ReadFile(SimLog(key));
            if (CountWriteRequests(trace) >= count) return;
            ASSERT_LT(Clock::now(), deadline) << "the write never started\n" << trace;
            std::this_thread::sleep_for(20ms);
        }
    }

    static std::vector<std::string> Command(std::vector<std::string> args) {
        if (args.front() == "update") args.push_back("--allow-test-firmware");
        args.insert(args.begin(), {RQT60_WINE_PATH, RQT60_WINDOWS_CLI_PATH});
        return args;
    }
    // The Windows program writes its lines in text mode, ended "\r\n": the tests compare them
    // as lines.
    static std::string Lines(std::string text) {
        std::erase(text, '\r');
        return text;
    }
    ProgramRun RunCliOnce(std::vector<std::string> args) const {
        ProgramRun run = RunToEnd(Command(std::move(args)), dir_);
        run.out = Lines(std::move(run.out));
        run.err = Lines(std::move(run.err));
        if (run.exitCode == kWineEndCrash) std::printf("Wine crashed as the program ended\n");
        return run;
    }
    // A command that changes nothing: run again while Wine crashes at its end.
    ProgramRun RunCli(const std::vector<std::string>& args) const {
        ProgramRun run;
        for (int tries = 0; tries < 3; ++tries) {
            run = RunCliOnce(args);
            if (run.exitCode != kWineEndCrash) break;
        }
        return run;
    }
    static void ExpectStatus(int status, int wanted, const std::string& log) {
        if (status != kWineEndCrash) {
            EXPECT_EQ(status, wanted) << log;
        }
    }
    std::string ReadCliLog(int key) const { return Lines(ReadFile(CliLog(key))); }
    ChildProcess& StartCli(int key, std::vector<std::string> args) {
        clis_[key] = std::make_unique<ChildProcess>(
            Command(std::move(args)), std::vector<std::string>{}, CliLog(key).string());
        return *clis_[key];
    }

    static void ExpectMainIsImage143(const std::string& flash) {
        ASSERT_EQ(flash.size(), kFlashSize);
        const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);
        ASSERT_TRUE(image);
        EXPECT_TRUE(std::equal(image->bytes.begin(), image->bytes.end(),
                               reinterpret_cast<const uint8_t*>(flash.data()) + kMainRegion));
    }

    std::unique_ptr<MidiSystem> probe_;
    fs::path dir_;
    std::map<int, std::unique_ptr<ChildProcess>> sims_;
    std::map<int, std::unique_ptr<ChildProcess>> clis_;
};

// What a user does first: the device listed under the names Windows gives its ports, its
// versions, an update read back and equal.
TEST_F(WindowsCliOverAlsa, ListsReportsAndUpdatesVerified) {
    ASSERT_NO_FATAL_FAILURE(StartSim(1, "TARN RQT-60", 1));
    const ProgramRun list = RunCli({"list"});
    ExpectStatus(list.exitCode, 0, list.err);
    EXPECT_NE(list.out.find("Copy 1 looks for ports named \"TARN RQT-60\" on winmm.\n"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("TARN RQT-60 - in"), std::string::npos) << list.out;

    const ProgramRun version = RunCli({"version"});
    ExpectStatus(version.exitCode, 0, version.err);
    EXPECT_EQ(version.out, "BOOT  1.00\nSUB   1.10\nMAIN  1.00 -> 1.10\n");

    const ProgramRun update = RunCliOnce({"update"});
    ExpectStatus(update.exitCode, 0, update.err);
    EXPECT_EQ(update.out, "Version update completed.\n");
    EXPECT_NE(update.err.find("verified: read back and equal to the image.\n"), std::string::npos)
        << update.err;
    ExpectMainIsImage143(StopSim(1));
}

// The device's ports vanish mid-write, as when it is unplugged. Windows' own drivers close the
// port (the run ends at once with "The device has gone away."); Wine's tells nothing and its
// sends still succeed, so here the write's bounded waits end the run: a failure, never a
// completed update, within the write's limits.
TEST_F(WindowsCliOverAlsa, DeviceGoneDuringTheWriteEndsTheRunAsAFailure) {
    ASSERT_NO_FATAL_FAILURE(StartSim(1, "TARN RQT-60", 1));
    ChildProcess& cli = StartCli(1, {"update"});
    ASSERT_NO_FATAL_FAILURE(WaitForWrites(1, 50));
    sims_.at(1)->Signal(SIGKILL);
    const auto gone = Clock::now();
    const auto status = cli.Wait(90s);
    const std::string log = ReadCliLog(1);
    ASSERT_TRUE(status) << "the CLI never ended\n" << log;
    const double seconds = std::chrono::duration<double>(Clock::now() - gone).count();
    std::printf("the Windows CLI ended %.2f s after the device went\n", seconds);
    EXPECT_NE(ExitCode(*status), 0) << log;
    EXPECT_EQ(log.find("Version update completed."), std::string::npos) << log;
    EXPECT_TRUE(log.find("error: The device has gone away.\n") != std::string::npos ||
                log.find("Time out error(") != std::string::npos)
        << log;
}

// Ctrl+C mid-write: the stop line and status 130, as on Linux.
TEST_F(WindowsCliOverAlsa, InterruptDuringTheWriteExits130) {
    ASSERT_NO_FATAL_FAILURE(StartSim(1, "TARN RQT-60", 1));
    struct sigaction previous {};
    sigaction(SIGINT, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) signal(SIGINT, SIG_DFL);
    ChildProcess& cli = StartCli(1, {"update"});
    ASSERT_NO_FATAL_FAILURE(WaitForWrites(1, 50));
    cli.Signal(SIGINT);
    const auto status = cli.Wait(20s);
    const std::string log = ReadCliLog(1);
    ASSERT_TRUE(status) << "the CLI did not stop\n" << log;
    ExpectStatus(ExitCode(*status), 130, log);
    EXPECT_NE(log.find("The run was interrupted. The device is in update mode and its MAIN "
                       "firmware may not be complete: run `rqt60-cli update --force` to write it "
                       "whole and end update mode.\n"),
              std::string::npos)
        << log;
    StopSim(1);
}

// Two devices, one named for each of two copies: -i 2 reads and updates the second alone, and
// the first keeps its firmware. (Both at once with --all is left to Linux and Windows: Wine's
// one sequencer client takes at most 5600 bytes at a time for all its ports, less than two
// devices' read-back replies arriving together.)
TEST_F(WindowsCliOverAlsa, TheSecondDeviceByItsCopyNumber) {
    ASSERT_NO_FATAL_FAILURE(StartSim(1, DeviceNamePattern(1), 1));
    ASSERT_NO_FATAL_FAILURE(StartSim(2, DeviceNamePattern(2), 2));
    const ProgramRun second = RunCli({"version", "-i", "2"});
    ExpectStatus(second.exitCode, 0, second.err);
    EXPECT_EQ(second.out, "BOOT  1.00\nSUB   1.10\nMAIN  1.00 -> 1.10\n");

    const ProgramRun update = RunCliOnce({"update", "-i", "2"});
    ExpectStatus(update.exitCode, 0, update.out + update.err);
    EXPECT_NE(update.err.find("verified: read back and equal to the image.\n"), std::string::npos)
        << update.err;
    ExpectMainIsImage143(StopSim(2));
    const std::string first = StopSim(1);
    ASSERT_EQ(first.size(), kFlashSize);
    const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);
    ASSERT_TRUE(image);
    EXPECT_FALSE(std::equal(image->bytes.begin(), image->bytes.end(),
                            reinterpret_cast<const uint8_t*>(first.data()) + kMainRegion))
        << "copy 1's device was written";
}

}  // namespace
}  // namespace rqt60

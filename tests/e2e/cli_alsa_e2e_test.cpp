// rqt60-cli against rqt60-sim on the ALSA sequencer: two separate programs on real sequencer
// ports. It needs /dev/snd/seq; on a machine without one CTest runs the whole binary inside a
// VM that has one (scripts/in-vm.sh), so every case shares one boot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "device/device_model.h"
#include "discovery/discovery.h"
#include "midi/midi_backends.h"
#include "midi/midi_system.h"
#include "support/alsa_client.h"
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

class CliOverAlsa : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        probe_ = OpenMidiSystem(MidiChoice::Alsa, "rqt60-alsa-e2e-probe", &error);
        ASSERT_EQ(probe_->name(), "alsa") << "no ALSA sequencer here: " << error;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("rqt60-alsa-e2e-" + std::to_string(getpid()) + "-" + test->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        sims_.clear();  // stops them before their files go
        fs::remove_all(dir_);
    }

    fs::path Path(const std::string& file) const { return dir_ / file; }
    fs::path SimLog(int instance) const { return Path("sim-" + std::to_string(instance) + ".log"); }
    fs::path FlashDump(int instance) const {
        return Path("flash-" + std::to_string(instance) + ".bin");
    }

    // Starts a simulator named as copy `instance` looks for (or `name`), and waits until copy
    // `instance` finds its ports. `midi` empty leaves the choice of MIDI system to the simulator.
    void StartSim(int instance, std::vector<std::string> args, const std::string& midi = "alsa",
                  const std::string& name = "") {
        args.insert(args.begin(),
                    {RQT60_SIM_PATH, "--name", name.empty() ? DeviceNamePattern(instance) : name,
                     "--trace", "--dump-flash", FlashDump(instance).string()});
        if (!midi.empty()) args.insert(args.begin() + 1, {"--midi", midi});
        sims_[instance] = std::make_unique<ChildProcess>(args, std::vector<std::string>{},
                                                         SimLog(instance).string());
        ASSERT_TRUE(WaitForDevicePorts(*probe_, instance)) << "the simulator's ports never showed\n"
                                                           << ReadFile(SimLog(instance));
    }

    // Ends a simulator, which writes its flash on the way out, and returns that flash.
    std::string StopSim(int instance) {
        const auto status = sims_.at(instance)->Stop();
        EXPECT_TRUE(status && ExitCode(*status) == 0) << ReadFile(SimLog(instance));
        return ReadFile(FlashDump(instance));
    }

    // Waits until the simulator has taken `count` WriteRequests: the run is in its write.
    void WaitForWrites(int instance, size_t count) {
        const auto deadline = Clock::now() + 60s;
        for (;;) {
            const std::string trace = ReadFile(SimLog(instance));
            if (CountWriteRequests(trace) >= count) return;
            ASSERT_LT(Clock::now(), deadline) << "the write never started\n" << trace;
            std::this_thread::sleep_for(20ms);
        }
    }

    // Runs rqt60-cli to its end, its stdout and stderr apart.
    // The simulator takes the build's test firmware like any device: only when asked.
    ProgramRun RunCli(std::vector<std::string> args) {
        if (args.front() == "update") args.push_back("--allow-test-firmware");
        args.insert(args.begin(), RQT60_CLI_PATH);
        return RunToEnd(std::move(args), dir_);
    }

    // Starts an update by copy `instance` and leaves it running; its output goes to a log.
    std::unique_ptr<ChildProcess> StartUpdate(int instance) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{RQT60_CLI_PATH, "update", "--allow-test-firmware", "--midi",
                                     "alsa", "--instance", std::to_string(instance)},
            std::vector<std::string>{}, CliLog(instance).string());
    }
    fs::path CliLog(int instance) const { return Path("cli-" + std::to_string(instance) + ".log"); }

    static void ExpectMainIsImage143(const std::string& flash) {
        ASSERT_EQ(flash.size(), kFlashSize);
        const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->bytes.size(), kRegionSize);
        EXPECT_TRUE(std::equal(image->bytes.begin(), image->bytes.end(),
                               reinterpret_cast<const uint8_t*>(flash.data()) + kMainRegion));
        EXPECT_EQ(flash.substr(kBootRegion + kStampOffset, 4), "1.00");  // left alone
    }

    std::unique_ptr<MidiSystem> probe_;
    fs::path dir_;
    std::map<int, std::unique_ptr<ChildProcess>> sims_;
};

TEST_F(CliOverAlsa, UpdateWritesImage143IntoTheMainRegion) {
    ASSERT_NO_FATAL_FAILURE(StartSim(11, {"--main", "1.00"}));
    const ProgramRun run = RunCli({"update", "--midi", "alsa", "--instance", "11"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Version update completed.\n");
    ExpectMainIsImage143(StopSim(11));
}

TEST_F(CliOverAlsa, VersionPrintsTheReport) {
    ASSERT_NO_FATAL_FAILURE(StartSim(12, {"--boot", "1.00", "--sub", "1.10", "--main", "erased"}));
    const ProgramRun run = RunCli({"version", "--midi", "alsa", "--instance", "12"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "BOOT  1.00\nSUB   1.10\nMAIN  Erased -> 1.10\n");
}

TEST_F(CliOverAlsa, RefusedUpdateModeSendsNoErase) {
    ASSERT_NO_FATAL_FAILURE(StartSim(13, {"--refuse-update-mode"}));
    const ProgramRun run = RunCli({"update", "--midi", "alsa", "--instance", "13"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("error: Please set the Version update mode.\n"), std::string::npos)
        << run.err;
    StopSim(13);
    const std::string trace = ReadFile(SimLog(13));
    EXPECT_NE(trace.find("host -> device     6 bytes F0 52 00 00 01 F7"), std::string::npos)
        << trace;
    EXPECT_EQ(trace.find(" F0 52 00 00 0A "), std::string::npos) << trace;
}

// Neither program is told which MIDI system to use: both must take the sequencer.
TEST_F(CliOverAlsa, AutomaticChoiceTakesTheSequencer) {
    ASSERT_NO_FATAL_FAILURE(StartSim(14, {"--main", "erased"}, ""));
    const ProgramRun list = RunCli({"list", "--instance", "14"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("Copy 14 looks for ports named \"TARN RQT-60 (14)\" on alsa.\n"),
              std::string::npos)
        << list.out;
    EXPECT_EQ(list.err, "");

    const ProgramRun version = RunCli({"version", "--instance", "14"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_NE(version.out.find("MAIN  Erased -> 1.10\n"), std::string::npos) << version.out;
}

// The sequencer announces the device's client leaving: the run ends at once and says so.
TEST_F(CliOverAlsa, DeviceGoneDuringTheWriteEndsTheRunAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartSim(15, {"--main", "1.00"}));
    auto cli = StartUpdate(15);
    ASSERT_NO_FATAL_FAILURE(WaitForWrites(15, 50));
    sims_.at(15)->Signal(SIGKILL);  // as unplugging: the ports vanish with the client
    const auto gone = Clock::now();
    const auto status = cli->Wait(30s);
    ASSERT_TRUE(status) << "the CLI never ended\n" << ReadFile(CliLog(15));
    const double seconds = std::chrono::duration<double>(Clock::now() - gone).count();
    RecordProperty("seconds_to_end", std::to_string(seconds));
    std::printf("the CLI ended %.2f s after the device went\n", seconds);
    const std::string log = ReadFile(CliLog(15));
    EXPECT_EQ(ExitCode(*status), 1) << log;
    EXPECT_NE(log.find("error: The device has gone away.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Version update completed."), std::string::npos) << log;
    EXPECT_LT(seconds, 2.0) << log;
}

// A stranger floods the CLI's input with forged acknowledgements during an update without the
// read-back: none is taken for the device's, and what was dropped makes the run read back
// anyway, so the device ends up with the whole image.
TEST_F(CliOverAlsa, AStrangersFloodIsIgnoredAndANoVerifyRunReadsBack) {
    ASSERT_NO_FATAL_FAILURE(StartSim(17, {"--main", "1.00"}));
    auto cli = std::make_unique<ChildProcess>(
        std::vector<std::string>{RQT60_CLI_PATH, "update", "--allow-test-firmware", "--midi",
                                 "alsa", "--instance", "17", "--no-verify"},
        std::vector<std::string>{}, CliLog(17).string());
    ASSERT_NO_FATAL_FAILURE(WaitForWrites(17, 20));

    AlsaTestClient stranger("rqt60 stranger");
    ASSERT_TRUE(stranger.ok());
    std::optional<SeqAddress> target;
    for (const auto& client : stranger.Clients("rqt60-cli"))
        if (!target) target = stranger.Port(client.id, "in");
    ASSERT_TRUE(target) << "the CLI's input port is not there";
    const std::vector<uint8_t> forgedAck{0xF0, 0x52, 0x00, 0x00, 0x00, 0x00, 0xF7};
    std::optional<int> status;
    int sent = 0;
    const auto deadline = Clock::now() + 120s;
    while (!(status = cli->Wait(1ms)) && Clock::now() < deadline) {
        if (stranger.SendTo(*target, forgedAck) == 0) ++sent;
    }
    const std::string log = ReadFile(CliLog(17));
    ASSERT_TRUE(status) << "the CLI never ended\n" << log;
    EXPECT_GT(sent, 0);
    EXPECT_EQ(ExitCode(*status), 0) << log;
    EXPECT_NE(log.find("Read back although verify was off"), std::string::npos) << log;
    ExpectMainIsImage143(StopSim(17));
}

// A stranger sends update-mode requests straight into the device's input port, which takes them
// from anyone: the device answers each with a real status 0 from its own port, where the CLI
// listens. With blocks refused and replies lost on the way, such an answer can pass for an
// acknowledgement; the replies nobody asked for make a run without the read-back read back, and
// the device ends up with the whole image.
TEST_F(CliOverAlsa, RepliesToAStrangersRequestsMakeANoVerifyRunReadBack) {
    ASSERT_NO_FATAL_FAILURE(
        StartSim(18, {"--main", "1.00", "--error-status", "3", "--error-count", "3", "--error-skip",
                      "200", "--drop", "3", "--drop-on", "write", "--drop-skip", "400"}));
    auto cli = std::make_unique<ChildProcess>(
        std::vector<std::string>{RQT60_CLI_PATH, "update", "--allow-test-firmware", "--midi",
                                 "alsa", "--instance", "18", "--no-verify"},
        std::vector<std::string>{}, CliLog(18).string());
    ASSERT_NO_FATAL_FAILURE(WaitForWrites(18, 20));

    AlsaTestClient stranger("rqt60 stranger");
    ASSERT_TRUE(stranger.ok());
    std::optional<SeqAddress> device;
    for (const auto& client : stranger.Clients(DeviceNamePattern(18)))
        if (!device) device = stranger.Port(client.id, "in");
    ASSERT_TRUE(device) << "the device's input port is not there";
    const std::vector<uint8_t> enterUpdate{0xF0, 0x52, 0x00, 0x00, 0x01, 0xF7};
    std::optional<int> status;
    int sent = 0;
    const auto deadline = Clock::now() + 120s;
    while (!(status = cli->Wait(1ms)) && Clock::now() < deadline) {
        if (stranger.SendTo(*device, enterUpdate) == 0) ++sent;
    }
    const std::string log = ReadFile(CliLog(18));
    ASSERT_TRUE(status) << "the CLI never ended\n" << log;
    EXPECT_GT(sent, 0);
    EXPECT_EQ(ExitCode(*status), 0) << log;
    EXPECT_NE(log.find("Read back although verify was off: replies came that nobody asked for."),
              std::string::npos)
        << log;
    ExpectMainIsImage143(StopSim(18));
}

// Two identical devices, copy 2 writing the second. The first is unplugged, so the second is now
// the one copy 1's name finds; a new copy 1, started from another session (its own runtime
// directory), is refused that device and says who holds it. Copy 2's update ends whole.
TEST_F(CliOverAlsa, ADeviceAnotherCopyWritesIsRefusedAfterARenumbering) {
    ASSERT_NO_FATAL_FAILURE(StartSim(1, {"--main", "1.00"}, "alsa", "TARN RQT-60"));
    ASSERT_NO_FATAL_FAILURE(StartSim(2, {"--main", "1.00"}, "alsa", "TARN RQT-60"));
    const fs::path sessionA = Path("session-a"), sessionB = Path("session-b");
    fs::create_directories(sessionA);
    fs::create_directories(sessionB);
    fs::permissions(sessionA, fs::perms::owner_all);
    fs::permissions(sessionB, fs::perms::owner_all);
    auto writer = std::make_unique<ChildProcess>(
        std::vector<std::string>{RQT60_CLI_PATH, "update", "--allow-test-firmware", "--midi",
                                 "alsa", "--instance", "2"},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + sessionA.string()}, CliLog(2).string());
    ASSERT_NO_FATAL_FAILURE(WaitForWrites(2, 50));
    sims_.at(1)->Signal(SIGKILL);  // unplugged: the second device is now the only "TARN RQT-60"
    ASSERT_TRUE(WaitForDevicePorts(*probe_, 1)) << "the renumbered device never showed";

    auto second = std::make_unique<ChildProcess>(
        std::vector<std::string>{RQT60_CLI_PATH, "update", "--allow-test-firmware", "--midi",
                                 "alsa", "--instance", "1"},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + sessionB.string()}, CliLog(1).string());
    const auto refused = second->Wait(30s);
    const std::string log = ReadFile(CliLog(1));
    ASSERT_TRUE(refused) << log;
    EXPECT_EQ(ExitCode(*refused), 1) << log;
    EXPECT_NE(log.find("error: The device is in use by another program.\nnote: rqt60-cli, copy 2, "
                       "process "),
              std::string::npos)
        << log;

    const auto status = writer->Wait(120s);
    const std::string writerLog = ReadFile(CliLog(2));
    ASSERT_TRUE(status) << writerLog;
    EXPECT_EQ(ExitCode(*status), 0) << writerLog;
    const std::string flash = StopSim(2);
    ExpectMainIsImage143(flash);
    // The refused copy sent the device nothing: one identification, one update mode, one erase
    // pair, all copy 2's.
    const std::string trace = ReadFile(SimLog(2));
    EXPECT_EQ(CountOccurrences(trace, "host -> device     6 bytes F0 52 00 00 01 F7"), 1u) << trace;
}

TEST_F(CliOverAlsa, InterruptDuringTheWriteExits130) {
    ASSERT_NO_FATAL_FAILURE(StartSim(16, {"--main", "1.00"}));
    // A background job inherits SIGINT ignored; the CLI must get it as from a terminal.
    struct sigaction previous {};
    sigaction(SIGINT, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) signal(SIGINT, SIG_DFL);
    auto cli = StartUpdate(16);
    ASSERT_NO_FATAL_FAILURE(WaitForWrites(16, 50));
    cli->Signal(SIGINT);
    const auto status = cli->Wait(20s);
    ASSERT_TRUE(status) << "the CLI did not stop\n" << ReadFile(CliLog(16));
    const std::string log = ReadFile(CliLog(16));
    EXPECT_EQ(ExitCode(*status), 130) << log;
    EXPECT_NE(log.find("The run was interrupted. The device is in update mode and its MAIN "
                       "firmware may not be complete: run `rqt60-cli update --force` to write it "
                       "whole and end update mode.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Version update completed."), std::string::npos) << log;
    StopSim(16);  // the device outlived the host's stop
}

TEST_F(CliOverAlsa, TwoDevicesUpdatedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartSim(2, {"--main", "1.00"}));
    ASSERT_NO_FATAL_FAILURE(StartSim(3, {"--main", "1.00"}));
    auto second = StartUpdate(2);
    auto third = StartUpdate(3);
    for (auto [instance, cli] : {std::pair{2, second.get()}, std::pair{3, third.get()}}) {
        const auto status = cli->Wait(120s);
        const std::string log = ReadFile(CliLog(instance));
        ASSERT_TRUE(status) << "copy " << instance << " never ended\n" << log;
        EXPECT_EQ(ExitCode(*status), 0) << log;
        EXPECT_NE(log.find("Version update completed.\n"), std::string::npos) << log;
    }
    for (int instance : {2, 3}) {
        SCOPED_TRACE(DeviceNamePattern(instance));
        ExpectMainIsImage143(StopSim(instance));
    }
}

// Two identical devices: ALSA gives both the same client name. The second is presented as
// "TARN RQT-60 (2)", so copy 2 finds and updates it, and copy 1 sees two devices.
TEST_F(CliOverAlsa, TwinDevicesAreNumberedAndCopyTwoUpdatesTheSecond) {
    ASSERT_NO_FATAL_FAILURE(StartSim(1, {"--main", "1.00"}, "alsa", "TARN RQT-60"));
    ASSERT_NO_FATAL_FAILURE(StartSim(2, {"--main", "1.00"}, "alsa", "TARN RQT-60"));
    const ProgramRun first = RunCli({"list", "--midi", "alsa", "--instance", "1"});
    EXPECT_EQ(first.exitCode, 3) << first.out << first.err;
    EXPECT_NE(first.out.find("Multiple devices found."), std::string::npos) << first.out;

    const ProgramRun second = RunCli({"update", "--midi", "alsa", "--instance", "2"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    ExpectMainIsImage143(StopSim(2));
    const std::string untouched = StopSim(1);
    ASSERT_EQ(untouched.size(), kFlashSize);
    EXPECT_EQ(untouched.substr(kMainRegion + kStampOffset, 4), "1.00");
}

}  // namespace
}  // namespace rqt60

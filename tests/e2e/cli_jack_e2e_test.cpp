// rqt60-cli against rqt60-sim over a private JACK server: two separate programs, real ports.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "device/device_model.h"
#include "discovery/discovery.h"
#include "midi/midi_backends.h"
#include "midi/midi_system.h"
#include "support/child_process.h"
#include "support/device_ports_wait.h"
#include "support/jack_server.h"
#include "support/program_run.h"
#include "update/firmware_image.h"

namespace rqt60 {
namespace {

using namespace rqt60::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Waits until discovery finds copy `instance`'s device on the JACK server.
::testing::AssertionResult PortsShow(int instance) {
    std::string error;
    auto system = OpenMidiSystem(MidiChoice::Jack, "rqt60-cli-e2e-probe", &error);
    if (system->name() != "jack") return ::testing::AssertionFailure() << error;
    if (!WaitForDevicePorts(*system, instance))
        return ::testing::AssertionFailure() << "the simulator's ports never showed";
    return ::testing::AssertionSuccess();
}

class CliOverJack : public ::testing::Test {
  protected:
    // Each test is its own copy number, so tests running side by side (and the simulated runs
    // of other tests, which take the lowest free numbers) never share a slot or a port name.
    explicit CliOverJack(int instance, unsigned periodFrames = JackServer::kPeriodFrames)
        : server_(true, JackServer::Period{periodFrames}),
          instance_(instance),
          name_(DeviceNamePattern(instance)) {}

    void SetUp() override {
        ASSERT_TRUE(server_.ready()) << "jackd did not start";
        const std::string tag = std::to_string(getpid()) + "-" + std::to_string(instance_);
        dir_ = fs::temp_directory_path() / ("rqt60-cli-e2e-" + tag);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Path(const char* file) const { return dir_ / file; }

    // Starts the simulator under this test's device name and waits until its ports show.
    void StartSim(std::vector<std::string> args) {
        args.insert(args.begin(), {RQT60_SIM_PATH, "--midi", "jack", "--name", name_, "--trace",
                                   "--dump-flash", Path("flash.bin").string()});
        sim_ = std::make_unique<ChildProcess>(args, std::vector<std::string>{},
                                              Path("sim.log").string());
        ASSERT_TRUE(PortsShow(instance_)) << ReadFile(Path("sim.log"));
    }

    // Ends the simulator, which writes its flash on the way out, and returns that flash.
    std::string StopSim() {
        const auto status = sim_->Stop();
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        return ReadFile(Path("flash.bin"));
    }

    // The simulator takes the build's test firmware like any device: only when asked.
    ProgramRun RunCli(const char* command) {
        std::vector<std::string> args{RQT60_CLI_PATH, command,      "--midi",
                                      "jack",         "--instance", std::to_string(instance_)};
        if (std::string_view(command) == "update") args.push_back("--allow-test-firmware");
        return RunToEnd(args, dir_);
    }

    JackServer server_;
    const int instance_;
    const std::string name_;
    fs::path dir_;
    std::unique_ptr<ChildProcess> sim_;
};

class CliUpdateOverJack : public CliOverJack {
  protected:
    CliUpdateOverJack() : CliOverJack(20) {}
};
class CliVersionOverJack : public CliOverJack {
  protected:
    CliVersionOverJack() : CliOverJack(19) {}
};
class CliRefusedOverJack : public CliOverJack {
  protected:
    CliRefusedOverJack() : CliOverJack(18) {}
};
// A device that answers only 4-byte reads takes a round trip per 4 bytes of the read-back: a
// server of 16 frames a period keeps that near a millisecond.
class CliShortReadsOverJack : public CliOverJack {
  protected:
    CliShortReadsOverJack() : CliOverJack(12, 16) {}
};

// The simulator acknowledges block 500 without writing it, as a lost request answered by a
// repeated acknowledgement looks, and loses the replies to the first two reads; the read-back
// still reads every byte, finds the block erased and writes it again.
TEST_F(CliUpdateOverJack, WritesImage143IntoTheMainRegionPastALyingAcknowledgement) {
    ASSERT_NO_FATAL_FAILURE(StartSim({"--main", "1.00", "--ack-only", "1", "--ack-only-skip", "500",
                                      "--drop", "2", "--drop-on", "read"}));
    const ProgramRun run = RunCli("update");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Version update completed.\n");

    const std::string flash = StopSim();
    ASSERT_EQ(flash.size(), kFlashSize);
    const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->bytes.size(), kRegionSize);
    // Byte for byte, and nothing outside the region touched.
    EXPECT_TRUE(std::equal(image->bytes.begin(), image->bytes.end(),
                           reinterpret_cast<const uint8_t*>(flash.data()) + kMainRegion));
    EXPECT_EQ(flash.substr(kBootRegion + kStampOffset, 4), "1.00");

    // Block 500 (flash address 0x5F400) went out twice, the second time after the read-back.
    const std::string trace = ReadFile(Path("sim.log"));
    const std::string block500 = " F0 52 00 00 02 00 68 17 00 00 ";
    const size_t first = trace.find(block500);
    ASSERT_NE(first, std::string::npos) << trace.substr(0, 2000);
    EXPECT_NE(trace.find(block500, first + 1), std::string::npos);
}

TEST_F(CliVersionOverJack, PrintsTheReport) {
    ASSERT_NO_FATAL_FAILURE(StartSim({"--boot", "1.00", "--sub", "1.10", "--main", "erased"}));
    const ProgramRun run = RunCli("version");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "BOOT  1.00\nSUB   1.10\nMAIN  Erased -> 1.10\n");
}

// The identity reply comes twice, as a MIDI system repeating a cycle delivers it; the second
// copy never passes for the answer to the update-mode request, which the device refuses.
TEST_F(CliRefusedOverJack, UpdateModeRefusedSendsNoErase) {
    ASSERT_NO_FATAL_FAILURE(
        StartSim({"--refuse-update-mode", "--repeat", "1", "--repeat-on", "identity"}));
    const ProgramRun run = RunCli("update");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("error: Please set the Version update mode.\n"), std::string::npos)
        << run.err;

    StopSim();
    const std::string trace = ReadFile(Path("sim.log"));
    // The identity reply went out twice; the request that was refused is in the trace; no
    // EraseRequest (function 0x0A) follows.
    const size_t identity = trace.find(" F0 7E 00 06 02 52 72 00 06 00 ");
    ASSERT_NE(identity, std::string::npos) << trace;
    EXPECT_NE(trace.find(" F0 7E 00 06 02 52 72 00 06 00 ", identity + 1), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("host -> device     6 bytes F0 52 00 00 01 F7"), std::string::npos)
        << trace;
    EXPECT_EQ(trace.find(" F0 52 00 00 0A "), std::string::npos) << trace;
}

// A device that does only what every device must: 4-byte reads, nothing longer. The version
// report reads each stamp in one; the update ends byte-exact and verified, every byte read back
// in them, after saying how long that takes.
TEST_F(CliShortReadsOverJack, VersionAndAVerifiedUpdate) {
    ASSERT_NO_FATAL_FAILURE(StartSim({"--min-read", "4", "--max-read", "4", "--boot", "1.00",
                                      "--sub", "1.20", "--main", "1.00"}));
    const ProgramRun version = RunCli("version");
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "BOOT  1.00\nSUB   1.20\nMAIN  1.00 -> 1.10\n");

    const ProgramRun run = RunCli("update");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Version update completed.\n");
    EXPECT_NE(run.err.find("note: the device answers only 4-byte reads: reading the firmware back "
                           "takes about "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("; verified: read back and equal to the image.\n"), std::string::npos)
        << run.err;

    const std::string flash = StopSim();
    ASSERT_EQ(flash.size(), kFlashSize);
    const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);
    ASSERT_TRUE(image);
    EXPECT_TRUE(std::equal(image->bytes.begin(), image->bytes.end(),
                           reinterpret_cast<const uint8_t*>(flash.data()) + kMainRegion));
    // Every read the device saw asked for 4 bytes but the one longer size tried.
    const std::string trace = ReadFile(Path("sim.log"));
    size_t longer = 0;
    for (size_t at = trace.find(" F0 52 00 00 60 30 "); at != std::string::npos;
         at = trace.find(" F0 52 00 00 60 30 ", at + 1)) {
        // The length field (5x7) after the address: 04 00 00 00 00.
        if (trace.compare(at + 34, 15, "04 00 00 00 00 ") != 0) ++longer;
    }
    EXPECT_EQ(longer, 1u);
}

// update --all over one server: three simulators, named for copies 15, 16 and 17 (tests side by
// side keep to their own copy numbers), the second refusing update mode. The other two are
// updated at the same time; the table and the exit status say that one was not.
TEST(CliAllOverJack, UpdatesEveryDeviceAtOnceAndReportsTheOneThatFailed) {
    JackServer server;
    ASSERT_TRUE(server.ready()) << "jackd did not start";
    const fs::path dir =
        fs::temp_directory_path() / ("rqt60-cli-e2e-all-" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Sim {
        int copy;
        std::vector<std::string> faults;
        std::unique_ptr<ChildProcess> process;
    };
    Sim sims[] = {{15, {}, nullptr}, {16, {"--refuse-update-mode"}, nullptr}, {17, {}, nullptr}};
    auto flashOf = [&](int copy) { return dir / ("flash-" + std::to_string(copy) + ".bin"); };
    for (Sim& sim : sims) {
        std::vector<std::string> args{RQT60_SIM_PATH,
                                      "--midi",
                                      "jack",
                                      "--name",
                                      DeviceNamePattern(sim.copy),
                                      "--main",
                                      "1.00",
                                      "--dump-flash",
                                      flashOf(sim.copy).string()};
        args.insert(args.end(), sim.faults.begin(), sim.faults.end());
        sim.process = std::make_unique<ChildProcess>(args);
        ASSERT_TRUE(PortsShow(sim.copy));
    }

    const ProgramRun run = RunToEnd(
        {RQT60_CLI_PATH, "update", "--all", "--midi", "jack", "--allow-test-firmware"}, dir);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("copy 16: error: Please set the Version update mode.\n"),
              std::string::npos)
        << run.err;
    for (int copy : {15, 17}) {
        EXPECT_NE(run.err.find("copy " + std::to_string(copy) + ": 2/2 verify 100%"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(run.out.rfind("copy  port ", 0), 0u) << run.out;
    for (const char* row :
         {"  15  TARN RQT-60 (15):in  updated", "  16  TARN RQT-60 (16):in  failed",
          "  17  TARN RQT-60 (17):in  updated"})
        EXPECT_NE(run.out.find(row), std::string::npos) << run.out;

    const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);
    ASSERT_TRUE(image);
    for (Sim& sim : sims) {
        SCOPED_TRACE(sim.copy);
        const auto status = sim.process->Stop();
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        const std::string flash = ReadFile(flashOf(sim.copy));
        ASSERT_EQ(flash.size(), kFlashSize);
        const bool updated =
            std::equal(image->bytes.begin(), image->bytes.end(),
                       reinterpret_cast<const uint8_t*>(flash.data()) + kMainRegion);
        EXPECT_EQ(updated, sim.copy != 16);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace rqt60

// rqt60-cli against rqt60-sim through PipeWire's JACK emulation, both started under pw-jack, at
// PipeWire's default settings. CTest runs it inside scripts/with-pipewire.sh (a private PipeWire
// session, no sound hardware).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "device/device_model.h"
#include "discovery/discovery.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "update/firmware_image.h"

namespace rqt60 {
namespace {

using namespace rqt60::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kPwJack = "/usr/bin/pw-jack";
// Both sides must use the same number: the simulator is named by DeviceNamePattern(17), and the
// CLI looks for --instance 17.
constexpr int kInstance = 17;

class CliOverPipeWire : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // A missing session fails the test here instead of skipping it, so a run outside the
        // script cannot pass unnoticed.
        ASSERT_TRUE(runtime && fs::exists(fs::path(runtime) / "pipewire-0"))
            << "no PipeWire session here: run under scripts/with-pipewire.sh";
        // The process id keeps test processes running at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("rqt60-pipewire-e2e-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The simulator goes before the directory, since its log and flash dump are in there.
        sim_.reset();
        fs::remove_all(dir_);
    }

    ProgramRun Cli(const char* command, bool underPwJack = true) {
        std::vector<std::string> args{RQT60_CLI_PATH, command,      "--midi",
                                      "jack",         "--instance", std::to_string(kInstance)};
        // The simulator takes the build's test firmware like any device: only when asked.
        if (std::string_view(command) == "update") args.push_back("--allow-test-firmware");
        if (underPwJack) {
            args.insert(args.begin(), kPwJack);
        } else {
            // A JACK server of the user's own, running beside, must not answer in PipeWire's
            // place: ask for one that no one runs.
            args.insert(args.begin(), {"/usr/bin/env", "JACK_DEFAULT_SERVER=rqt60-none-" +
                                                           std::to_string(getpid())});
        }
        return RunToEnd(args, dir_);
    }

    fs::path dir_;
    std::unique_ptr<ChildProcess> sim_;
};

TEST_F(CliOverPipeWire, UpdateThroughPwJackWritesImage143) {
    const fs::path flash = dir_ / "flash.bin";
    sim_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kPwJack, RQT60_SIM_PATH, "--midi", "jack", "--name",
                                 DeviceNamePattern(kInstance), "--main", "1.00", "--dump-flash",
                                 flash.string()},
        std::vector<std::string>{}, (dir_ / "sim.log").string());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Each pass starts a fresh CLI process, and the deadline is looked at only after a failed one.
    while (Cli("list").exitCode != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "the simulator's ports never showed\n"
            << ReadFile(dir_ / "sim.log");
        std::this_thread::sleep_for(100ms);
    }

    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = Cli("update");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The time is recorded and printed but not judged. It includes starting pw-jack and the CLI.
    RecordProperty("update_seconds", std::to_string(seconds));
    std::printf("the whole update took %.1f s\n", seconds);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Version update completed.\n");

    // Stopped before the dump is read, because the simulator writes its flash on the way out.
    const auto status = sim_->Stop();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << ReadFile(dir_ / "sim.log");
    const std::string bytes = ReadFile(flash);
    // The comparison below has no bound of its own on the dump, so a short file must end the test
    // here.
    ASSERT_EQ(bytes.size(), kFlashSize);
    const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);
    ASSERT_TRUE(image);
    EXPECT_TRUE(std::equal(image->bytes.begin(), image->bytes.end(),
                           reinterpret_cast<const uint8_t*>(bytes.data()) + kMainRegion));
}

// Started without pw-jack, a JACK program finds no server although PipeWire runs: it is told so.
TEST_F(CliOverPipeWire, WithoutPwJackTheNoteSaysToUseIt) {
    // No simulator runs here: the note is about the server, so only stderr is checked.
    const ProgramRun run = Cli("list", false);
    EXPECT_NE(run.err.find("no JACK server; PipeWire is running: start the program under pw-jack"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace rqt60

// rqt60-cli against a real USB MIDI device: in the VM of scripts/in-vm.sh --usb-midi 2, Linux's
// USB gadget framework on dummy_hcd presents USB MIDI 1.0 devices that the VM's own snd-usb-audio
// takes as instruments plugged in. rqt60-sim sits on the gadget's side, under a name without the
// device's and connected both ways to the gadget's port 'f_midi', so the CLI talks to the device
// snd-usb-audio shows ('TARN RQT-60') through USB-MIDI event packets, dummy_hcd and f_midi.
// A gadget is plugged in by binding it (its UDC file) and unplugged as a cable pulled out, off
// the bus (its UDC's soft_connect): taking it apart instead can hold the host's view of the
// unplug for as long as the gadget's side needs to let go of its card, which the simulator's
// bridge keeps open. Run through with_usb_midi.sh.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "device/device_model.h"
#include "discovery/discovery.h"
#include "midi/midi_backends.h"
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

const fs::path kGadgets = "/sys/kernel/config/usb_gadget";

fs::path Gadget(int k) {
    return kGadgets / ("rqt60-" + std::to_string(k));
}

// The sound card of gadget k's own side, once it is plugged in; -1 before.
int GadgetCard(int k) {
    const fs::path udc = "/sys/devices/platform/dummy_udc." + std::to_string(k);
    std::error_code ec;
    for (const auto& gadget : fs::directory_iterator(udc, ec)) {
        if (gadget.path().filename().string().rfind("gadget", 0) != 0) continue;
        for (const auto& card : fs::directory_iterator(gadget.path() / "sound", ec)) {
            const std::string name = card.path().filename().string();
            if (name.rfind("card", 0) == 0) return std::stoi(name.substr(4));
        }
    }
    return -1;
}

class CliOverUsb : public ::testing::Test {
  protected:
    static constexpr int kGadgetCount = 2;

    void SetUp() override {
        ASSERT_TRUE(fs::exists(Gadget(0))) << "no USB gadgets here: run through with_usb_midi.sh";
        std::string error;
        probe_ = OpenMidiSystem(MidiChoice::Alsa, "rqt60-usb-e2e-probe", &error);
        ASSERT_TRUE(probe_->opened()) << error;
        ASSERT_TRUE(seq_.ok());
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("rqt60-usb-e2e-" + std::to_string(getpid()) + "-" + test->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        sims_.clear();  // first: their connections hold the gadgets' cards
        for (int k = 0; k < kGadgetCount; ++k)
            if (!ReadUdc(k).empty()) WriteUdc(k, "");
        fs::remove_all(dir_);
    }

    fs::path Path(const std::string& file) const { return dir_ / file; }
    fs::path SimLog(int k) const { return Path("sim-" + std::to_string(k) + ".log"); }
    fs::path FlashDump(int k) const { return Path("flash-" + std::to_string(k) + ".bin"); }
    fs::path CliLog(const std::string& name) const { return Path("cli-" + name + ".log"); }

    static void WriteUdc(int k, const std::string& value) {
        std::ofstream udc(Gadget(k) / "UDC");
        udc << value << '\n';
    }
    static std::string ReadUdc(int k) {
        std::ifstream udc(Gadget(k) / "UDC");
        std::string value;
        std::getline(udc, value);
        return value;
    }

    // Plugs gadget k in and waits until its own side's port is on the sequencer. One pulled off
    // the bus is taken apart and bound anew (dummy_hcd does not enumerate it again on the bus);
    // its simulator must have gone, or the gadget's card would hold the unbinding.
    void Plug(int k) {
        if (!ReadUdc(k).empty()) WriteUdc(k, "");
        WriteUdc(k, "dummy_udc." + std::to_string(k));
        ASSERT_EQ(ReadUdc(k), "dummy_udc." + std::to_string(k));
        const auto deadline = Clock::now() + 30s;
        while (!GadgetPort(k)) {
            ASSERT_LT(Clock::now(), deadline) << "gadget " << k << " never showed its port";
            std::this_thread::sleep_for(20ms);
        }
    }
    // Pulls gadget k off the bus, as its cable pulled out.
    static void Unplug(int k) {
        std::ofstream("/sys/class/udc/dummy_udc." + std::to_string(k) + "/soft_connect")
            << "disconnect\n";
    }

    // Gadget k's own port ('f_midi' of its card), while it is plugged in.
    std::optional<SeqAddress> GadgetPort(int k) {
        const int card = GadgetCard(k);
        if (card < 0) return std::nullopt;
        for (const auto& client : seq_.Clients("f_midi"))
            if (client.card == card) return seq_.Port(client.id, "f_midi");
        return std::nullopt;
    }

    // Starts the simulator for gadget k if it is not running, and connects it both ways to the
    // gadget's port (again after a re-plug: the gadget's port is a new one).
    void Bridge(int k, std::vector<std::string> args = {"--main", "1.00"}) {
        const std::string name = "usb bridge " + std::to_string(k);
        if (!sims_.count(k)) {
            args.insert(args.begin(), {RQT60_SIM_PATH, "--midi", "alsa", "--name", name, "--trace",
                                       "--dump-flash", FlashDump(k).string()});
            sims_[k] = std::make_unique<ChildProcess>(args, std::vector<std::string>{},
                                                      SimLog(k).string());
        }
        const auto deadline = Clock::now() + 10s;
        std::optional<SeqAddress> in, out;
        while (!in || !out) {
            ASSERT_LT(Clock::now(), deadline) << "the simulator's ports never showed\n"
                                              << ReadFile(SimLog(k));
            std::this_thread::sleep_for(20ms);
            for (const auto& client : seq_.Clients(name)) {
                in = seq_.Port(client.id, "in");
                out = seq_.Port(client.id, "out");
            }
        }
        const auto gadget = GadgetPort(k);
        ASSERT_TRUE(gadget);
        ASSERT_EQ(seq_.Connect(*out, *gadget), 0);
        ASSERT_EQ(seq_.Connect(*gadget, *in), 0);
    }

    std::string StopSim(int k) {
        const auto status = sims_.at(k)->Stop();
        EXPECT_TRUE(status && ExitCode(*status) == 0) << ReadFile(SimLog(k));
        sims_.erase(k);
        return ReadFile(FlashDump(k));
    }

    // The simulator carries the build's generated test images, which an update writes only when
    // told to.
    ProgramRun RunCli(std::vector<std::string> args) {
        if (args.front() == "update") args.insert(args.begin() + 1, "--allow-test-firmware");
        args.insert(args.begin(), RQT60_CLI_PATH);
        return RunToEnd(std::move(args), dir_);
    }

    void WaitForWrites(int k, size_t count) {
        const auto deadline = Clock::now() + 60s;
        for (;;) {
            const std::string trace = ReadFile(SimLog(k));
            if (CountWriteRequests(trace) >= count) return;
            ASSERT_LT(Clock::now(), deadline) << "the write never started\n" << trace;
            std::this_thread::sleep_for(20ms);
        }
    }

    static void ExpectMainIsImage143(const std::string& flash) {
        ASSERT_EQ(flash.size(), kFlashSize);
        const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);
        ASSERT_TRUE(image);
        EXPECT_TRUE(std::equal(image->bytes.begin(), image->bytes.end(),
                               reinterpret_cast<const uint8_t*>(flash.data()) + kMainRegion));
    }

    AlsaTestClient seq_{"rqt60-usb-e2e"};
    std::unique_ptr<MidiSystem> probe_;
    fs::path dir_;
    std::map<int, std::unique_ptr<ChildProcess>> sims_;
};

TEST_F(CliOverUsb, UpdateIsByteExactWithoutASingleResend) {
    ASSERT_NO_FATAL_FAILURE(Plug(0));
    ASSERT_NO_FATAL_FAILURE(Bridge(0));
    ASSERT_TRUE(WaitForDevicePorts(*probe_, 1, 30s)) << "the USB device never showed";
    // What the CLI found is the device as snd-usb-audio shows it, not the simulator.
    const ProgramRun list = RunCli({"list", "--midi", "alsa"});
    EXPECT_NE(list.out.find("* "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("TARN RQT-60:TARN RQT-60 MIDI 1 "), std::string::npos) << list.out;

    const auto started = Clock::now();
    const ProgramRun run = RunCli({"update", "--midi", "alsa"});
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("a whole update over USB took %.1f s\n", seconds);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Version update completed.\n");
    EXPECT_NE(run.err.find("verified: read back and equal to the image"), std::string::npos)
        << run.err;
    const std::string flash = StopSim(0);
    ExpectMainIsImage143(flash);
    EXPECT_EQ(CountWriteRequests(ReadFile(SimLog(0))), 1024u);
}

// Unplugged in the middle of the write, the device is gone at once for the run; plugged in
// again, it is found and updated again. The run ends when it says so: the process itself may
// take longer to go, since the kernel holds the deletion of a port connected to a USB device
// that left with output pending until it gives up on that output (10 s).
TEST_F(CliOverUsb, UnplugEndsTheRunAtOnceAndAReplugUpdatesAgain) {
    ASSERT_NO_FATAL_FAILURE(Plug(0));
    ASSERT_NO_FATAL_FAILURE(Bridge(0));
    ASSERT_TRUE(WaitForDevicePorts(*probe_, 1, 30s)) << "the USB device never showed";
    ChildProcess cli({RQT60_CLI_PATH, "update", "--allow-test-firmware", "--midi", "alsa"}, {},
                     CliLog("unplug").string());
    ASSERT_NO_FATAL_FAILURE(WaitForWrites(0, 50));
    const auto unplugged = Clock::now();
    Unplug(0);
    const std::string gone = "error: The device has gone away.\n";
    while (ReadFile(CliLog("unplug")).find(gone) == std::string::npos &&
           Clock::now() - unplugged < 60s)
        std::this_thread::sleep_for(10ms);
    const double seconds = std::chrono::duration<double>(Clock::now() - unplugged).count();
    const auto status = cli.Wait(30s);
    const double toExit = std::chrono::duration<double>(Clock::now() - unplugged).count();
    ASSERT_TRUE(status) << "the CLI never ended\n" << ReadFile(CliLog("unplug"));
    std::printf("the run ended %.2f s after the unplug, the process %.2f s after it\n", seconds,
                toExit);
    RecordProperty("seconds_to_end", std::to_string(seconds));
    const std::string log = ReadFile(CliLog("unplug"));
    EXPECT_EQ(ExitCode(*status), 1) << log;
    EXPECT_NE(log.find(gone), std::string::npos) << log;
    EXPECT_LT(seconds, 2.0) << log;

    StopSim(0);  // a device plugged in afresh: what it held before does not matter
    ASSERT_NO_FATAL_FAILURE(Plug(0));
    ASSERT_NO_FATAL_FAILURE(Bridge(0));
    ASSERT_TRUE(WaitForDevicePorts(*probe_, 1, 30s)) << "the USB device never came back";
    const ProgramRun again = RunCli({"update", "--midi", "alsa"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    ExpectMainIsImage143(StopSim(0));
}

// Two identical devices carry the same names: the second is presented as "TARN RQT-60 (2)", so
// copy 1 sees two devices, copy 2 finds the second, and --all updates both at once.
TEST_F(CliOverUsb, TwoIdenticalDevicesAreNumberedAndUpdatedTogether) {
    ASSERT_NO_FATAL_FAILURE(Plug(0));
    ASSERT_NO_FATAL_FAILURE(Bridge(0));
    ASSERT_TRUE(WaitForDevicePorts(*probe_, 1, 30s)) << "the first USB device never showed";
    ASSERT_NO_FATAL_FAILURE(Plug(1));
    ASSERT_NO_FATAL_FAILURE(Bridge(1));
    ASSERT_TRUE(WaitForDevicePorts(*probe_, 2, 30s)) << "the second USB device never showed";

    const ProgramRun first = RunCli({"list", "--midi", "alsa", "--instance", "1"});
    EXPECT_EQ(first.exitCode, 3) << first.out << first.err;
    EXPECT_NE(first.out.find("Multiple devices found."), std::string::npos) << first.out;
    const ProgramRun second = RunCli({"list", "--midi", "alsa", "--instance", "2"});
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("TARN RQT-60 (2):TARN RQT-60 MIDI 1 "), std::string::npos)
        << second.out;

    const ProgramRun all = RunCli({"update", "--all", "--midi", "alsa"});
    EXPECT_EQ(all.exitCode, 0) << all.out << all.err;
    for (int k = 0; k < kGadgetCount; ++k) {
        SCOPED_TRACE(k);
        ExpectMainIsImage143(StopSim(k));
    }
}

}  // namespace
}  // namespace rqt60

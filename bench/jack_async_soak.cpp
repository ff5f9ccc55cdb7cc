// Soak: whole updates on an asynchronous JACK server at 64 frames, where missed cycles lose
// requests and repeat replies. Each run starts rqt60-sim afresh (MAIN stamped, the rest erased),
// runs the update as the programs do (ports, listener, worker; the MIDI system's trouble count
// wired to the run), ends the simulator and compares the MAIN it wrote with the image. The count
// that matters: runs reported completed whose flash differs. It must be 0.
//
//   soak_jack_async [--runs N] [--verify] [--small] [--unwired]
//
// Without --verify the runs ask for no read-back: only trouble seen on the way makes them read
// back. --small writes the first 4 KiB only. --unwired leaves the trouble count out of the run,
// as a front end that does not pass it on: the figure to compare with. Not a test: it takes minutes
// and its outcome depends on the machine's load, which is the point.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "device/device_model.h"
#include "midi/jack/jack_midi_system.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "midi/midi_timing.h"
#include "protocol/reply_listener.h"
#include "support/child_process.h"
#include "support/jack_server.h"
#include "support/outcome_display.h"
#include "update/device_link.h"
#include "update/firmware_image.h"
#include "update/message_texts.h"
#include "update/update_run.h"

namespace {

using namespace rqt60;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kDevice = "RQT60 SOAK";
constexpr std::array<UpdatePlanEntry, 2> kSmallPlan{{
    {PlanAction::kErase, static_cast<int32_t>(kMainRegion), 0x1000, 0},
    {PlanAction::kWrite, static_cast<int32_t>(kMainRegion), 0x1000, kMainImageId},
}};

struct Outcome {
    bool completed = false;
    bool forced = false;
    int error = 0;
    uint64_t trouble = 0;
    int differing = -1;  // blocks of the written length that differ from the image
    double seconds = 0;
};

int DifferingBlocks(const fs::path& dump, std::span<const uint8_t> image) {
    std::ifstream file(dump, std::ios::binary);
    const std::string flash{std::istreambuf_iterator<char>(file), {}};
    if (flash.size() != kFlashSize) return -1;
    int differing = 0;
    for (size_t at = 0; at < image.size(); at += 256) {
        const size_t n = std::min<size_t>(256, image.size() - at);
        differing += std::memcmp(flash.data() + kMainRegion + at, image.data() + at, n) != 0;
    }
    return differing;
}

Outcome OneRun(const fs::path& dump, bool verify, bool wired, std::span<const UpdatePlanEntry> plan,
               std::span<const uint8_t> image) {
    Outcome outcome;
    fs::remove(dump);
    testing::ChildProcess sim({RQT60_SIM_PATH, "--midi", "jack", "--name", kDevice, "--main",
                               "1.00", "--dump-flash", dump.string()});
    std::string error;
    std::unique_ptr<JackMidiSystem> system;
    const auto deadline = Clock::now() + 10s;
    while (!system && Clock::now() < deadline) {
        system = JackMidiSystem::Open("rqt60-soak", &error);
        if (!system) std::this_thread::sleep_for(100ms);
    }
    if (!system) {
        std::fprintf(stderr, "no JACK client: %s\n", error.c_str());
        return outcome;
    }
    const std::string inName = std::string(kDevice) + ":out";
    const std::string outName = std::string(kDevice) + ":in";
    while (FindPortByName(system->InputPortNames(), inName, "input", nullptr) < 0 &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    {
        DeviceLink link(*system);
        link.StartListener();
        std::string why;
        if (link.OpenPortsToDevice(outName, inName, &why) != 0) {
            std::fprintf(stderr, "ports did not open: %s\n", why.c_str());
            return outcome;
        }
        testing::OutcomeDisplay display;
        UpdateContext context = link.Context(display);
        context.device.plan = plan;
        context.verify = verify;
        if (!wired) context.transportTrouble = nullptr;
        CMidiInPort& in = link.in();
        const uint64_t troubleBefore = in.TroubleCount();
        link.BeginRun();
        const auto start = Clock::now();
        UpdateThreadProc(context);
        outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        outcome.completed = display.completed() && !display.warned(Text::kNotVerified);
        outcome.forced = display.warned(Text::kVerifiedAfterTrouble);
        outcome.error = display.errors().empty() ? 0 : display.errors().back();
        outcome.trouble = in.TroubleCount() - troubleBefore;
        link.Close();
    }
    system->CloseWithin(midi_timing::kCloseBound);
    system.reset();
    sim.Stop(10s);
    outcome.differing = DifferingBlocks(dump, image);
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    bool verify = false;
    bool small = false;
    bool wired = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (a == "--verify") {
            verify = true;
        } else if (a == "--small") {
            small = true;
        } else if (a == "--unwired") {
            wired = false;
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--verify] [--small] [--unwired]\n",
                         argv[0]);
            return 2;
        }
    }
    const auto image = LoadFirmwareImage(kMainImageId);
    const std::span<const UpdatePlanEntry> plan =
        small ? std::span<const UpdatePlanEntry>(kSmallPlan)
              : std::span<const UpdatePlanEntry>(UpdatePlan);
    const std::span<const uint8_t> written = image->bytes.first(small ? 0x1000 : kRegionSize);

    testing::JackServer server(std::string("rqt60-") + RQT60_JACK_NAME_TAG + "-soak", false, 64);
    if (!server.ready()) {
        std::fprintf(stderr, "jackd did not start\n");
        return 1;
    }
    const fs::path dump = fs::temp_directory_path() / ("rqt60-soak-" + std::to_string(getpid()));
    std::printf("%d runs, %s, %s%s, asynchronous server at 64 frames / 48 kHz\n", runs,
                small ? "4 KiB" : "whole MAIN", verify ? "read-back asked for" : "--no-verify",
                wired ? "" : ", trouble not passed on");
    int completed = 0, forced = 0, falseSuccess = 0, troubled = 0;
    std::map<int, int> errors;
    for (int n = 1; n <= runs; ++n) {
        const Outcome o = OneRun(dump, verify, wired, plan, written);
        completed += o.completed;
        forced += o.forced;
        troubled += o.trouble > 0;
        if (o.completed && o.differing != 0) ++falseSuccess;
        if (o.error != 0) ++errors[o.error];
        std::printf("run %3d: %-9s trouble %5llu%s, %d blocks differ, %.1f s\n", n,
                    o.completed ? "completed" : ("error " + std::to_string(o.error)).c_str(),
                    static_cast<unsigned long long>(o.trouble),
                    o.forced ? " (read back for it)" : "", o.differing, o.seconds);
        std::fflush(stdout);
    }
    fs::remove(dump);
    std::printf("\nruns %d, completed %d (read back for trouble %d), runs with trouble %d\n", runs,
                completed, forced, troubled);
    for (const auto& [number, count] : errors)
        std::printf("  ended with error %d (%s): %d\n", number,
                    std::string(MessageText(number)).c_str(), count);
    std::printf("completed with a flash that differs: %d\n", falseSuccess);
    return falseSuccess == 0 ? 0 : 1;
}

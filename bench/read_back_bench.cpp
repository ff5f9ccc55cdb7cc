// Per class of device, over JACK against rqt60-sim (a separate process): the write phase of MAIN
// over the link's own floor, and the read-back of it over its floor, in one run. A floor is what
// stop-and-wait round trips of the same messages cost on the same ports, measured just before by
// a probe that sends on the MIDI system directly and waits in its input callback: 1024 write
// round trips for the write phase, one round trip per read of the read-back (65536 of 4 bytes
// for a device that answers only those).
//
// Over JACK it uses the server JACK_DEFAULT_SERVER names when one answers (scripts/with-jackd.sh
// sets a period with --period); otherwise it starts a private synchronous one of 32 frames at
// 48 kHz, so that a device of 4-byte reads is read back in about two minutes. With
// RQT60_BENCH_MIDI=alsa it runs on the ALSA sequencer instead (bench/alsa_write_phase.sh runs it
// in the VM), and with RQT60_BENCH_DEVICE=NAME against the device whose ports carry NAME (a USB
// device there) rather than a simulator of its own; its class is then the one it was started as.
#include <benchmark/benchmark.h>
#include <jack/jack.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/jack/jack_midi_system.h"
#include "midi/midi_backends.h"
#include "protocol/messages.h"
#include "support/child_process.h"
#include "support/jack_server.h"
#include "support/outcome_display.h"
#include "update/device_link.h"
#include "update/exchange.h"
#include "update/flash_steps.h"
#include "update/verify_flash.h"

namespace {

using namespace rqt60;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr unsigned kPrivatePeriod = 32;

bool ServerAnswers(jack_nframes_t* frames, jack_nframes_t* rate) {
    InstallJackLogHooks();
    jack_status_t status{};
    jack_client_t* c = jack_client_open("rqt60-bench-probe", JackNoStartServer, &status);
    if (c == nullptr) return false;
    *frames = jack_get_buffer_size(c);
    *rate = jack_get_sample_rate(c);
    jack_client_close(c);
    return true;
}

std::string FindPort(const std::vector<std::string>& names, const std::string& part) {
    for (const std::string& name : names)
        if (name.find(part) != std::string::npos) return name;
    return {};
}

struct DeviceClass {
    const char* name;
    std::vector<std::string> simArgs;
};
const DeviceClass kClasses[] = {
    {"reads of any length", {}},
    {"4-byte reads only", {"--min-read", "4", "--max-read", "4"}},
};

// Stop-and-wait round trips of one message over the MIDI system itself: seconds per round trip,
// or negative when a reply did not come.
double ProbeRoundTrip(MidiSystem& system, const std::string& out, const std::string& in,
                      std::span<const uint8_t> request, size_t replySize, int count) {
    std::mutex mutex;  // guards replies
    std::condition_variable arrived;
    int replies = 0;
    auto input = system.OpenInput(in, [&](std::span<const uint8_t> m) {
        if (m.size() != replySize) return;
        std::lock_guard lock(mutex);
        ++replies;
        arrived.notify_all();
    });
    auto output = system.OpenOutput(out);
    if (!input || !output) return -1;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        std::unique_lock lock(mutex);
        const int before = replies;
        lock.unlock();
        if (output->Send(request) != 1) return -1;
        lock.lock();
        if (!arrived.wait_for(lock, 1s, [&] { return replies > before; })) return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / count;
}

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

void BM_ReadBackPerClass(benchmark::State& state) {
    const DeviceClass& kind = kClasses[state.range(0)];
    state.SetLabel(kind.name);
    const bool alsa =
        Setting("RQT60_BENCH_MIDI") && std::string(Setting("RQT60_BENCH_MIDI")) == "alsa";
    const char* device = Setting("RQT60_BENCH_DEVICE");
    jack_nframes_t frames = 0, rate = 0;
    std::unique_ptr<testing::JackServer> server;
    if (!alsa && !ServerAnswers(&frames, &rate)) {
        server = std::make_unique<testing::JackServer>(true,
                                                       testing::JackServer::Period{kPrivatePeriod});
        if (!server->ready() || !ServerAnswers(&frames, &rate)) {
            state.SkipWithError("no JACK server");
            return;
        }
    }
    const std::string name = device ? device : "RQT60 BENCH";
    std::unique_ptr<testing::ChildProcess> sim;
    if (!device) {
        std::vector<std::string> args{RQT60_SIM_PATH, "--midi", alsa ? "alsa" : "jack", "--name",
                                      name};
        args.insert(args.end(), kind.simArgs.begin(), kind.simArgs.end());
        sim = std::make_unique<testing::ChildProcess>(args);
    }
    std::string error;
    std::unique_ptr<MidiSystem> system =
        OpenMidiSystem(alsa ? MidiChoice::Alsa : MidiChoice::Jack, "rqt60-bench", &error);
    if (!system || !system->opened()) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::string in, out;
    for (const auto deadline = Clock::now() + 10s;
         (in.empty() || out.empty()) && Clock::now() < deadline;
         std::this_thread::sleep_for(10ms)) {
        in = FindPort(system->InputPortNames(), name);
        out = FindPort(system->OutputPortNames(), name);
    }
    if (in.empty() || out.empty()) {
        state.SkipWithError("the device's ports never showed");
        return;
    }
    const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);

    // The probes: the simulator in update mode takes erased blocks any number of times. Each is
    // run before and after the phase it is the floor of, and the two averaged: an emulated
    // machine's speed drifts within a run.
    std::vector<uint8_t> write(WriteRequestSize(256));
    const std::vector<uint8_t> erased(256, 0xFF);
    BuildWriteRequest(write.data(), erased.data(), kMainRegion, 256);
    std::vector<uint8_t> enter(kEnterUpdateRequest.begin(), kEnterUpdateRequest.end());
    const bool longReads = kind.simArgs.empty();
    std::vector<uint8_t> read(kReadRequestSize);
    BuildReadRequest(read.data(), kMainRegion, longReads ? 3456 : 4);
    const size_t readReply = ReadDataReplySize(longReads ? 3456 : 4);
    struct Trips {
        double write = -1, read = -1;
    };
    const auto probe = [&] {
        ProbeRoundTrip(*system, out, in, enter, 7, 1);
        return Trips{ProbeRoundTrip(*system, out, in, write, 7, 1024),
                     ProbeRoundTrip(*system, out, in, read, readReply, longReads ? 200 : 1024)};
    };
    const Trips before = probe();
    if (before.write < 0 || before.read < 0) {
        state.SkipWithError("a probe got no reply");
        return;
    }

    DeviceLink link(*system);
    link.StartListener();
    if (link.OpenPortsToDevice(out, in) != 0) {
        state.SkipWithError("ports did not open");
        return;
    }
    testing::OutcomeDisplay display;
    UpdateContext context = link.Context(display);
    double writeSeconds = 0, readSeconds = 0;
    for (auto _ : state) {
        link.BeginRun();
        Exchange(context, kResultAnswer, 1s,
                 [&] { return SendFixedRequest(link.session(), link.out(), kEnterUpdateRequest); });
        if (EraseRegion(context, kMainRegion, kRegionSize) != 0) {
            state.SkipWithError("the erase failed");
            return;
        }
        const auto start = Clock::now();
        const int written = WriteImage(context, kMainRegion, 0, kMainImageId);
        const auto writtenAt = Clock::now();
        const VerifyResult verified = VerifyAndRepair(context, image->bytes, kMainRegion);
        const auto readAt = Clock::now();
        if (written != 0 || verified != VerifyResult::Verified) {
            const std::vector<int> errors = display.errors();
            const std::string why = std::string(written != 0 ? "the write" : "the read-back") +
                                    " failed: text " +
                                    std::to_string(errors.empty() ? 0 : errors.back());
            state.SkipWithError(why.c_str());
            return;
        }
        writeSeconds = std::chrono::duration<double>(writtenAt - start).count();
        readSeconds = std::chrono::duration<double>(readAt - writtenAt).count();
    }
    link.Close();
    const Trips after = probe();
    const double writeTrip = after.write < 0 ? before.write : (before.write + after.write) / 2;
    const double readTrip = after.read < 0 ? before.read : (before.read + after.read) / 2;
    const double reads = longReads ? (kRegionSize + 3455) / 3456 : kRegionSize / 4;
    const double readFloor = reads * readTrip;
    const double writeFloor = 1024 * writeTrip;
    state.counters["write_trip_ms"] = writeTrip * 1e3;
    state.counters["read_trip_ms"] = readTrip * 1e3;
    state.counters["write_s"] = writeSeconds;
    state.counters["write_over_floor"] = writeSeconds / writeFloor;
    state.counters["read_back_s"] = readSeconds;
    state.counters["read_back_over_floor"] = readSeconds / readFloor;
    if (!alsa) state.counters["period_frames"] = frames;
}
BENCHMARK(BM_ReadBackPerClass)
    ->DenseRange(0, 1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

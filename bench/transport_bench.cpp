// Round trip of a 311-byte WriteRequest and its 7-byte ResultReply over JACK against rqt60-sim,
// a separate process: host output port -> jackd -> simulator -> jackd -> host input port.
// Uses the JACK server JACK_DEFAULT_SERVER names when one answers (scripts/with-jackd.sh sets a
// period with --period); otherwise starts a private one (256 frames at 48 kHz). The counters
// give the period in use: a round trip takes whole periods in each direction.
#include <benchmark/benchmark.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device/device_model.h"
#include "midi/jack/jack_midi_system.h"
#include "protocol/messages.h"
#include "protocol/reply_listener.h"
#include "support/child_process.h"
#include "support/jack_server.h"
#include "support/outcome_display.h"
#include "update/device_link.h"
#include "update/update_run.h"

namespace {

using namespace rqt60;
using namespace std::chrono_literals;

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

// The first port whose name contains `part`, or "".
std::string FindPort(const std::vector<std::string>& names, const std::string& part) {
    for (const std::string& name : names)
        if (name.find(part) != std::string::npos) return name;
    return {};
}

// A JACK server (ours if none runs), the simulator in update mode, and the host's system.
struct Rig {
    std::unique_ptr<testing::JackServer> server;
    std::unique_ptr<testing::ChildProcess> sim;
    std::unique_ptr<JackMidiSystem> system;
    jack_nframes_t frames = 0;
    jack_nframes_t rate = 0;
    std::string inName;  // the simulator's ports
    std::string outName;
    std::string error;

    Rig() {
        if (!ServerAnswers(&frames, &rate)) {
            server = std::make_unique<testing::JackServer>();
            if (!server->ready() || !ServerAnswers(&frames, &rate)) {
                error = "no JACK server";
                return;
            }
        }
        sim = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{RQT60_SIM_PATH, "--midi", "jack", "--name", "RQT60 BENCH"});
        system = JackMidiSystem::Open("rqt60-bench", &error);
        if (!system) return;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while ((inName.empty() || outName.empty()) && std::chrono::steady_clock::now() < deadline) {
            inName = FindPort(system->InputPortNames(), "RQT60 BENCH");
            outName = FindPort(system->OutputPortNames(), "RQT60 BENCH");
            std::this_thread::sleep_for(10ms);
        }
        if (inName.empty() || outName.empty()) error = "rqt60-sim's ports never showed";
    }
    ~Rig() {
        system.reset();
        sim.reset();
        server.reset();
    }
    void Label(benchmark::State& state) const {
        state.counters["period_frames"] = frames;
        state.counters["sample_rate"] = rate;
        state.counters["period_us"] = 1e6 * frames / rate;
    }
};

// The transport alone: the MIDI system's send and its input callback.
void BM_RoundTrip311Jack(benchmark::State& state) {
    Rig rig;
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    std::mutex mutex;  // guards replies
    std::condition_variable arrived;
    int replies = 0;
    auto in = rig.system->OpenInput(rig.inName, [&](std::span<const uint8_t> m) {
        if (m.size() != 7) return;
        std::lock_guard lock(mutex);
        ++replies;
        arrived.notify_all();
    });
    auto out = rig.system->OpenOutput(rig.outName);
    if (!in || !out) {
        state.SkipWithError("ports did not open");
        return;
    }
    if (out->Send(kEnterUpdateRequest) != 1) {
        state.SkipWithError(("first send failed: " + rig.system->LastError()).c_str());
        return;
    }
    std::vector<uint8_t> request(WriteRequestSize(256));
    const std::vector<uint8_t> block(256, 0xFF);
    BuildWriteRequest(request.data(), block.data(), kMainRegion, 256);
    {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, 2s, [&] { return replies == 1; });
    }
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        const int before = replies;
        lock.unlock();
        if (out->Send(request) != 1) {
            state.SkipWithError("send failed");
            break;
        }
        lock.lock();
        if (!arrived.wait_for(lock, 1s, [&] { return replies > before; })) {
            state.SkipWithError("no reply");
            break;
        }
    }
    rig.Label(state);
}
BENCHMARK(BM_RoundTrip311Jack)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The host's side as the updater runs it: CMidiOutPort, CMidiInPort and the reply listener on
// the rig's ports, with the simulator switched into update mode.
struct HostPorts {
    DeviceLink link;
    UpdateSession& session = link.session();
    CMidiOutPort& out = link.out();
    bool opened = false;
    const std::vector<uint8_t> block = std::vector<uint8_t>(256, 0xFF);

    explicit HostPorts(Rig& rig) : link(*rig.system) {
        link.StartListener();
        opened = link.OpenPortsToDevice(rig.outName, rig.inName) == 0;
        if (opened) EnterUpdateMode();
    }
    bool open() const { return opened; }
    void EnterUpdateMode() {
        SendFixedRequest(session, out, kEnterUpdateRequest);
        session.replyEvent.Wait(2000ms);
    }
    // One 311-byte WriteRequest of erased bytes (the simulator's flash takes them any number of
    // times) and its acknowledgement; false when none came.
    bool RoundTrip() {
        session.replyEvent.Reset();
        SendWriteRequest(session, out, block.data(), kMainRegion, 256);
        return session.replyEvent.Wait(1000ms) && session.replyStatus == 0;
    }
};

// The host's whole path, as the updater runs it.
void BM_RoundTrip311JackPorts(benchmark::State& state) {
    Rig rig;
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    HostPorts host(rig);
    if (!host.open()) {
        state.SkipWithError("ports did not open");
        return;
    }
    for (auto _ : state) {
        if (!host.RoundTrip()) {
            state.SkipWithError("no acknowledgement");
            break;
        }
    }
    rig.Label(state);
}
BENCHMARK(BM_RoundTrip311JackPorts)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Whole MAIN updates over JACK with the built-in limits, without and then with the read-back,
// beside the transport's round trip measured in the same run on the same ports. Without the
// read-back an update sends 1028 requests that each wait for their reply (identity, enter, two
// erases, 1024 blocks) and pauses 500 ms once; the read-back adds 1024 reads. "overhead" is how
// far the update without it lies above 1028 round trips plus the pause; "verify_ratio" is the
// time with the read-back over the time without.
void BM_FullUpdateJack(benchmark::State& state) {
    Rig rig;
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    HostPorts host(rig);
    if (!host.open()) {
        state.SkipWithError("ports did not open");
        return;
    }
    // Round trips before and after the updates, averaged.
    auto roundTrip = [&](int count) -> double {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            if (!host.RoundTrip()) return -1;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               count;
    };
    const double rttBefore = roundTrip(200);
    if (rttBefore < 0) {
        state.SkipWithError("no acknowledgement");
        return;
    }

    int lastError = 0;
    int lastWarning = 0;
    // Seconds for one whole update; negative when it did not complete, or completed otherwise
    // than asked (a run without the read-back that saw xruns reads back anyway: not comparable).
    auto update = [&](bool verify) -> double {
        testing::OutcomeDisplay display;
        UpdateContext context = host.link.Context(display);
        context.verify = verify;
        host.link.BeginRun();
        const auto start = std::chrono::steady_clock::now();
        UpdateThreadProc(context);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::vector<int> errors = display.errors();
        const std::vector<int> warnings = display.warnings();
        lastError = errors.empty() ? 0 : errors.back();
        lastWarning = warnings.empty() ? 0 : warnings.back();
        return display.completed() && errors.empty() && warnings.empty() ? seconds : -1;
    };
    double plain = 0;
    double verified = 0;
    for (auto _ : state) {
        // A loaded machine can make the server fall behind; such a pair is run again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            plain = update(false);
            verified = plain < 0 ? -1 : update(true);
            if (plain >= 0 && verified >= 0) break;
        }
        if (plain < 0 || verified < 0) {
            const std::string why = "an update did not complete: error " +
                                    std::to_string(lastError) + ", warning " +
                                    std::to_string(lastWarning);
            state.SkipWithError(why.c_str());
            break;
        }
    }
    host.EnterUpdateMode();  // the update left update mode
    const double rttAfter = roundTrip(200);
    const double rtt = (rttBefore + std::max(rttAfter, 0.0)) / (rttAfter < 0 ? 1 : 2);
    const double expected = 1028 * rtt + 0.5;
    state.counters["round_trip_ms"] = rtt * 1e3;
    state.counters["expected_s"] = expected;
    state.counters["update_s"] = plain;
    state.counters["overhead_pct"] = 100.0 * (plain - expected) / expected;
    state.counters["verified_update_s"] = verified;
    state.counters["verify_ratio"] = verified / plain;
    rig.Label(state);
}
BENCHMARK(BM_FullUpdateJack)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

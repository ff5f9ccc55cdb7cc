// rqt60-cli update --all over JACK: three devices updated side by side against one alone, each a
// separate rqt60-sim, the CLI a separate process, with the built-in limits and the read-back.
// The devices share the server's periods, so three should take little longer than one; the
// counters give both times and their ratio (the goal: within 1.2). Uses the JACK server
// JACK_DEFAULT_SERVER names when one answers, else a private one (256 frames at 48 kHz).
#include <benchmark/benchmark.h>
#include <jack/jack.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/discovery.h"
#include "midi/jack/jack_log.h"
#include "midi/midi_backends.h"
#include "midi/midi_system.h"
#include "support/child_process.h"
#include "support/device_ports_wait.h"
#include "support/jack_server.h"

namespace {

using namespace rqt60;
using namespace std::chrono_literals;

bool ServerAnswers() {
    InstallJackLogHooks();
    jack_status_t status{};
    jack_client_t* c = jack_client_open("rqt60-bench-probe", JackNoStartServer, &status);
    if (c == nullptr) return false;
    jack_client_close(c);
    return true;
}

// Seconds for `rqt60-cli update --all` against `devices` simulators (copies 1..devices); nullopt
// when it did not succeed.
std::optional<double> UpdateAll(int devices) {
    std::vector<std::unique_ptr<testing::ChildProcess>> sims;
    auto probe = OpenMidiSystem(MidiChoice::Jack, "rqt60-bench-probe");
    for (int copy = 1; copy <= devices; ++copy) {
        sims.push_back(std::make_unique<testing::ChildProcess>(std::vector<std::string>{
            RQT60_SIM_PATH, "--midi", "jack", "--name", DeviceNamePattern(copy)}));
        if (!testing::WaitForDevicePorts(*probe, copy)) return std::nullopt;
    }
    probe.reset();
    const auto start = std::chrono::steady_clock::now();
    testing::ChildProcess cli({RQT60_CLI_PATH, "update", "--all", "--force", "--midi", "jack",
                               "--quiet", "--allow-test-firmware"});
    const auto status = cli.Wait(600s);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return seconds;
}

void BM_UpdateAllThreeAgainstOneJack(benchmark::State& state) {
    std::unique_ptr<testing::JackServer> server;
    if (!ServerAnswers()) {
        server = std::make_unique<testing::JackServer>();
        if (!server->ready()) {
            state.SkipWithError("no JACK server");
            return;
        }
    }
    std::optional<double> one;
    std::optional<double> three;
    for (auto _ : state) {
        one = UpdateAll(1);
        three = one ? UpdateAll(3) : std::nullopt;
        if (!one || !three) {
            state.SkipWithError("an update --all did not succeed");
            return;
        }
    }
    state.counters["one_device_s"] = *one;
    state.counters["three_devices_s"] = *three;
    state.counters["ratio"] = *three / *one;
}
BENCHMARK(BM_UpdateAllThreeAgainstOneJack)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

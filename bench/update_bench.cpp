// A full MAIN update (identify, enter update mode, erase, 1024 blocks, finish) against the
// in-process device: output port -> virtual MIDI system -> device model -> input port ->
// listener -> worker. Measures the host's own cost; the device model answers at once.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <string>

#include "bench/inprocess_link.h"
#include "support/outcome_display.h"
#include "update/flash_steps.h"
#include "update/update_run.h"
#include "update/verify_flash.h"

namespace {

using namespace rqt60;

constexpr int kBlocks = static_cast<int>(kImageSize) / kWriteBlockSize;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void RunFullUpdate(benchmark::State& state, const UpdateTiming& timing, bool verify = true) {
    InProcessLink device;
    if (!device.open) {
        state.SkipWithError("ports did not open");
        return;
    }
    testing::OutcomeDisplay display;
    UpdateContext context = device.link.Context(display, timing);
    context.verify = verify;
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        device.link.BeginRun();
        UpdateThreadProc(context);  // the worker is this thread
        if (!display.completed() || !display.errors().empty()) {
            state.SkipWithError("the update did not complete");
            break;
        }
    }
    // Wall time per block over the whole run (identification and erase included), and the
    // process's CPU time per block: worker, listener and the in-process device together.
    const double cpuSeconds = ProcessCpuSeconds() - cpuStart;
    state.counters["per_block"] = benchmark::Counter(
        kBlocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (state.iterations() > 0)
        state.counters["cpu_us_per_block"] =
            cpuSeconds * 1e6 / (static_cast<double>(state.iterations()) * kBlocks);
}

// With the built-in limits: includes the 500 ms pause before the plan walk.
void BM_FullUpdateBuiltIn(benchmark::State& state) {
    RunFullUpdate(state, kBuiltInTiming);
}
BENCHMARK(BM_FullUpdateBuiltIn)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Without the 500 ms pause: what remains is host time, almost all of it per block. Argument 1
// reads every block back after the write, 0 does not.
void BM_FullUpdateNoPlanPause(benchmark::State& state) {
    UpdateTiming timing = kBuiltInTiming;
    timing.planPause = std::chrono::milliseconds(0);
    RunFullUpdate(state, timing, state.range(0) != 0);
}
BENCHMARK(BM_FullUpdateNoPlanPause)
    ->ArgName("verify")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The read-back alone, over a MAIN region that already holds the image: host time per verified
// block, a 256-byte ReadRequest, its 311-byte reply through the listener, and the comparison.
void BM_VerifyPass(benchmark::State& state) {
    const auto image = LoadFirmwareImage(kMainImageId);
    DeviceModel model;
    model.Fill(kMainRegion, image->bytes);
    InProcessLink device(std::move(model));
    if (!device.open) {
        state.SkipWithError("ports did not open");
        return;
    }
    testing::OutcomeDisplay display;
    const UpdateContext context = device.link.Context(display);
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        if (VerifyAndRepair(context, image->bytes, kMainRegion) != VerifyResult::Verified) {
            state.SkipWithError("the flash did not verify");
            break;
        }
    }
    const double cpuSeconds = ProcessCpuSeconds() - cpuStart;
    state.counters["per_block"] = benchmark::Counter(
        kBlocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (state.iterations() > 0)
        state.counters["cpu_us_per_block"] =
            cpuSeconds * 1e6 / (static_cast<double>(state.iterations()) * kBlocks);
}
BENCHMARK(BM_VerifyPass)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

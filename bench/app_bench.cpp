// The desktop window: time from construction to a shown window (discovery, listener start,
// form), and the idle window's CPU use and memory while only the listener wakes (ten times a
// second). Runs on Qt's offscreen platform against the in-process device.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <fstream>
#include <memory>
#include <string>

#include "app/main_dialog.h"
#include "midi/virtual/virtual_midi_system.h"

namespace {

using rqt60::CVx9UpdatorDlg;
using rqt60::VirtualMidiSystem;

VirtualMidiSystem::Options Ports() {
    VirtualMidiSystem::Options o;
    o.inputPorts = {"Midi Through Port-0", "TARN RQT-60"};
    o.outputPorts = {"Midi Through Port-0", "TARN RQT-60"};
    return o;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
    return 0;
}

void BM_StartToShownWindow(benchmark::State& state) {
    VirtualMidiSystem midi(rqt60::DeviceModel{}, Ports());
    for (auto _ : state) {
        auto dialog = std::make_unique<CVx9UpdatorDlg>(midi, 1);
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog.get())) state.SkipWithError("never shown");
        state.PauseTiming();
        dialog.reset();  // joins the listener: up to one 100 ms wait, not part of the start
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToShownWindow)->Unit(benchmark::kMillisecond)->Iterations(20);

// One second of an idle, shown window per iteration; reports the process's CPU share and
// resident memory.
void BM_IdleWindow(benchmark::State& state) {
    VirtualMidiSystem midi(rqt60::DeviceModel{}, Ports());
    CVx9UpdatorDlg dialog(midi, 1);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) state.SkipWithError("never shown");
    QTest::qWait(500);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // A plain event loop: QTest::qWait would poll and count its own wake-ups.
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu += ProcessCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["rss_KiB"] = ResidentKiB();
}
BENCHMARK(BM_IdleWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

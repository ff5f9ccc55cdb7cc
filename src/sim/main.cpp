// rqt60-sim: a simulated TARN RQT-60 on MIDI ports of its own.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midi/close_or_exit.h"
#include "midi/device_ports.h"
#include "midi/midi_backends.h"
#include "sim/sim_device.h"
#include "sim/sim_options.h"

using namespace rqt60;
using namespace rqt60::sim;

namespace {

DeviceModel MakeModel(const SimOptions& o) {
    DeviceModel model(o.device);
    // The flash starts erased; a region given a stamp holds it at its stamp position.
    if (o.bootStamp) model.SetStamp(kBootRegion, *o.bootStamp);
    if (o.subStamp) model.SetStamp(kSubRegion, *o.subStamp);
    if (o.mainStamp) model.SetStamp(kMainRegion, *o.mainStamp);
    model.SetFaultPlan(o.faults);
    return model;
}

bool DumpFlash(const std::string& path, std::span<const uint8_t> flash) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(flash.data()),
               static_cast<std::streamsize>(flash.size()));
    file.close();
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    std::string error;
    switch (ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), options, &error)) {
        case ParseResult::Help:
            std::fputs(SimUsage().c_str(), stdout);
            return 0;
        case ParseResult::Version:
            std::printf("rqt60-sim %s\n", RQT60_VERSION);
            return 0;
        case ParseResult::Bad:
            std::fprintf(stderr, "rqt60-sim: %s\nTry 'rqt60-sim --help'.\n", error.c_str());
            return 2;
        case ParseResult::Run:
            break;
    }

    // Signals are taken by sigwait below, never by a handler; every thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);  // the MIDI system went away
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    SimDevice device(MakeModel(options), SimDevice::Settings{options.latency, options.lateDelay,
                                                             options.wireSpeed, options.trace});
    // The hook for a MIDI system that goes away runs on one of its threads: it only raises a
    // signal the main thread awaits.
    auto ports = OpenSimulatedDevicePorts(
        options.midi, options.name, [&device](std::span<const uint8_t> m) { device.Receive(m); },
        [] { kill(getpid(), SIGUSR1); }, &error);
    if (!ports) {
        std::fprintf(stderr, "rqt60-sim: cannot open MIDI ports for \"%s\": %s\n",
                     options.name.c_str(), error.c_str());
        return 1;
    }
    DevicePorts* open = ports.get();
    if (options.trace)
        open->SetNoticeHandler([&device](const std::string& n) { device.Notice(n); });
    // Both run on the device's worker alone: the reason is the last send's.
    std::string notSent;
    device.Start([open, &notSent](std::span<const uint8_t> m) { return open->Send(m, &notSent); },
                 [&notSent] { return notSent; });
    std::printf("rqt60-sim: \"%s\" ready on %s\n", options.name.c_str(),
                ports->systemName().c_str());
    std::fflush(stdout);

    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    int status = 0;
    if (signal == SIGUSR1) {
        std::fprintf(stderr, "rqt60-sim: the MIDI system went away\n");
        status = 1;
    }
    device.Stop();
    if (!options.dumpFlash.empty() && !device.WithModel([&](DeviceModel& m) {
            return DumpFlash(options.dumpFlash, m.flash());
        })) {
        std::fprintf(stderr, "rqt60-sim: cannot write %s\n", options.dumpFlash.c_str());
        status = 1;
    }
    // Destroying the ports of a hung MIDI system would wait as long as it does.
    status = CloseOrExit(*ports, status, [] {
        std::fprintf(stderr, "rqt60-sim: the MIDI system does not answer; ending without it\n");
    });
    ports.reset();
    return status;
}

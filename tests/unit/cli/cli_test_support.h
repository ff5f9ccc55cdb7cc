// Running rqt60-cli's logic in-process: captured streams, a borrowed MIDI system, and a slot
// base name of the test's own.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "device/shipped_device.h"
#include "midi/midi_backends.h"
#include "midi/midi_system.h"
#include "midi/virtual/virtual_midi_system.h"

namespace rqt60::testing {

// Hands a system the test owns to the CLI, which destroys only this wrapper.
class BorrowedMidiSystem : public MidiSystem {
  public:
    explicit BorrowedMidiSystem(MidiSystem& system) : system_(system) {}
    std::string name() const override { return system_.name(); }
    const MidiBackend* backend() const override { return system_.backend(); }
    std::vector<std::string> InputPortNames() override { return system_.InputPortNames(); }
    std::vector<std::string> OutputPortNames() override { return system_.OutputPortNames(); }
    std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name, SysExCallback onMessage,
                                                   std::string* error) override {
        return system_.OpenInput(name, std::move(onMessage), error);
    }
    std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                     std::string* error) override {
        return system_.OpenOutput(name, error);
    }
    std::string PortIdentity(const std::string& name) override {
        return system_.PortIdentity(name);
    }

  private:
    MidiSystem& system_;
};

using rqt60::ShippedDevice;  // a device as it leaves the factory

// A device on one of the platform's MIDI systems rather than the in-process one, as rqt60-sim or
// real hardware is; beside it the system's own port, where the system has one.
inline VirtualMidiSystem::Options OnPlatformMidi() {
    VirtualMidiSystem::Options options;
    options.standsFor = &MidiBackends().back();
    if (options.standsFor->hasOwnPort)
        options.outputPorts.insert(options.outputPorts.begin(), "System Port");
    return options;
}

inline std::string TestSlotBaseName() {
    return "rqt60 cli test " + std::to_string(::getpid());
}

inline std::string ReadAll(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

struct CliResult {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the CLI with the given arguments; `system`, when given, replaces the MIDI system a run
// without --simulate would open.
// `adjust` may change the environment last.
inline CliResult RunCliCaptured(std::vector<std::string> args, MidiSystem* system = nullptr,
                                int* systemOpens = nullptr,
                                const std::function<void(CliEnvironment&)>& adjust = {}) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> err(std::tmpfile(), std::fclose);
    const std::string base = TestSlotBaseName();
    CliEnvironment env;
    env.out = out.get();
    env.err = err.get();
    env.slotBaseName = base;
    env.openMidiSystem = [&](MidiChoice, MidiOpenFailure*,
                             const MidiOpenLimits&) -> std::unique_ptr<MidiSystem> {
        if (systemOpens) ++*systemOpens;
        if (system) return std::make_unique<BorrowedMidiSystem>(*system);
        return MakeSimulatedSystem("TARN RQT-60");
    };
    if (adjust) adjust(env);
    const int code = RunCli(args, env);
    return {code, ReadAll(out.get()), ReadAll(err.get())};
}

}  // namespace rqt60::testing

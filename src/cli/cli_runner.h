// rqt60-cli as a function: the command line in, an exit status out. main() only hands over
// its arguments and streams; tests call this with their own MIDI system and descriptors.
#pragma once

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cli/console_display.h"
#include "discovery/instance_slots.h"
#include "midi/midi_backends.h"
#include "midi/midi_system.h"
#include "update/timing.h"

namespace rqt60 {

namespace CliExit {
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kNoSingleDevice = 3;
inline constexpr int kNoMidiSystem = 4;
// update: written, but not every byte could be read back (the device answers no reads);
// verify: the flash could not be compared (1 is kept for "it differs").
inline constexpr int kNotVerified = 5;
inline constexpr int kAlreadyCurrent = 6;  // update: the device already held the image
inline constexpr int kInterrupted = 130;   // Ctrl+C: 128 + SIGINT, as a shell reports it
inline constexpr int kTerminated = 143;    // 128 + SIGTERM
}  // namespace CliExit

struct CliEnvironment {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool terminal = false;  // err is a terminal: draw live progress rows
    int columns = 80;       // the terminal's width
    // The MIDI system of a run without --simulate; one not opened() when none could be, with
    // the reasons in *why (see OpenMidiSystem).
    std::function<std::unique_ptr<MidiSystem>(MidiChoice, MidiOpenFailure* why,
                                              const MidiOpenLimits& limits)>
        openMidiSystem = [](MidiChoice choice, MidiOpenFailure* why, const MidiOpenLimits& limits) {
            return OpenMidiSystem(choice, "rqt60-cli", why, limits);
        };
    // When not kNoWaitable, interrupts the run once ready, as the signal `interruptSignal` would
    // (tests).
    Waitable interrupt = kNoWaitable;
    int interruptSignal = SIGINT;
    // The procedures' time limits; tests shorten them, and the wait before the note that says
    // the device is awaited.
    UpdateTiming timing = kBuiltInTiming;
    std::chrono::milliseconds waitNoteAfter = kWaitNoteAfter;
    // Tests give a name of their own, so they never take a running copy's slot.
    std::string_view slotBaseName = kInstanceSlotBaseName;
};

int RunCli(std::span<const std::string> args, const CliEnvironment& environment);

// The simulated device of --simulate: ports named `portName`, the shipped device
// (shipped_device.h).
std::unique_ptr<MidiSystem> MakeSimulatedSystem(const std::string& portName);

}  // namespace rqt60

// rqt60-cli and its MIDI system: the limits it opens one with, what it does when none opened,
// the port-count rule, and the bounded close at the end.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/worker_wait.h"
#include "midi/midi_system.h"
#include "midi/midi_timing.h"

namespace rqt60 {

// As in the window: where the MIDI system has a port of its own (ALSA's "Midi Through"), a lone
// output port or no input port means the device's ports are not all there.
bool PortCountRuleDisables(const MidiSystem& system, const std::vector<std::string>& outputs,
                           const std::vector<std::string>& inputs);

// Ends the program's connection to `system` within `bound` and returns `status`. When the MIDI
// system hangs (a JACK server stopped or stalled, or one that never answered the open), says so
// and ends the process here with `status`: destroying the system would wait as long as the
// server does. Every run on `system` has ended; nothing uses it afterwards.
int CloseSystemOrExit(const Console& console, MidiSystem& system, int status,
                      std::chrono::milliseconds bound = midi_timing::kCloseBound);

// What a command does when no MIDI system opened: says why and ends with the no-MIDI-system
// status, or, when Ctrl+C or SIGTERM cut the wait for a server short, as an interrupted run.
int NoMidiSystem(const Console& console, MidiSystem& system, const MidiOpenFailure& why,
                 const InterruptSource& interrupt);

// The limits a command opens its MIDI system with: the built-in wait for an answer, which
// Ctrl+C and SIGTERM cut short.
MidiOpenLimits OpenLimits(const InterruptSource& interrupt);

}  // namespace rqt60

// The MIDI systems a program can use, in one table: what each is called, what it can do, and how
// its two ends are opened (a host's system, a simulated device's ports). --midi of the CLI and
// of the simulator, the automatic choice, the window and discovery's port-count rule all read
// it; nothing else compares system names.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "midi/device_ports.h"
#include "midi/midi_system.h"

namespace rqt60 {

struct MidiBackend {
    MidiChoice choice;
    std::string_view name;   // as --midi takes it and `list` shows it: "alsa", "jack"
    std::string_view title;  // in a user's words: "ALSA sequencer", "JACK server"
    std::string_view label;  // short, as help texts say it: "ALSA", "JACK"
    // A port of the system's own is always there beside any device (ALSA's "Midi Through"), so
    // a lone output port cannot be the device's: the port-count rule applies.
    bool hasOwnPort;
    // A host's system, nullptr with the reason in *error. When the system did not answer within
    // the limits, what still waits for it is left in *unanswered: it must be closed with
    // CloseWithin, and while that fails it must not be destroyed.
    std::unique_ptr<MidiSystem> (*openHost)(const std::string& clientName,
                                            const MidiOpenLimits& limits, std::string* error,
                                            std::unique_ptr<MidiSystem>* unanswered);
    // A simulated device's ports, named `name`; see OpenSimulatedDevicePorts. nullptr where the
    // system cannot make ports of its own (WinMM).
    std::unique_ptr<DevicePorts> (*openDevice)(const std::string& name, SysExCallback onMessage,
                                               std::function<void()> onSystemGone,
                                               std::string* error);
    // What to say beside "no <title>" when the system was not there, or "" (PipeWire running
    // without pw-jack, for JACK); nullptr for nothing.
    std::string (*missingHint)();
};

// Every backend this build has, in the order the automatic choice tries them: ALSA, then JACK
// on Linux (midi_backends_linux.cpp); WinMM on Windows (midi_backends_windows.cpp).
std::span<const MidiBackend> MidiBackends();
// Their names, as --midi takes them: "alsa|jack".
std::string MidiBackendNames(std::string_view separator = "|");
// The automatic choice in words, for help texts: "ALSA if it opens, else JACK".
std::string MidiAutomaticChoiceText();
// nullptr when none has that name (or that choice: Automatic has none).
const MidiBackend* FindMidiBackend(std::string_view name);
const MidiBackend* FindMidiBackend(MidiChoice choice);

// Whether the system has a port of its own beside the device's (its backend's hasOwnPort); not
// the in-process system, not none.
inline bool HasPortOfItsOwn(const MidiSystem& system) {
    const MidiBackend* backend = system.backend();
    return backend != nullptr && backend->hasOwnPort;
}

// Automatic: the first of MidiBackends that opens (ALSA when its sequencer opens, else JACK when
// a server answers, on Linux; WinMM on Windows), else a system with
// no ports whose opens fail (opened() false). A named system that cannot be reached gives that
// empty system too, with the reasons in *why. `clientName` is what this program is called on the
// MIDI system. A JACK server that does not answer within limits.answer (or before
// limits.interrupt becomes ready: why->interrupted) counts as not reached; the empty system
// then holds what still waits for it, so the program must end with CloseWithin (see there).
std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           MidiOpenFailure* why, const MidiOpenLimits& limits = {});
// The same, with the reasons as one text in *error: "SUMMARY (DETAILS)".
std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           std::string* error = nullptr);

// Opens the device's ports named `name`: ALSA when its sequencer opens (unless JACK is chosen),
// else JACK (unless ALSA is chosen), as the host's choice goes. onMessage gets every message a
// host sends, on a MIDI-system thread; onSystemGone runs once, on such a thread, if the system
// goes away, and must not call into it. nullptr with the reasons in *error.
std::unique_ptr<DevicePorts> OpenSimulatedDevicePorts(MidiChoice choice, const std::string& name,
                                                      SysExCallback onMessage,
                                                      std::function<void()> onSystemGone,
                                                      std::string* error = nullptr);

}  // namespace rqt60

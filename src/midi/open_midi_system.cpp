// Which MIDI system a program uses, host and simulated device alike. RtMidi's own default
// choice throws when ALSA is missing, so the choice is made here: ALSA when its sequencer opens,
// else JACK when a server runs, else (for a host) a system with no ports.
#include <sys/stat.h>

#include <cstdlib>

#include "midi/alsa/alsa_device_ports.h"
#include "midi/alsa/alsa_midi_system.h"
#include "midi/device_ports.h"
#include "midi/jack/jack_device_ports.h"
#include "midi/jack/jack_midi_system.h"
#include "midi/midi_system.h"
#include "midi/null_midi_system.h"

namespace rqt60 {
namespace {

// PipeWire serves JACK programs only through its own libjack, which pw-jack puts in place; a
// program started without it finds no JACK server although PipeWire runs.
bool PipeWireRuns() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/pipewire-0").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// ALSA unless JACK was chosen, then JACK unless ALSA was chosen; nullptr with what was tried and
// why each failed in *why.
template <typename T, typename OpenAlsa, typename OpenJack>
std::unique_ptr<T> Choose(MidiChoice choice, OpenAlsa openAlsa, OpenJack openJack,
                          MidiOpenFailure* why) {
    std::string alsaError;
    std::string jackError;
    if (choice != MidiChoice::Jack) {
        if (auto alsa = openAlsa(&alsaError)) return alsa;
    }
    if (choice != MidiChoice::Alsa) {
        if (auto jack = openJack(&jackError)) return jack;
    }
    if (why) {
        std::string summary;
        std::string details;
        if (choice != MidiChoice::Jack) {
            summary = "no ALSA sequencer";
            details = alsaError;
        }
        if (choice != MidiChoice::Alsa) {
            summary += summary.empty() ? "no JACK server" : ", no JACK server";
            details += (details.empty() ? "" : "; ") + jackError;
            if (PipeWireRuns())
                summary += "; PipeWire is running: start the program under pw-jack to use it";
        }
        why->summary = std::move(summary);
        why->details = std::move(details);
    }
    return nullptr;
}

std::string AsText(const MidiOpenFailure& why) {
    return why.summary + " (" + why.details + ")";
}

}  // namespace

std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           MidiOpenFailure* why) {
    auto system = Choose<MidiSystem>(
        choice, [&](std::string* e) { return AlsaMidiSystem::Open(clientName, e); },
        [&](std::string* e) { return JackMidiSystem::Open(clientName, e); }, why);
    if (!system) return std::make_unique<NullMidiSystem>();
    return system;
}

std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           std::string* error) {
    MidiOpenFailure why;
    auto system = OpenMidiSystem(choice, clientName, &why);
    if (error && system->name() == "none") *error = AsText(why);
    return system;
}

std::unique_ptr<DevicePorts> OpenDevicePorts(MidiChoice choice, const std::string& name,
                                             SysExCallback onMessage,
                                             std::function<void()> onSystemGone,
                                             std::string* error) {
    MidiOpenFailure why;
    auto ports = Choose<DevicePorts>(
        choice, [&](std::string* e) { return AlsaDevicePorts::Open(name, onMessage, e); },
        [&](std::string* e) { return JackDevicePorts::Open(name, onMessage, onSystemGone, e); },
        &why);
    if (!ports && error) *error = AsText(why);
    return ports;
}

}  // namespace rqt60

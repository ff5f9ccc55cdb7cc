// Which MIDI system a program uses, host and simulated device alike. RtMidi's own default
// choice throws when ALSA is missing, so the choice is made here: ALSA when its sequencer opens,
// else JACK when a server runs.
#include "midi/alsa/alsa_device_ports.h"
#include "midi/alsa/alsa_midi_system.h"
#include "midi/device_ports.h"
#include "midi/jack/jack_device_ports.h"
#include "midi/jack/jack_midi_system.h"
#include "midi/midi_system.h"
#include "midi/null_midi_system.h"

namespace rqt60 {

namespace {

// ALSA unless JACK was chosen, then JACK unless ALSA was chosen; nullptr with the reasons of
// the systems tried in *error.
template <typename T, typename OpenAlsa, typename OpenJack>
std::unique_ptr<T> Choose(MidiChoice choice, OpenAlsa openAlsa, OpenJack openJack,
                          std::string* error) {
    std::string alsaError;
    std::string jackError;
    if (choice != MidiChoice::Jack) {
        if (auto alsa = openAlsa(&alsaError)) return alsa;
    }
    if (choice != MidiChoice::Alsa) {
        if (auto jack = openJack(&jackError)) return jack;
    }
    if (error) {
        switch (choice) {
            case MidiChoice::Alsa:
                *error = alsaError;
                break;
            case MidiChoice::Jack:
                *error = jackError;
                break;
            case MidiChoice::Automatic:
                *error = "no MIDI system available: " + alsaError + "; " + jackError;
                break;
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           std::string* error) {
    auto system = Choose<MidiSystem>(
        choice, [&](std::string* e) { return AlsaMidiSystem::Open(clientName, e); },
        [&](std::string* e) { return JackMidiSystem::Open(clientName, e); }, error);
    if (!system) return std::make_unique<NullMidiSystem>();
    return system;
}

std::unique_ptr<DevicePorts> OpenDevicePorts(MidiChoice choice, const std::string& name,
                                             SysExCallback onMessage,
                                             std::function<void()> onSystemGone,
                                             std::string* error) {
    return Choose<DevicePorts>(
        choice, [&](std::string* e) { return AlsaDevicePorts::Open(name, onMessage, e); },
        [&](std::string* e) { return JackDevicePorts::Open(name, onMessage, onSystemGone, e); },
        error);
}

}  // namespace rqt60

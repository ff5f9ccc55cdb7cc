// Which MIDI system a program uses. RtMidi's own default choice throws when ALSA is missing,
// so the choice is made here: ALSA when its sequencer opens, else JACK when a server runs,
// else a system with no ports.
#include "midi/alsa/alsa_midi_system.h"
#include "midi/jack/jack_midi_system.h"
#include "midi/midi_system.h"
#include "midi/null_midi_system.h"

namespace rqt60 {

std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           std::string* error) {
    std::string alsaError;
    std::string jackError;
    if (choice != MidiChoice::Jack) {
        if (auto alsa = AlsaMidiSystem::Open(clientName, &alsaError)) return alsa;
    }
    if (choice != MidiChoice::Alsa) {
        if (auto jack = JackMidiSystem::Open(clientName, &jackError)) return jack;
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
    return std::make_unique<NullMidiSystem>();
}

}  // namespace rqt60

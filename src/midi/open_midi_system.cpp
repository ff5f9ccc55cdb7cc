// Placeholder until the ALSA and JACK backends land: no system is reachable.
#include "midi/midi_system.h"
#include "midi/null_midi_system.h"

namespace rqt60 {

std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice, const std::string&, std::string* error) {
    if (error) *error = "no MIDI system available";
    return std::make_unique<NullMidiSystem>();
}

}  // namespace rqt60

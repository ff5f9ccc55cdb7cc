// Which MIDI system a program uses. RtMidi's own default choice throws when ALSA is missing,
// so the choice is made here: ALSA when its sequencer opens, else JACK when a server runs,
// else a system with no ports.
#include <sys/stat.h>

#include <cstdlib>

#include "midi/alsa/alsa_midi_system.h"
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

}  // namespace

std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           MidiOpenFailure* why) {
    std::string alsaError;
    std::string jackError;
    if (choice != MidiChoice::Jack) {
        if (auto alsa = AlsaMidiSystem::Open(clientName, &alsaError)) return alsa;
    }
    if (choice != MidiChoice::Alsa) {
        if (auto jack = JackMidiSystem::Open(clientName, &jackError)) return jack;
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
    return std::make_unique<NullMidiSystem>();
}

std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           std::string* error) {
    MidiOpenFailure why;
    auto system = OpenMidiSystem(choice, clientName, &why);
    if (error && system->name() == "none") *error = why.summary + " (" + why.details + ")";
    return system;
}

}  // namespace rqt60

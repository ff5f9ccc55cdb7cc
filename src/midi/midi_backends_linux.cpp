// The backends this build has on Linux: the ALSA sequencer, then JACK.
#include <sys/stat.h>

#include <array>
#include <cstdlib>

#include "midi/alsa/alsa_device_ports.h"
#include "midi/alsa/alsa_midi_system.h"
#include "midi/jack/jack_device_ports.h"
#include "midi/jack/jack_midi_system.h"
#include "midi/midi_backends.h"

namespace rqt60 {
namespace {

std::unique_ptr<MidiSystem> OpenAlsaHost(const std::string& clientName, const MidiOpenLimits&,
                                         std::string* error, std::unique_ptr<MidiSystem>*) {
    return AlsaMidiSystem::Open(clientName, error);  // the sequencer answers at once or never
}

std::unique_ptr<MidiSystem> OpenJackHost(const std::string& clientName,
                                         const MidiOpenLimits& limits, std::string* error,
                                         std::unique_ptr<MidiSystem>* unanswered) {
    return JackMidiSystem::Open(clientName, error, midi_timing::kJackSendLimit, &limits,
                                unanswered);
}

std::unique_ptr<DevicePorts> OpenAlsaDevice(const std::string& name, SysExCallback onMessage,
                                            std::function<void()>, std::string* error) {
    return AlsaDevicePorts::Open(name, std::move(onMessage), error);
}

std::unique_ptr<DevicePorts> OpenJackDevice(const std::string& name, SysExCallback onMessage,
                                            std::function<void()> onSystemGone,
                                            std::string* error) {
    return JackDevicePorts::Open(name, std::move(onMessage), std::move(onSystemGone), error);
}

// PipeWire serves JACK programs only through its own libjack, which pw-jack puts in place; a
// program started without it finds no JACK server although PipeWire runs.
std::string PipeWireHint() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return {};
    struct stat st {};
    const bool runs =
        ::stat((std::string(runtime) + "/pipewire-0").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    return runs ? "PipeWire is running: start the program under pw-jack to use it" : "";
}

constexpr std::array<MidiBackend, 2> kBackends{{
    {MidiChoice::Alsa, "alsa", "ALSA sequencer", "ALSA", true, OpenAlsaHost, OpenAlsaDevice,
     nullptr},
    // A JACK server has no MIDI port of its own: the device may be the only one.
    {MidiChoice::Jack, "jack", "JACK server", "JACK", false, OpenJackHost, OpenJackDevice,
     PipeWireHint},
}};

}  // namespace

std::span<const MidiBackend> MidiBackends() {
    return kBackends;
}

}  // namespace rqt60

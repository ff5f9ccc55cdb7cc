/*
 * Turns a choice of MIDI system into something opened, by walking a constant table whose rows hold
 * function pointers for the host's end and the simulated device's end. Small adapters give both
 * systems the same signatures, so the two loops treat each row alike. The first row that opens
 * wins, and each failure before it adds to a short summary and to a detailed text. When no row
 * opens, a host gets an empty system that also owns whatever still waits for a server, while a
 * simulated device gets nullptr.
 */
#include "midi/midi_backends.h"

#include <poll.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>

#include "midi/alsa/alsa_device_ports.h"
#include "midi/alsa/alsa_midi_system.h"
#include "midi/jack/jack_device_ports.h"
#include "midi/jack/jack_midi_system.h"
#include "midi/null_midi_system.h"

namespace rqt60 {
namespace {

// The limits and the unanswered slot go unused, so the slot stays null and a failure here is
// worded "no ALSA sequencer", not "does not answer".
std::unique_ptr<MidiSystem> OpenAlsaHost(const std::string& clientName, const MidiOpenLimits&,
                                         std::string* error, std::unique_ptr<MidiSystem>*) {
    return AlsaMidiSystem::Open(clientName, error);  // the sequencer answers at once or never
}

// Passing both the limits and the slot is what bounds the wait: JackMidiSystem::Open ignores the
// limits unless it has both.
std::unique_ptr<MidiSystem> OpenJackHost(const std::string& clientName,
                                         const MidiOpenLimits& limits, std::string* error,
                                         std::unique_ptr<MidiSystem>* unanswered) {
    return JackMidiSystem::Open(clientName, error, midi_timing::kJackSendLimit, &limits,
                                unanswered);
}

// The system-gone handler is dropped here, so a caller that chose ALSA is not told through it.
std::unique_ptr<DevicePorts> OpenAlsaDevice(const std::string& name, SysExCallback onMessage,
                                            std::function<void()>, std::string* error) {
    return AlsaDevicePorts::Open(name, std::move(onMessage), error);
}

std::unique_ptr<DevicePorts> OpenJackDevice(const std::string& name, SysExCallback onMessage,
                                            std::function<void()> onSystemGone,
                                            std::string* error) {
    return JackDevicePorts::Open(name, std::move(onMessage), std::move(onSystemGone), error);
}

// Row order is the order of the automatic choice. Opened systems are handed pointers to these
// rows, which therefore need static storage.
constexpr std::array<MidiBackend, 2> kBackends{{
    {MidiChoice::Alsa, "alsa", "ALSA sequencer", true, OpenAlsaHost, OpenAlsaDevice},
    // A JACK server has no MIDI port of its own: the device may be the only one.
    {MidiChoice::Jack, "jack", "JACK server", false, OpenJackHost, OpenJackDevice},
}};

// PipeWire serves JACK programs only through its own libjack, which pw-jack puts in place; a
// program started without it finds no JACK server although PipeWire runs.
bool PipeWireRuns() {
    // Looks only for a socket at that path and connects to nothing; without a runtime directory
    // the answer is no.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/pipewire-0").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool Tried(MidiChoice choice, const MidiBackend& backend) {
    return choice == MidiChoice::Automatic || choice == backend.choice;
}

// Whether `fd` is readable now, without waiting.
bool Readable(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    // The mask matters: poll also returns 1 for a hangup or an error alone, which is not readable
    // input.
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

std::string AsText(const MidiOpenFailure& why) {
    return why.summary + " (" + why.details + ")";
}

}  // namespace

std::span<const MidiBackend> MidiBackends() {
    return kBackends;
}

const MidiBackend* FindMidiBackend(std::string_view name) {
    for (const MidiBackend& backend : kBackends)
        if (backend.name == name) return &backend;
    return nullptr;
}

const MidiBackend* FindMidiBackend(MidiChoice choice) {
    for (const MidiBackend& backend : kBackends)
        if (backend.choice == choice) return &backend;
    return nullptr;
}

std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           MidiOpenFailure* why, const MidiOpenLimits& limits) {
    MidiOpenFailure failure;
    // Only the JACK row can fill this, and it comes last, so a successful return never destroys a
    // system still waiting. A row added after it would break that.
    std::vector<std::unique_ptr<MidiSystem>> unanswered;
    for (const MidiBackend& backend : kBackends) {
        if (!Tried(choice, backend)) continue;
        std::string error;
        std::unique_ptr<MidiSystem> waiting;
        if (auto system = backend.openHost(clientName, limits, &error, &waiting)) {
            system->SetBackend(&backend);
            return system;
        }
        // "no ALSA sequencer, the JACK server does not answer"
        if (!failure.summary.empty()) failure.summary += ", ";
        failure.summary += waiting ? "the " + std::string(backend.title) + " does not answer"
                                   : "no " + std::string(backend.title);
        if (!failure.details.empty()) failure.details += "; ";
        failure.details += error;
        // The hint fits only when no server was found; one that is merely silent does exist.
        if (backend.choice == MidiChoice::Jack && !waiting && PipeWireRuns())
            failure.summary += "; PipeWire is running: start the program under pw-jack to use it";
        if (waiting) unanswered.push_back(std::move(waiting));
        // Looked at only after a failed try: an interrupt during the ALSA attempt skips JACK, but
        // a system that did open is still returned.
        if (Readable(limits.interruptFd)) {
            failure.interrupted = true;
            break;
        }
    }
    if (why) *why = std::move(failure);
    return std::make_unique<NullMidiSystem>(std::move(unanswered));
}

std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           std::string* error) {
    MidiOpenFailure why;
    auto system = OpenMidiSystem(choice, clientName, &why);
    // The result is never null, so opened() tells failure; on success *error keeps its old
    // content.
    if (error && !system->opened()) *error = AsText(why);
    return system;
}

std::unique_ptr<DevicePorts> OpenSimulatedDevicePorts(MidiChoice choice, const std::string& name,
                                                      SysExCallback onMessage,
                                                      std::function<void()> onSystemGone,
                                                      std::string* error) {
    MidiOpenFailure why;
    for (const MidiBackend& backend : kBackends) {
        if (!Tried(choice, backend)) continue;
        std::string reason;
        // Both handlers are copied, not moved, because the next row needs them if this one fails.
        if (auto ports = backend.openDevice(name, onMessage, onSystemGone, &reason)) return ports;
        if (!why.summary.empty()) why.summary += ", ";
        why.summary += "no " + std::string(backend.title);
        if (!why.details.empty()) why.details += "; ";
        why.details += reason;
    }
    if (error) *error = AsText(why);
    return nullptr;
}

}  // namespace rqt60

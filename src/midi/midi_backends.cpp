#include "midi/midi_backends.h"

#include "midi/null_midi_system.h"

namespace rqt60 {
namespace {

bool Tried(MidiChoice choice, const MidiBackend& backend) {
    return choice == MidiChoice::Automatic || choice == backend.choice;
}

std::string AsText(const MidiOpenFailure& why) {
    return why.summary + " (" + why.details + ")";
}

}  // namespace

std::string MidiBackendNames(std::string_view separator) {
    std::string names;
    for (const MidiBackend& backend : MidiBackends()) {
        if (!names.empty()) names += separator;
        names += backend.name;
    }
    return names;
}

std::string MidiAutomaticChoiceText() {
    std::string text;
    const std::span<const MidiBackend> backends = MidiBackends();
    for (size_t i = 0; i < backends.size(); ++i) {
        if (i > 0) text += ", else ";
        text += backends[i].label;
        if (i + 1 < backends.size()) text += " if it opens";
    }
    return text;
}

const MidiBackend* FindMidiBackend(std::string_view name) {
    for (const MidiBackend& backend : MidiBackends())
        if (backend.name == name) return &backend;
    return nullptr;
}

const MidiBackend* FindMidiBackend(MidiChoice choice) {
    for (const MidiBackend& backend : MidiBackends())
        if (backend.choice == choice) return &backend;
    return nullptr;
}

std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           MidiOpenFailure* why, const MidiOpenLimits& limits) {
    MidiOpenFailure failure;
    // Systems still waiting for their server are collected here and handed to the empty system at
    // the end, because they must not be destroyed while they wait. If a later backend opens, this
    // list is dropped at the return.
    std::vector<std::unique_ptr<MidiSystem>> unanswered;
    for (const MidiBackend& backend : MidiBackends()) {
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
        // The hint is for a system that was not there; one that exists but does not answer gets
        // none. The semicolon sets it off: "no JACK server; PipeWire is running...".
        if (!waiting && backend.missingHint != nullptr) {
            if (const std::string hint = backend.missingHint(); !hint.empty())
                failure.summary += "; " + hint;
        }
        if (waiting) unanswered.push_back(std::move(waiting));
        // Looked at only after a failed attempt, so a backend that opened is returned even when
        // the interrupt is already ready.
        if (Ready(limits.interrupt)) {
            failure.interrupted = true;
            break;
        }
    }
    // Written only when nothing opened; a success leaves the caller's value untouched.
    if (why) *why = std::move(failure);
    return std::make_unique<NullMidiSystem>(std::move(unanswered));
}

std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           std::string* error) {
    MidiOpenFailure why;
    auto system = OpenMidiSystem(choice, clientName, &why);
    // The system is never null here, so opened() is what tells a real one from the empty one.
    if (error && !system->opened()) *error = AsText(why);
    return system;
}

std::unique_ptr<DevicePorts> OpenSimulatedDevicePorts(MidiChoice choice, const std::string& name,
                                                      SysExCallback onMessage,
                                                      std::function<void()> onSystemGone,
                                                      std::string* error) {
    MidiOpenFailure why;
    for (const MidiBackend& backend : MidiBackends()) {
        if (!Tried(choice, backend) || backend.openDevice == nullptr) continue;
        std::string reason;
        // The handlers are passed as copies, since the next backend needs them if this one fails.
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

// One small interface over the MIDI systems we run on: ALSA (through RtMidi), JACK, and an
// in-process virtual system wired to the device model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace rqt60 {

// Receives one whole SysEx message (F0 ... F7) on the MIDI system's own thread.
using SysExCallback = std::function<void(std::span<const uint8_t>)>;

// An open input port. Destroying it closes the port: once the destructor has returned the
// callback is never called again.
class MidiInputConnection {
public:
    virtual ~MidiInputConnection() = default;
};

// An open output port.
class MidiOutputConnection {
public:
    virtual ~MidiOutputConnection() = default;
    // Sends one complete message and returns 1 once the MIDI system has taken all of it;
    // 0 when it was not sent (system gone, port disconnected, message too large). Never waits
    // without end. Safe to call from several threads at once: each message goes out whole.
    virtual int Send(std::span<const uint8_t> message) = 0;
};

class MidiSystem {
public:
    virtual ~MidiSystem() = default;
    virtual std::string name() const = 0;  // "alsa", "jack", "virtual" or "none"
    // Port names in index order, as the MIDI system gives them. A program never lists its own.
    virtual std::vector<std::string> InputPortNames() = 0;
    virtual std::vector<std::string> OutputPortNames() = 0;
    // nullptr on failure, with the reason in *error when error is given. An index of -1 or out
    // of range fails; it never means a default port.
    virtual std::unique_ptr<MidiInputConnection> OpenInput(int index, SysExCallback onMessage,
                                                           std::string* error = nullptr) = 0;
    virtual std::unique_ptr<MidiOutputConnection> OpenOutput(int index,
                                                             std::string* error = nullptr) = 0;
};

enum class MidiChoice { Automatic, Alsa, Jack };

// Automatic: ALSA when its sequencer opens, else JACK when a server runs, else a system with no
// ports whose opens fail. A named system that cannot be reached gives that empty system too,
// with the reason in *error. `clientName` is what this program is called on the MIDI system.
std::unique_ptr<MidiSystem> OpenMidiSystem(MidiChoice choice, const std::string& clientName,
                                           std::string* error = nullptr);

}  // namespace rqt60

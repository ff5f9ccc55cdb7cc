// The MIDI system on the ALSA sequencer. Ports are listed and connected with alsa-lib directly
// (AlsaPortDirectory); each open port is an RtMidi virtual port of its own (an ALSA client named
// after the program), connected to the port it was opened on by address. RtMidi's exceptions
// and messages stay in here. Open connections refer to the system, which outlives them.
#pragma once

#include <rtmidi/RtMidi.h>

#include <memory>
#include <optional>
#include <string>

#include "midi/alsa/alsa_log.h"
#include "midi/alsa/alsa_port_directory.h"
#include "midi/midi_system.h"

namespace rqt60 {

class AlsaMidiSystem : public MidiSystem {
  public:
    // nullptr when the ALSA sequencer cannot be opened; the reason in *error. Prints nothing.
    static std::unique_ptr<AlsaMidiSystem> Open(const std::string& clientName,
                                                std::string* error = nullptr);

    std::string name() const override { return "alsa"; }
    std::vector<std::string> InputPortNames() override;
    std::vector<std::string> OutputPortNames() override;
    std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name, SysExCallback onMessage,
                                                   std::string* error = nullptr) override;
    std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                     std::string* error = nullptr) override;

  private:
    class Input;
    class Output;
    AlsaMidiSystem(std::string clientName, std::unique_ptr<AlsaPortDirectory> directory)
        : clientName_(std::move(clientName)), directory_(std::move(directory)) {}
    // The port whose presented name is `name`, looked up now; nullopt with the reason when none,
    // or several, carry it.
    std::optional<AlsaPort> FindPort(AlsaPortDirectory::Direction direction,
                                     const std::string& name, std::string* error);
    // Opens a virtual port named portName on `api` (a fresh RtMidi object) and returns its
    // address. RtMidi does not tell its client's number, so the client is created under a name
    // no other has, found, and only then given the program's name.
    std::optional<AlsaAddress> OpenVirtualPort(RtMidi& api, RtMidiErrors& errors,
                                               const std::string& temporaryName,
                                               const std::string& portName, std::string* error);

    const std::string clientName_;
    const std::unique_ptr<AlsaPortDirectory> directory_;  // thread-safe
};

}  // namespace rqt60

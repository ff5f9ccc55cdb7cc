// The MIDI system on the ALSA sequencer, through RtMidi. Each open port is an RtMidi object of
// its own (an ALSA client named after the program); RtMidi's exceptions and messages stay in
// here. Open connections refer to the system, which outlives them.
#pragma once

#include <rtmidi/RtMidi.h>

#include <memory>
#include <mutex>
#include <string>

#include "midi/alsa/alsa_log.h"
#include "midi/midi_system.h"

namespace rqt60 {

class AlsaMidiSystem : public MidiSystem {
  public:
    // nullptr when the ALSA sequencer cannot be opened; the reason in *error. Prints nothing.
    static std::unique_ptr<AlsaMidiSystem> Open(const std::string& clientName,
                                                std::string* error = nullptr);
    ~AlsaMidiSystem() override;

    std::string name() const override { return "alsa"; }
    std::vector<std::string> InputPortNames() override;
    std::vector<std::string> OutputPortNames() override;
    std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name,
                                                   SysExCallback onMessage,
                                                   std::string* error = nullptr) override;
    std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                     std::string* error = nullptr) override;

  private:
    class Input;
    class Output;
    explicit AlsaMidiSystem(std::string clientName) : clientName_(std::move(clientName)) {}
    // RtMidi's port list for `api`, less the ports of clients named as ours; with the RtMidi
    // index of each entry, since opening goes by RtMidi's index.
    std::vector<std::pair<std::string, unsigned>> ListPorts(RtMidi& api, RtMidiErrors& errors);

    std::string clientName_;
    std::mutex listMutex_;  // guards the two listing objects below (RtMidi is not thread-safe)
    RtMidiErrors listErrors_;
    std::unique_ptr<RtMidiIn> listIn_;
    std::unique_ptr<RtMidiOut> listOut_;
};

}  // namespace rqt60

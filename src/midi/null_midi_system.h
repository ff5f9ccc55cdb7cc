// A MIDI system with no ports: what a program gets when no MIDI system can be reached.
#pragma once

#include "midi/midi_system.h"

namespace rqt60 {

class NullMidiSystem : public MidiSystem {
  public:
    std::string name() const override { return "none"; }
    bool alive() const override { return false; }
    std::vector<std::string> InputPortNames() override { return {}; }
    std::vector<std::string> OutputPortNames() override { return {}; }
    std::unique_ptr<MidiInputConnection> OpenInput(const std::string&, SysExCallback,
                                                   std::string* error) override {
        if (error) *error = "no MIDI system available";
        return nullptr;
    }
    std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string&,
                                                     std::string* error) override {
        if (error) *error = "no MIDI system available";
        return nullptr;
    }
};

}  // namespace rqt60

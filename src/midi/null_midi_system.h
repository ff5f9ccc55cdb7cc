// A MIDI system with no ports: what a program gets when no MIDI system can be reached.
#pragma once

#include <memory>
#include <vector>

#include "midi/midi_system.h"

namespace rqt60 {

class NullMidiSystem : public MidiSystem {
  public:
    NullMidiSystem() = default;
    // Holds the systems that were tried and have not answered yet (a JACK server stopped while
    // the program opened its client) until they can be closed: see CloseWithin.
    explicit NullMidiSystem(std::vector<std::unique_ptr<MidiSystem>> unanswered)
        : unanswered_(std::move(unanswered)) {}

    std::string name() const override { return "none"; }
    bool opened() const override { return false; }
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
    // False while a system that never answered still holds its open: the process must then end
    // without destroying this one (as for any system whose close fails).
    bool CloseWithin(std::chrono::milliseconds limit) override {
        for (auto& system : unanswered_)
            if (!system->CloseWithin(limit)) return false;
        return true;
    }

  private:
    std::vector<std::unique_ptr<MidiSystem>> unanswered_;
};

}  // namespace rqt60

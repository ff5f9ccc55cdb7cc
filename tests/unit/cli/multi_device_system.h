// Several simulated devices on one MIDI system, as on a machine with several units plugged in:
// each device is a VirtualMidiSystem of its own, their ports listed together, in the order the
// devices were added.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "midi/virtual/virtual_midi_system.h"

namespace rqt60::testing {

class MultiDeviceSystem : public MidiSystem {
  public:
    // A device whose ports carry `name`, with the given model.
    VirtualMidiSystem& Add(const std::string& name, DeviceModel model) {
        VirtualMidiSystem::Options options;
        options.deviceName = name;
        options.inputPorts = {name};
        options.outputPorts = {name};
        devices_.push_back(std::make_unique<VirtualMidiSystem>(std::move(model), options));
        return *devices_.back();
    }

    std::string name() const override { return "virtual"; }
    std::vector<std::string> InputPortNames() override {
        std::vector<std::string> names;
        for (auto& d : devices_)
            for (auto& n : d->InputPortNames()) names.push_back(n);
        return names;
    }
    std::vector<std::string> OutputPortNames() override {
        std::vector<std::string> names;
        for (auto& d : devices_)
            for (auto& n : d->OutputPortNames()) names.push_back(n);
        return names;
    }
    std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name, SysExCallback onMessage,
                                                   std::string* error) override {
        return Owner(name).OpenInput(name, std::move(onMessage), error);
    }
    std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                     std::string* error) override {
        return Owner(name).OpenOutput(name, error);
    }

  private:
    VirtualMidiSystem& Owner(const std::string& port) {
        for (auto& d : devices_) {
            const auto names = d->OutputPortNames();
            if (std::find(names.begin(), names.end(), port) != names.end()) return *d;
        }
        return *devices_.front();  // whose open then says no such port
    }

    std::vector<std::unique_ptr<VirtualMidiSystem>> devices_;
};

}  // namespace rqt60::testing

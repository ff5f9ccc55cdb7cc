// The host's link to the in-process device, as the programs set it up: the virtual MIDI system
// wired to a device model, the device's ports open, the listener running.
#pragma once

#include "device/rqt60_profile.h"
#include "midi/virtual/virtual_midi_system.h"
#include "update/device_link.h"

namespace rqt60 {

struct InProcessLink {
    explicit InProcessLink(DeviceModel model = DeviceModel{}) : system(std::move(model)) {
        link.StartListener();
        open = link.OpenPortsToDevice(std::string(kDeviceName), std::string(kDeviceName)) == 0;
    }

    VirtualMidiSystem system;
    DeviceLink link{system};
    bool open = false;
};

}  // namespace rqt60

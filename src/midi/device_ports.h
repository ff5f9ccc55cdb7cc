// The simulated device's own MIDI ports, named after the device, on whichever MIDI system it
// runs: a host lists them under that name and opens them as it would the device's.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "midi/midi_system.h"

namespace rqt60 {

class DevicePorts : public MidiOutputConnection {
  public:
    // Sends one message to the host: 1 once the MIDI system has taken it, else 0 with the
    // reason in *error.
    int Send(std::span<const uint8_t> message, std::string* error = nullptr) override = 0;
    virtual std::string systemName() const = 0;  // "alsa" or "jack"
    // What happens to the ports (connections made and undone), for tracing; called on a MIDI
    // system thread, so the handler must not call into it.
    virtual void SetNoticeHandler(std::function<void(const std::string&)> handler) {
        (void)handler;
    }
    // Closes within `limit`: false while a hung MIDI system still holds the close, and then the
    // ports must not be destroyed (the program ends without them).
    virtual bool CloseWithin(std::chrono::milliseconds limit) {
        (void)limit;
        return true;
    }
};

}  // namespace rqt60

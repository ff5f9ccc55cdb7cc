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
    // Sends one message to the host: 1 once the MIDI system has taken it, else 0.
    int Send(std::span<const uint8_t> message) override = 0;
    // Why the last send failed, for tracing; "" when the system does not say.
    virtual std::string lastError() const { return {}; }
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

// Opens the device's ports named `name`: ALSA when its sequencer opens (unless JACK is chosen),
// else JACK (unless ALSA is chosen), as the host's choice goes. onMessage gets every message a
// host sends, on a MIDI-system thread; onSystemGone runs once, on such a thread, if the system
// goes away, and must not call into it. nullptr with the reasons in *error.
std::unique_ptr<DevicePorts> OpenDevicePorts(MidiChoice choice, const std::string& name,
                                             SysExCallback onMessage,
                                             std::function<void()> onSystemGone,
                                             std::string* error = nullptr);

}  // namespace rqt60

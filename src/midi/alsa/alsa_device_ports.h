// The simulated device's own MIDI ports on the ALSA sequencer: virtual ports of clients named
// after the device ("TARN RQT-60"), so a host lists them under the device's name. RtMidi makes
// one sequencer client per direction; both carry the name.
#pragma once

#include <rtmidi/RtMidi.h>

#include <memory>
#include <mutex>
#include <string>

#include "midi/alsa/alsa_log.h"
#include "midi/device_ports.h"

namespace rqt60 {

class AlsaDevicePorts : public DevicePorts {
  public:
    // onMessage gets every SysEx message sent to the device, on RtMidi's input thread.
    // nullptr when the sequencer cannot be opened; the reason in *error. Prints nothing.
    static std::unique_ptr<AlsaDevicePorts> Open(const std::string& name, SysExCallback onMessage,
                                                 std::string* error = nullptr);
    ~AlsaDevicePorts() override;

    // Sends one message to every host subscribed to the device's output: 1 when taken.
    int Send(std::span<const uint8_t> message) override;
    std::string systemName() const override { return "alsa"; }

  private:
    explicit AlsaDevicePorts(SysExCallback onMessage) : onMessage_(std::move(onMessage)) {}
    static void OnMessage(double, std::vector<unsigned char>* message, void* self);

    const SysExCallback onMessage_;
    RtMidiErrors inErrors_;
    RtMidiErrors outErrors_;
    std::unique_ptr<RtMidiIn> in_;
    std::mutex sendMutex_;  // serialises every use of out_ after opening
    std::unique_ptr<RtMidiOut> out_;
};

}  // namespace rqt60

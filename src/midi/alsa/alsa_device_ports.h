// The simulated device's own MIDI ports on the ALSA sequencer: one client named after the device
// ("TARN RQT-60") with a port "in" and a port "out", so a host lists them under the device's
// name. Anyone may connect to them, as to a device's.
//
// Threads: the sequencer's reader thread joins what arrives (per sender) and calls onMessage;
// sends come from the simulator's worker, one message at a time through sendMutex_.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "midi/alsa/alsa_sequencer.h"
#include "midi/device_ports.h"
#include "midi/sysex_assembler.h"

namespace rqt60 {

class AlsaDevicePorts : public DevicePorts {
  public:
    // onMessage gets every SysEx message sent to the device, on the sequencer's reader thread.
    // nullptr when the sequencer cannot be opened; the reason in *error. Prints nothing.
    static std::unique_ptr<AlsaDevicePorts> Open(const std::string& name, SysExCallback onMessage,
                                                 std::string* error = nullptr);
    ~AlsaDevicePorts() override;

    // Sends one message to every host connected to the device's output: 1 when taken.
    int Send(std::span<const uint8_t> message, std::string* error = nullptr) override;
    std::string systemName() const override { return "alsa"; }
    int client() const { return sequencer_->client(); }
    int inPort() const { return inPort_; }
    int outPort() const { return outPort_; }

  private:
    explicit AlsaDevicePorts(SysExCallback onMessage) : onMessage_(std::move(onMessage)) {}
    void OnEvent(const snd_seq_event_t& event);

    const SysExCallback onMessage_;
    // The reader thread's: a message in progress from each sender, joined apart.
    std::map<int, std::unique_ptr<SysExAssembler>> assemblers_;
    std::mutex sendMutex_;  // one message at a time leaves "out"
    int inPort_ = -1;
    int outPort_ = -1;
    std::unique_ptr<AlsaSequencer> sequencer_;  // last: its reader goes first
};

}  // namespace rqt60

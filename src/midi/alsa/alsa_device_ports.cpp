/*
 * Hands each complete SysEx message to the callback and sends the device's own messages from a
 * second port. Open creates the sequencer, then both ports, and starts the reader last, so OnEvent
 * finds the port numbers already set. Events arrive in pieces and are joined in one assembler per
 * sender, kept without a lock because the reader's callbacks use them.
 */
#include "midi/alsa/alsa_device_ports.h"

namespace rqt60 {

std::unique_ptr<AlsaDevicePorts> AlsaDevicePorts::Open(const std::string& name,
                                                       SysExCallback onMessage,
                                                       std::string* error) {
    std::unique_ptr<AlsaDevicePorts> ports(new AlsaDevicePorts(std::move(onMessage)));
    AlsaDevicePorts* raw = ports.get();
    AlsaSequencer::Options options;
    options.clientName = name;
    options.onEvent = [raw](const snd_seq_event_t& event) { raw->OnEvent(event); };
    options.onOverflow = [raw] {
        // An overflow may have lost pieces from any sender, so every half-joined message is
        // dropped.
        for (auto& [sender, assembler] : raw->assemblers_) assembler->Reset();
    };
    ports->sequencer_ = AlsaSequencer::Open(std::move(options), error);
    if (!ports->sequencer_) return nullptr;
    constexpr unsigned kType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
    ports->inPort_ = ports->sequencer_->CreatePort(
        "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, kType, error);
    ports->outPort_ = ports->sequencer_->CreatePort(
        "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, kType, error);
    if (ports->inPort_ < 0 || ports->outPort_ < 0) return nullptr;
    if (!ports->sequencer_->Start(error)) return nullptr;
    return ports;
}

AlsaDevicePorts::~AlsaDevicePorts() {
    sequencer_.reset();  // joins the reader before the assemblers go
}

void AlsaDevicePorts::OnEvent(const snd_seq_event_t& event) {
    if (event.type != SND_SEQ_EVENT_SYSEX || !snd_seq_ev_is_variable(&event)) return;
    if (event.dest.port != inPort_) return;
    // Client and port are one byte each, so no two senders share a key: 128:1 gives 128 * 256 + 1
    // = 32769.
    std::unique_ptr<SysExAssembler>& assembler =
        assemblers_[event.source.client * 256 + event.source.port];
    if (!assembler) assembler = std::make_unique<SysExAssembler>();
    const auto* bytes = static_cast<const uint8_t*>(event.data.ext.ptr);
    assembler->Feed({bytes, event.data.ext.len},
                    [this](std::span<const uint8_t> message) { onMessage_(message); });
}

int AlsaDevicePorts::Send(std::span<const uint8_t> message, std::string* error) {
    if (message.empty()) {
        if (error) *error = "empty message";
        return 0;
    }
    std::lock_guard lock(sendMutex_);
    // SendSysEx answers 0 for success; callers here get 1.
    return sequencer_->SendSysEx(outPort_, message, error) == 0 ? 1 : 0;
}

}  // namespace rqt60

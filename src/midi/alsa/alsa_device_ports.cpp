#include "midi/alsa/alsa_device_ports.h"

namespace rqt60 {

std::unique_ptr<AlsaDevicePorts> AlsaDevicePorts::Open(const std::string& name,
                                                       SysExCallback onMessage,
                                                       std::string* error) {
    if (!ProbeAlsaSequencer(error)) return nullptr;
    std::unique_ptr<AlsaDevicePorts> ports(new AlsaDevicePorts(std::move(onMessage)));
    try {
        ports->in_ = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, name);
        ports->in_->setErrorCallback(&RtMidiErrors::Callback, &ports->inErrors_);
        ports->in_->ignoreTypes(false, true, true);
        ports->in_->setCallback(&AlsaDevicePorts::OnMessage, ports.get());
        ports->in_->openVirtualPort("in");
        ports->out_ = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, name);
        ports->out_->setErrorCallback(&RtMidiErrors::Callback, &ports->outErrors_);
        ports->out_->openVirtualPort("out");
    } catch (const std::exception& e) {
        if (error) *error = std::string("ALSA: ") + e.what();
        return nullptr;
    } catch (...) {
        if (error) *error = "ALSA: cannot create the device's ports";
        return nullptr;
    }
    std::string e = ports->inErrors_.Take();
    if (e.empty()) e = ports->outErrors_.Take();
    if (!e.empty()) {
        if (error) *error = "ALSA: " + e;
        return nullptr;
    }
    return ports;
}

AlsaDevicePorts::~AlsaDevicePorts() {
    try {
        in_.reset();  // joins RtMidi's input thread
        out_.reset();
    } catch (...) {
    }
}

void AlsaDevicePorts::OnMessage(double, std::vector<unsigned char>* message, void* self) {
    if (message == nullptr || message->empty() || message->front() != 0xF0) return;
    static_cast<AlsaDevicePorts*>(self)->onMessage_(*message);
}

int AlsaDevicePorts::Send(std::span<const uint8_t> message) {
    if (message.empty()) return 0;
    std::lock_guard lock(sendMutex_);
    try {
        outErrors_.Clear();
        out_->sendMessage(message.data(), message.size());
        return outErrors_.Take().empty() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace rqt60

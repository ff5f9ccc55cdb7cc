#include "midi/jack/jack_device_ports.h"

namespace rqt60 {

std::unique_ptr<JackDevicePorts> JackDevicePorts::Open(const std::string& name,
                                                       SysExCallback onMessage,
                                                       std::function<void()> onServerGone,
                                                       std::string* error) {
    JackClient::Options options;
    options.clientName = name;
    options.exactName = true;  // a host finds the device by this name
    options.onServerGone = std::move(onServerGone);
    // A device's own ports under PipeWire hold no lock on the quantum; neither does its stand-in.
    options.pipewireQuantumMayChange = true;
    auto client = JackClient::Open(std::move(options), error);
    if (!client) return nullptr;
    client->SetReceiver(std::move(onMessage));
    return std::unique_ptr<JackDevicePorts>(new JackDevicePorts(std::move(client)));
}

JackDevicePorts::~JackDevicePorts() {
    client_->SetReceiver(nullptr);
}

int JackDevicePorts::Send(std::span<const uint8_t> message, std::string* error) {
    return client_->Send(message, error);
}

}  // namespace rqt60

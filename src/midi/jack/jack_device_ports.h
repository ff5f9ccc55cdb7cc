// The simulated device's own MIDI ports on JACK: a client (by default "TARN RQT-60") with ports
// "in" and "out", so a host finds "TARN RQT-60:in" and "TARN RQT-60:out" by the device's name.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "midi/device_ports.h"
#include "midi/jack/jack_client.h"

namespace rqt60 {

class JackDevicePorts : public DevicePorts {
  public:
    // onMessage gets every message sent to the device, on the delivery thread. onServerGone runs
    // once on a JACK thread if the server stops; it must not call into JACK. nullptr when no
    // server runs or the name is taken.
    static std::unique_ptr<JackDevicePorts> Open(const std::string& name, SysExCallback onMessage,
                                                 std::function<void()> onServerGone,
                                                 std::string* error = nullptr);
    ~JackDevicePorts() override;

    // Sends one message to whoever listens on "out": 1 once written into a period, else 0.
    int Send(std::span<const uint8_t> message, std::string* error = nullptr) override;
    std::string systemName() const override { return "jack"; }
    bool alive() const { return client_->alive(); }
    // See MidiSystem::CloseWithin: false while a hung server holds the close.
    bool CloseWithin(std::chrono::milliseconds limit) override {
        return client_->CloseWithin(limit);
    }
    // Connections made and broken, xruns, the server going: lines for a trace.
    void SetNoticeHandler(std::function<void(const std::string&)> handler) override {
        client_->SetNoticeHandler(std::move(handler));
    }

  private:
    explicit JackDevicePorts(std::unique_ptr<JackClient> client) : client_(std::move(client)) {}
    std::unique_ptr<JackClient> client_;
};

}  // namespace rqt60

#include "midi/jack/jack_midi_system.h"

#include <jack/jack.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "midi/jack/jack_log.h"

namespace rqt60 {

class JackMidiSystem::Input : public MidiInputConnection {
  public:
    Input(JackMidiSystem& system, std::string source)
        : system_(system), source_(std::move(source)) {}
    ~Input() override {
        JackClient& client = *system_.client_;
        client.SetReceiver(nullptr);  // waits for a delivery in progress
        if (client.alive())
            jack_disconnect(client.handle(), source_.c_str(), jack_port_name(client.inPort()));
        std::lock_guard lock(system_.mutex_);
        system_.inputOpen_ = false;
    }

  private:
    JackMidiSystem& system_;
    std::string source_;
};

class JackMidiSystem::Output : public MidiOutputConnection {
  public:
    Output(JackMidiSystem& system, std::string target)
        : system_(system), target_(std::move(target)) {}
    ~Output() override { system_.ReleaseTarget(target_); }

    int Send(std::span<const uint8_t> message) override {
        JackClient& client = *system_.client_;
        if (!client.alive()) return 0;
        // The external port may have gone (its client ended) or been disconnected by someone.
        if (!jack_port_connected_to(client.outPort(), target_.c_str())) return 0;
        return client.Send(message, nullptr);
    }

    int Post(std::span<const uint8_t> message) override {
        JackClient& client = *system_.client_;
        if (!client.alive() || !jack_port_connected_to(client.outPort(), target_.c_str())) return 0;
        return client.Post(message);
    }

  private:
    JackMidiSystem& system_;
    std::string target_;
};

std::unique_ptr<JackMidiSystem> JackMidiSystem::Open(const std::string& clientName,
                                                     std::string* error,
                                                     std::chrono::milliseconds sendLimit) {
    JackClient::Options options;
    options.clientName = clientName;
    options.sendLimit = sendLimit;
    auto client = JackClient::Open(std::move(options), error);
    if (!client) return nullptr;
    return std::unique_ptr<JackMidiSystem>(new JackMidiSystem(std::move(client)));
}

std::string JackMidiSystem::LastError() const {
    if (!client_->alive()) return "JACK server gone: " + client_->ShutdownReason();
    return LastJackError();
}

std::vector<std::string> JackMidiSystem::PortNames(unsigned long flags) {
    std::vector<std::string> names;
    if (!client_->alive()) return names;
    jack_client_t* client = client_->handle();
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    if (ports == nullptr) return names;
    for (const char** p = ports; *p != nullptr; ++p) {
        jack_port_t* port = jack_port_by_name(client, *p);
        if (port != nullptr && jack_port_is_mine(client, port)) continue;  // never our own
        names.emplace_back(*p);
    }
    jack_free(ports);
    return names;
}

// Our input listens to ports that produce MIDI (JACK output ports), and the other way round.
std::vector<std::string> JackMidiSystem::InputPortNames() {
    return PortNames(JackPortIsOutput);
}
std::vector<std::string> JackMidiSystem::OutputPortNames() {
    return PortNames(JackPortIsInput);
}

std::unique_ptr<MidiInputConnection> JackMidiSystem::OpenInput(const std::string& name,
                                                               SysExCallback onMessage,
                                                               std::string* error) {
    auto fail = [&](std::string reason) -> std::unique_ptr<MidiInputConnection> {
        if (error) *error = std::move(reason);
        return nullptr;
    };
    if (!client_->alive()) return fail("the JACK server has gone away");
    std::string reason;
    if (FindPortByName(InputPortNames(), name, "input", &reason) < 0) return fail(reason);
    {
        std::lock_guard lock(mutex_);
        if (inputOpen_) return fail("the JACK input port is already open");
        inputOpen_ = true;
    }
    client_->SetReceiver(std::move(onMessage));  // before connecting: keep the first events
    const int r = jack_connect(client_->handle(), name.c_str(), jack_port_name(client_->inPort()));
    if ((r != 0 && r != EEXIST) || !WaitUntilConnected(client_->inPort(), name)) {
        client_->SetReceiver(nullptr);
        if (r == 0) jack_disconnect(client_->handle(), name.c_str(), jack_port_name(client_->inPort()));
        std::lock_guard lock(mutex_);
        inputOpen_ = false;
        return fail("cannot connect " + name + " (" + LastError() + ")");
    }
    return std::make_unique<Input>(*this, name);
}

std::unique_ptr<MidiOutputConnection> JackMidiSystem::OpenOutput(const std::string& name,
                                                                 std::string* error) {
    auto fail = [&](std::string reason) -> std::unique_ptr<MidiOutputConnection> {
        if (error) *error = std::move(reason);
        return nullptr;
    };
    if (!client_->alive()) return fail("the JACK server has gone away");
    std::string reason;
    if (FindPortByName(OutputPortNames(), name, "output", &reason) < 0) return fail(reason);
    const std::string& target = name;
    std::lock_guard lock(mutex_);
    if (targets_[target]++ == 0) {
        jack_port_t* out = client_->outPort();
        const int r = jack_connect(client_->handle(), jack_port_name(out), target.c_str());
        if ((r != 0 && r != EEXIST) || !WaitUntilConnected(out, target)) {
            if (r == 0) jack_disconnect(client_->handle(), jack_port_name(out), target.c_str());
            targets_.erase(target);
            return fail("cannot connect to " + target + " (" + LastError() + ")");
        }
    }
    return std::make_unique<Output>(*this, target);
}

bool JackMidiSystem::WaitUntilConnected(jack_port_t* ours, const std::string& other) {
    // A new connection shows in this client's view of the graph only from a later cycle on;
    // until then a send would count the port as disconnected.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!jack_port_connected_to(ours, other.c_str())) {
        if (!client_->alive() || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void JackMidiSystem::ReleaseTarget(const std::string& target) {
    std::lock_guard lock(mutex_);
    auto it = targets_.find(target);
    if (it == targets_.end() || --it->second > 0) return;
    targets_.erase(it);
    if (client_->alive())
        jack_disconnect(client_->handle(), jack_port_name(client_->outPort()), target.c_str());
}

}  // namespace rqt60

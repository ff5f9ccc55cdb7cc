#include "midi/jack/jack_midi_system.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "midi/jack/jack_log.h"

namespace rqt60 {

class JackMidiSystem::Input : public MidiInputConnection {
  public:
    Input(JackMidiSystem& system, std::string source)
        : system_(system), source_(std::move(source)) {}
    ~Input() override {
        system_.CloseInput(source_);
        system_.Unuse();
    }

  private:
    JackMidiSystem& system_;
    std::string source_;
};

class JackMidiSystem::Output : public MidiOutputConnection {
  public:
    Output(JackMidiSystem& system, std::string target)
        : system_(system), target_(std::move(target)) {}
    ~Output() override {
        system_.ReleaseTarget(target_);
        system_.Unuse();
    }

    int Send(std::span<const uint8_t> message, std::string* error = nullptr) override {
        JackClient& client = *system_.client_;
        auto fail = [error](const std::string& reason) {
            if (error) *error = reason;
            return 0;
        };
        if (!client.alive()) return fail("the JACK server has gone away");
        if (cancelled_.load(std::memory_order_acquire)) return fail("the port was closed");
        // The external port may have gone (its client ended) or been disconnected by someone.
        if (!jack_port_connected_to(client.outPort(), target_.c_str()))
            return fail(jack_port_by_name(client.handle(), target_.c_str()) == nullptr
                            ? "JACK: " + target_ + " has gone away"
                            : "JACK: no longer connected to " + target_);
        std::string why;
        if (client.Send(message, &why, &cancelled_) == 1) return 1;
        return fail("JACK: " + why);
    }

    int Post(std::span<const uint8_t> message) override {
        JackClient& client = *system_.client_;
        if (!client.alive() || !jack_port_connected_to(client.outPort(), target_.c_str())) return 0;
        return client.Post(message);
    }

    void Cancel() override {
        cancelled_.store(true, std::memory_order_release);
        system_.client_->WakeSenders();
    }

  private:
    JackMidiSystem& system_;
    std::string target_;
    std::atomic<bool> cancelled_{false};
};

std::unique_ptr<JackMidiSystem> JackMidiSystem::Open(const std::string& clientName,
                                                     std::string* error,
                                                     std::chrono::milliseconds sendLimit,
                                                     const MidiOpenLimits* limits,
                                                     std::unique_ptr<MidiSystem>* unanswered) {
    JackClient::Options options;
    options.clientName = clientName;
    options.sendLimit = sendLimit;
    options.onlyFromSource = true;
    options.activateAtOpen = false;
    // 64 frames (1.3 ms at 48 kHz): a whole update then takes seconds instead of minutes. The
    // request holds only while our client is in the graph, which is while a run has ports open.
    options.pipewireLatency = "64/48000";
    options.pipewireQuantumMayChange = true;
    JackClient::AnswerWait wait;
    std::unique_ptr<JackClient> waiting;
    if (limits != nullptr && unanswered != nullptr) {
        wait.limit = limits->answer;
        wait.interruptFd = static_cast<int>(limits->interrupt);
        wait.unanswered = &waiting;
    }
    auto client = JackClient::Open(std::move(options), error, wait);
    if (waiting) {
        // Lists nothing and opens nothing (never alive); only its close matters.
        unanswered->reset(new JackMidiSystem(std::move(waiting)));
        return nullptr;
    }
    if (!client) return nullptr;
    std::unique_ptr<JackMidiSystem> system(new JackMidiSystem(std::move(client)));
    JackMidiSystem* raw = system.get();
    system->client_->SetPortRegistrationHandler([raw](bool registered, const std::string& port) {
        raw->OnPortRegistration(registered, port);
    });
    return system;
}

void JackMidiSystem::SetPeerGoneHandler(std::function<void()> onPeerGone) {
    std::lock_guard lock(handlersMutex_);
    onPeerGone_ = std::move(onPeerGone);
}

void JackMidiSystem::SetPortsChangedHandler(std::function<void()> onChanged) {
    const bool watch = onChanged != nullptr;
    {
        std::lock_guard lock(handlersMutex_);
        onPortsChanged_ = std::move(onChanged);
    }
    std::lock_guard lock(watchMutex_);
    if (watch && !portWatch_.joinable() && !watchStop_)
        portWatch_ = std::thread([this] { WatchPortsWhileIdle(); });
}

void JackMidiSystem::WatchPortsWhileIdle() {
    constexpr auto kLook = std::chrono::milliseconds(500);
    std::vector<std::string> seen;
    bool first = true;
    // A look that outlived its limit (a stopped server) is waited for, not queued again.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    std::unique_lock lock(watchMutex_);
    while (!watchWake_.wait_for(lock, kLook, [this] { return watchStop_; })) {
        lock.unlock();
        bool idle;
        {
            std::lock_guard users(usersMutex_);
            idle = users_ == 0;
        }
        auto now = std::make_shared<std::vector<std::string>>();
        // Through the client alone: a request that outlived its limit may run while the system
        // goes, when client_ is already null.
        JackClient* client = client_.get();
        const bool look = idle && client->alive() && !pending->load();
        if (look) pending->store(true);
        const bool looked = look && client->requests().Run(
                                        [client, now, pending] {
                                            *now = PortNamesOf(*client, JackPortIsOutput);
                                            const auto inputs =
                                                PortNamesOf(*client, JackPortIsInput);
                                            now->insert(now->end(), inputs.begin(), inputs.end());
                                            pending->store(false);
                                        },
                                        midi_timing::kJackRequestLimit);
        if (looked) {
            // In use meanwhile, libjack tells again; the lists seen stay the last idle ones.
            if (!first && *now != seen) {
                std::lock_guard handlers(handlersMutex_);
                if (onPortsChanged_) onPortsChanged_();
            }
            seen = std::move(*now);
            first = false;
        }
        lock.lock();
    }
}

void JackMidiSystem::OnPortRegistration(bool registered, const std::string& port) {
    bool peerGone = false;
    if (!registered) {
        std::lock_guard lock(mutex_);
        const bool inUse = (inputOpen_ && inputSource_ == port) || targets_.count(port) != 0;
        bool& reported = peersGone_[port];
        peerGone = inUse && !reported;
        reported = reported || inUse;
    }
    std::lock_guard lock(handlersMutex_);
    if (peerGone && onPeerGone_) onPeerGone_();
    if (onPortsChanged_) onPortsChanged_();
}

JackMidiSystem::~JackMidiSystem() {
    {
        std::lock_guard lock(watchMutex_);
        watchStop_ = true;
    }
    watchWake_.notify_all();
    if (portWatch_.joinable()) portWatch_.join();  // its requests are bounded
    // First: requests still queued (disconnecting) use the fields below, and so does the
    // registration callback (stopped first: it looks ports up through client_).
    client_->SetPortRegistrationHandler(nullptr);
    client_.reset();
}

std::string JackMidiSystem::LastError() const {
    if (!client_->alive()) return "JACK server gone: " + client_->ShutdownReason();
    return LastJackError();
}

bool JackMidiSystem::CloseWithin(std::chrono::milliseconds limit) {
    return client_->CloseWithin(limit);
}

void JackMidiSystem::SetNoticeHandler(std::function<void(const std::string&)> handler) {
    client_->SetNoticeHandler(std::move(handler));
}

std::vector<std::string> JackMidiSystem::PortNames(unsigned long flags) {
    return PortNamesOf(*client_, flags);
}

std::vector<std::string> JackMidiSystem::PortNamesOf(JackClient& ours, unsigned long flags) {
    std::vector<std::string> names;
    if (!ours.alive()) return names;
    jack_client_t* client = ours.handle();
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

bool JackMidiSystem::Connect(jack_port_t* ours, const std::string& other) {
    const bool input = ours == client_->inPort();
    const std::string from = input ? other : jack_port_name(ours);
    const std::string to = input ? jack_port_name(ours) : other;
    // On the request thread: a stopped server would hold the caller here without a limit.
    auto result = std::make_shared<std::atomic<int>>(-1);
    JackClient* client = client_.get();
    const bool answered = client->requests().Run(
        [client, from, to, result] {
            if (client->alive())
                result->store(jack_connect(client->handle(), from.c_str(), to.c_str()));
        },
        midi_timing::kJackRequestLimit);
    const int r = result->load();
    if (!answered || (r != 0 && r != EEXIST)) return false;
    // A new connection shows in this client's view of the graph only from a later cycle on;
    // until then a send would count the port as disconnected, and the input would drop all.
    return client_->WaitForGraph([&] { return jack_port_connected_to(ours, other.c_str()) > 0; },
                                 midi_timing::kJackGraphLimit);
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
        inputSource_ = name;
        peersGone_.erase(name);
    }
    if (!Use()) {
        const std::string why = LastError();
        std::lock_guard lock(mutex_);
        inputOpen_ = false;
        return fail("cannot activate the JACK client (" + why + ")");
    }
    client_->SetInputSource(name);  // before connecting: nothing else may speak meanwhile
    client_->SetReceiver(std::move(onMessage));  // before connecting: keep the first events
    client_->UndoForeignInputConnections();
    if (!Connect(client_->inPort(), name)) {
        const std::string why = LastError();
        CloseInput(name);
        Unuse();
        return fail("cannot connect " + name + " (" + why + ")");
    }
    return std::make_unique<Input>(*this, name);
}

void JackMidiSystem::CloseInput(const std::string& source) {
    client_->SetReceiver(nullptr);  // waits for a delivery in progress
    client_->SetInputSource("");
    {
        std::lock_guard lock(mutex_);
        inputOpen_ = false;
    }
    // Disconnected later, on the request thread, unless the same source is open again by then.
    JackClient* client = client_.get();  // while the system goes, client_ is already null
    client->requests().Queue([this, client, source] {
        {
            std::lock_guard lock(mutex_);
            if (inputOpen_ && inputSource_ == source) return;
        }
        if (client->alive())
            jack_disconnect(client->handle(), source.c_str(), jack_port_name(client->inPort()));
    });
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
    if (!Use()) return fail("cannot activate the JACK client (" + LastError() + ")");
    std::lock_guard lock(outputMutex_);
    bool first = false;
    {
        std::lock_guard targetsLock(mutex_);
        first = targets_[target]++ == 0;
        if (first) peersGone_.erase(target);
    }
    if (first && !Connect(client_->outPort(), target)) {
        const std::string why = LastError();
        ReleaseTarget(target);
        Unuse();
        return fail("cannot connect to " + target + " (" + why + ")");
    }
    return std::make_unique<Output>(*this, target);
}

bool JackMidiSystem::Use() {
    std::lock_guard lock(usersMutex_);
    if (users_ == 0 && !client_->Activate()) return false;
    ++users_;
    return true;
}

void JackMidiSystem::Unuse() {
    std::lock_guard lock(usersMutex_);
    if (--users_ == 0) client_->Deactivate();
}

void JackMidiSystem::ReleaseTarget(const std::string& target) {
    {
        std::lock_guard lock(mutex_);
        auto it = targets_.find(target);
        if (it == targets_.end() || --it->second > 0) return;
        targets_.erase(it);
    }
    // Disconnected later, on the request thread, unless an output uses the target again by then.
    JackClient* client = client_.get();  // while the system goes, client_ is already null
    client->requests().Queue([this, client, target] {
        {
            std::lock_guard lock(mutex_);
            if (targets_.count(target) != 0) return;
        }
        if (client->alive())
            jack_disconnect(client->handle(), jack_port_name(client->outPort()), target.c_str());
    });
}

}  // namespace rqt60

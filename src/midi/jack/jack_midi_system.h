// The MIDI system on a JACK server: one client of ours whose input and output port are connected
// to the external port an open chooses. Lists every MIDI port but our own. The client joins the
// server's process graph only while a connection is open (a run), and under PipeWire asks for a
// short quantum then: a round trip to the device takes a few periods, and PipeWire's default
// period (1024 frames) made a whole update last minutes. Open connections refer to the system,
// which outlives them. One input is open at a time, and it takes messages
// from the port it was opened on only: any other connection to it is undone as soon as the graph
// shows it. Several open outputs share the one output port (as while a port is reopened under a
// send still running), so a message then reaches every target still connected.
//
// Connecting waits (bounded) for the server's answer; disconnecting on a close never waits: both
// run in order on the client's request thread, so a stopped server holds no caller.
#pragma once

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/jack/jack_client.h"
#include "midi/midi_system.h"

namespace rqt60 {

class JackMidiSystem : public MidiSystem {
  public:
    // nullptr when no JACK server runs (none is ever started); the reason in *error. With
    // `limits` and `unanswered`, a server that does not answer within limits->answer (or before
    // limits->interrupt is ready) fails the open too, and what still waits for it is left
    // in *unanswered (see MidiBackend::openHost); without them the open waits as long as the
    // server takes.
    static std::unique_ptr<JackMidiSystem> Open(
        const std::string& clientName, std::string* error = nullptr,
        std::chrono::milliseconds sendLimit = midi_timing::kJackSendLimit,
        const MidiOpenLimits* limits = nullptr, std::unique_ptr<MidiSystem>* unanswered = nullptr);
    ~JackMidiSystem() override;

    std::string name() const override { return "jack"; }
    std::vector<std::string> InputPortNames() override;
    std::vector<std::string> OutputPortNames() override;
    std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name, SysExCallback onMessage,
                                                   std::string* error = nullptr) override;
    std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                     std::string* error = nullptr) override;

    bool alive() const override { return client_->alive(); }
    void SetGoneHandler(std::function<void()> onGone) override {
        client_->SetGoneHandler(std::move(onGone));
    }
    // Both from JACK's port-unregistration callback: a port that an open connection uses gone
    // is its peer gone.
    // A port's full name is unique within its server, and the server's name within this user's.
    std::string PortIdentity(const std::string& name) override {
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        return "jack:" + std::string(server != nullptr && *server != '\0' ? server : "default") +
               ":" + name;
    }
    void SetPeerGoneHandler(std::function<void()> onPeerGone) override;
    void SetInputLossHandler(std::function<void()> onLoss) override {
        client_->SetInputLossHandler(std::move(onLoss));
    }
    void SetPortsChangedHandler(std::function<void()> onChanged) override;
    // The last thing libjack complained about, and why the server went away, for tracing.
    std::string LastError() const;
    // Each connection made, broken or undone, as a line of text (on a JACK thread; the handler
    // must not call into JACK).
    void SetNoticeHandler(std::function<void(const std::string&)> handler) override;
    uint64_t foreignConnectionsUndone() const { return client_->foreignConnectionsUndone(); }
    uint64_t TroubleCount() const override { return client_->TroubleCount(); }
    // The client's close (deactivating, unregistering the ports) runs on its request thread.
    bool CloseWithin(std::chrono::milliseconds limit) override;

  private:
    class Input;
    class Output;
    explicit JackMidiSystem(std::unique_ptr<JackClient> client) : client_(std::move(client)) {}
    std::vector<std::string> PortNames(unsigned long flags);
    static std::vector<std::string> PortNamesOf(JackClient& client, unsigned long flags);
    // Connects our port to the other, waiting (bounded) until our view of the graph shows it.
    bool Connect(jack_port_t* ours, const std::string& other);
    void CloseInput(const std::string& source);
    // On JACK's notification thread: another client's port came or went.
    void OnPortRegistration(bool registered, const std::string& port);
    void ReleaseTarget(const std::string& target);
    // A connection opens or closes: the client is in the graph while any is open.
    bool Use();
    void Unuse();

    std::unique_ptr<JackClient> client_;
    std::mutex outputMutex_;  // one output open at a time: its connect is done first
    std::mutex mutex_;        // guards inputOpen_, inputSource_ and targets_
    // Guards users_. Apart from mutex_: activating waits for the request thread, whose requests
    // take mutex_.
    std::mutex usersMutex_;
    int users_ = 0;            // connections open: the client is active while there is any
    bool inputOpen_ = false;   // our one input port serves one open input at a time
    std::string inputSource_;  // the port the open input takes messages from
    std::map<std::string, int> targets_;     // external ports our output is connected to, by use
    std::map<std::string, bool> peersGone_;  // ports reported gone while still in use

    std::mutex handlersMutex_;  // guards the two handlers, held while either runs
    std::function<void()> onPeerGone_;
    std::function<void()> onPortsChanged_;

    // libjack tells of ports coming and going only while the client is in the graph, which it
    // is only while a connection is open. While a ports-changed handler is set and none is, a
    // thread of ours looks at the port lists twice a second instead (through the request thread,
    // so a stopped server holds it no longer than a request's limit) and tells of a change.
    void WatchPortsWhileIdle();
    std::mutex watchMutex_;  // guards watchStop_ and wakes watchWake_
    std::condition_variable watchWake_;
    bool watchStop_ = false;
    std::thread portWatch_;  // started with the first handler, joined by the destructor
};

}  // namespace rqt60

// The MIDI system on a JACK server: one client of ours whose input and output port are connected
// to the external port an open chooses. Lists every MIDI port but our own. The client joins the
// server's process graph only while a connection is open (a run), and under PipeWire asks for a
// short quantum then: a round trip to the device takes a few periods, and PipeWire's default
// period (1024 frames) made a whole update last minutes. Open connections
// refer to the system, which outlives them. One input is open at a time; several open outputs
// share the one output port (as while a port is reopened under a send still running), so a
// message then reaches every target still connected.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "midi/jack/jack_client.h"
#include "midi/midi_system.h"

namespace rqt60 {

class JackMidiSystem : public MidiSystem {
  public:
    // nullptr when no JACK server runs (none is ever started); the reason in *error.
    static std::unique_ptr<JackMidiSystem> Open(
        const std::string& clientName, std::string* error = nullptr,
        std::chrono::milliseconds sendLimit = std::chrono::milliseconds(2000));

    std::string name() const override { return "jack"; }
    std::vector<std::string> InputPortNames() override;
    std::vector<std::string> OutputPortNames() override;
    std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name,
                                                   SysExCallback onMessage,
                                                   std::string* error = nullptr) override;
    std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                     std::string* error = nullptr) override;

    bool alive() const override { return client_->alive(); }
    // The last thing libjack complained about, and why the server went away, for tracing.
    std::string LastError() const;

  private:
    class Input;
    class Output;
    explicit JackMidiSystem(std::unique_ptr<JackClient> client) : client_(std::move(client)) {}
    std::vector<std::string> PortNames(unsigned long flags);
    void ReleaseTarget(const std::string& target);
    // A connection opens or closes: the client is in the graph while any is open. mutex_ held.
    bool UseLocked();
    void UnuseLocked();
    bool WaitUntilConnected(jack_port_t* ours, const std::string& other);

    std::unique_ptr<JackClient> client_;
    std::mutex mutex_;                    // guards inputOpen_, targets_ and users_
    bool inputOpen_ = false;              // our one input port serves one open input at a time
    std::map<std::string, int> targets_;  // external ports our output is connected to, by use
    int users_ = 0;                       // open connections
};

}  // namespace rqt60

// The MIDI system on the ALSA sequencer, on alsa-lib: one client of ours (named after the
// program), with a port of its own for each open connection, connected to the port it was opened
// on by address, and a port that follows System:Announce.
//
// - An input takes SysEx from its source port alone: the sequencer tells each event's source,
//   and an event from any other (a stranger sending straight to our port) is dropped and counted.
//   Nobody else can connect to our ports either: they offer no subscription to others.
// - SysEx of any length both ways: sent in pieces, joined again per source.
// - A source or target port that goes away (its client ended, a USB device unplugged), as
//   System:Announce says, tells the peer-gone handler at once and fails every later send on
//   that connection; any other program's port coming or going tells the ports-changed handler.
// - The kernel dropping our input (pool overflow), events it lost, and strangers' events are
//   counted as trouble.
// Open connections refer to the system, which outlives them.
//
// Threads: the sequencer's reader thread (AlsaSequencer) runs OnEvent: it joins and hands on
// input under connectionsMutex_, follows announcements, and calls the handlers under
// handlersMutex_. Opening and closing connections take connectionsMutex_ too, so a closed input
// gets no call once its destructor has returned. Each output's sends are serialised by its own
// mutex; listings and connects go through the sequencer's handle mutex; a closed connection's
// port is deleted on closer_'s thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "midi/alsa/alsa_port_directory.h"
#include "midi/alsa/alsa_sequencer.h"
#include "midi/midi_system.h"
#include "midi/request_thread.h"
#include "midi/sysex_assembler.h"

namespace rqt60 {

class AlsaMidiSystem : public MidiSystem {
  public:
    // nullptr when the ALSA sequencer cannot be opened; the reason in *error. Prints nothing.
    static std::unique_ptr<AlsaMidiSystem> Open(const std::string& clientName,
                                                std::string* error = nullptr);
    ~AlsaMidiSystem() override;

    std::string name() const override { return "alsa"; }
    std::vector<std::string> InputPortNames() override;
    std::vector<std::string> OutputPortNames() override;
    std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name, SysExCallback onMessage,
                                                   std::string* error = nullptr) override;
    std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                     std::string* error = nullptr) override;

    std::string PortIdentity(const std::string& name) override;
    void SetPeerGoneHandler(std::function<void()> onPeerGone) override;
    void SetInputLossHandler(std::function<void()> onLoss) override;
    void SetPortsChangedHandler(std::function<void()> onChanged) override;
    void SetNoticeHandler(std::function<void(const std::string&)> onNotice) override;
    uint64_t TroubleCount() const override;
    // Waits at most `limit` for the ports of closed connections to be deleted (see closer_).
    bool CloseWithin(std::chrono::milliseconds limit) override;
    // Events from ports other than an input's source, dropped.
    uint64_t strangerEventsDropped() const {
        return strangerEvents_.load(std::memory_order_relaxed);
    }

    // Our client's number on the sequencer.
    int client() const { return client_; }

  private:
    class Input;
    class Output;
    struct InputState;
    struct OutputState;

    explicit AlsaMidiSystem(std::string clientName) : clientName_(std::move(clientName)) {}
    // The port whose presented name is `name`, looked up now; nullopt with the reason when none,
    // or several, carry it.
    std::optional<AlsaPort> FindPort(AlsaDirection direction, const std::string& name,
                                     std::string* error);
    void OnEvent(const snd_seq_event_t& event);
    void OnAnnounce(const snd_seq_event_t& event);
    void OnOverflow();
    // A port (or, with port -1, a whole client) has gone: every connection to it is told.
    void PeerGone(AlsaAddress gone);
    void Notice(const std::string& text);
    void CloseInput(int port);
    void CloseOutput(int port);

    const std::string clientName_;
    std::unique_ptr<AlsaSequencer> sequencer_;  // its reader calls OnEvent until it goes
    int client_ = -1;  // sequencer_'s, kept for the reader while sequencer_ goes
    int announcePort_ = -1;
    // Deletes the ports of closed connections. Deleting one connected to a USB device that was
    // unplugged with output pending waits in the kernel until that output drains or the kernel
    // gives up on it (10 s): never on the caller's thread.
    RequestThread closer_;

    std::mutex connectionsMutex_;  // guards inputs_ and outputs_; held while a receiver runs
    std::map<int, std::shared_ptr<InputState>> inputs_;    // by our port
    std::map<int, std::shared_ptr<OutputState>> outputs_;  // by our port

    std::mutex handlersMutex_;  // guards the handlers, held while one runs
    std::function<void()> onPeerGone_;
    std::function<void()> onInputLoss_;
    std::function<void()> onPortsChanged_;
    std::function<void(const std::string&)> onNotice_;

    std::atomic<uint64_t> strangerEvents_{0};
};

}  // namespace rqt60

// One JACK client with one MIDI input and one MIDI output port, shared by the host side
// (JackMidiSystem) and the simulated device (JackDevicePorts). This class is the client's life:
// the open (bounded, on the request thread), joining and leaving the graph, the server going
// away, and the close; each thread's side of the work sits in a part of its own:
// - JackProcessSide: what JACK's process thread runs each period (input assembly, the stranger
//   filter, missed and repeated cycles, writing the output), lock-free;
// - JackDelivery: the inbox and the delivery thread (ours), which calls the receiver;
// - JackSendSlot and JackOutbox: the output's two ways in, from any thread;
// - JackNotifications: JACK's notification thread (connections, graph changes, xruns, ports);
// - JackInputSource: the host input's one source, and undoing every other connection to it;
// - JackThreadWatch: libjack's threads, which the close waits for once the server has gone.
// docs/threads.md says which thread touches what.
//
// Threads here: the shutdown callback (on whichever libjack thread finds the server gone; like a
// signal handler: no locks) writes shutdownReason_, then clears alive_ and sets serverGone_
// (atomic), and wakes the parts that wait. The request thread (requests_, ours) runs every libjack
// call that waits for the server; its last is the close. handles_ is written by the opener before
// anything reads it.
#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "midi/jack/jack_client_handles.h"
#include "midi/jack/jack_delivery.h"
#include "midi/jack/jack_graph_waits.h"
#include "midi/jack/jack_input_source.h"
#include "midi/jack/jack_notifications.h"
#include "midi/jack/jack_outbox.h"
#include "midi/jack/jack_process_side.h"
#include "midi/jack/jack_send_slot.h"
#include "midi/jack/jack_thread_watch.h"
#include "midi/jack/locked_handler.h"
#include "midi/midi_system.h"
#include "midi/midi_timing.h"
#include "midi/request_thread.h"

namespace rqt60 {

class JackClient {
  public:
    struct Options {
        std::string clientName;
        bool exactName = false;  // fail rather than take a name JACK makes unique
        std::string inPortName = "in";
        std::string outPortName = "out";
        // Bounds each send, waiting for an earlier one's turn included.
        std::chrono::milliseconds sendLimit = midi_timing::kJackSendLimit;
        // The host's input takes messages from the one port SetInputSource names: a period in
        // which the input is connected to anything else delivers nothing, and every other
        // connection to it is undone as soon as the graph shows it.
        bool onlyFromSource = false;
        // Called once, on a JACK thread, when the server goes away. Runs like a signal handler:
        // no locks, no calls into JACK.
        std::function<void()> onServerGone;
        // Activated at once; otherwise by Activate, when the client's ports are to be used.
        bool activateAtOpen = true;
        // For PipeWire's JACK library (pw-jack); plain jackd ignores both. The node latency to
        // ask for ("64/48000"), and whether our node lets the graph's quantum change while it
        // runs (pw-jack locks it for every JACK client by default, which would keep any
        // latency request from taking effect). Given through the environment the library
        // reads at open, and only where the user has not set it.
        std::string pipewireLatency;
        bool pipewireQuantumMayChange = false;
    };

    // How an open waits for the server: one stopped with SIGSTOP never answers, and libjack
    // waits for it without a limit.
    struct AnswerWait {
        std::chrono::milliseconds limit = midi_timing::kOpenAnswerLimit;
        int interruptFd = -1;  // when readable, the wait ends at once
        // Where a client still waiting for its open goes when the wait ends first; nullptr: wait
        // as long as the server takes. What is left there must be closed with CloseWithin and,
        // while that fails, never destroyed (its destructor waits for the open).
        std::unique_ptr<JackClient>* unanswered = nullptr;
    };

    // nullptr when no server answers or the client cannot be set up; the reason in *error.
    // Never starts a server.
    static std::unique_ptr<JackClient> Open(Options options, std::string* error,
                                            const AnswerWait& wait);
    static std::unique_ptr<JackClient> Open(Options options, std::string* error) {
        return Open(std::move(options), error, AnswerWait{});
    }
    // Closes the client (on the request thread) and joins our threads: as long as libjack
    // takes, unless CloseWithin has already succeeded.
    ~JackClient();
    // Closes the client on the request thread, waiting at most `limit`: true once closed (see
    // MidiSystem::CloseWithin). Owner's thread only.
    bool CloseWithin(std::chrono::milliseconds limit);
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    // Joins and leaves the server's process graph (see Options::activateAtOpen): a client out of
    // the graph keeps its ports and its view of the others' but moves no MIDI. Activate is
    // false when the server is gone or refuses.
    bool Activate();
    void Deactivate();

    // Replaces the function received messages go to (nullptr: received messages are dropped).
    // Once it returns, the previous receiver is not called again.
    void SetReceiver(SysExCallback receiver) { delivery_.SetReceiver(std::move(receiver)); }

    // Writes one message into the next period of the output port: 1 once written, 0 when the
    // server is gone, the message does not fit a period's buffer, or the limit passed (waiting
    // for an earlier message's turn included).
    // A send whose `cancelled` becomes true (then WakeSenders) returns 0 at once.
    int Send(std::span<const uint8_t> message, std::string* error,
             const std::atomic<bool>* cancelled = nullptr) {
        return slot_.Send(message, error, cancelled);
    }
    // Wakes every waiting sender to look at its `cancelled`.
    void WakeSenders() { slot_.WakeSenders(); }
    // Queues one message for the next period without waiting: 1 when queued, 0 when the server
    // is gone or the outbox is full (counted in droppedPosts).
    int Post(std::span<const uint8_t> message) { return outbox_.Post(message); }

    // With Options::onlyFromSource: the one port (full name) the input takes messages from;
    // "" for none. Connections from other ports are undone from now on.
    void SetInputSource(const std::string& port) { source_.Set(port); }
    // Undoes every connection to the input but the source's, on the request thread.
    void UndoForeignInputConnections() { source_.UndoForeignConnections(); }

    // Runs once on the delivery thread as soon as the server has gone away, or at once if it
    // already has; see MidiSystem::SetGoneHandler.
    void SetGoneHandler(std::function<void()> onGone) {
        delivery_.SetGoneHandler(std::move(onGone));
    }

    // Called with a line of text for each thing worth tracing (connections made, broken or
    // undone), on a JACK or request thread. Must not call into JACK.
    void SetNoticeHandler(std::function<void(const std::string&)> handler) {
        notices_.Set(std::move(handler));
    }
    // Told on the delivery thread each time the inbox was full and a message was lost.
    void SetInputLossHandler(std::function<void()> handler) {
        delivery_.SetInputLossHandler(std::move(handler));
    }
    // Called on JACK's notification thread whenever another client's port is registered or
    // unregistered (`registered` false), with the port's full name; must not wait for the
    // server. Replacing it waits for a call in progress.
    void SetPortRegistrationHandler(
        std::function<void(bool registered, const std::string& port)> handler) {
        notifications_.SetPortRegistrationHandler(std::move(handler));
    }

    // Waits at most `limit` until `holds` is true, looking again at each change of the graph
    // and each process cycle; true when it held.
    bool WaitForGraph(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
        return graph_.WaitFor(holds, limit, alive_);
    }

    // libjack calls that wait for the server go through here.
    RequestThread& requests() { return requests_; }

    bool alive() const { return alive_.load(std::memory_order_acquire); }
    std::string ShutdownReason() const;
    jack_client_t* handle() const { return handles_.client; }
    jack_port_t* inPort() const { return handles_.in; }
    jack_port_t* outPort() const { return handles_.out; }
    std::string clientName() const;
    // Received messages lost because the inbox was full.
    uint64_t lostMessages() const { return delivery_.lost(); }
    // Posted messages dropped because the outbox was full.
    uint64_t droppedPosts() const { return outbox_.dropped(); }
    // Connections to the input from ports other than the source, undone.
    uint64_t foreignConnectionsUndone() const { return source_.undone(); }
    // Everything that may have lost or repeated a message unseen: xruns, cycles our process
    // callback missed, input identical to the cycle before (a missed cycle repeats the other
    // side's buffer), input lost for want of room or dropped while a stranger was connected.
    uint64_t TroubleCount() const;
    uint64_t xruns() const { return notifications_.xruns(); }

    // Largest message that fits one output event.
    static constexpr size_t kSlotCapacity = JackSendSlot::kCapacity;
    // Longest port name JACK gives (client and port name, the colon and the terminator).
    static constexpr size_t kPortNameCapacity = JackInputSource::kPortNameCapacity;

  private:
    explicit JackClient(Options options);
    static void ShutdownCallback(jack_status_t code, const char* reason, void* self);
    // Sets the client up once it is open: the rings, the ports, the callbacks, the delivery
    // thread. "" once done, else the reason.
    std::string SetUp();

    const Options options_;
    JackClientHandles handles_;  // written by the opener only, before anything else reads it

    std::atomic<bool> alive_{false};  // from the set-up until the server goes or the close runs
    std::atomic<bool> serverGone_{false};     // set by the shutdown callback only
    std::array<char, 256> shutdownReason_{};  // written before alive_ is cleared, read after
    bool closeQueued_ = false;                // owner's thread only
    // A bounded open runs jack_client_open on the request thread: its result arrives here, for
    // a close that comes after the opener gave up.
    std::atomic<jack_client_t*> lateClient_{nullptr};
    JackThreadWatch threads_;

    // Each part says in its header which thread runs what of it and how its state is kept.
    LockedHandler<const std::string&> notices_;  // told by JACK, request and delivery threads
    JackGraphWaits graph_;
    JackDelivery delivery_;
    JackSendSlot slot_;
    JackOutbox outbox_;
    JackInputSource source_;
    JackProcessSide process_;
    JackNotifications notifications_;

    // Last: its thread ends first, while everything its requests use is still there.
    RequestThread requests_;
};

}  // namespace rqt60

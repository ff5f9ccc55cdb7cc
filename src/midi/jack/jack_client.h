// One JACK client with one MIDI input and one MIDI output port, shared by the host side
// (JackMidiSystem) and the simulated device (JackDevicePorts).
//
// Threads and what they touch:
// - JACK's process thread runs Process: it joins input events into SysEx messages and writes
//   them to inbox_ (a jack_ringbuffer, single producer), and it writes the pending outgoing
//   message from the send slot, then posted messages from outbox_, into the output buffer. It
//   never locks, allocates or logs.
// - The delivery thread (ours) reads inbox_ (single consumer) and calls the receiver while
//   holding receiverMutex_, so clearing the receiver waits for a call in progress.
// - Any thread may call Send; slotHeld_ (under slotMutex_) lets one message at a time into the
//   slot, and a sender waits for its turn no longer than its limit. The slot's bytes are handed
//   between the sender and Process by slotState_ (release/acquire).
// - Any thread may call Post: postMutex_ serialises the writers of outbox_ (a jack_ringbuffer,
//   read by Process only), so a posted message never waits for a period.
// - JACK's notification thread runs the shutdown, port-connect and graph-order callbacks: the
//   shutdown callback clears alive_, sets serverGone_ and wakes a waiting sender and the
//   delivery thread, which calls the gone handler; the others wake graph waits (graphChanged_)
//   and, on the host, have foreign connections to the input undone.
// - The request thread (requests_, ours) runs every libjack call that waits for the server.
// - The thread ids of libjack's threads (jackThreads_) are written by those threads in their
//   callbacks and read by the close, which waits for them to end once the server has gone.
#pragma once

#include <jack/jack.h>
#include <jack/ringbuffer.h>
#include <semaphore.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "midi/midi_system.h"
#include "midi/midi_timing.h"
#include "midi/request_thread.h"
#include "midi/sysex_assembler.h"
#include "protocol/messages.h"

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
    void SetReceiver(SysExCallback receiver);

    // Writes one message into the next period of the output port: 1 once written, 0 when the
    // server is gone, the message does not fit a period's buffer, or the limit passed (waiting
    // for an earlier message's turn included).
    // A send whose `cancelled` becomes true (then WakeSenders) returns 0 at once.
    int Send(std::span<const uint8_t> message, std::string* error,
             const std::atomic<bool>* cancelled = nullptr);
    // Wakes every waiting sender to look at its `cancelled`.
    void WakeSenders();
    // Queues one message for the next period without waiting: 1 when queued, 0 when the server
    // is gone or the outbox is full (counted in droppedPosts).
    int Post(std::span<const uint8_t> message);

    // With Options::onlyFromSource: the one port (full name) the input takes messages from;
    // "" for none. Connections from other ports are undone from now on.
    void SetInputSource(const std::string& port);
    // Undoes every connection to the input but the source's, on the request thread.
    void UndoForeignInputConnections();

    // Runs once on the delivery thread as soon as the server has gone away, or at once if it
    // already has; see MidiSystem::SetGoneHandler.
    void SetGoneHandler(std::function<void()> onGone);

    // Called with a line of text for each thing worth tracing (connections made, broken or
    // undone), on a JACK or request thread. Must not call into JACK.
    void SetNoticeHandler(std::function<void(const std::string&)> handler);
    // Told on the delivery thread each time the inbox was full and a message was lost.
    void SetInputLossHandler(std::function<void()> handler);
    // Called on JACK's notification thread whenever another client's port is registered or
    // unregistered (`registered` false), with the port's full name; must not wait for the
    // server. Replacing it waits for a call in progress.
    void SetPortRegistrationHandler(
        std::function<void(bool registered, const std::string& port)> handler);

    // Waits at most `limit` until `holds` is true, looking again at each change of the graph
    // and each process cycle; true when it held.
    bool WaitForGraph(const std::function<bool()>& holds, std::chrono::milliseconds limit);

    // libjack calls that wait for the server go through here.
    RequestThread& requests() { return requests_; }

    bool alive() const { return alive_.load(std::memory_order_acquire); }
    std::string ShutdownReason() const;
    jack_client_t* handle() const { return client_; }
    jack_port_t* inPort() const { return inPort_; }
    jack_port_t* outPort() const { return outPort_; }
    std::string clientName() const;
    // Received messages lost because the inbox was full.
    uint64_t lostMessages() const { return lost_.load(std::memory_order_relaxed); }
    // Posted messages dropped because the outbox was full.
    uint64_t droppedPosts() const { return postsDropped_.load(std::memory_order_relaxed); }
    // Connections to the input from ports other than the source, undone.
    uint64_t foreignConnectionsUndone() const {
        return foreignUndone_.load(std::memory_order_relaxed);
    }
    // Everything that may have lost or repeated a message unseen: xruns, cycles our process
    // callback missed, input identical to the cycle before (a missed cycle repeats the other
    // side's buffer), input lost for want of room or dropped while a stranger was connected.
    uint64_t TroubleCount() const;
    uint64_t xruns() const { return xruns_.load(std::memory_order_relaxed); }

    // Largest message that fits one output event.
    static constexpr size_t kSlotCapacity = kMaxMessageSize;
    // Longest port name JACK gives (client and port name, the colon and the terminator).
    static constexpr size_t kPortNameCapacity = 320;

  private:
    explicit JackClient(Options options);
    static int ProcessCallback(jack_nframes_t frames, void* self);
    static void ShutdownCallback(jack_status_t code, const char* reason, void* self);
    static void PortConnectCallback(jack_port_id_t a, jack_port_id_t b, int connect, void* self);
    static int GraphOrderCallback(void* self);
    static int XrunCallback(void* self);
    static void PortRegistrationCallback(jack_port_id_t port, int registered, void* self);
    static void ThreadInitCallback(void* self);

    // libjack's threads that call us, by kernel thread id (0: not seen yet).
    enum JackThread { kProcessThread, kNotificationThread, kShutdownThread, kJackThreads };
    void NoteJackThread(JackThread which);
    // After the server has gone, libjack's threads go on using the client after the shutdown
    // callback returned (they clear the callback, deactivate, end themselves): closing the
    // client under them frees it while in use. So the close waits, within a bound, until every
    // thread of theirs that called us has ended.
    void AwaitJackThreadsEnded() const;
    // jack_client_open, bounded as `wait` says; false when the wait ended first.
    bool OpenClient(jack_options_t flags, jack_status_t* status, const AnswerWait& wait);
    void WatchCycles(jack_nframes_t frames, void* inputBuffer, jack_nframes_t events);
    void Process(jack_nframes_t frames);
    void ReceiveInput(jack_nframes_t frames);
    bool InputFromSourceOnly() const;
    void WriteOutput(jack_nframes_t frames);
    void WritePosted(void* buffer);
    void DeliverLoop();
    void NoticeServerGone();
    void OnConnection(jack_port_id_t a, jack_port_id_t b, bool connected);
    void Notice(const std::string& text);
    std::string InputSource();

    enum SlotState : int { kIdle, kPending, kTaking, kSent, kRefused };

    Options options_;
    jack_client_t* client_ = nullptr;
    jack_port_t* inPort_ = nullptr;
    jack_port_t* outPort_ = nullptr;

    std::atomic<bool> alive_{false};
    std::atomic<bool> serverGone_{false};  // set by the shutdown callback only
    std::array<std::atomic<pid_t>, kJackThreads> jackThreads_{};
    bool closeQueued_ = false;  // owner's thread only
    std::atomic<bool> stopping_{false};
    std::array<char, 256> shutdownReason_{};  // written before alive_ is cleared, read after

    // Input: process thread -> inbox_ -> delivery thread.
    std::unique_ptr<SysExAssembler> assembler_;  // process thread only
    jack_ringbuffer_t* inbox_ = nullptr;
    sem_t received_;  // one post per message written to inbox_, and one to stop
    std::atomic<uint64_t> lost_{0};
    std::mutex receiverMutex_;  // guards receiver_, held while it runs
    SysExCallback receiver_;
    std::atomic<bool> receiving_{false};  // whether Process keeps input at all
    std::thread deliverer_;

    // The input's one source. sourceName_ is for the notification and request threads; Process
    // reads the name through sourceForProcess_, which points into one of two buffers: a new
    // source is written into the other one before it is published, so a cycle still reading
    // the old name is never torn (a new source takes a connect and a graph change, far longer
    // than the few microseconds a cycle reads it for).
    std::mutex sourceMutex_;  // guards sourceName_, the buffers' writing and nextBuffer_
    std::string sourceName_;
    std::array<std::array<char, kPortNameCapacity>, 2> sourceBuffers_{};
    int nextBuffer_ = 0;
    std::atomic<const char*> sourceForProcess_{nullptr};  // nullptr: no source
    std::atomic<uint64_t> foreignUndone_{0};
    std::atomic<uint64_t> foreignInputDropped_{0};  // periods of input dropped for a stranger

    // Evidence of lost or repeated messages. The cycle fields are the process thread's.
    std::atomic<uint64_t> xruns_{0};
    std::atomic<uint64_t> missedCycles_{0};
    std::atomic<uint64_t> repeatedInput_{0};
    bool cycleSeen_ = false;
    jack_nframes_t lastCycleStart_ = 0;
    uint64_t lastInputHash_ = 0;  // 0: the cycle before had no input
    bool wroteOutput_ = false;    // the cycle before wrote an event

    std::mutex goneMutex_;  // guards onGone_ and goneNoticed_, held while onGone_ runs
    std::function<void()> onGone_;
    bool goneNoticed_ = false;

    std::mutex noticeMutex_;  // guards onNotice_, held while it runs
    std::function<void(const std::string&)> onNotice_;
    std::mutex lossMutex_;  // guards onInputLoss_, held while it runs
    std::function<void()> onInputLoss_;
    uint64_t lossesTold_ = 0;  // the delivery thread's: inbox losses told so far

    std::mutex registrationMutex_;  // guards onRegistration_, held while it runs
    std::function<void(bool, const std::string&)> onRegistration_;

    // A bounded open runs jack_client_open on the request thread: its result arrives here, for
    // a close that comes after the opener gave up.
    std::atomic<jack_client_t*> lateClient_{nullptr};

    // Graph waits: posted by the graph callbacks, and by Process while someone waits.
    sem_t graphChanged_;
    std::atomic<int> graphWaiters_{0};

    // Output: one message at a time through the slot.
    std::mutex slotMutex_;  // guards slotHeld_
    std::condition_variable slotFreed_;
    bool slotHeld_ = false;  // a sender owns the slot
    std::atomic<int> slotState_{kIdle};
    std::array<uint8_t, kSlotCapacity> slot_{};  // owned by the sender in kIdle/kPending,
    size_t slotSize_ = 0;                        // by Process in kTaking
    sem_t sent_;  // posted by Process after a slot leaves kTaking, and by shutdown

    // Posted output: any thread -> outbox_ -> Process.
    std::mutex postMutex_;  // one writer of outbox_ at a time
    jack_ringbuffer_t* outbox_ = nullptr;
    std::atomic<uint64_t> postsDropped_{0};

    // Last: its thread ends first, while everything its requests use is still there.
    RequestThread requests_;
};

}  // namespace rqt60

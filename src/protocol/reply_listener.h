// The reply listener: takes every received message, answers the device's acknowledgement and
// identity requests, and records replies in the UpdateSession before it sets replyEvent.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/sysex_ports.h"
#include "protocol/update_session.h"

namespace rqt60 {

class ReplyListener {
  public:
    ReplyListener(UpdateSession& session, MessageSource& in, SysExSink& out)
        : session_(session), in_(in), out_(out) {}

    // One pass of the listener's thread: waits for messages and takes them (DrainQueued) until a
    // wait finds none.
    void DrainReplies();
    // Interprets and removes every message queued now, in order, without waiting: the listener
    // thread's passes and the input's arrivals (on the MIDI system's thread) both come here, one
    // at a time, so a reply is taken as soon as it arrives without waking another thread first.
    void DrainQueued();
    // Applies the reply rules to one message. Reads no byte past its end.
    void InterpretReply(const SysExMessage& message);
    void SendAckMessage();

  private:
    void InterpretReadData(const SysExMessage& m);
    // replyStatus, then the offer to a waiting request, then replyEvent.
    void Record(const SysExMessage& message, const ReplyRecord& reply);

    UpdateSession& session_;
    MessageSource& in_;
    SysExSink& out_;
    // Held by whichever thread drains: it guards the queue's head while it is interpreted, and
    // ackBuffer_ and lastReply_.
    std::mutex drainMutex_;
    std::array<uint8_t, 7> ackBuffer_{};  // the listener's own; it never touches sendBuffer
    // The last reply recorded, byte for byte: read data exactly like it may be a repeat of it.
    std::vector<uint8_t> lastReply_;
};

// Runs DrainReplies while session.listening is set; returns 0.
int ListenerThreadProc(ReplyListener& listener, UpdateSession& session);

// Owns the listener thread. Start sets listening and starts it; Stop (also run by the
// destructor) clears listening, wakes the wait for a message and joins: the pass in progress
// ends once the queue is empty.
class ListenerThread {
  public:
    ListenerThread(UpdateSession& session, MessageSource& in, SysExSink& out)
        : session_(session), in_(in), listener_(session, in, out) {}
    ~ListenerThread() { Stop(); }
    ListenerThread(const ListenerThread&) = delete;
    ListenerThread& operator=(const ListenerThread&) = delete;

    void Start();
    void Stop();
    bool running() const { return thread_.joinable(); }
    // Takes what has arrived, on the caller's thread (the input's arrival handler).
    void DrainQueued() { listener_.DrainQueued(); }

  private:
    UpdateSession& session_;
    MessageSource& in_;
    ReplyListener listener_;
    std::thread thread_;
};

}  // namespace rqt60

// What the protocol core needs of the MIDI ports, so that it depends on nothing above it.
#pragma once

#include <cstdint>
#include <span>

#include "protocol/sysex_message.h"

namespace rqt60 {

// The received messages, oldest first. Only the listener removes messages, so the head it
// is given stays valid until it calls RemoveHead.
class MessageSource {
  public:
    // The head message without removing it; when the queue is empty, waits a short while
    // (100 ms) for one to arrive and returns nullptr if none did.
    virtual const SysExMessage* WaitForMessage() = 0;
    // The head message without removing it, or nullptr; never waits.
    virtual const SysExMessage* Head() = 0;
    virtual void RemoveHead() = 0;
    // Makes a WaitForMessage in progress return at once (any thread).
    virtual void Wake() {}

  protected:
    ~MessageSource() = default;
};

// Sends one complete message. Returns 1 once the MIDI system has taken it whole, 0 when it
// was not sent. May be called from several threads at once.
class SysExSink {
  public:
    virtual int SendLongMessage(std::span<const uint8_t> message) = 0;
    // Hands one complete message on without waiting for the MIDI system to take it: 1 when it
    // is on its way, 0 when it was not (port closed, or too many waiting). For answers that
    // must never hold up the caller; by default the same as SendLongMessage.
    virtual int PostLongMessage(std::span<const uint8_t> message) {
        return SendLongMessage(message);
    }

  protected:
    ~SysExSink() = default;
};

}  // namespace rqt60

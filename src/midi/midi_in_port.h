// CMidiInPort: one MIDI input port whose received SysEx messages queue up for the listener.
//
// Threads: the MIDI system's thread appends (HandleDriverMessage), the listener looks at the
// head and removes it, the window thread opens and closes. Every queue access is under
// queueMutex; only the listener removes, so the head it holds stays valid (std::deque keeps
// references to its elements when appending).
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_system.h"
#include "protocol/auto_reset_event.h"
#include "protocol/sysex_ports.h"

namespace rqt60 {

// How long WaitForMessage waits for a message to arrive: the listener notices a cleared
// `listening` within this once no more messages come. It stays here, beside the queue it waits
// on; the procedures' limits (update/timing.h) belong to a layer above this one.
inline constexpr std::chrono::milliseconds kMessageWait{100};

class CMidiInPort : public MessageSource {
public:
    explicit CMidiInPort(MidiSystem& system) : system_(system) {}
    ~CMidiInPort();
    CMidiInPort(const CMidiInPort&) = delete;
    CMidiInPort& operator=(const CMidiInPort&) = delete;

    // Opens the port named portName: 1 when open (also when it already was), 0 on failure. The
    // name is looked up at this moment; another port is never opened in its place.
    int Open();
    // Stops delivery; queued messages stay for the listener, also across a later Open.
    void Close();

    const SysExMessage* WaitForMessage() override;
    void RemoveHead() override;

    int GetPortCount();
    std::string GetPortName(int index);  // "" for an index that has no port
    // Every port's name in index order, from one look at the MIDI system: listing them by
    // count and index would ask the system once per port.
    std::vector<std::string> GetPortNames();

    // The MIDI system's delivery of one received message: queued as pieces of at most 8192
    // bytes, in order; each piece sets messageEvent once. An empty delivery does nothing.
    void HandleDriverMessage(std::span<const uint8_t> message);

    // Called with each message the MIDI system delivers, on its thread, before it is queued (a
    // trace of the traffic). Set it before the port is opened; the open orders it before every
    // delivery.
    void SetReceiveTap(std::function<void(std::span<const uint8_t>)> tap) {
        receiveTap_ = std::move(tap);
    }

    bool isOpen() const { return opened != 0; }
    size_t QueuedCount();
    const std::string& lastError() const { return lastError_; }  // why the last Open failed

    std::string portName;  // set by the owner before Open

private:
    static void InputCallback(CMidiInPort* port, std::span<const uint8_t> message);
    const SysExMessage* Head();

    MidiSystem& system_;
    std::unique_ptr<MidiInputConnection> handle;  // window thread only
    AutoResetEvent messageEvent;
    std::atomic<int> opened{0};
    std::mutex queueMutex;  // guards queue
    std::deque<SysExMessage> queue;
    std::string lastError_;
    std::function<void(std::span<const uint8_t>)> receiveTap_;  // set before Open, then only read
};

}  // namespace rqt60

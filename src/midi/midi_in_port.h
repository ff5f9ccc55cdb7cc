// CMidiInPort: one MIDI input port whose received SysEx messages queue up for the listener.
//
// Threads: the MIDI system's thread appends (HandleDriverMessage), the listener looks at the
// head and removes it, the window thread opens and closes. Every queue access is under
// queueMutex; only the listener removes, so the head it holds stays valid (std::deque keeps
// references to its elements when appending).
//
// The queue is bounded: a delivery that does not fit whole is dropped and counted, never the
// messages already queued (the listener may be holding the head). A dropped reply looks to the
// procedures like a lost one (a time-out, then the request again); the count tells a run that
// messages were lost.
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

// Whatever a device sends fits many times over; only a flood reaches these.
inline constexpr size_t kMaxQueuedMessages = 1024;
inline constexpr size_t kMaxQueuedBytes = size_t{1} << 20;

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
    const SysExMessage* Head() override;
    void RemoveHead() override;
    // Ends a WaitForMessage in progress at once, so a listener told to stop need not wait out
    // its 100 ms.
    void Wake() override { messageEvent.Set(); }

    int GetPortCount();
    std::string GetPortName(int index);  // "" for an index that has no port
    // Every port's name in index order, from one look at the MIDI system: listing them by
    // count and index would ask the system once per port.
    std::vector<std::string> GetPortNames();

    // The MIDI system's delivery of one received message: queued as pieces of at most 8192
    // bytes, in order, then messageEvent set once (the listener drains the whole queue on each
    // wake). An empty delivery does nothing; one
    // the bounded queue cannot take whole is dropped and counted.
    void HandleDriverMessage(std::span<const uint8_t> message);

    // Called with each message the MIDI system delivers, on its thread, before it is queued (a
    // trace of the traffic). Set it before the port is opened; the open orders it before every
    // delivery.
    void SetReceiveTap(std::function<void(std::span<const uint8_t>)> tap) {
        receiveTap_ = std::move(tap);
    }
    // Called, on the MIDI system's thread, each time a delivery is dropped because the queue is
    // full. Set it before the port is opened, as the tap.
    void SetLossHandler(std::function<void()> onLoss) { lossHandler_ = std::move(onLoss); }
    // Called, on the MIDI system's thread, after each delivery was queued and messageEvent set:
    // the listener takes it from there at once (ReplyListener::DrainQueued) rather than wake its
    // own thread first. Set it before the port is opened, as the tap.
    void SetArrivalHandler(std::function<void()> onArrival) {
        arrivalHandler_ = std::move(onArrival);
    }

    bool isOpen() const { return opened != 0; }
    size_t QueuedCount();
    // Deliveries dropped because the queue was full, since construction.
    uint64_t droppedMessages() const { return dropped_.load(std::memory_order_relaxed); }
    // Everything that may have lost or repeated a message on its way here: the MIDI system's
    // count (MidiSystem::TroubleCount) and the deliveries this queue dropped. A run that sees it
    // grow reads back what it wrote (UpdateContext::transportTrouble).
    uint64_t TroubleCount() const { return droppedMessages() + system_.TroubleCount(); }
    const std::string& lastError() const { return lastError_; }  // why the last Open failed

    std::string portName;  // set by the owner before Open

  private:
    static void InputCallback(CMidiInPort* port, std::span<const uint8_t> message);

    MidiSystem& system_;
    std::unique_ptr<MidiInputConnection> handle;  // window thread only
    AutoResetEvent messageEvent;
    std::atomic<int> opened{0};
    std::mutex queueMutex;  // guards queue and queuedBytes_
    std::deque<SysExMessage> queue;
    size_t queuedBytes_ = 0;
    std::atomic<uint64_t> dropped_{0};
    std::string lastError_;
    std::function<void(std::span<const uint8_t>)> receiveTap_;  // set before Open, then only read
    std::function<void()> lossHandler_;                         // likewise
    std::function<void()> arrivalHandler_;                      // likewise
};

}  // namespace rqt60

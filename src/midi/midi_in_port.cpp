/*
 * Carries received MIDI bytes from the system's callback to a listener through a bounded queue.
 * Open registers the callback, HandleDriverMessage splits and appends, and the listener reads
 * through WaitForMessage or Head, then calls RemoveHead to reach the next message. queuedBytes_
 * changes with the queue, under the same lock.
 */
#include "midi/midi_in_port.h"

#include <algorithm>
#include <chrono>

#include "midi/midi_timing.h"

namespace rqt60 {

CMidiInPort::~CMidiInPort() {
    // Closing first stops deliveries, so none is appended after the queue is emptied.
    Close();
    std::lock_guard lock(queueMutex);
    queue.clear();
    queuedBytes_ = 0;
}

int CMidiInPort::Open() {
    if (opened) return 1;  // stays on the port it was opened on
    std::string error;
    handle = system_.OpenInput(
        portName, [this](std::span<const uint8_t> message) { InputCallback(this, message); },
        &error);
    if (!handle) {
        lastError_ = error;
        return 0;
    }
    opened = 1;
    return 1;
}

void CMidiInPort::Close() {
    if (!opened) return;
    handle.reset();  // once this returns, the callback is not called again
    opened = 0;
}

void CMidiInPort::InputCallback(CMidiInPort* port, std::span<const uint8_t> message) {
    port->HandleDriverMessage(message);
}

void CMidiInPort::HandleDriverMessage(std::span<const uint8_t> message) {
    if (message.empty()) return;
    if (receiveTap_) receiveTap_(message);
    // Rounds up: at 8192 bytes a piece, 8193 bytes give (8193 + 8191) / 8192 = 2.
    const size_t pieces = (message.size() + kMaxSysExMessage - 1) / kMaxSysExMessage;
    {
        std::unique_lock lock(queueMutex);
        if (queue.size() + pieces > kMaxQueuedMessages ||
            queuedBytes_ + message.size() > kMaxQueuedBytes) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            // queueMutex is not recursive: a handler calling QueuedCount with it still held would
            // deadlock.
            lock.unlock();
            if (lossHandler_) lossHandler_();
            return;
        }
        queuedBytes_ += message.size();
        // Copied before the listener can see them.
        for (size_t at = 0; at < message.size(); at += kMaxSysExMessage)
            queue.emplace_back(
                message.subspan(at, std::min(message.size() - at, kMaxSysExMessage)));
    }
    messageEvent.Set();
    if (arrivalHandler_) arrivalHandler_();
}

const SysExMessage* CMidiInPort::Head() {
    std::lock_guard lock(queueMutex);
    return queue.empty() ? nullptr : &queue.front();
}

const SysExMessage* CMidiInPort::WaitForMessage() {
    if (const SysExMessage* head = Head()) return head;
    messageEvent.Wait(midi_timing::kMessageWait);
    // Reset precedes the second look: a message queued before it is found by Head, one queued
    // after sets the event again. The reverse order could erase that signal.
    messageEvent.Reset();
    return Head();
}

void CMidiInPort::RemoveHead() {
    std::lock_guard lock(queueMutex);
    if (queue.empty()) return;
    // The size is read before the pop destroys the element and invalidates Head's pointer to it.
    queuedBytes_ -= queue.front().size();
    queue.pop_front();
}

size_t CMidiInPort::QueuedCount() {
    std::lock_guard lock(queueMutex);
    return queue.size();
}

int CMidiInPort::GetPortCount() {
    return static_cast<int>(system_.InputPortNames().size());
}

std::string CMidiInPort::GetPortName(int index) {
    const auto names = system_.InputPortNames();
    // Check and lookup use one snapshot, so a port vanishing meanwhile cannot put index out of
    // range.
    return index >= 0 && static_cast<size_t>(index) < names.size() ? names[index] : std::string();
}

std::vector<std::string> CMidiInPort::GetPortNames() {
    return system_.InputPortNames();
}

}  // namespace rqt60

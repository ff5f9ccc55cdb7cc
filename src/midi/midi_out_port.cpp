/*
 * Sends messages through a shared connection that can be closed or replaced while other threads
 * use it. Each send takes its own reference from Connection() under handleMutex and then works
 * without the lock. Open and Close can therefore get the mutex during a slow send and cancel it.
 */
#include "midi/midi_out_port.h"

namespace rqt60 {

int CMidiOutPort::Open(const std::string& name) {
    std::lock_guard lock(handleMutex);
    if (handle) {
        if (name == portName) return 1;
        // Dropping our reference alone would not end a send in progress, which holds another.
        handle->Cancel();
        handle.reset();
    }
    portName = name;
    lastSendError_.clear();
    std::string error;
    handle = system_.OpenOutput(name, &error);
    if (!handle) lastError_ = error;
    return handle ? 1 : 0;
}

int CMidiOutPort::Close() {
    std::shared_ptr<MidiOutputConnection> closing;
    {
        std::lock_guard lock(handleMutex);
        if (!handle) return 0;
        // Moves the connection out under the lock, so later sends find none, while Cancel runs
        // after the lock is released.
        closing.swap(handle);
    }
    // A send still waiting elsewhere returns at once; it holds its own reference, and the port
    // goes with the last one.
    closing->Cancel();
    return 1;
}

std::shared_ptr<MidiOutputConnection> CMidiOutPort::Connection() {
    std::lock_guard lock(handleMutex);
    return handle;
}

int CMidiOutPort::SendLongMessage(std::span<const uint8_t> message) {
    const std::shared_ptr<MidiOutputConnection> connection = Connection();
    if (!connection || message.empty()) return 0;
    if (sendTap_) sendTap_(message);  // before: the reply may come back before Send returns
    std::string error;
    if (connection->Send(message, &error) == 1) return 1;
    // Send may fail without giving a reason; the failure tap and lastSendError_ still get a text.
    if (error.empty()) error = "the MIDI system did not take the message";
    if (sendFailureTap_) sendFailureTap_(error);
    std::lock_guard lock(handleMutex);
    lastSendError_ = std::move(error);
    return 0;
}

std::string CMidiOutPort::lastSendError() {
    std::lock_guard lock(handleMutex);
    return lastSendError_;
}

int CMidiOutPort::PostLongMessage(std::span<const uint8_t> message) {
    const std::shared_ptr<MidiOutputConnection> connection = Connection();
    if (!connection || message.empty()) return 0;
    // Unlike SendLongMessage, this path calls no tap and leaves lastSendError_ as it was.
    return connection->Post(message) == 1 ? 1 : 0;
}

bool CMidiOutPort::isOpen() {
    std::lock_guard lock(handleMutex);
    return handle != nullptr;
}

int CMidiOutPort::GetPortCount() {
    return static_cast<int>(system_.OutputPortNames().size());
}

std::string CMidiOutPort::GetPortName(int index) {
    const auto names = system_.OutputPortNames();
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return index >= 0 && static_cast<size_t>(index) < names.size() ? names[index] : std::string();
}

std::vector<std::string> CMidiOutPort::GetPortNames() {
    return system_.OutputPortNames();
}

}  // namespace rqt60

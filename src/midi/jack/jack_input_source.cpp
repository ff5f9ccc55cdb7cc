/*
 * Restricts the input to one named port, both by a test the process thread can make in its cycle
 * and by disconnecting the others. UndoIfForeign handles one reported connection,
 * UndoForeignConnections sweeps those present. Both queue their disconnects and look at alive()
 * and the name when the request runs, as either may have changed by then. Set itself disconnects
 * nothing.
 */
#include "midi/jack/jack_input_source.h"

#include <cstring>

namespace rqt60 {

void JackInputSource::Set(const std::string& port) {
    std::lock_guard lock(mutex_);
    name_ = port;
    // The terminator needs room too: 319 characters fit, 320 publish no source.
    if (port.empty() || port.size() >= kPortNameCapacity) {
        forProcess_.store(nullptr, std::memory_order_release);
        return;
    }
    std::array<char, kPortNameCapacity>& buffer = buffers_[nextBuffer_];
    nextBuffer_ = 1 - nextBuffer_;
    std::memcpy(buffer.data(), port.c_str(), port.size() + 1);
    forProcess_.store(buffer.data(), std::memory_order_release);
}

std::string JackInputSource::Name() {
    std::lock_guard lock(mutex_);
    return name_;
}

bool JackInputSource::OnlySourceConnected() const {
    const char* source = forProcess_.load(std::memory_order_acquire);
    // Two connections fail the test even when one is the source.
    return source != nullptr && jack_port_connected(handles_.in) == 1 &&
           jack_port_connected_to(handles_.in, source) == 1;
}

void JackInputSource::TellUndoing(const std::string& from) {
    undone_.fetch_add(1, std::memory_order_relaxed);
    notices_.Call("undoing the connection " + from + " -> " + jack_port_name(handles_.in) +
                  ": only the device may send to this port");
}

bool JackInputSource::UndoIfForeign(const std::string& from) {
    if (from == Name()) return false;
    TellUndoing(from);
    requests_.Queue([this, from] {
        // Set may have made this port the source while the request waited.
        if (alive() && from != Name())
            jack_disconnect(handles_.client, from.c_str(), jack_port_name(handles_.in));
    });
    return true;
}

void JackInputSource::UndoForeignConnections() {
    requests_.Queue([this] {
        if (!alive()) return;
        const char** connections = jack_port_get_connections(handles_.in);
        if (connections == nullptr) return;
        // With no source set this is empty, so every connection found is undone.
        const std::string source = Name();
        for (const char** c = connections; *c != nullptr; ++c) {
            if (*c == source) continue;
            TellUndoing(*c);
            jack_disconnect(handles_.client, *c, jack_port_name(handles_.in));
        }
        jack_free(connections);
    });
}

}  // namespace rqt60

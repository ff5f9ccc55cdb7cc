// The host's input takes messages from one port only (the device's). JACK mixes every
// connection's events into one buffer and does not say where each came from, so a period in
// which the input is connected to anything but that port delivers nothing, and every other
// connection to it is undone (on the request thread) as soon as the graph shows it.
//
// Threads: name_ is for the notification and request threads, under mutex_. The process thread
// reads the name through forProcess_, which points into one of two buffers: a new source is
// written into the other one before it is published, so a cycle still reading the old name is
// never torn (a new source takes a connect and a graph change, far longer than the few
// microseconds a cycle reads it for).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "midi/jack/jack_client_handles.h"
#include "midi/jack/locked_handler.h"
#include "midi/request_thread.h"

namespace rqt60 {

class JackInputSource {
  public:
    // Longest port name JACK gives (client and port name, the colon and the terminator).
    static constexpr size_t kPortNameCapacity = 320;

    JackInputSource(const JackClientHandles& handles, const std::atomic<bool>& alive,
                    RequestThread& requests, LockedHandler<const std::string&>& notices)
        : handles_(handles), alive_(alive), requests_(requests), notices_(notices) {}

    // Any thread: the one port (full name) the input takes messages from; "" for none.
    void Set(const std::string& port);
    // The process thread: whether the input is connected to the source and nothing else. Reads
    // the graph as this cycle sees it, without locks or allocation.
    bool OnlySourceConnected() const;
    // The notification thread: a connection from `from` to our input was made. Unless it is the
    // source's, it is undone on the request thread (which may wait for the server): true then.
    bool UndoIfForeign(const std::string& from);
    // Queues the undoing of every connection to the input but the source's.
    void UndoForeignConnections();
    // Connections to the input from ports other than the source, undone.
    uint64_t undone() const { return undone_.load(std::memory_order_relaxed); }

  private:
    std::string Name();
    void TellUndoing(const std::string& from);
    bool alive() const { return alive_.load(std::memory_order_acquire); }

    const JackClientHandles& handles_;
    const std::atomic<bool>& alive_;
    RequestThread& requests_;
    LockedHandler<const std::string&>& notices_;

    std::mutex mutex_;  // guards name_, the buffers' writing and nextBuffer_
    std::string name_;
    std::array<std::array<char, kPortNameCapacity>, 2> buffers_{};
    int nextBuffer_ = 0;
    std::atomic<const char*> forProcess_{nullptr};  // nullptr: no source
    std::atomic<uint64_t> undone_{0};
};

}  // namespace rqt60

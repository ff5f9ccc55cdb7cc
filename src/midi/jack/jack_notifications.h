// What JACK's notification thread tells one client of ours: connections made and broken (a
// stranger's to the host's input undone), graph changes (which wake graph waits), xruns, and
// other clients' ports coming and going. libjack tells of ports only while the client is in the
// graph. None of it may wait for the server.
//
// Threads: the notification thread runs every callback; xruns_ is atomic; the registration
// handler runs under its lock, so replacing it waits for a call in progress.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "midi/jack/jack_client_handles.h"
#include "midi/jack/jack_graph_waits.h"
#include "midi/jack/jack_input_source.h"
#include "midi/jack/jack_thread_watch.h"
#include "midi/jack/locked_handler.h"

namespace rqt60 {

class JackNotifications {
  public:
    struct Parts {
        const JackClientHandles& handles;
        JackThreadWatch& threads;
        JackGraphWaits& graph;
        JackInputSource& source;
        LockedHandler<const std::string&>& notices;
    };
    // onlyFromSource: see JackClient::Options.
    JackNotifications(Parts parts, bool onlyFromSource)
        : parts_(parts), onlyFromSource_(onlyFromSource) {}

    // Sets the callbacks on the client, before it is activated: false when libjack refuses one.
    bool Install();
    // See JackClient::SetPortRegistrationHandler.
    void SetPortRegistrationHandler(std::function<void(bool, const std::string&)> handler) {
        onRegistration_.Set(std::move(handler));
    }
    uint64_t xruns() const { return xruns_.load(std::memory_order_relaxed); }

  private:
    static JackNotifications& Noted(void* self);
    static void PortConnectCallback(jack_port_id_t a, jack_port_id_t b, int connect, void* self);
    static int GraphOrderCallback(void* self);
    static int XrunCallback(void* self);
    static void PortRegistrationCallback(jack_port_id_t port, int registered, void* self);
    void OnConnection(jack_port_id_t a, jack_port_id_t b, bool connected);
    void OnPortRegistration(jack_port_id_t port, bool registered);

    const Parts parts_;
    const bool onlyFromSource_;
    std::atomic<uint64_t> xruns_{0};
    LockedHandler<bool, const std::string&> onRegistration_;
};

}  // namespace rqt60

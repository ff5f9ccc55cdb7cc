/*
 * Turns libjack's callbacks into calls on the objects that serve one client. Each static callback
 * gets its object back from the registered argument, notes the thread, then does its work or hands
 * it to a member function. Connection changes end as an undone connection or a notice line, port
 * registrations in the registration handler. The object must stay at its address while callbacks
 * can still arrive.
 */
#include "midi/jack/jack_notifications.h"

namespace rqt60 {

// Each callback says first which thread it runs on, for the close (see JackThreadWatch).
JackNotifications& JackNotifications::Noted(void* arg) {
    auto& self = *static_cast<JackNotifications*>(arg);
    self.parts_.threads.Note(JackThreadWatch::kNotificationThread);
    return self;
}

bool JackNotifications::Install() {
    jack_client_t* client = parts_.handles.client;
    // The chain stops at the first refusal, so after false the earlier callbacks stay set.
    return jack_set_port_connect_callback(client, PortConnectCallback, this) == 0 &&
           jack_set_graph_order_callback(client, GraphOrderCallback, this) == 0 &&
           jack_set_xrun_callback(client, XrunCallback, this) == 0 &&
           jack_set_port_registration_callback(client, PortRegistrationCallback, this) == 0;
}

void JackNotifications::PortConnectCallback(jack_port_id_t a, jack_port_id_t b, int connect,
                                            void* arg) {
    JackNotifications& self = Noted(arg);
    // Before the filtering in OnConnection, so waits also look again after changes between other
    // clients' ports.
    self.parts_.graph.Changed();
    self.OnConnection(a, b, connect != 0);
}

int JackNotifications::GraphOrderCallback(void* arg) {
    JackNotifications& self = Noted(arg);
    self.parts_.graph.Changed();
    return 0;
}

int JackNotifications::XrunCallback(void* arg) {
    JackNotifications& self = Noted(arg);
    // fetch_add returns the old count, so the first xrun is told as 1.
    const uint64_t n = self.xruns_.fetch_add(1, std::memory_order_relaxed) + 1;
    self.parts_.notices.Call("xrun " + std::to_string(n) + ": the graph missed its time");
    return 0;
}

void JackNotifications::PortRegistrationCallback(jack_port_id_t port, int registered, void* arg) {
    JackNotifications& self = Noted(arg);
    self.OnPortRegistration(port, registered != 0);
}

void JackNotifications::OnConnection(jack_port_id_t a, jack_port_id_t b, bool connected) {
    const JackClientHandles& h = parts_.handles;
    jack_port_t* from = jack_port_by_id(h.client, a);
    jack_port_t* to = jack_port_by_id(h.client, b);
    if (from == nullptr || to == nullptr) return;
    const std::string source = jack_port_name(from);
    const std::string target = jack_port_name(to);
    if (to != h.in && from != h.out) return;  // not ours
    // An undone connection gives no "connected" line here; a disconnection skips this test.
    if (connected && to == h.in && onlyFromSource_ && parts_.source.UndoIfForeign(source)) return;
    parts_.notices.Call((connected ? "connected " : "disconnected ") + source + " -> " + target);
}

void JackNotifications::OnPortRegistration(jack_port_id_t port, bool registered) {
    // The port's name is still there while its unregistration is told, though a lookup by name
    // may still find the port.
    jack_port_t* p = jack_port_by_id(parts_.handles.client, port);
    if (p == nullptr) return;
    const std::string name = jack_port_name(p);
    // The colon keeps a client "synth" from claiming "synth2:out" as its own.
    const std::string ours = std::string(jack_get_client_name(parts_.handles.client)) + ":";
    if (name.compare(0, ours.size(), ours) == 0) return;  // our own ports are no news
    onRegistration_.Call(registered, name);
}

}  // namespace rqt60

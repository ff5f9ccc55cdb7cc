#include "midi/jack/jack_client.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "midi/jack/jack_bounded_open.h"
#include "midi/jack/jack_log.h"
#include "midi/jack/jack_status_text.h"

namespace rqt60 {
namespace {

// pw-jack's libjack reads these when a client opens. setenv without overwriting: the user's own
// settings win, and once set they stay for every later client of the program alike.
void AskPipeWire(const JackClient::Options& o) {
    if (!o.pipewireLatency.empty()) setenv("PIPEWIRE_LATENCY", o.pipewireLatency.c_str(), 0);
    if (o.pipewireQuantumMayChange) setenv("PIPEWIRE_PROPS", "{ node.lock-quantum = false }", 0);
}

}  // namespace

JackClient::JackClient(Options options)
    : options_(std::move(options)),
      delivery_(serverGone_,
                [this] { notices_.Call("the JACK server has gone away: " + ShutdownReason()); }),
      slot_(alive_, options_.sendLimit),
      outbox_(alive_),
      source_(handles_, alive_, requests_, notices_),
      process_({handles_, graph_, source_, delivery_, slot_, outbox_}, options_.onlyFromSource),
      notifications_({handles_, threads_, graph_, source_, notices_}, options_.onlyFromSource) {}

std::unique_ptr<JackClient> JackClient::Open(Options options, std::string* error,
                                             const AnswerWait& wait) {
    InstallJackLogHooks();
    auto fail = [&](std::string reason) -> std::unique_ptr<JackClient> {
        if (error) *error = std::move(reason);
        return nullptr;
    };
    std::unique_ptr<JackClient> self(new JackClient(std::move(options)));
    const Options& o = self->options_;

    AskPipeWire(o);
    int flags = JackNoStartServer;
    if (o.exactName) flags |= JackUseExactName;
    jack_status_t status{};
    if (wait.unanswered == nullptr) {
        self->handles_.client =
            jack_client_open(o.clientName.c_str(), static_cast<jack_options_t>(flags), &status);
    } else if (const JackOpenWait bound{wait.limit, wait.interruptFd}; !OpenJackClientWithin(
                   self->requests_, o.clientName, static_cast<jack_options_t>(flags), bound,
                   self->lateClient_, &self->handles_.client, &status)) {
        *wait.unanswered = std::move(self);
        return fail(JackNoAnswerText(bound));
    }
    if (self->handles_.client == nullptr) {
        if (status & JackNameNotUnique)
            return fail("JACK: the name \"" + o.clientName + "\" is taken");
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        return fail(std::string("JACK: no server \"") + (server ? server : "default") +
                    "\" answers (status " + JackStatusText(static_cast<unsigned>(status)) + ")");
    }
    if (std::string why = self->SetUp(); !why.empty()) return fail(std::move(why));
    return self;
}

std::string JackClient::SetUp() {
    jack_client_t* client = handles_.client;
    if (!delivery_.Allocate() || !outbox_.Allocate()) return "JACK: out of memory";
    handles_.in = jack_port_register(client, options_.inPortName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                     JackPortIsInput, 0);
    handles_.out = jack_port_register(client, options_.outPortName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                      JackPortIsOutput, 0);
    if (handles_.in == nullptr || handles_.out == nullptr)
        return "JACK: cannot register MIDI ports (" + LastJackError() + ")";

    if (jack_set_process_callback(client, JackProcessSide::Callback, &process_) != 0)
        return "JACK: cannot set the process callback";
    jack_on_info_shutdown(client, ShutdownCallback, this);
    jack_set_thread_init_callback(client, JackThreadWatch::NoteProcessThread, &threads_);
    if (!notifications_.Install()) return "JACK: cannot set the graph callbacks";

    delivery_.StartThread();
    alive_.store(true, std::memory_order_release);
    if (options_.activateAtOpen && !Activate()) {
        alive_.store(false, std::memory_order_release);
        return "JACK: cannot activate the client (" + LastJackError() + ")";
    }
    return {};
}

bool JackClient::Activate() {
    // Waits for the server, so on the request thread and bounded; the result is shared, since a
    // request that outlives its wait still runs.
    auto activated = std::make_shared<std::atomic<bool>>(false);
    const bool ran = requests_.Run(
        [this, activated] {
            if (alive()) activated->store(jack_activate(handles_.client) == 0);
        },
        midi_timing::kJackRequestLimit);
    return ran && activated->load();
}

void JackClient::Deactivate() {
    requests_.Queue([this] {
        if (alive()) jack_deactivate(handles_.client);
    });
}

bool JackClient::CloseWithin(std::chrono::milliseconds limit) {
    if (!closeQueued_) {
        closeQueued_ = true;
        // Closing also deactivates and unregisters the ports: once it returns, the process
        // callback and the others are done. It waits for the server as long as the server takes.
        // A client whose opener stopped waiting is closed once its open has returned (queued
        // first).
        requests_.Queue([this] {
            alive_.store(false, std::memory_order_release);  // requests queued later do nothing
            if (serverGone_.load(std::memory_order_acquire)) threads_.AwaitEnded();
            if (handles_.client != nullptr) jack_client_close(handles_.client);
            if (jack_client_t* late = lateClient_.exchange(nullptr)) jack_client_close(late);
        });
    }
    return requests_.Drain(limit);
}

JackClient::~JackClient() {
    CloseWithin(std::chrono::milliseconds(0));
    requests_.Finish();
    delivery_.Stop();  // then the parts go, the rings with them
}

std::string JackClient::clientName() const {
    return handles_.client != nullptr ? jack_get_client_name(handles_.client) : std::string();
}

std::string JackClient::ShutdownReason() const {
    if (alive()) return {};
    return shutdownReason_.data();
}

void JackClient::ShutdownCallback(jack_status_t, const char* reason, void* arg) {
    auto* self = static_cast<JackClient*>(arg);
    self->threads_.Note(JackThreadWatch::kShutdownThread);
    std::strncpy(self->shutdownReason_.data(), reason != nullptr ? reason : "server gone",
                 self->shutdownReason_.size() - 1);
    self->alive_.store(false, std::memory_order_release);
    self->serverGone_.store(true, std::memory_order_release);
    // A waiting sender finds out at once; one waiting for its turn, once that sender gives the
    // slot back. The delivery thread tells the gone handler: this runs like a signal handler,
    // no locks here.
    self->slot_.WakeForServerGone();
    self->delivery_.Wake();
    if (self->options_.onServerGone) self->options_.onServerGone();
}

uint64_t JackClient::TroubleCount() const {
    return notifications_.xruns() + process_.cycles().missedCycles() +
           process_.cycles().repeatedInput() + delivery_.lost() + process_.foreignInputDropped();
}

}  // namespace rqt60

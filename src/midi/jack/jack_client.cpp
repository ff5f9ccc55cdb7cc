#include "midi/jack/jack_client.h"

#include <jack/midiport.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "midi/jack/jack_log.h"
#include "midi/jack/message_ring.h"

namespace rqt60 {
namespace {

// Big enough for many device messages (at most 8192 bytes each) waiting for delivery.
constexpr size_t kInboxSize = 1 << 20;
// Posted answers are a few bytes each; this holds hundreds of them, a stalled graph's worth.
constexpr size_t kOutboxSize = 1 << 14;

timespec MonotonicDeadline(std::chrono::steady_clock::time_point when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
    return ts;
}

// Waits for one post until the deadline; false when it passed.
bool WaitUntil(sem_t& sem, std::chrono::steady_clock::time_point deadline) {
    // steady_clock is CLOCK_MONOTONIC on Linux, which sem_clockwait takes directly.
    const timespec ts = MonotonicDeadline(deadline);
    for (;;) {
        if (sem_clockwait(&sem, CLOCK_MONOTONIC, &ts) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// pw-jack's libjack reads these when a client opens. setenv without overwriting: the user's own
// settings win, and once set they stay for every later client of the program alike.
void AskPipeWire(const JackClient::Options& o) {
    if (!o.pipewireLatency.empty()) setenv("PIPEWIRE_LATENCY", o.pipewireLatency.c_str(), 0);
    if (o.pipewireQuantumMayChange) setenv("PIPEWIRE_PROPS", "{ node.lock-quantum = false }", 0);
}

}  // namespace

JackClient::JackClient(Options options)
    : options_(std::move(options)), assembler_(std::make_unique<SysExAssembler>()) {
    sem_init(&received_, 0, 0);
    sem_init(&sent_, 0, 0);
    sem_init(&graphChanged_, 0, 0);
}

bool JackClient::OpenClient(jack_options_t flags, jack_status_t* status, const AnswerWait& wait) {
    const Options& o = options_;
    if (wait.unanswered == nullptr) {
        client_ = jack_client_open(o.clientName.c_str(), flags, status);
        return true;
    }
    // On the request thread, which a server that never answers holds instead of the caller. The
    // eventfd says it is done, so the caller can wait for that and the interrupt in one poll.
    struct Done {
        int fd = ::eventfd(0, EFD_CLOEXEC);
        std::atomic<jack_status_t> status{};
        ~Done() {
            if (fd >= 0) ::close(fd);
        }
    };
    auto done = std::make_shared<Done>();
    if (done->fd < 0) {
        client_ = jack_client_open(o.clientName.c_str(), flags, status);
        return true;
    }
    requests_.Queue([this, done, flags] {
        jack_status_t s{};
        lateClient_.store(jack_client_open(options_.clientName.c_str(), flags, &s));
        done->status.store(s);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(done->fd, &one, sizeof one);
    });
    pollfd fds[2] = {{done->fd, POLLIN, 0}, {wait.interruptFd, POLLIN, 0}};
    const auto deadline = std::chrono::steady_clock::now() + wait.limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int n = ::poll(fds, wait.interruptFd >= 0 ? 2 : 1,
                             static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (n < 0 && errno == EINTR) continue;
        if (n > 0 && (fds[0].revents & POLLIN)) break;
        return false;  // out of time, interrupted, or a failed poll
    }
    client_ = lateClient_.exchange(nullptr);
    *status = done->status.load();
    return true;
}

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
    if (!self->OpenClient(static_cast<jack_options_t>(flags), &status, wait)) {
        const bool interrupted = wait.interruptFd >= 0 && [&] {
            pollfd p{wait.interruptFd, POLLIN, 0};
            return ::poll(&p, 1, 0) > 0;
        }();
        char limit[32];
        std::snprintf(limit, sizeof limit, "%.1f s", wait.limit.count() / 1000.0);
        *wait.unanswered = std::move(self);
        return fail(interrupted ? "JACK: interrupted while waiting for the server to answer"
                                : std::string("JACK: the server does not answer (nothing within ") +
                                      limit + "; stopped?)");
    }
    if (self->client_ == nullptr) {
        if (status & JackNameNotUnique)
            return fail("JACK: the name \"" + o.clientName + "\" is taken");
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        char code[16];
        std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(status));
        return fail(std::string("JACK: no server \"") + (server ? server : "default") +
                    "\" answers (status " + code + ")");
    }
    self->inbox_ = jack_ringbuffer_create(kInboxSize);
    if (self->inbox_ == nullptr) return fail("JACK: out of memory");
    jack_ringbuffer_mlock(self->inbox_);
    self->outbox_ = jack_ringbuffer_create(kOutboxSize);
    if (self->outbox_ == nullptr) return fail("JACK: out of memory");
    jack_ringbuffer_mlock(self->outbox_);

    self->inPort_ = jack_port_register(self->client_, o.inPortName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                       JackPortIsInput, 0);
    self->outPort_ = jack_port_register(self->client_, o.outPortName.c_str(),
                                        JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (self->inPort_ == nullptr || self->outPort_ == nullptr)
        return fail("JACK: cannot register MIDI ports (" + LastJackError() + ")");

    if (jack_set_process_callback(self->client_, ProcessCallback, self.get()) != 0)
        return fail("JACK: cannot set the process callback");
    jack_on_info_shutdown(self->client_, ShutdownCallback, self.get());
    jack_set_thread_init_callback(self->client_, ThreadInitCallback, self.get());
    if (jack_set_port_connect_callback(self->client_, PortConnectCallback, self.get()) != 0 ||
        jack_set_graph_order_callback(self->client_, GraphOrderCallback, self.get()) != 0 ||
        jack_set_xrun_callback(self->client_, XrunCallback, self.get()) != 0 ||
        jack_set_port_registration_callback(self->client_, PortRegistrationCallback, self.get()) !=
            0)
        return fail("JACK: cannot set the graph callbacks");

    JackClient* raw = self.get();
    self->deliverer_ = std::thread([raw] { raw->DeliverLoop(); });
    self->alive_.store(true, std::memory_order_release);
    if (o.activateAtOpen && !self->Activate()) {
        self->alive_.store(false, std::memory_order_release);
        return fail("JACK: cannot activate the client (" + LastJackError() + ")");
    }
    return self;
}

bool JackClient::Activate() {
    // Waits for the server, so on the request thread and bounded; the result is shared, since a
    // request that outlives its wait still runs.
    auto activated = std::make_shared<std::atomic<bool>>(false);
    const bool ran = requests_.Run(
        [this, activated] {
            if (alive()) activated->store(jack_activate(client_) == 0);
        },
        midi_timing::kJackRequestLimit);
    return ran && activated->load();
}

void JackClient::Deactivate() {
    requests_.Queue([this] {
        if (alive()) jack_deactivate(client_);
    });
}

bool JackClient::CloseWithin(std::chrono::milliseconds limit) {
    if (!closeQueued_) {
        closeQueued_ = true;
        // Closing also deactivates and unregisters the ports: once it returns, Process and the
        // callbacks are done. It waits for the server as long as the server takes. A client
        // whose opener stopped waiting is closed once its open has returned (queued first).
        requests_.Queue([this] {
            alive_.store(false, std::memory_order_release);  // requests queued later do nothing
            if (serverGone_.load(std::memory_order_acquire)) AwaitJackThreadsEnded();
            if (client_ != nullptr) jack_client_close(client_);
            if (jack_client_t* late = lateClient_.exchange(nullptr)) jack_client_close(late);
        });
    }
    return requests_.Drain(limit);
}

JackClient::~JackClient() {
    CloseWithin(std::chrono::milliseconds(0));
    requests_.Finish();
    stopping_.store(true, std::memory_order_release);
    sem_post(&received_);
    if (deliverer_.joinable()) deliverer_.join();
    if (inbox_ != nullptr) jack_ringbuffer_free(inbox_);
    if (outbox_ != nullptr) jack_ringbuffer_free(outbox_);
    sem_destroy(&received_);
    sem_destroy(&sent_);
    sem_destroy(&graphChanged_);
}

std::string JackClient::clientName() const {
    return client_ != nullptr ? jack_get_client_name(client_) : std::string();
}

std::string JackClient::ShutdownReason() const {
    if (alive()) return {};
    return shutdownReason_.data();
}

void JackClient::SetReceiver(SysExCallback receiver) {
    const bool on = static_cast<bool>(receiver);
    if (!on) receiving_.store(false, std::memory_order_release);
    if (std::this_thread::get_id() == deliverer_.get_id()) {
        receiver_ = std::move(receiver);  // called from the receiver itself: the lock is ours
    } else {
        std::lock_guard lock(receiverMutex_);
        receiver_ = std::move(receiver);
    }
    if (on) receiving_.store(true, std::memory_order_release);
}

int JackClient::ProcessCallback(jack_nframes_t frames, void* self) {
    static_cast<JackClient*>(self)->Process(frames);
    return 0;
}

void JackClient::NoteJackThread(JackThread which) {
    jackThreads_[which].store(gettid(), std::memory_order_release);
}

void JackClient::AwaitJackThreadsEnded() const {
    const auto deadline = std::chrono::steady_clock::now() + midi_timing::kJackThreadsEndLimit;
    for (const auto& thread : jackThreads_) {
        const pid_t tid = thread.load(std::memory_order_acquire);
        if (tid == 0 || tid == gettid()) continue;
        const std::string task = "/proc/self/task/" + std::to_string(tid);
        while (::access(task.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void JackClient::ThreadInitCallback(void* arg) {
    static_cast<JackClient*>(arg)->NoteJackThread(kProcessThread);
}

void JackClient::ShutdownCallback(jack_status_t, const char* reason, void* arg) {
    auto* self = static_cast<JackClient*>(arg);
    self->NoteJackThread(kShutdownThread);
    std::strncpy(self->shutdownReason_.data(), reason != nullptr ? reason : "server gone",
                 self->shutdownReason_.size() - 1);
    self->alive_.store(false, std::memory_order_release);
    self->serverGone_.store(true, std::memory_order_release);
    // A waiting sender finds out at once; one waiting for its turn, once that sender gives the
    // slot back. The delivery thread tells the gone handler: this runs like a signal handler,
    // no locks here.
    sem_post(&self->sent_);
    sem_post(&self->received_);
    if (self->options_.onServerGone) self->options_.onServerGone();
}

void JackClient::PortConnectCallback(jack_port_id_t a, jack_port_id_t b, int connect, void* arg) {
    auto* self = static_cast<JackClient*>(arg);
    self->NoteJackThread(kNotificationThread);
    sem_post(&self->graphChanged_);
    self->OnConnection(a, b, connect != 0);
}

int JackClient::GraphOrderCallback(void* arg) {
    auto* self = static_cast<JackClient*>(arg);
    self->NoteJackThread(kNotificationThread);
    sem_post(&self->graphChanged_);
    return 0;
}

int JackClient::XrunCallback(void* arg) {
    auto* self = static_cast<JackClient*>(arg);
    self->NoteJackThread(kNotificationThread);
    const uint64_t n = self->xruns_.fetch_add(1, std::memory_order_relaxed) + 1;
    self->Notice("xrun " + std::to_string(n) + ": the graph missed its time");
    return 0;
}

uint64_t JackClient::TroubleCount() const {
    return xruns_.load(std::memory_order_relaxed) + missedCycles_.load(std::memory_order_relaxed) +
           repeatedInput_.load(std::memory_order_relaxed) + lost_.load(std::memory_order_relaxed) +
           foreignInputDropped_.load(std::memory_order_relaxed);
}

// A cycle that does not start where the one before ended was missed; input exactly like the
// cycle before's (every event, its time and its bytes) is what a writer that missed its cycle
// leaves in its buffer, read again. The device answers each request once; but a request we wrote
// in the cycle before can be answered in this one with the very bytes and time of the answer
// before it (a round trip of one period), so only input repeated over a cycle in which we wrote
// nothing counts. A true repeat costs at most a read-back.
void JackClient::WatchCycles(jack_nframes_t frames, void* inputBuffer, jack_nframes_t events) {
    const jack_nframes_t start = jack_last_frame_time(client_);
    const bool consecutive = cycleSeen_ && start == lastCycleStart_ + frames;
    if (cycleSeen_ && !consecutive) missedCycles_.fetch_add(1, std::memory_order_relaxed);
    cycleSeen_ = true;
    lastCycleStart_ = start;

    uint64_t hash = 0;
    if (events > 0) {
        hash = 1469598103934665603ull;  // FNV-1a
        const auto mix = [&hash](uint64_t v) { hash = (hash ^ v) * 1099511628211ull; };
        for (jack_nframes_t i = 0; i < events; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, inputBuffer, i) != 0) continue;
            mix(event.time);
            mix(event.size);
            for (size_t b = 0; b < event.size; ++b) mix(event.buffer[b]);
        }
        if (hash == 0) hash = 1;
    }
    if (consecutive && hash != 0 && hash == lastInputHash_ && !wroteOutput_)
        repeatedInput_.fetch_add(1, std::memory_order_relaxed);
    lastInputHash_ = hash;
}

void JackClient::OnConnection(jack_port_id_t a, jack_port_id_t b, bool connected) {
    jack_port_t* from = jack_port_by_id(client_, a);
    jack_port_t* to = jack_port_by_id(client_, b);
    if (from == nullptr || to == nullptr) return;
    const std::string source = jack_port_name(from);
    const std::string target = jack_port_name(to);
    if (to != inPort_ && from != outPort_) return;  // not ours
    if (connected && to == inPort_ && options_.onlyFromSource && source != InputSource()) {
        // Calls that wait for the server are not allowed here: the request thread undoes it.
        foreignUndone_.fetch_add(1, std::memory_order_relaxed);
        Notice("undoing the connection " + source + " -> " + target +
               ": only the device may send to this port");
        requests_.Queue([this, source] {
            if (alive() && source != InputSource())
                jack_disconnect(client_, source.c_str(), jack_port_name(inPort_));
        });
        return;
    }
    Notice((connected ? "connected " : "disconnected ") + source + " -> " + target);
}

std::string JackClient::InputSource() {
    std::lock_guard lock(sourceMutex_);
    return sourceName_;
}

void JackClient::SetInputSource(const std::string& port) {
    std::lock_guard lock(sourceMutex_);
    sourceName_ = port;
    if (port.empty() || port.size() >= kPortNameCapacity) {
        sourceForProcess_.store(nullptr, std::memory_order_release);
        return;
    }
    std::array<char, kPortNameCapacity>& buffer = sourceBuffers_[nextBuffer_];
    nextBuffer_ = 1 - nextBuffer_;
    std::memcpy(buffer.data(), port.c_str(), port.size() + 1);
    sourceForProcess_.store(buffer.data(), std::memory_order_release);
}

void JackClient::UndoForeignInputConnections() {
    requests_.Queue([this] {
        if (!alive()) return;
        const char** connections = jack_port_get_connections(inPort_);
        if (connections == nullptr) return;
        const std::string source = InputSource();
        for (const char** c = connections; *c != nullptr; ++c) {
            if (*c == source) continue;
            foreignUndone_.fetch_add(1, std::memory_order_relaxed);
            Notice(std::string("undoing the connection ") + *c + " -> " + jack_port_name(inPort_) +
                   ": only the device may send to this port");
            jack_disconnect(client_, *c, jack_port_name(inPort_));
        }
        jack_free(connections);
    });
}

void JackClient::PortRegistrationCallback(jack_port_id_t port, int registered, void* arg) {
    auto* self = static_cast<JackClient*>(arg);
    self->NoteJackThread(kNotificationThread);
    // The port's name is still there while its unregistration is told, though a lookup by name
    // may still find the port.
    jack_port_t* p = jack_port_by_id(self->client_, port);
    if (p == nullptr) return;
    const std::string name = jack_port_name(p);
    const std::string ours = std::string(jack_get_client_name(self->client_)) + ":";
    if (name.compare(0, ours.size(), ours) == 0) return;  // our own ports are no news
    std::lock_guard lock(self->registrationMutex_);
    if (self->onRegistration_) self->onRegistration_(registered != 0, name);
}

void JackClient::SetPortRegistrationHandler(std::function<void(bool, const std::string&)> handler) {
    std::lock_guard lock(registrationMutex_);
    onRegistration_ = std::move(handler);
}

void JackClient::SetInputLossHandler(std::function<void()> handler) {
    std::lock_guard lock(lossMutex_);
    onInputLoss_ = std::move(handler);
}

void JackClient::SetNoticeHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(noticeMutex_);
    onNotice_ = std::move(handler);
}

void JackClient::Notice(const std::string& text) {
    std::lock_guard lock(noticeMutex_);
    if (onNotice_) onNotice_(text);
}

bool JackClient::WaitForGraph(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    graphWaiters_.fetch_add(1, std::memory_order_acq_rel);
    bool held = holds();
    while (!held && alive() && WaitUntil(graphChanged_, deadline)) held = holds();
    graphWaiters_.fetch_sub(1, std::memory_order_acq_rel);
    return held || holds();
}

void JackClient::Process(jack_nframes_t frames) {
    // A graph change shows in our view of it from some cycle on; a wait for one looks each time.
    if (graphWaiters_.load(std::memory_order_acquire) > 0) sem_post(&graphChanged_);
    ReceiveInput(frames);
    WriteOutput(frames);
}

void JackClient::ReceiveInput(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(inPort_, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    WatchCycles(frames, buffer, count);
    if (!receiving_.load(std::memory_order_acquire)) {
        assembler_->Reset();
        return;
    }
    // JACK mixes every connection's events into one buffer and says nothing of where each came
    // from: while anything but the source is connected, the period's input cannot be trusted.
    if (count > 0 && options_.onlyFromSource && !InputFromSourceOnly()) {
        foreignInputDropped_.fetch_add(1, std::memory_order_relaxed);
        assembler_->Reset();
        return;
    }
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0) continue;
        assembler_->Feed({event.buffer, event.size}, [this](std::span<const uint8_t> message) {
            if (!message_ring::Write(inbox_, message)) {
                lost_.fetch_add(1, std::memory_order_relaxed);
                sem_post(&received_);  // the delivery thread tells of the loss
                return;
            }
            sem_post(&received_);
        });
    }
}

bool JackClient::InputFromSourceOnly() const {
    // Both read the graph as this cycle sees it, without locks or allocation.
    const char* source = sourceForProcess_.load(std::memory_order_acquire);
    return source != nullptr && jack_port_connected(inPort_) == 1 &&
           jack_port_connected_to(inPort_, source) == 1;
}

void JackClient::WriteOutput(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(outPort_, frames);
    jack_midi_clear_buffer(buffer);
    int expected = kPending;
    if (slotState_.compare_exchange_strong(expected, kTaking, std::memory_order_acq_rel)) {
        // A JACK MIDI event must fit in one period's port buffer; a larger one is refused, never
        // cut.
        const bool fits = slotSize_ <= jack_midi_max_event_size(buffer) &&
                          jack_midi_event_write(buffer, 0, slot_.data(), slotSize_) == 0;
        slotState_.store(fits ? kSent : kRefused, std::memory_order_release);
        sem_post(&sent_);
    }
    WritePosted(buffer);
    wroteOutput_ = jack_midi_get_event_count(buffer) > 0;
}

void JackClient::WritePosted(void* buffer) {
    while (const std::optional<uint32_t> size = message_ring::Peek(outbox_)) {
        jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, *size);
        if (event == nullptr) {
            // No room left in this period: the next one takes it, unless it can never fit.
            if (jack_midi_get_event_count(buffer) > 0) return;
            message_ring::Skip(outbox_, *size);
            postsDropped_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        message_ring::Read(outbox_, *size, event);
    }
}

int JackClient::Post(std::span<const uint8_t> message) {
    if (message.empty() || !alive()) return 0;
    std::lock_guard lock(postMutex_);
    if (!message_ring::Write(outbox_, message)) {
        postsDropped_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    return 1;
}

void JackClient::WakeSenders() {
    {
        std::lock_guard lock(slotMutex_);  // a sender between its look and its wait sees it
    }
    slotFreed_.notify_all();
    sem_post(&sent_);
}

int JackClient::Send(std::span<const uint8_t> message, std::string* error,
                     const std::atomic<bool>* cancelled) {
    const auto isCancelled = [cancelled] {
        return cancelled != nullptr && cancelled->load(std::memory_order_acquire);
    };
    auto fail = [&](const char* reason) {
        if (error) *error = reason;
        return 0;
    };
    if (message.empty()) return fail("empty message");
    if (message.size() > kSlotCapacity) return fail("message too large for a JACK MIDI event");
    auto deadline = std::chrono::steady_clock::now() + options_.sendLimit;
    {
        std::unique_lock lock(slotMutex_);
        if (!slotFreed_.wait_until(lock, deadline,
                                   [&] { return !slotHeld_ || !alive() || isCancelled(); }))
            return fail("JACK did not take the earlier messages in time");
        if (!alive()) return fail("the JACK server has gone away");
        if (isCancelled()) return fail("the port was closed");
        slotHeld_ = true;
    }
    struct Release {
        JackClient& c;
        ~Release() {
            {
                std::lock_guard lock(c.slotMutex_);
                c.slotHeld_ = false;
            }
            c.slotFreed_.notify_one();
        }
    } release{*this};
    if (slotState_.load(std::memory_order_acquire) == kTaking)
        return fail("JACK is still writing an earlier message");
    // Posts left over from an earlier send that gave up are not ours.
    while (sem_trywait(&sent_) == 0) {
    }
    std::memcpy(slot_.data(), message.data(), message.size());
    slotSize_ = message.size();
    slotState_.store(kPending, std::memory_order_release);

    bool extended = false;
    for (;;) {
        // A closed port need not wait, unless Process is writing its message right now.
        const bool closing =
            isCancelled() && slotState_.load(std::memory_order_acquire) == kPending;
        const bool woken = closing || WaitUntil(sent_, deadline);
        const int state = slotState_.load(std::memory_order_acquire);
        if (state == kSent || state == kRefused) {
            slotState_.store(kIdle, std::memory_order_relaxed);
            return state == kSent ? 1 : fail("message does not fit a JACK period's MIDI buffer");
        }
        if (woken && alive() && !isCancelled()) continue;  // not for this message
        // Gone, closed or late: take the message back unless Process holds it right now.
        int expected = kPending;
        if (slotState_.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel))
            return fail(!alive()        ? "the JACK server has gone away"
                        : isCancelled() ? "the port was closed"
                                        : "JACK did not take the message in time");
        if (!alive() || extended) {
            // Process started on it and never finished: the server died under it. The slot stays
            // taken, so nothing can write it again; every later send fails above.
            return fail("the JACK server has gone away");
        }
        extended = true;  // Process is writing it now; that takes microseconds
        deadline = std::chrono::steady_clock::now() + midi_timing::kJackSendFinish;
    }
}

void JackClient::SetGoneHandler(std::function<void()> onGone) {
    std::lock_guard lock(goneMutex_);
    onGone_ = std::move(onGone);
    if (goneNoticed_ && onGone_) onGone_();
}

void JackClient::NoticeServerGone() {
    {
        std::lock_guard lock(goneMutex_);
        if (goneNoticed_) return;
        goneNoticed_ = true;
        if (onGone_) onGone_();
    }
    Notice("the JACK server has gone away: " + ShutdownReason());
}

void JackClient::DeliverLoop() {
    std::vector<uint8_t> message;
    for (;;) {
        while (sem_wait(&received_) != 0 && errno == EINTR) {
        }
        if (stopping_.load(std::memory_order_acquire)) return;
        if (serverGone_.load(std::memory_order_acquire)) NoticeServerGone();
        while (const std::optional<uint32_t> size = message_ring::Peek(inbox_)) {
            message.resize(*size);
            message_ring::Read(inbox_, *size, message.data());
            std::lock_guard lock(receiverMutex_);
            if (receiver_) receiver_(message);
        }
        if (const uint64_t lost = lost_.load(std::memory_order_relaxed); lost != lossesTold_) {
            lossesTold_ = lost;
            std::lock_guard lock(lossMutex_);
            if (onInputLoss_) onInputLoss_();
        }
    }
}

}  // namespace rqt60

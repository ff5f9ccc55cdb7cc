#include "midi/alsa/alsa_midi_system.h"

#include <cerrno>
#include <optional>

namespace rqt60 {
namespace {

// Our ports offer nothing to others: the kernel lets a client connect a port of another's only
// where that port allows subscription, so only we can connect ours (to the device's).
constexpr unsigned kInputCaps = SND_SEQ_PORT_CAP_WRITE;
constexpr unsigned kOutputCaps = SND_SEQ_PORT_CAP_READ;
constexpr unsigned kPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

// Keeps the order of the ports, so an index into the names is also an index into `ports`; FindPort
// depends on that.
std::vector<std::string> Names(const std::vector<AlsaPort>& ports) {
    std::vector<std::string> names;
    names.reserve(ports.size());
    for (const AlsaPort& port : ports) names.push_back(port.name);
    return names;
}

AlsaAddress Address(const snd_seq_addr_t& a) {
    return {a.client, a.port};
}

}  // namespace

// An open input's state, shared by its connection and the reader thread.
struct AlsaMidiSystem::InputState {
    AlsaAddress source;
    std::string sourceName;
    SysExCallback onMessage;
    SysExAssembler assembler;     // the reader thread's
    bool gone = false;            // under connectionsMutex_
    std::set<int> strangersSeen;  // the reader thread's: each stranger noticed once
};

// Owned jointly by the Output and the outputs_ map, so PeerGone can mark it while a send is
// reading it.
struct AlsaMidiSystem::OutputState {
    AlsaAddress target;
    std::string targetName;
    // Set by PeerGone under connectionsMutex_ but read by Send without it, hence atomic.
    std::atomic<bool> gone{false};
};

// Destroying this object is what closes the input; it holds only the port number, while the state
// stays in inputs_.
class AlsaMidiSystem::Input : public MidiInputConnection {
  public:
    Input(AlsaMidiSystem& system, int port) : system_(system), port_(port) {}
    ~Input() override { system_.CloseInput(port_); }

  private:
    AlsaMidiSystem& system_;
    const int port_;
};

class AlsaMidiSystem::Output : public MidiOutputConnection {
  public:
    Output(AlsaMidiSystem& system, int port, std::shared_ptr<OutputState> state)
        : system_(system), port_(port), state_(std::move(state)) {}
    ~Output() override { system_.CloseOutput(port_); }

    // Returns 1 when the sequencer took the message and 0 with a reason otherwise. The checks run
    // from cheap to costly: our own flags first, then a request to the sequencer, then the send
    // itself.
    int Send(std::span<const uint8_t> message, std::string* error = nullptr) override {
        auto fail = [error](std::string reason) {
            if (error) *error = std::move(reason);
            return 0;
        };
        if (message.empty()) return fail("empty message");
        if (cancelled_.load(std::memory_order_acquire)) return fail("the port was closed");
        // Pieces of two messages must not interleave: the receiver joins them by our port.
        std::lock_guard lock(sendMutex_);
        if (state_->gone.load(std::memory_order_acquire))
            return fail("ALSA: " + state_->targetName + " has gone away");
        // The sequencer drops a message to a port that has gone without a word, and a new port
        // may have its address by now: ask whether our connection still stands, in one request.
        const AlsaAddress ours{system_.sequencer_->client(), port_};
        if (!system_.sequencer_->WithHandle(
                [&](snd_seq_t* seq) { return AlsaPortsConnected(seq, ours, state_->target); }))
            return fail("ALSA: no longer connected to " + state_->targetName);
        // Collected apart from *error so that the target's name can be added to it.
        std::string why;
        const int r = system_.sequencer_->SendSysEx(port_, message, &why);
        if (r == 0) return 1;
        // A USB device unplugged: its port refuses what is sent while it still stands, and the
        // sequencer announces its exit only once the port's pending output has drained or given
        // up (seconds later). The refusal says it first.
        if (r == -ENOENT || r == -ENODEV || r == -ENXIO) system_.PeerGone(state_->target);
        return fail(why + " for " + state_->targetName);
    }

    // A direct send never waits for the receiver: posting is sending.
    int Post(std::span<const uint8_t> message) override { return Send(message); }
    // Takes no lock, so it returns at once even while another thread is inside Send.
    void Cancel() override { cancelled_.store(true, std::memory_order_release); }

  private:
    AlsaMidiSystem& system_;
    const int port_;
    const std::shared_ptr<OutputState> state_;
    std::mutex sendMutex_;  // one message at a time leaves this port
    std::atomic<bool> cancelled_{false};
};

// Everything the reader uses must be in place before Start: client_, announcePort_ and the
// connection to the announcements. A failure at any step returns nullptr and destroys the
// half-built system, whose destructor copes with a missing sequencer_.
std::unique_ptr<AlsaMidiSystem> AlsaMidiSystem::Open(const std::string& clientName,
                                                     std::string* error) {
    std::unique_ptr<AlsaMidiSystem> system(new AlsaMidiSystem(clientName));
    AlsaMidiSystem* raw = system.get();
    AlsaSequencer::Options options;
    options.clientName = clientName;
    options.onEvent = [raw](const snd_seq_event_t& event) { raw->OnEvent(event); };
    options.onOverflow = [raw] { raw->OnOverflow(); };
    system->sequencer_ = AlsaSequencer::Open(std::move(options), error);
    if (!system->sequencer_) return nullptr;
    system->client_ = system->sequencer_->client();
    system->announcePort_ = system->sequencer_->CreatePort("announcements", SND_SEQ_PORT_CAP_WRITE,
                                                           SND_SEQ_PORT_TYPE_APPLICATION, error);
    if (system->announcePort_ < 0) return nullptr;
    const AlsaAddress announce{SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE};
    const AlsaAddress ours{system->sequencer_->client(), system->announcePort_};
    if (!system->sequencer_->WithHandle(
            [&](snd_seq_t* seq) { return ConnectAlsaPorts(seq, announce, ours, error); }))
        return nullptr;
    if (!system->sequencer_->Start(error)) return nullptr;
    return system;
}

AlsaMidiSystem::~AlsaMidiSystem() {
    closer_.Finish();    // its deletions use the sequencer
    sequencer_.reset();  // joins the reader, which calls into the fields below
}

bool AlsaMidiSystem::CloseWithin(std::chrono::milliseconds limit) {
    return closer_.Drain(limit);
}

std::vector<std::string> AlsaMidiSystem::InputPortNames() {
    return Names(sequencer_->WithHandle(
        [&](snd_seq_t* seq) { return ListAlsaPorts(seq, AlsaDirection::Readable, clientName_); }));
}

std::vector<std::string> AlsaMidiSystem::OutputPortNames() {
    return Names(sequencer_->WithHandle(
        [&](snd_seq_t* seq) { return ListAlsaPorts(seq, AlsaDirection::Writable, clientName_); }));
}

// Searches a fresh listing and returns the entry at the index found: with ports A and B, asking
// for B gives index 1 and so ports[1]. The copy carries the address used to connect, which may be
// out of date if the port goes away in between.
std::optional<AlsaPort> AlsaMidiSystem::FindPort(AlsaDirection direction, const std::string& name,
                                                 std::string* error) {
    const auto ports = sequencer_->WithHandle(
        [&](snd_seq_t* seq) { return ListAlsaPorts(seq, direction, clientName_); });
    const int index = FindPortByName(
        Names(ports), name, direction == AlsaDirection::Readable ? "input" : "output", error);
    if (index < 0) return std::nullopt;
    return ports[static_cast<size_t>(index)];
}

// The port's address: it stays while the port does, however other clients come and go and
// rename it ("NAME (2)" becoming "NAME").
std::string AlsaMidiSystem::PortIdentity(const std::string& name) {
    const auto port = FindPort(AlsaDirection::Writable, name, nullptr);
    return port ? "alsa:" + AddressText(port->address) : std::string();
}

std::unique_ptr<MidiInputConnection> AlsaMidiSystem::OpenInput(const std::string& name,
                                                               SysExCallback onMessage,
                                                               std::string* error) {
    const auto source = FindPort(AlsaDirection::Readable, name, error);
    if (!source) return nullptr;
    const int port = sequencer_->CreatePort("in", kInputCaps, kPortType, error);
    if (port < 0) return nullptr;
    auto state = std::make_shared<InputState>();
    state->source = source->address;
    state->sourceName = name;
    state->onMessage = std::move(onMessage);
    {
        // Before connecting: the first events may come at once.
        std::lock_guard lock(connectionsMutex_);
        inputs_[port] = state;
    }
    const AlsaAddress ours{sequencer_->client(), port};
    if (!sequencer_->WithHandle(
            [&](snd_seq_t* seq) { return ConnectAlsaPorts(seq, source->address, ours, error); })) {
        // Undoes both earlier steps: the entry in inputs_ and the port itself.
        CloseInput(port);
        return nullptr;
    }
    Notice("connected " + name + " -> " + clientName_ + ":in " + AddressText(ours));
    return std::make_unique<Input>(*this, port);
}

std::unique_ptr<MidiOutputConnection> AlsaMidiSystem::OpenOutput(const std::string& name,
                                                                 std::string* error) {
    const auto target = FindPort(AlsaDirection::Writable, name, error);
    if (!target) return nullptr;
    const int port = sequencer_->CreatePort("out", kOutputCaps, kPortType, error);
    if (port < 0) return nullptr;
    auto state = std::make_shared<OutputState>();
    state->target = target->address;
    state->targetName = name;
    {
        std::lock_guard lock(connectionsMutex_);
        // Registered before connecting, so a departure announced in between already marks this
        // output.
        outputs_[port] = state;
    }
    const AlsaAddress ours{sequencer_->client(), port};
    if (!sequencer_->WithHandle(
            [&](snd_seq_t* seq) { return ConnectAlsaPorts(seq, ours, target->address, error); })) {
        CloseOutput(port);
        return nullptr;
    }
    Notice("connected " + clientName_ + ":out " + AddressText(ours) + " -> " + name);
    return std::make_unique<Output>(*this, port, std::move(state));
}

void AlsaMidiSystem::CloseInput(int port) {
    {
        // Waits for a delivery in progress: no call once this returns.
        std::lock_guard lock(connectionsMutex_);
        // The entry goes before the port does, so events that still arrive at the port find no
        // input and are dropped.
        inputs_.erase(port);
    }
    closer_.Queue([this, port] { sequencer_->DeletePort(port); });
}

void AlsaMidiSystem::CloseOutput(int port) {
    {
        std::lock_guard lock(connectionsMutex_);
        // The Output still holds its own reference, so its state outlives this erase.
        outputs_.erase(port);
    }
    closer_.Queue([this, port] { sequencer_->DeletePort(port); });
}

void AlsaMidiSystem::OnEvent(const snd_seq_event_t& event) {
    // Anything else sent to the announcement port falls through and ends at the lookup below,
    // since that port is never in inputs_.
    if (event.dest.port == announcePort_ && event.source.client == SND_SEQ_CLIENT_SYSTEM) {
        OnAnnounce(event);
        return;
    }
    if (event.type != SND_SEQ_EVENT_SYSEX || !snd_seq_ev_is_variable(&event)) return;
    // Filled under the lock but reported after it, so the notice handler never runs with
    // connectionsMutex_ held here.
    std::string strangerNotice;
    {
        std::lock_guard lock(connectionsMutex_);
        auto it = inputs_.find(event.dest.port);
        if (it == inputs_.end()) return;  // closed meanwhile
        InputState& input = *it->second;
        const AlsaAddress from = Address(event.source);
        if (!(from == input.source)) {
            // Only the device speaks on this port; whoever else sends to it straight, by our
            // address, is not heard.
            strangerEvents_.fetch_add(1, std::memory_order_relaxed);
            // One number per address, as 129:2 gives 129 * 256 + 2 = 33026. The insert succeeds
            // only the first time, so a stranger sending a thousand events causes one notice but
            // adds a thousand to the count.
            const int key = from.client * 256 + from.port;
            if (input.strangersSeen.insert(key).second) {
                strangerNotice = "dropping what " + AddressText(from) + " sends to " + clientName_ +
                                 ":in: only " + input.sourceName + " may send to this port";
            }
        } else {
            const auto* bytes = static_cast<const uint8_t*>(event.data.ext.ptr);
            const size_t length = event.data.ext.len;
            // The callback runs with connectionsMutex_ held, so it must not open or close a
            // connection of this system: that would lock the same mutex again on this thread. It
            // should also be quick, as other opens and closes wait for it.
            input.assembler.Feed({bytes, length}, [&](std::span<const uint8_t> message) {
                if (input.onMessage) input.onMessage(message);
            });
        }
    }
    if (!strangerNotice.empty()) Notice(strangerNotice);
}

void AlsaMidiSystem::OnAnnounce(const snd_seq_event_t& event) {
    switch (event.type) {
        case SND_SEQ_EVENT_CLIENT_START:
        case SND_SEQ_EVENT_CLIENT_CHANGE:
        case SND_SEQ_EVENT_PORT_START:
        case SND_SEQ_EVENT_PORT_CHANGE:
            break;
        case SND_SEQ_EVENT_CLIENT_EXIT:
            // Port -1 stands for every port of the client.
            PeerGone({event.data.addr.client, -1});
            break;
        case SND_SEQ_EVENT_PORT_EXIT:
            PeerGone(Address(event.data.addr));
            break;
        default:
            return;  // connections made and undone change no listing
    }
    // Checked only after PeerGone has run. Without it, each connection we open or close would
    // report a change of ports.
    if (event.data.addr.client == client_) return;  // our own ports come and go
    std::lock_guard lock(handlersMutex_);
    // Runs under handlersMutex_, so the handler must not set a handler or open a connection, which
    // ends in a Notice; both lock that mutex again.
    if (onPortsChanged_) onPortsChanged_();
}

// Called by the reader for announcements and by a sending thread whose message was refused. The
// gone flags let only the first call report a connection: after {24, 0} has marked an input and an
// output there, a later {24, -1} finds nothing new and returns without a notice.
void AlsaMidiSystem::PeerGone(AlsaAddress gone) {
    // {24, -1} matches 24:0 and 24:1; {24, 0} matches 24:0 alone.
    const auto matches = [&gone](AlsaAddress a) {
        return a.client == gone.client && (gone.port < 0 || a.port == gone.port);
    };
    std::vector<std::string> names;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto& [port, input] : inputs_) {
            if (input->gone || !matches(input->source)) continue;
            input->gone = true;
            // The lock matters here: on a sending thread, this could otherwise run while the
            // reader feeds the same assembler.
            input->assembler.Reset();
            names.push_back(input->sourceName);
        }
        for (auto& [port, output] : outputs_) {
            // The address is tested first because exchange sets the flag: the other way round,
            // unrelated outputs would be marked as gone. Its old value tells whether this was
            // already reported.
            if (!matches(output->target) || output->gone.exchange(true)) continue;
            names.push_back(output->targetName);
        }
    }
    if (names.empty()) return;
    for (const std::string& name : names) Notice(name + " has gone away");
    std::lock_guard lock(handlersMutex_);
    // Called once per departure, however many connections it ended, and after their notices.
    if (onPeerGone_) onPeerGone_();
}

void AlsaMidiSystem::OnOverflow() {
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto& [port, input] : inputs_) input->assembler.Reset();
    }
    Notice("the input overflowed: the sequencer dropped what it held for us");
    std::lock_guard lock(handlersMutex_);
    if (onInputLoss_) onInputLoss_();
}

void AlsaMidiSystem::SetInputLossHandler(std::function<void()> onLoss) {
    std::lock_guard lock(handlersMutex_);
    onInputLoss_ = std::move(onLoss);
}

// Runs on whichever thread has something to say, the reader's or a caller's; handlersMutex_ keeps
// the calls one at a time.
void AlsaMidiSystem::Notice(const std::string& text) {
    std::lock_guard lock(handlersMutex_);
    if (onNotice_) onNotice_(text);
}

// Waits for a running handler, so once this returns the old one is neither running nor called
// again. The other two setters work alike; an empty function turns a handler off.
void AlsaMidiSystem::SetPeerGoneHandler(std::function<void()> onPeerGone) {
    std::lock_guard lock(handlersMutex_);
    onPeerGone_ = std::move(onPeerGone);
}

void AlsaMidiSystem::SetPortsChangedHandler(std::function<void()> onChanged) {
    std::lock_guard lock(handlersMutex_);
    onPortsChanged_ = std::move(onChanged);
}

void AlsaMidiSystem::SetNoticeHandler(std::function<void(const std::string&)> onNotice) {
    std::lock_guard lock(handlersMutex_);
    onNotice_ = std::move(onNotice);
}

// Adds up three counters read one after another, so the sum is not a snapshot of one moment.
// Strangers count per event, not per sender.
uint64_t AlsaMidiSystem::TroubleCount() const {
    return sequencer_->inputOverflows() + sequencer_->EventsLost() +
           strangerEvents_.load(std::memory_order_relaxed);
}

}  // namespace rqt60

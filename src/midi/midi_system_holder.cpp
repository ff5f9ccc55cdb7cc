#include "midi/midi_system_holder.h"

#include "midi/midi_backends.h"
#include "midi/midi_timing.h"

namespace rqt60 {
namespace {

// A connection that keeps the system it came from until it is closed: a system opened again
// in the meantime never pulls the old one from under it.
class HeldInput : public MidiInputConnection {
  public:
    HeldInput(std::shared_ptr<MidiSystem> system, std::unique_ptr<MidiInputConnection> inner)
        : system_(std::move(system)), inner_(std::move(inner)) {}

  private:
    std::shared_ptr<MidiSystem> system_;  // declared first: goes after the connection
    std::unique_ptr<MidiInputConnection> inner_;
};

class HeldOutput : public MidiOutputConnection {
  public:
    HeldOutput(std::shared_ptr<MidiSystem> system, std::unique_ptr<MidiOutputConnection> inner)
        : system_(std::move(system)), inner_(std::move(inner)) {}
    int Send(std::span<const uint8_t> message, std::string* error = nullptr) override {
        return inner_->Send(message, error);
    }
    int Post(std::span<const uint8_t> message) override { return inner_->Post(message); }
    void Cancel() override { inner_->Cancel(); }

  private:
    std::shared_ptr<MidiSystem> system_;
    std::unique_ptr<MidiOutputConnection> inner_;
};

}  // namespace

MidiSystemHolder::MidiSystemHolder(MidiChoice choice, std::string clientName)
    : choice_(choice), clientName_(std::move(clientName)) {
    std::lock_guard lock(mutex_);
    OpenNow();
}

void MidiSystemHolder::OpenNow() {
    failure_ = {};
    current_ = OpenMidiSystem(choice_, clientName_, &failure_);
    // A system opened again tells the same handlers as the one before it.
    if (onGone_) current_->SetGoneHandler(onGone_);
    if (onPeerGone_) current_->SetPeerGoneHandler(onPeerGone_);
    if (onPortsChanged_) current_->SetPortsChangedHandler(onPortsChanged_);
    if (onNotice_) current_->SetNoticeHandler(onNotice_);
    if (onInputLoss_) current_->SetInputLossHandler(onInputLoss_);
}

void MidiSystemHolder::SetGoneHandler(std::function<void()> onGone) {
    std::lock_guard lock(mutex_);
    onGone_ = onGone;
    current_->SetGoneHandler(std::move(onGone));
}

void MidiSystemHolder::SetPeerGoneHandler(std::function<void()> onPeerGone) {
    std::lock_guard lock(mutex_);
    onPeerGone_ = onPeerGone;
    current_->SetPeerGoneHandler(std::move(onPeerGone));
}

void MidiSystemHolder::SetPortsChangedHandler(std::function<void()> onChanged) {
    std::lock_guard lock(mutex_);
    onPortsChanged_ = onChanged;
    current_->SetPortsChangedHandler(std::move(onChanged));
}

void MidiSystemHolder::SetNoticeHandler(std::function<void(const std::string&)> onNotice) {
    std::lock_guard lock(mutex_);
    onNotice_ = onNotice;
    current_->SetNoticeHandler(std::move(onNotice));
}

void MidiSystemHolder::SetInputLossHandler(std::function<void()> onLoss) {
    std::lock_guard lock(mutex_);
    onInputLoss_ = onLoss;
    current_->SetInputLossHandler(std::move(onLoss));
}

uint64_t MidiSystemHolder::TroubleCount() const {
    return Current()->TroubleCount();
}

bool MidiSystemHolder::CloseWithin(std::chrono::milliseconds limit) {
    std::vector<std::shared_ptr<MidiSystem>> systems;
    {
        std::lock_guard lock(mutex_);
        systems = unclosed_;
        systems.push_back(current_);
    }
    for (const auto& system : systems)
        if (!system->CloseWithin(limit)) return false;
    return true;
}

bool MidiSystemHolder::Reopen() {
    std::lock_guard lock(mutex_);
    if (current_->opened() && current_->alive()) return true;
    // libjack crashes closing a client of a server that has gone once another client has been
    // opened since: the old client must go first, so while a connection still holds it nothing
    // is opened.
    if (current_.use_count() > 1) return false;
    // Closed before the next one opens; one whose MIDI system never answered its open cannot be
    // destroyed while that holds, so it is kept until the holder's own close.
    if (!current_->CloseWithin(midi_timing::kCloseBound)) unclosed_.push_back(current_);
    current_.reset();
    OpenNow();
    return current_->opened();
}

bool MidiSystemHolder::isOpen() {
    const auto system = Current();
    return system->opened() && system->alive();
}

std::string MidiSystemHolder::whyNone() {
    std::lock_guard lock(mutex_);
    if (current_->opened() && current_->alive()) return {};
    if (current_->opened())
        return "the " + current_->name() + " MIDI system has gone" +
               (current_.use_count() > 1 ? "; close its ports to open it again" : "");
    return failure_.summary;
}

std::string MidiSystemHolder::details() {
    std::lock_guard lock(mutex_);
    return failure_.details;
}

std::shared_ptr<MidiSystem> MidiSystemHolder::Current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::string MidiSystemHolder::name() const {
    return Current()->name();
}
const MidiBackend* MidiSystemHolder::backend() const {
    return Current()->backend();
}
bool MidiSystemHolder::opened() const {
    return Current()->opened();
}
bool MidiSystemHolder::alive() const {
    return Current()->alive();
}
std::vector<std::string> MidiSystemHolder::InputPortNames() {
    return Current()->InputPortNames();
}
std::vector<std::string> MidiSystemHolder::OutputPortNames() {
    return Current()->OutputPortNames();
}

std::unique_ptr<MidiInputConnection> MidiSystemHolder::OpenInput(const std::string& name,
                                                                 SysExCallback onMessage,
                                                                 std::string* error) {
    auto system = Current();
    auto inner = system->OpenInput(name, std::move(onMessage), error);
    if (!inner) return nullptr;
    return std::make_unique<HeldInput>(std::move(system), std::move(inner));
}

std::unique_ptr<MidiOutputConnection> MidiSystemHolder::OpenOutput(const std::string& name,
                                                                   std::string* error) {
    auto system = Current();
    auto inner = system->OpenOutput(name, error);
    if (!inner) return nullptr;
    return std::make_unique<HeldOutput>(std::move(system), std::move(inner));
}

}  // namespace rqt60

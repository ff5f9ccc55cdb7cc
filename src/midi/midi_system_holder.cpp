#include "midi/midi_system_holder.h"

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
    int Send(std::span<const uint8_t> message) override { return inner_->Send(message); }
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
    if (onNotice_) current_->SetNoticeHandler(onNotice_);
}

void MidiSystemHolder::SetGoneHandler(std::function<void()> onGone) {
    std::lock_guard lock(mutex_);
    onGone_ = onGone;
    current_->SetGoneHandler(std::move(onGone));
}

void MidiSystemHolder::SetNoticeHandler(std::function<void(const std::string&)> onNotice) {
    std::lock_guard lock(mutex_);
    onNotice_ = onNotice;
    current_->SetNoticeHandler(std::move(onNotice));
}

uint64_t MidiSystemHolder::TroubleCount() const {
    return Current()->TroubleCount();
}

bool MidiSystemHolder::CloseWithin(std::chrono::milliseconds limit) {
    return Current()->CloseWithin(limit);
}

bool MidiSystemHolder::Reopen() {
    std::lock_guard lock(mutex_);
    if (current_->name() != "none" && current_->alive()) return true;
    // libjack crashes closing a client of a server that has gone once another client has been
    // opened since: the old client must go first, so while a connection still holds it nothing
    // is opened.
    if (current_.use_count() > 1) return false;
    current_.reset();
    OpenNow();
    return current_->name() != "none";
}

bool MidiSystemHolder::isOpen() {
    const auto system = Current();
    return system->name() != "none" && system->alive();
}

std::string MidiSystemHolder::whyNone() {
    std::lock_guard lock(mutex_);
    if (current_->name() != "none" && current_->alive()) return {};
    if (current_->name() != "none")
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

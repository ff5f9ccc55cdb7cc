/*
 * Sends and replies cross here without a driver: a message for the device passes from an output
 * through Accept to the model runner, and its replies return through Deliver to the device input
 * opened last. mutex_ covers the port lists and the unplugged and gone flags, while callbackMutex_
 * covers the input's callback; the two are taken one after the other, not nested. Handlers run
 * with their own mutex held, so a handler must not call the setter that installs it. Connections
 * refer to the system directly and must be destroyed before it.
 */
#include "midi/virtual/virtual_midi_system.h"

#include <algorithm>

#include "midi/midi_backends.h"

namespace rqt60 {

// An open input: the device's input receives the model's replies; any other input stays silent.
class VirtualMidiSystem::Input : public MidiInputConnection {
  public:
    Input(VirtualMidiSystem& system, uint64_t id) : system_(system), id_(id) {
        // Silent ports stay out of the count, which Unplug reads to decide whether a peer was
        // lost.
        if (id_ != 0) ++system_.deviceConnections_;
    }
    ~Input() override {
        if (id_ == 0) return;
        --system_.deviceConnections_;
        // Closing an input from inside its own callback would lock this mutex twice on one thread.
        std::lock_guard lock(system_.callbackMutex_);  // waits for a delivery in progress
        // A later open may have taken the device over: with inputs 1 and 2 opened in turn, closing
        // 1 finds id 2 here and leaves the newer callback in place.
        if (system_.deviceInputId_ == id_) {
            system_.deviceInput_ = nullptr;
            system_.deviceInputId_ = 0;
        }
    }

  private:
    VirtualMidiSystem& system_;
    uint64_t id_;  // 0 for a silent port
};

class VirtualMidiSystem::Output : public MidiOutputConnection {
  public:
    Output(VirtualMidiSystem& system, std::string port) : system_(system), port_(std::move(port)) {
        if (port_ == system_.options_.deviceName) ++system_.deviceConnections_;
    }
    ~Output() override {
        if (port_ == system_.options_.deviceName) --system_.deviceConnections_;
    }
    // Success means the message was taken, not that the model has answered it.
    int Send(std::span<const uint8_t> message, std::string* error = nullptr) override {
        if (system_.Accept(port_, message) == 1) return 1;
        if (error) *error = "the port \"" + port_ + "\" has gone";
        return 0;
    }

  private:
    VirtualMidiSystem& system_;
    const std::string port_;
};

VirtualMidiSystem::VirtualMidiSystem(DeviceModel model) : VirtualMidiSystem(std::move(model), {}) {}

// The runner's settings are read from options_, which is declared before device_ and so already
// filled; the parameter has been moved from by then.
VirtualMidiSystem::VirtualMidiSystem(DeviceModel model, Options options)
    : options_(std::move(options)),
      device_(std::move(model), ModelRunner::Settings{.replyLatency = options_.replyLatency,
                                                      .lateDelay = options_.lateDelay}) {
    SetBackend(options_.standsFor);
    device_.Start([this](std::span<const uint8_t> m) { return Deliver(m); });
}

VirtualMidiSystem::~VirtualMidiSystem() {
    device_.Stop();
}

std::string VirtualMidiSystem::name() const {
    return options_.standsFor != nullptr ? std::string(options_.standsFor->name) : "virtual";
}

std::vector<std::string> VirtualMidiSystem::InputPortNames() {
    std::lock_guard lock(mutex_);
    return unplugged_ ? std::vector<std::string>{} : options_.inputPorts;
}

std::vector<std::string> VirtualMidiSystem::OutputPortNames() {
    std::lock_guard lock(mutex_);
    return unplugged_ ? std::vector<std::string>{} : options_.outputPorts;
}

std::unique_ptr<MidiInputConnection> VirtualMidiSystem::OpenInput(const std::string& name,
                                                                  SysExCallback onMessage,
                                                                  std::string* error) {
    {
        std::lock_guard lock(mutex_);
        if (FindPortByName(unplugged_ ? std::vector<std::string>{} : options_.inputPorts, name,
                           "input", error) < 0)
            return nullptr;
    }
    // Id 0 marks the silent input, and its callback is dropped unused.
    if (name != options_.deviceName) return std::make_unique<Input>(*this, 0);
    std::lock_guard lock(callbackMutex_);
    deviceInput_ = std::move(onMessage);
    // Counting up before use makes the first id 1, so a device input never gets the silent id 0.
    deviceInputId_ = ++lastInputId_;
    return std::make_unique<Input>(*this, deviceInputId_);
}

std::unique_ptr<MidiOutputConnection> VirtualMidiSystem::OpenOutput(const std::string& name,
                                                                    std::string* error) {
    std::lock_guard lock(mutex_);
    if (FindPortByName(unplugged_ ? std::vector<std::string>{} : options_.outputPorts, name,
                       "output", error) < 0)
        return nullptr;
    // Built while mutex_ is held, so Output's constructor must not take that mutex.
    return std::make_unique<Output>(*this, name);
}

int VirtualMidiSystem::Accept(const std::string& port, std::span<const uint8_t> message) {
    {
        std::lock_guard lock(mutex_);
        if (unplugged_) return 0;
        if (port != options_.deviceName) {  // a port with nothing behind it swallows what it gets
            ++swallowed_[port];
            return 1;
        }
    }
    // mutex_ is released by now, since Deliver needs it for the replies.
    device_.Receive(message);
    return 1;
}

void VirtualMidiSystem::ReleaseLateReplies() {
    device_.ReleaseLateReplies();
}

void VirtualMidiSystem::WaitUntilIdle() {
    device_.WaitUntilIdle();
}

void VirtualMidiSystem::Discard() {
    device_.Discard();
}

void VirtualMidiSystem::Unplug() {
    {
        std::lock_guard lock(mutex_);
        // Set before the discard, so that sends arriving after it are refused and the handlers
        // below already see empty port lists.
        unplugged_ = true;
    }
    device_.Discard();
    {
        std::lock_guard lock(goneMutex_);
        if (deviceConnections_.load() > 0 && onPeerGone_) onPeerGone_();
    }
    PortsChanged();
}

void VirtualMidiSystem::PlugIn() {
    {
        std::lock_guard lock(mutex_);
        // After GoAway the ports stay away for good, though the ports-changed handler is still
        // told.
        if (!gone_) unplugged_ = false;
    }
    PortsChanged();
}

void VirtualMidiSystem::SetPortsChangedHandler(std::function<void()> onChanged) {
    std::lock_guard lock(changedMutex_);
    onChanged_ = std::move(onChanged);
}

void VirtualMidiSystem::PortsChanged() {
    std::lock_guard lock(changedMutex_);
    if (onChanged_) onChanged_();
}

void VirtualMidiSystem::SetPeerGoneHandler(std::function<void()> onPeerGone) {
    std::lock_guard lock(goneMutex_);
    onPeerGone_ = std::move(onPeerGone);
}

void VirtualMidiSystem::GoAway() {
    {
        std::lock_guard lock(mutex_);
        // A second call ends here, so the handlers are not told twice.
        if (gone_) return;
        gone_ = true;
    }
    Unplug();
    // Taken only after Unplug has returned, because Unplug locks the same mutex.
    std::lock_guard lock(goneMutex_);
    goneNoticed_ = true;
    if (onGone_) onGone_();
}

bool VirtualMidiSystem::alive() const {
    std::lock_guard lock(mutex_);
    return !gone_;
}

void VirtualMidiSystem::SetGoneHandler(std::function<void()> onGone) {
    std::lock_guard lock(goneMutex_);
    onGone_ = std::move(onGone);
    // A handler installed too late for GoAway is told at once; goneNoticed_ changes under the same
    // mutex, so a handler set while the system goes is neither missed nor run twice.
    if (goneNoticed_ && onGone_) onGone_();
}

void VirtualMidiSystem::ReplacePorts(std::vector<std::string> inputs,
                                     std::vector<std::string> outputs) {
    {
        // Lists replaced while unplugged are kept but stay hidden until PlugIn.
        std::lock_guard lock(mutex_);
        options_.inputPorts = std::move(inputs);
        options_.outputPorts = std::move(outputs);
    }
    PortsChanged();
}

int VirtualMidiSystem::MessagesTo(const std::string& port) {
    std::lock_guard lock(mutex_);
    auto it = swallowed_.find(port);
    // The device's own port gives 0 too, as only swallowed messages are counted.
    return it == swallowed_.end() ? 0 : it->second;
}

// Runs on the runner's worker; returns 1 when an input took the reply and 0 when it was dropped.
int VirtualMidiSystem::Deliver(std::span<const uint8_t> message) {
    {
        std::lock_guard lock(mutex_);
        if (unplugged_) return 0;
    }
    // With mutex_ free again, the callback can list ports without locking against itself.
    std::lock_guard lock(callbackMutex_);
    if (!deviceInput_) return 0;
    deviceInput_(message);
    return 1;
}

}  // namespace rqt60

// An in-process MIDI system whose device ports are wired to a DeviceModel. The model's replies
// are delivered on a thread of the system's own, as a driver's callback would be.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/device_model.h"
#include "device/model_runner.h"
#include "midi/midi_system.h"

namespace rqt60 {

class VirtualMidiSystem : public MidiSystem {
  public:
    struct Options {
        // Port names in index order. Ports named deviceName are the device's; the others are
        // silent and swallow what is sent to them.
        std::string deviceName{kRqt60Profile.name};
        std::vector<std::string> inputPorts{std::string(kRqt60Profile.name)};
        std::vector<std::string> outputPorts{std::string(kRqt60Profile.name)};
        std::chrono::microseconds replyLatency{0};  // before each reply is delivered
        // The backend it stands in for (tests: its name and capabilities, as FindMidiBackend
        // gives them); nullptr: the in-process system itself, "virtual".
        const MidiBackend* standsFor = nullptr;
        // Replies a fault holds back are delivered this long after the request; zero keeps them
        // until ReleaseLateReplies.
        std::chrono::milliseconds lateDelay{0};
        // Ports as other programs would see them, for tests of what guards a device: a port's
        // identity is this and its name. Empty: the device is this process's own, and unguarded.
        std::string identityPrefix;
    };

    explicit VirtualMidiSystem(DeviceModel model = DeviceModel{});
    VirtualMidiSystem(DeviceModel model, Options options);
    ~VirtualMidiSystem() override;

    std::string name() const override;
    std::vector<std::string> InputPortNames() override;
    std::vector<std::string> OutputPortNames() override;
    std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name, SysExCallback onMessage,
                                                   std::string* error = nullptr) override;
    std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                     std::string* error = nullptr) override;
    std::string PortIdentity(const std::string& name) override {
        return options_.identityPrefix.empty() ? std::string() : options_.identityPrefix + name;
    }

    // Runs f on the model, never while it answers: to set faults or look at the flash.
    template <typename F>
    auto WithModel(F&& f) {
        return device_.WithModel(std::forward<F>(f));
    }
    // Delivers the replies the model holds back, now.
    void ReleaseLateReplies();
    // Waits until every message sent so far has been handled and its replies delivered.
    void WaitUntilIdle();
    // Forgets the messages sent but not yet handled and the replies not yet delivered, as a
    // device switched off and on would (fuzzing starts each run from here).
    void Discard();
    // Makes the ports vanish, as an unplugged device: sends and opens fail from now on, and the
    // peer-gone handler runs (on the caller's thread) when a connection to the device is open.
    void Unplug();
    void SetPeerGoneHandler(std::function<void()> onPeerGone) override;
    // The device is plugged in again: its ports are there again, to be opened anew.
    void PlugIn();
    // Told by ReplacePorts, Unplug and PlugIn, on the caller's thread.
    void SetPortsChangedHandler(std::function<void()> onChanged) override;
    // The whole MIDI system goes away, as a JACK server that stops: the ports vanish, the system
    // is no longer alive, and the gone handler runs (on the caller's thread).
    void GoAway();
    bool alive() const override;
    void SetGoneHandler(std::function<void()> onGone) override;
    // The machine's ports change (devices unplugged and others plugged in): new lists, in index
    // order, and the ports-changed handler told. Only ports named deviceName reach the model.
    void ReplacePorts(std::vector<std::string> inputs, std::vector<std::string> outputs);
    // How many messages were sent to the silent output port `port`.
    int MessagesTo(const std::string& port);

  private:
    class Input;
    class Output;
    friend class Input;
    friend class Output;

    int Accept(const std::string& port, std::span<const uint8_t> message);
    void PortsChanged();
    int Deliver(std::span<const uint8_t> message);

    Options options_;           // the port lists change under mutex_ (ReplacePorts); the rest never
    mutable std::mutex mutex_;  // guards the fields below down to the callback's
    bool unplugged_ = false;
    bool gone_ = false;
    std::map<std::string, int> swallowed_;  // messages per silent output port
    // Delivery holds callbackMutex_ while it calls into the open input; closing an input
    // takes it too, so no callback runs after a close has returned.
    std::mutex callbackMutex_;
    SysExCallback deviceInput_;   // guarded by callbackMutex_
    uint64_t deviceInputId_ = 0;  // guarded by callbackMutex_
    uint64_t lastInputId_ = 0;    // guarded by callbackMutex_
    std::mutex goneMutex_;  // guards onGone_, goneNoticed_ and onPeerGone_, held while either runs
    std::function<void()> onGone_;
    std::function<void()> onPeerGone_;
    std::mutex changedMutex_;  // guards onChanged_, held while it runs
    std::function<void()> onChanged_;
    std::atomic<int> deviceConnections_{0};  // open connections to the device's ports
    bool goneNoticed_ = false;
    // Last: its worker, which delivers through the fields above, stops first.
    ModelRunner device_;
};

}  // namespace rqt60

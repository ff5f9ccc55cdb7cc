// The MIDI system a front end holds for its whole life. It opens the system again when none is
// open or the open one has gone (a JACK server stopped or restarted), and says why none is open
// in words a user can act on. Ports are made on the holder itself: it forwards to the system open
// now, and a connection opened earlier keeps the system it came from until it is closed.
//
// Threads: Reopen and the listings run on the front end's main thread; connections may be sent
// on and closed from any thread. current_ and the reasons are guarded by mutex_.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/midi_system.h"

namespace rqt60 {

class MidiSystemHolder : public MidiSystem {
  public:
    // Opens the system at once, as OpenMidiSystem does.
    MidiSystemHolder(MidiChoice choice, std::string clientName);

    // Opens the MIDI system again when none is open or the open one has gone; one that works is
    // kept. True when a system is open afterwards. A system that has gone is let go only once
    // every connection opened on it is closed: close the ports first.
    bool Reopen();
    bool isOpen();
    // Why no system is open, for a user: "no ALSA sequencer, no JACK server", with what to do
    // when PipeWire runs; "" while one is open.
    std::string whyNone();
    // The systems' own reasons for the last failed open, for a note or a trace.
    std::string details();

    std::string name() const override;
    const MidiBackend* backend() const override;
    bool opened() const override;
    bool alive() const override;
    std::vector<std::string> InputPortNames() override;
    std::vector<std::string> OutputPortNames() override;
    std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name, SysExCallback onMessage,
                                                   std::string* error = nullptr) override;
    std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                     std::string* error = nullptr) override;
    // Kept, and given again to every system opened later.
    void SetGoneHandler(std::function<void()> onGone) override;
    void SetPeerGoneHandler(std::function<void()> onPeerGone) override;
    void SetPortsChangedHandler(std::function<void()> onChanged) override;
    void SetNoticeHandler(std::function<void(const std::string&)> onNotice) override;
    void SetInputLossHandler(std::function<void()> onLoss) override;
    std::string PortIdentity(const std::string& name) override {
        return Current()->PortIdentity(name);
    }
    // The system open now.
    uint64_t TroubleCount() const override;
    // The system open now, and every one let go while it still waited for its MIDI system.
    bool CloseWithin(std::chrono::milliseconds limit) override;

  private:
    std::shared_ptr<MidiSystem> Current() const;
    void OpenNow();  // with mutex_ held

    const MidiChoice choice_;
    const std::string clientName_;
    mutable std::mutex mutex_;  // guards the fields below
    std::shared_ptr<MidiSystem> current_;
    MidiOpenFailure failure_;
    std::function<void()> onGone_;
    std::function<void()> onPeerGone_;
    std::function<void()> onPortsChanged_;
    std::function<void(const std::string&)> onNotice_;
    std::function<void()> onInputLoss_;
    // Systems replaced while their close still waited (a JACK server that never answered the
    // open): closed with the holder, never destroyed before.
    std::vector<std::shared_ptr<MidiSystem>> unclosed_;
};

}  // namespace rqt60

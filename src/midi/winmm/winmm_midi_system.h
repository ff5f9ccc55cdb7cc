// The Windows multimedia MIDI services (WinMM) behind the one MIDI-system interface: the ports
// Windows lists, by the names it gives them (at most 31 characters), opened by name.
//
// Input goes through several buffers kept queued with the driver: a long message may span
// buffers (each full one comes back with as many bytes recorded as it holds, the last ends in
// F7), and the pieces are joined again in order. The driver's callback only hands a finished
// buffer to a thread of ours, which joins, delivers and queues the buffer again: nothing but a
// lock and an event is called on the driver's thread, as WinMM asks. A long error, and data the
// driver had no buffer for, count as transport trouble and tell the loss handler.
//
// Output sends one message at a time with midiOutLongMsg and waits, bounded, for the driver to
// mark it done (an event the driver sets). A send the driver refuses because the device has gone
// tells the peer-gone handler. Closing never waits longer than its bound for a driver: the
// closes run on a thread of the system's, and what they use lives as long as they do.
//
// Threads: the owner opens and closes; any thread sends; each input has its thread of ours; the
// driver calls back on its own; the closer runs the closes. Handlers are guarded by
// handlersMutex_ and held while they run; the counters are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/midi_system.h"
#include "midi/request_thread.h"

namespace rqt60 {

class WinMmMidiSystem final : public MidiSystem {
  public:
    WinMmMidiSystem() = default;
    ~WinMmMidiSystem() override;

    std::string name() const override { return "winmm"; }
    std::vector<std::string> InputPortNames() override;
    std::vector<std::string> OutputPortNames() override;
    std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name, SysExCallback onMessage,
                                                   std::string* error = nullptr) override;
    std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                     std::string* error = nullptr) override;
    // A WinMM port has nothing but its name, and a program that has it open holds it alone.
    std::string PortIdentity(const std::string& name) override { return "winmm:" + name; }

    void SetPeerGoneHandler(std::function<void()> onPeerGone) override;
    void SetInputLossHandler(std::function<void()> onLoss) override;
    void SetNoticeHandler(std::function<void(const std::string&)> onNotice) override;
    uint64_t TroubleCount() const override;
    bool CloseWithin(std::chrono::milliseconds limit) override;

    // For the connections: a thread of the system's or the driver's.
    void PeerGone(const std::string& port);
    void InputLost(const char* what);
    void Notice(const std::string& text);
    RequestThread& closer() { return closer_; }

  private:
    std::mutex handlersMutex_;  // guards the handlers, held while one runs
    std::function<void()> onPeerGone_;
    std::function<void()> onInputLoss_;
    std::function<void(const std::string&)> onNotice_;
    std::atomic<uint64_t> lost_{0};  // long errors, data without a buffer
    // Last: its thread runs closes that use the connections' shared parts, never the system.
    RequestThread closer_;
};

// The text WinMM has for an input or output error code.
std::string WinMmErrorText(unsigned result, bool input);

}  // namespace rqt60

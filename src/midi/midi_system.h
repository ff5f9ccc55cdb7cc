// One small interface over the MIDI systems we run on: the ALSA sequencer, JACK, and an
// in-process virtual system wired to the device model. Which systems there are, what each can do
// and how each is opened: midi_backends.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_timing.h"

namespace rqt60 {

struct MidiBackend;

// Receives one whole SysEx message (F0 ... F7) on the MIDI system's own thread.
using SysExCallback = std::function<void(std::span<const uint8_t>)>;

// An open input port. Destroying it closes the port: once the destructor has returned the
// callback is never called again.
class MidiInputConnection {
  public:
    virtual ~MidiInputConnection() = default;
};

// An open output port.
class MidiOutputConnection {
  public:
    virtual ~MidiOutputConnection() = default;
    // Sends one complete message and returns 1 once the MIDI system has taken all of it;
    // 0 when it was not sent (system gone, port gone or disconnected, message too large), with
    // the MIDI system's reason in *error when error is given. Never waits without end. Safe to
    // call from several threads at once: each message goes out whole.
    virtual int Send(std::span<const uint8_t> message, std::string* error = nullptr) = 0;
    // Hands one complete message on without waiting for the MIDI system to take it: 1 when it
    // is on its way, 0 when not (system gone, port disconnected, too many already waiting).
    // For answers that must never hold their sender up.
    virtual int Post(std::span<const uint8_t> message) { return Send(message); }
    // The port is being closed: a Send waiting on another thread returns 0 at once, and so does
    // every later one. Any thread.
    virtual void Cancel() {}
};

class MidiSystem {
  public:
    virtual ~MidiSystem() = default;
    virtual std::string name() const = 0;  // "alsa", "jack", "virtual" or "none"
    // The entry of the backend table this system was opened from, for its capabilities; nullptr
    // for the in-process system and for none (see HasPortOfItsOwn).
    virtual const MidiBackend* backend() const { return backend_; }
    void SetBackend(const MidiBackend* backend) { backend_ = backend; }
    // False only for the stand-in a program gets when no MIDI system could be opened.
    virtual bool opened() const { return true; }
    // Port names in index order, as the MIDI system gives them. A program never lists its own.
    virtual std::vector<std::string> InputPortNames() = 0;
    virtual std::vector<std::string> OutputPortNames() = 0;
    // Opens the port whose full name, as listed, is `name`; the name is looked up now, so a port
    // that has gone, or a list that has changed since it was read, can never open another port
    // in its place. nullptr on failure, with the reason in *error when error is given: no port,
    // or more than one, carries the name.
    virtual std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name,
                                                           SysExCallback onMessage,
                                                           std::string* error = nullptr) = 0;
    virtual std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                             std::string* error = nullptr) = 0;

    // What the output port `name` (as listed) is to this MIDI system: the same text for every
    // program of this user that sees the port, for as long as it is there, whatever name its
    // listing gives it (an ALSA address, a JACK server and port). It guards a device against two
    // writers (discovery/device_lock.h). "" for none, and for a device in the program's own
    // process.
    virtual std::string PortIdentity(const std::string& name) {
        (void)name;
        return {};
    }
    // False for no MIDI system at all, and once the system has gone away (its server stopped or
    // died): from then on it lists no ports and every open and send fails.
    virtual bool alive() const { return true; }
    // `onGone` runs once, on a thread of the MIDI system's, as soon as the system notices it has
    // gone away; at once, on the caller's thread, if it already has. Replacing it (nullptr to
    // stop) waits for a call in progress, so whatever it uses may go once this returns.
    // The in-process system calls it only when told to go away; the ALSA sequencer never goes.
    virtual void SetGoneHandler(std::function<void()> onGone) { (void)onGone; }
    // `onPeerGone` runs, on a thread of the MIDI system's, as soon as a port that an open
    // connection is connected to goes away (the device unplugged, its program ended), once per
    // connection; later sends on that connection fail. Replacing it waits for a call in progress.
    virtual void SetPeerGoneHandler(std::function<void()> onPeerGone) { (void)onPeerGone; }
    // `onChanged` runs, on a thread of the MIDI system's, whenever another program's ports
    // appear or go (a device plugged in or out), possibly several times for one change; it must
    // not call into the MIDI system. Replacing it waits for a call in progress.
    virtual void SetPortsChangedHandler(std::function<void()> onChanged) { (void)onChanged; }
    // `onLoss` runs, on a thread of the MIDI system's, each time it knows it lost input on its way
    // to us (the ALSA sequencer's input overflowed, a JACK client's inbox was full): a request
    // waiting for a reply then asks again rather than wait out its limit. Replacing it waits for
    // a call in progress.
    virtual void SetInputLossHandler(std::function<void()> onLoss) { (void)onLoss; }
    // How many times since it opened the system may have lost or repeated a message without
    // anyone seeing it (JACK: xruns, cycles missed, input repeated by a missed cycle, input
    // dropped for want of room or while a stranger was connected; ALSA: input overflows, events
    // lost, events from strangers dropped). Only its growth means anything: a run that saw it
    // grow cannot trust an acknowledgement.
    virtual uint64_t TroubleCount() const { return 0; }
    // One line of text for each thing worth tracing (JACK: connections made, broken or undone
    // because another client connected to the program's input, xruns, the server going), on a
    // thread of the MIDI system's; it must not call into the MIDI system. For -v and --trace.
    virtual void SetNoticeHandler(std::function<void(const std::string&)> onNotice) {
        (void)onNotice;
    }

    // Ends the program's connection to the MIDI system, waiting at most `limit`: true once it is
    // closed, after which destroying the system returns at once. False while the close still
    // waits for the MIDI system (a JACK server stopped or stalled): the process must then end
    // without destroying the system (flush its output, then std::_Exit with the run's status),
    // since the destructor would wait as long as the MIDI system does. Call it after the ports
    // are closed and the listener and the worker have ended; nothing may use the system after.
    virtual bool CloseWithin(std::chrono::milliseconds limit) {
        (void)limit;
        return true;
    }

  private:
    const MidiBackend* backend_ = nullptr;
};

// The position of the one entry of `names` equal to `name`; -1 when none or several are, with
// the reason in *error. `direction` ("input", "output") goes into the reason.
inline int FindPortByName(const std::vector<std::string>& names, const std::string& name,
                          const char* direction, std::string* error) {
    int found = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) continue;
        if (found >= 0) {
            if (error)
                *error =
                    std::string("several MIDI ") + direction + " ports are named \"" + name + "\"";
            return -1;
        }
        found = static_cast<int>(i);
    }
    if (found < 0 && error)
        *error = name.empty()
                     ? std::string("no MIDI ") + direction + " port selected"
                     : std::string("no MIDI ") + direction + " port named \"" + name + "\"";
    return found;
}

enum class MidiChoice { Automatic, Alsa, Jack, WinMm };

// Why no MIDI system could be opened.
struct MidiOpenFailure {
    // What was tried and found missing, in words a user can act on: "no ALSA sequencer, no JACK
    // server", and when a JACK open failed while PipeWire runs for this user, to use pw-jack.
    std::string summary;
    std::string details;       // the systems' own reasons
    bool interrupted = false;  // the wait for an answer was cut short (Ctrl+C)
};

// Something a thread can wait for beside others, as an integer: a descriptor on Linux (an
// eventfd, a signalfd), an event's handle on Windows.
using Waitable = std::intptr_t;
inline constexpr Waitable kNoWaitable = -1;
// Whether `handle` is ready now, without waiting; false for kNoWaitable (waitable_linux.cpp,
// waitable_windows.cpp).
bool Ready(Waitable handle);

// How long opening a MIDI system may wait for its answer, and what may cut the wait short. A
// JACK server that is stopped or hung never answers; past the limit the program goes on without
// it.
struct MidiOpenLimits {
    std::chrono::milliseconds answer = midi_timing::kOpenAnswerLimit;
    // When ready (Ctrl+C's), the wait ends at once.
    Waitable interrupt = kNoWaitable;
};

}  // namespace rqt60

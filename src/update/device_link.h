// DeviceLink: the host's end of the link to the device, owned in one place: the UpdateSession
// shared with the listener and the worker, the device's input and output ports, and the reply
// listener. How they are started, opened for a run and closed, in which order, lives here; the
// window and rqt60-cli each own one link and the worker that runs on it.
//
// Threads: the owner's thread (the window thread, the CLI's main thread) calls every member. The
// worker reaches the session and the output port through the context it is given; the listener
// runs on its own thread from StartListener to Close. The owner joins its worker before the link
// is destroyed.
#pragma once

#include <string>

#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "midi/midi_system.h"
#include "protocol/reply_listener.h"
#include "protocol/update_session.h"
#include "update/update_context.h"

namespace rqt60 {

class DeviceLink {
  public:
    // Both ports closed, the listener not yet started. `midi` outlives the link.
    explicit DeviceLink(MidiSystem& midi);
    ~DeviceLink() { Close(); }
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // listening = 1 and the listener's thread started; it runs, also while no port is open,
    // until Close.
    void StartListener();

    // What Execute and Version Check do before they start a worker: close the output port and
    // open the one named `outputName`, then the same for the input. The names are those the
    // last discovery recorded, looked up now, so a port that has gone fails rather than another
    // taking its place. 0 when both are open; else the number of the text that says which one
    // could not be opened (113 or 110), or that the MIDI system has gone away (254's text), with
    // the MIDI system's reason in *reason. When only the input fails, the output stays open.
    // Ports that open start afresh: a MIDI system that went away before (a JACK server stopped,
    // then started again and the system opened again by a rescan) no longer ends every request.
    int OpenPortsToDevice(const std::string& outputName, const std::string& inputName,
                          std::string* reason = nullptr);

    // Closes both ports, as before a rescan opens the MIDI system again. The listener goes on.
    void ClosePorts();

    // busy = 1 and replyEvent reset: a worker may start, and no reply recorded before it counts.
    void BeginRun();
    bool busy() const { return session_.busy.load() != 0; }

    // The context a procedure runs in on this link: its session and output port, and what the
    // MIDI system and the input queue lost or repeated, so a troubled run reads back anyway.
    UpdateContext Context(DisplaySurface& display, const UpdateTiming& timing = kBuiltInTiming) {
        UpdateContext context{session_, out_, display, timing};
        context.transportTrouble = [this] { return in_.TroubleCount(); };
        return context;
    }

    // The MIDI system has gone away (connect it with MidiSystem::SetGoneHandler): a waiting
    // request ends at once with its own text. Any thread.
    void MidiSystemGone() { RecordMidiSystemGone(session_); }
    // The MIDI system lost input on its way here (connect it with
    // MidiSystem::SetInputLossHandler; the input port's own losses are connected already): a
    // waiting request asks again at once. Any thread.
    void InputLost() { RecordInputLoss(session_); }
    // The device's port has gone away (connect it with MidiSystem::SetPeerGoneHandler): a waiting
    // request ends at once with its own text, and so does every later one until the ports are
    // opened again. Any thread.
    void DeviceGone() { RecordDeviceGone(session_); }

    // The close, in this order: listening = 0; the output and then the input port closed;
    // replyStatus = 255 and replyEvent set, so a worker waiting for a reply wakes and ends without
    // a message; the listener joined (it drains what the closed input had queued, at most one
    // quiet 100 ms wait); then 255 and the event once more, since the listener may have recorded
    // a late reply over them. A worker still running ends at its next wait. Safe to call again.
    void Close();
    bool closed() const { return closed_; }

    UpdateSession& session() { return session_; }
    CMidiInPort& in() { return in_; }
    CMidiOutPort& out() { return out_; }

  private:
    void ForgetMidiSystemGone();
    // True when the system the ports are opened on has gone away; recorded again if so.
    bool MidiSystemHasGone();

    MidiSystem& midi_;
    // Declared in the order they are built; the listener goes first and joins before the ports
    // and the session it uses are released.
    CMidiInPort in_;
    CMidiOutPort out_;
    UpdateSession session_;
    ListenerThread listener_;
    bool closed_ = false;  // the owner's thread only
};

}  // namespace rqt60

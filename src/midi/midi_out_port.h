// CMidiOutPort: one MIDI output port; sends one complete message at a time.
//
// Open and Close run on the window thread while the worker and the listener may be sending.
// The connection is shared: a send in progress keeps it alive, so Close never releases a port
// under a waiting send. handleMutex guards the pointer, not the send.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_system.h"
#include "protocol/sysex_ports.h"

namespace rqt60 {

class CMidiOutPort : public SysExSink {
  public:
    explicit CMidiOutPort(MidiSystem& system) : system_(system) {}
    ~CMidiOutPort() { Close(); }
    CMidiOutPort(const CMidiOutPort&) = delete;
    CMidiOutPort& operator=(const CMidiOutPort&) = delete;

    // 1 when open on the port named `name`; an open port is reopened only for another name. The
    // name is looked up at this moment: when no port carries it now, the open fails, and another
    // port is never opened in its place.
    int Open(const std::string& name);
    // 1 if a port was open and is now closed, 0 if none was open. A send waiting on another
    // thread returns 0 at once.
    int Close();
    // 1 once the MIDI system has taken the whole message, 0 if not open or refused.
    int SendLongMessage(std::span<const uint8_t> message) override;
    // 1 once the message is on its way, without waiting for the MIDI system; 0 if not open or
    // refused.
    int PostLongMessage(std::span<const uint8_t> message) override;

    int GetPortCount();
    std::string GetPortName(int index);  // "" for an index that has no port
    // Every port's name in index order, from one look at the MIDI system: listing them by
    // count and index would ask the system once per port.
    std::vector<std::string> GetPortNames();

    bool isOpen();
    // Called with each message about to go to an open port, on the sending thread (a trace of
    // the traffic). Set it before the port is opened; handleMutex orders it before every send.
    void SetSendTap(std::function<void(std::span<const uint8_t>)> tap) {
        sendTap_ = std::move(tap);
    }
    // Called with the MIDI system's reason when a send on an open port fails, on the sending
    // thread. Set it before the port is opened, as the send tap.
    void SetSendFailureTap(std::function<void(const std::string&)> tap) {
        sendFailureTap_ = std::move(tap);
    }

    std::string portName;                                        // the name given to the last Open
    const std::string& lastError() const { return lastError_; }  // why the last Open failed
    // Why the last send that failed was not sent ("" when none has failed since the last Open),
    // as the MIDI system said. Any thread.
    std::string lastSendError();

  private:
    std::shared_ptr<MidiOutputConnection> Connection();

    MidiSystem& system_;
    std::mutex handleMutex;  // guards handle and lastSendError_
    std::shared_ptr<MidiOutputConnection> handle;
    std::string lastError_;
    std::string lastSendError_;
    std::function<void(std::span<const uint8_t>)> sendTap_;   // set before Open, then only read
    std::function<void(const std::string&)> sendFailureTap_;  // likewise
};

}  // namespace rqt60

#include "update/device_link.h"

#include "update/message_texts.h"

namespace rqt60 {

DeviceLink::DeviceLink(MidiSystem& midi)
    : midi_(midi), in_(midi), out_(midi), listener_(session_, in_, out_) {
    in_.SetLossHandler([this] { RecordInputLoss(session_); });
    // A reply is taken on the thread it arrives on: the worker waiting for it wakes one hop
    // sooner than if the listener's thread woke first.
    in_.SetArrivalHandler([this] {
        if (session_.listening.load() != 0) listener_.DrainQueued();
    });
}

void DeviceLink::StartListener() {
    if (!closed_) listener_.Start();
}

int DeviceLink::OpenPortsToDevice(const std::string& outputName, const std::string& inputName,
                                  std::string* reason) {
    if (closed_) return Text::kCantOpenMidiOut;
    // The going of the system these ports were on is history once they open on a live one. Let
    // go before the opens: a system that goes during them is recorded again.
    ForgetMidiSystemGone();
    out_.Close();
    in_.Close();
    // What went with the ports closed just now is no news for the ports opened next.
    session_.deviceGone = false;
    if (out_.Open(outputName) != 1) {
        if (reason) *reason = out_.lastError();
        return MidiSystemHasGone() ? Text::kMidiSystemGone : Text::kCantOpenMidiOut;
    }
    in_.portName = inputName;
    if (in_.Open() != 1) {
        if (reason) *reason = in_.lastError();
        return MidiSystemHasGone() ? Text::kMidiSystemGone : Text::kCantOpenMidiIn;
    }
    return 0;
}

void DeviceLink::ForgetMidiSystemGone() {
    // The flag first: a going recorded between the two stores leaves the flag set, and the next
    // request says it again.
    session_.midiSystemGone = false;
    int32_t gone = ReplyStatus::kMidiSystemGone;
    session_.replyStatus.compare_exchange_strong(gone, ReplyStatus::kSuccess);
}

bool DeviceLink::MidiSystemHasGone() {
    // A system that never opened ("none") has not gone: its ports are simply not there.
    if (midi_.alive() || !midi_.opened()) return false;
    RecordMidiSystemGone(session_);
    return true;
}

void DeviceLink::ClosePorts() {
    out_.Close();
    in_.Close();
}

void DeviceLink::BeginRun() {
    session_.busy.store(1);
    session_.replyEvent.Reset();
}

void DeviceLink::Close() {
    if (closed_) return;
    closed_ = true;
    session_.listening.store(0);
    // Before the ports close: a send that fails from here on fails because of the close.
    session_.closing.store(true);
    out_.Close();
    in_.Close();
    session_.replyStatus.store(ReplyStatus::kClosing);
    session_.replyEvent.Set();

    listener_.Stop();
    session_.replyStatus.store(ReplyStatus::kClosing);
    session_.replyEvent.Set();
}

}  // namespace rqt60

#include "update/host_link.h"

#include "update/message_texts.h"

namespace rqt60 {

HostLink::HostLink(MidiSystem& midi) : in_(midi), out_(midi), listener_(session_, in_, out_) {}

void HostLink::StartListener() {
    if (!closed_) listener_.Start();
}

int HostLink::OpenDevicePorts(const std::string& outputName, const std::string& inputName,
                              std::string* reason) {
    if (closed_) return Text::kCantOpenMidiOut;
    out_.Close();
    if (out_.Open(outputName) != 1) {
        if (reason) *reason = out_.lastError();
        return Text::kCantOpenMidiOut;
    }
    in_.Close();
    in_.portName = inputName;
    if (in_.Open() != 1) {
        if (reason) *reason = in_.lastError();
        return Text::kCantOpenMidiIn;
    }
    return 0;
}

void HostLink::ClosePorts() {
    out_.Close();
    in_.Close();
}

void HostLink::BeginRun() {
    session_.busy.store(1);
    session_.replyEvent.Reset();
}

void HostLink::Close() {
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

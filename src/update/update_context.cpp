#include "update/update_context.h"

namespace rqt60 {

void ResetBeforeRequest(UpdateSession& session) {
    session.replyEvent.Reset();
    // A reply queued before the system went may have been recorded over its 254 since.
    if (session.midiSystemGone) RecordMidiSystemGone(session);
    if (session.deviceGone) RecordDeviceGone(session);
    // The closing window writes 255 before it sets the event; if its Set came before our
    // Reset, the status is already visible here and the signal is restored.
    if (session.replyStatus.load() == ReplyStatus::kClosing) session.replyEvent.Set();
}

bool WaitForReply(UpdateSession& session, std::chrono::milliseconds limit) {
    return session.replyEvent.Wait(limit);
}

bool WaitForNewStatus(UpdateSession& session, std::chrono::milliseconds limit, uint32_t& seen) {
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (left.count() < 0 || !session.replyEvent.Wait(left)) return false;
        const uint32_t count = session.statusCount.load();
        const int32_t status = session.replyStatus.load();
        if (count != seen || status == ReplyStatus::kClosing ||
            status == ReplyStatus::kMidiSystemGone || status == ReplyStatus::kDeviceGone) {
            seen = count;
            return true;
        }
    }
}

}  // namespace rqt60

#include "update/update_context.h"

namespace rqt60 {

void ResetBeforeRequest(UpdateSession& session) {
    session.replyEvent.Reset();
    // The closing window writes 255 before it sets the event; if its Set came before our
    // Reset, the status is already visible here and the signal is restored.
    if (session.replyStatus.load() == ReplyStatus::kClosing) session.replyEvent.Set();
}

bool WaitForReply(UpdateSession& session, std::chrono::milliseconds limit) {
    return session.replyEvent.Wait(limit);
}

}  // namespace rqt60

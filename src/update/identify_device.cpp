#include "update/identify_device.h"

#include <thread>

#include "protocol/messages.h"
#include "update/exchange.h"
#include "update/message_texts.h"

namespace rqt60 {

IdentifyResult IdentifyDevice(const UpdateContext& c, bool clearStatusTextsOnFailure) {
    const StatusTexts texts = clearStatusTextsOnFailure ? StatusTexts::Clear : StatusTexts::Keep;
    const auto fail = [&](int text) {
        Fail(c, text, texts);
        return text == 0 ? IdentifyResult::Closing : IdentifyResult::Failed;
    };

    // The tries are one request sent again: an answer to any of them will do.
    Request request(c, kIdentityAnswer, [&c] {
        return SendSysEx(c.out, kIdentityRequest.data(),
                         static_cast<int32_t>(kIdentityRequest.size()));
    });
    for (int tries = c.timing.identityTries; tries > 0;) {
        --tries;
        // Codes an earlier reply left must never pass for this request's.
        c.session.deviceFamily = 0;
        c.session.deviceMember = 0;
        const Exchanged x = request.Send(c.timing.identityWait);
        if (EndsProcedure(x.end)) return fail(EndText(x.end));
        if (x.end == ExchangeEnd::NotSent) return fail(Text::kCantOpenMidiOut);
        if (x.end == ExchangeEnd::TimedOut) {
            if (tries > 0) std::this_thread::sleep_for(c.timing.identityPause);
            continue;
        }
        // An Identity Reply, or the device's refusal (a status other than 0).
        if (x.reply.kind != ReplyKind::Identity) return fail(Text::kIllegalDevice);
        c.session.unitNumber = 0;
        if (x.reply.family == c.device.family && x.reply.member == c.device.member)
            return IdentifyResult::Identified;
        return fail(Text::kIllegalDevice);
    }
    return fail(Text::kTimeOut1);
}

}  // namespace rqt60

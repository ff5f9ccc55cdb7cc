#include "update/identify_device.h"

#include <thread>

#include "protocol/messages.h"
#include "update/message_texts.h"

namespace rqt60 {

IdentifyResult IdentifyDevice(const UpdateContext& c, bool clearStatusTextsOnFailure) {
    const auto fail = [&](int text) {
        c.display.ShowErrorBox(text);
        if (clearStatusTextsOnFailure) c.display.ClearStatusTexts();
        c.display.EndBusy();
        return IdentifyResult::Failed;
    };

    bool replied = false;
    for (int tries = c.timing.identityTries; tries > 0 && !replied;) {
        --tries;
        ResetBeforeRequest(c.session);
        if (SendSysEx(c.out, kIdentityRequest.data(),
                      static_cast<int32_t>(kIdentityRequest.size())) != 0) {
            // A closing window closes the ports first: the send failed because of the close.
            if (c.session.replyStatus.load() == ReplyStatus::kClosing)
                return IdentifyResult::Closing;
            return fail(c.session.midiSystemGone ? Text::kMidiSystemGone
                        : c.session.deviceGone   ? Text::kDeviceGone
                                                 : Text::kCantOpenMidiOut);
        }
        replied = WaitForReply(c.session, c.timing.identityWait);
        if (!replied && tries > 0) std::this_thread::sleep_for(c.timing.identityPause);
    }
    if (!replied) return fail(Text::kTimeOut1);

    // Any recorded reply ends the wait; the status it left decides.
    const int32_t status = c.session.replyStatus.load();
    if (status == ReplyStatus::kClosing) return IdentifyResult::Closing;
    if (status == ReplyStatus::kMidiSystemGone) return fail(Text::kMidiSystemGone);
    if (status == ReplyStatus::kDeviceGone) return fail(Text::kDeviceGone);
    if (status != ReplyStatus::kSuccess) return fail(Text::kIllegalDevice);
    c.session.unitNumber = 0;
    if (c.session.deviceFamily == kDeviceFamily && c.session.deviceMember == kDeviceMember)
        return IdentifyResult::Identified;
    return fail(Text::kIllegalDevice);
}

}  // namespace rqt60

/*
 * Sorts a host message by its leading bytes alone; the exact size and the end byte are left to the
 * handlers, so a write with a wrong length is still a Write and can get a status back.
 */
#include "device/request_kind.h"

#include "protocol/messages.h"

namespace rqt60 {

RequestKind ClassifyHostMessage(std::span<const uint8_t> m) {
    // Five bytes cover the indexes up to m[4]; byte 5 needs the size test of its own in the read
    // case.
    if (m.size() < 5 || m[0] != kSysExStart) return RequestKind::Unknown;
    if (m[1] == kUniversalNonRealTime && m[3] == kGeneralInformation) {
        if (m[4] == kIdentityRequestSubId) return RequestKind::Identity;
        if (m[4] == kIdentityReplySubId) return RequestKind::IdentityReply;
        return RequestKind::Unknown;
    }
    if (m[1] != kManufacturerId) return RequestKind::Unknown;
    switch (m[4]) {
        case Function::kResult:
            return RequestKind::Ack;
        case Function::kEnterUpdate:
            return RequestKind::EnterUpdate;
        case Function::kWrite:
            return RequestKind::Write;
        case Function::kFinish:
            return RequestKind::Finish;
        case Function::kErase:
            return RequestKind::Erase;
        case Function::kRead:
            return m.size() > 5 && m[5] == kReadSubFunction ? RequestKind::Read
                                                            : RequestKind::Unknown;
        default:
            return RequestKind::Unknown;
    }
}

}  // namespace rqt60

// What a host message asks of the device, as the model and its fault rules tell them apart.
#pragma once

#include <cstdint>
#include <span>

namespace rqt60 {

enum class RequestKind {
    Any,  // matches every host message in a fault rule
    Identity,
    EnterUpdate,
    Write,
    Finish,
    Erase,
    Read,
    Ack,            // the host's AckMessage
    IdentityReply,  // the host's answer to the device's Identity Request
    Unknown,
};

RequestKind ClassifyHostMessage(std::span<const uint8_t> message);

}  // namespace rqt60

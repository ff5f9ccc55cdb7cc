// Device replies as byte strings, for the listener and procedure tests.
#pragma once

#include <vector>

#include "protocol/messages.h"

namespace rqt60::testing {

inline std::vector<uint8_t> ReadDataReply(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> reply(ReadDataReplySize(data.size()));
    BuildReadDataReply(reply.data(), data.data(), static_cast<uint32_t>(data.size()));
    return reply;
}

inline std::vector<uint8_t> ResultReply(uint8_t status) {
    std::vector<uint8_t> reply(7);
    BuildResultReply(reply.data(), status);
    return reply;
}

}  // namespace rqt60::testing

/*
 * Checks the exact text of a trace line for a shortened and a complete message.
 */
#include "protocol/message_trace.h"

#include <gtest/gtest.h>

#include <vector>

namespace rqt60 {
namespace {

TEST(MessageTraceTest, TraceLineShowsALongMessagesHeadAndTail) {
    // Of 311 bytes the line shows the first 24 and the last 8.
    std::vector<uint8_t> write(311, 0x11);
    write.front() = 0xF0;
    write.back() = 0xF7;
    EXPECT_EQ(FormatTraceLine(1.5, kHostToDeviceText, write),
              "    1.500000 host -> device   311 bytes F0 11 11 11 11 11 11 11 11 11 11 11 11 11 "
              "11 11 11 11 11 11 11 11 11 11 .. 11 11 11 11 11 11 11 F7");
    // Seven bytes are printed in full, and the time is rounded to six decimals.
    const std::vector<uint8_t> ack{0xF0, 0x52, 0x00, 0x00, 0x7F, 0x00, 0xF7};
    EXPECT_EQ(FormatTraceLine(0.0123456, kDeviceToHostText, ack),
              "    0.012346 device -> host     7 bytes F0 52 00 00 7F 00 F7");
}

}  // namespace
}  // namespace rqt60

/*
 * Checks the text FormatTraceLine makes from a time, a direction and a message's bytes, comparing
 * whole lines first and then only what follows the closing F7.
 */
#include "protocol/message_trace.h"

#include <gtest/gtest.h>

#include <vector>

namespace rqt60 {
namespace {

TEST(MessageTraceTest, TraceLineShowsALongMessagesHeadAndTail) {
    // Too long to print whole: the first 24 bytes and the last 8 are expected around "..", while
    // the length column still counts all 311.
    std::vector<uint8_t> write(311, 0x11);
    write.front() = 0xF0;
    write.back() = 0xF7;
    EXPECT_EQ(FormatTraceLine(1.5, kHostToDeviceText, write),
              "    1.500000 host -> device   311 bytes F0 11 11 11 11 11 11 11 11 11 11 11 11 11 "
              "11 11 11 11 11 11 11 11 11 11 .. 11 11 11 11 11 11 11 F7");
    // Seven bytes print whole, and the time rounds to six decimals. With 0x7F as the fifth byte no
    // status text follows, unlike the replies below, which have 0x00 there.
    const std::vector<uint8_t> ack{0xF0, 0x52, 0x00, 0x00, 0x7F, 0x00, 0xF7};
    EXPECT_EQ(FormatTraceLine(0.0123456, kDeviceToHostText, ack),
              "    0.012346 device -> host     7 bytes F0 52 00 00 7F 00 F7");
}

TEST(MessageTraceTest, ADevicesStatusReplyShowsWhatItsStatusMeans) {
    struct Case {
        std::string_view direction;
        uint8_t status;
        const char* column;  // what follows the bytes
    };
    const Case cases[] = {
        {kDeviceToHostText, 0x00, "  status 0 (done)"},
        {kDeviceToHostText, 0x0B, "  status 11 (not in update mode)"},
        {kDeviceToHostText, 0x04, "  status 4 (out of range)"},
        {kDeviceToHostText, 0x55, "  status 85"},  // a refusal with the device's own reason
        {kHostToDeviceText, 0x00, ""},             // the host's AckMessage, of the same layout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const std::vector<uint8_t> reply{0xF0, 0x52, 0x00, 0x00, 0x00, c.status, 0xF7};
        const std::string line = FormatTraceLine(0.0, c.direction, reply);
        // No status here is 0xF7, so the first " F7" is the closing byte; skipping its three
        // characters leaves just the status column, empty for the host's message.
        const size_t end = line.find(" F7");
        ASSERT_NE(end, std::string::npos) << line;
        EXPECT_EQ(line.substr(end + 3), c.column);
    }
}

}  // namespace
}  // namespace rqt60

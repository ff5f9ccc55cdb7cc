/*
 * Sends each kind of host request into a recording sink and compares the recorded bytes with
 * literal messages. The senders take the session, the sink and the numbers to encode; they return
 * 0 once the sink has accepted the message and -1 otherwise. Sizes and refused lengths are tested
 * apart from the byte layout.
 */
#include "protocol/messages.h"

#include <gtest/gtest.h>

#include "protocol/update_session.h"
#include "support/fake_ports.h"

namespace rqt60 {
namespace {

using testing::Bytes;
using testing::RecordingSink;

TEST(Messages, WriteRequestWorkedExample) {
    UpdateSession session;
    RecordingSink sink;
    const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(SendWriteRequest(session, sink, data, 0x40000, 8), 0);
    // After the function byte 02 come the address in five bytes, the length in two (08 00), the
    // packed data from 07 to 70, the checksum in five and F7. The checksum 0x57A5CB5C is taken
    // over the eight raw bytes, before packing.
    const Bytes expected{0xF0, 0x52, 0x00, 0x00, 0x02, 0x00, 0x00, 0x10, 0x00, 0x00,
                         0x08, 0x00, 0x07, 0x12, 0x34, 0x56, 0x78, 0x1A, 0x3C, 0x5E,
                         0x40, 0x70, 0x5C, 0x16, 0x17, 0x3D, 0x05, 0xF7};
    ASSERT_EQ(sink.sent().size(), 1u);
    EXPECT_EQ(sink.sent()[0], expected);
}

TEST(Messages, WriteRequestSizes) {
    UpdateSession session;
    RecordingSink sink;
    const std::vector<uint8_t> block(256, 0xA5);
    // Everything around the packed data takes 18 bytes: 5 of header, 5 of address, 2 of length, 5
    // of checksum and the final F7. For 256 bytes that gives 18 + 293 = 311.
    const std::pair<int32_t, size_t> cases[] = {{256, 311}, {6, 25}, {7, 26}, {16383, 18742}};
    std::vector<uint8_t> big(16383, 0x5A);
    for (auto [n, size] : cases) {
        ASSERT_EQ(SendWriteRequest(session, sink, big.data(), 0, n), 0);
        const Bytes sent = sink.sent().back();
        EXPECT_EQ(sent.size(), size) << "n=" << n;
        EXPECT_EQ(sent[2], 0x00);
        EXPECT_EQ(sent[3], 0x00);
        EXPECT_EQ(sent.back(), 0xF7);
        // Between F0 and F7 a byte of 0x80 or more would be read as a MIDI status and break the
        // message.
        for (size_t i = 1; i + 1 < sent.size(); ++i) ASSERT_LT(sent[i], 0x80) << "byte " << i;
    }
}

// The length field has two seven-bit bytes, so 16383 is its limit. Zero, negative and larger
// lengths are refused before anything reaches the sink.
TEST(Messages, WriteRequestRefusesLengthsItCannotEncode) {
    UpdateSession session;
    RecordingSink sink;
    std::vector<uint8_t> data(16384);
    EXPECT_EQ(SendWriteRequest(session, sink, data.data(), 0, 0), -1);
    EXPECT_EQ(SendWriteRequest(session, sink, data.data(), 0, 16384), -1);
    EXPECT_EQ(SendWriteRequest(session, sink, data.data(), 0, -5), -1);
    EXPECT_TRUE(sink.sent().empty());
}

TEST(Messages, ReadAndEraseRequests) {
    UpdateSession session;
    RecordingSink sink;
    // Unlike a write, a read carries its length in five bytes, and so does an erase: 0x1000 is bit
    // 12, sent as 00 20 00 00 00.
    EXPECT_EQ(SendReadRequest(session, sink, 0x3FFE0, 4), 0);
    EXPECT_EQ(SendEraseRequest(session, sink, 0, 0x7F000, 0x1000), 0);
    EXPECT_EQ(SendEraseRequest(session, sink, 0x05, 0x40000, 0x40000), 0);
    const auto sent = sink.sent();
    EXPECT_EQ(sent[0], (Bytes{0xF0, 0x52, 0x00, 0x00, 0x60, 0x30, 0x60, 0x7F, 0x0F, 0x00, 0x00,
                              0x04, 0x00, 0x00, 0x00, 0x00, 0xF7}));
    EXPECT_EQ(sent[1], (Bytes{0xF0, 0x52, 0x00, 0x00, 0x0A, 0x00, 0x60, 0x1F, 0x00, 0x00, 0x00,
                              0x20, 0x00, 0x00, 0x00, 0xF7}));
    EXPECT_EQ(sent[2][3], 0x05);  // the unit byte is the caller's
    EXPECT_EQ(sent[2].size(), 16u);
}

TEST(Messages, FixedMessagesAndSendResults) {
    EXPECT_EQ(Bytes(kIdentityRequest.begin(), kIdentityRequest.end()),
              (Bytes{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}));
    EXPECT_EQ(Bytes(kIdentityReply.begin(), kIdentityReply.end()),
              (Bytes{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x00, 0x00, 0x00, 0x00, 0x31, 0x30, 0x30,
                     0x30, 0xF7}));

    UpdateSession session;
    RecordingSink sink;
    EXPECT_EQ(SendFixedRequest(session, sink, kEnterUpdateRequest), 0);
    EXPECT_EQ(sink.sent()[0], (Bytes{0xF0, 0x52, 0x00, 0x00, 0x01, 0xF7}));
    // An empty message is refused even though the sink would accept it; the next two calls fail
    // because the sink refuses.
    EXPECT_EQ(SendSysEx(sink, kIdentityRequest.data(), 0), -1);
    sink.SetAccept(false);
    EXPECT_EQ(SendSysEx(sink, kIdentityRequest.data(), 6), -1);
    EXPECT_EQ(SendFixedRequest(session, sink, kFinishRequest), -1);
}

}  // namespace
}  // namespace rqt60

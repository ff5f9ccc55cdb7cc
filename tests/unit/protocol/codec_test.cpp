/*
 * Pins the byte-level encodings of the protocol to worked values: packing eight-bit data into
 * seven-bit bytes, the two- and five-byte number fields, and the block checksum. Packing is
 * checked against literal bytes and also by a round trip, since a pack and unpack that shared one
 * mistake would still agree with each other.
 */
#include "protocol/codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace rqt60 {
namespace {

using Bytes = std::vector<uint8_t>;

// The buffer is sized by PackedLength alone, so the check that Pack7 reports the same count ties
// the two functions together for every caller.
Bytes Packed(const Bytes& data) {
    Bytes out(PackedLength(data.size()));
    EXPECT_EQ(Pack7(out.data(), data.data(), data.size()), out.size());
    return out;
}

TEST(Codec, PackedLengthValues) {
    // Each group of up to seven bytes costs one extra byte. For 8 bytes that is two groups, 8 + 2
    // = 10; for 256 it is 37 groups, 256 + 37 = 293.
    const std::pair<size_t, size_t> cases[] = {
        {0, 0}, {1, 2}, {4, 5}, {6, 7}, {7, 8}, {8, 10}, {255, 292}, {256, 293}, {16383, 18724}};
    for (auto [n, expected] : cases) EXPECT_EQ(PackedLength(n), expected) << "n=" << n;
}

TEST(Codec, PackExamples) {
    // The leading byte collects the top bits, first data byte in bit 6. Here bytes 0, 1, 5 and 6
    // have theirs set: 0x40 + 0x20 + 0x02 + 0x01 = 0x63.
    EXPECT_EQ(Packed({0x80, 0xFF, 0x01, 0x7F, 0x00, 0xC3, 0x81}),
              (Bytes{0x63, 0x00, 0x7F, 0x01, 0x7F, 0x00, 0x43, 0x01}));
    // A short group still counts down from bit 6, so two top bits give 0x60, not a value shifted
    // to the right.
    EXPECT_EQ(Packed({0xFF, 0x80, 0x40}), (Bytes{0x60, 0x7F, 0x00, 0x40}));
    EXPECT_EQ(Packed({1, 2, 3, 4, 5, 6}), (Bytes{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Pack7(nullptr, nullptr, 0), 0u);
}

// Unpack must write exactly the original bytes and not one byte more.
TEST(Codec, UnpackRestoresEveryLengthWithoutOverrun) {
    for (size_t n : {1u, 4u, 5u, 6u, 7u, 8u, 13u, 14u, 255u, 256u}) {
        Bytes data(n);
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 37 + (i % 2 ? 0x80 : 0));
        const Bytes packed = Packed(data);
        // Eight guard bytes of 0xAA follow the room for the data, so a write past the end shows up
        // as a changed guard.
        Bytes out(n + 8, 0xAA);
        EXPECT_EQ(Unpack7(out.data(), packed.data(), packed.size()), n);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << "n=" << n;
        for (size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAA) << "overrun at " << i;
    }
}

TEST(Codec, TopBitInEveryGroupPositionSurvives) {
    for (int pos = 0; pos < 7; ++pos) {
        Bytes data(7, 0x11);
        data[pos] |= 0x80;
        const Bytes packed = Packed(data);
        EXPECT_EQ(packed[0], 0x40 >> pos);
        Bytes out(7);
        Unpack7(out.data(), packed.data(), packed.size());
        EXPECT_EQ(out, data);
    }
}

TEST(Codec, BlockOf256PacksTo36FullGroupsAndAShortOne) {
    Bytes data(256, 0xFF);
    const Bytes packed = Packed(data);
    ASSERT_EQ(packed.size(), 293u);
    EXPECT_EQ(packed[36 * 8], 0x78);  // final group of five bytes: four top bits from bit 6 down
}

TEST(Codec, FiveAndTwoByteFields) {
    // Seven bits go into each byte, lowest first. 0x40000 is bit 18, which is bit 4 of the third
    // byte, hence 0x10. The fifth byte holds only bits 28 to 31, so it ends at 0x0F.
    const std::pair<uint32_t, Bytes> fives[] = {{0x40000, {0x00, 0x00, 0x10, 0x00, 0x00}},
                                                {0x7FFE0, {0x60, 0x7F, 0x1F, 0x00, 0x00}},
                                                {0xFFFFFFFF, {0x7F, 0x7F, 0x7F, 0x7F, 0x0F}}};
    for (const auto& [value, bytes] : fives) {
        Bytes out(5);
        Encode7x5(value, out.data());
        EXPECT_EQ(out, bytes);
        EXPECT_EQ(Decode7x5(bytes.data()), value);
    }
    const uint8_t allOnes[] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
    EXPECT_EQ(Decode7x5(allOnes), 0xFFFFFFFFu);  // upper bits of the fifth byte are dropped

    uint8_t two[2];
    // 16383 is the largest value fourteen bits can hold; 256 needs the second byte, as 0x00 0x02.
    Encode7x2(16383, two);
    EXPECT_EQ(two[0], 0x7F);
    EXPECT_EQ(two[1], 0x7F);
    EXPECT_EQ(Decode7x2(two), 16383u);
    Encode7x2(256, two);
    EXPECT_EQ(Decode7x2(two), 256u);
}

TEST(Codec, BlockCrcCheckValues) {
    const char* digits = "123456789";
    // This is the common CRC-32 without its final inversion: the usual result for these digits is
    // 0xCBF43926, whose complement is 0x340BC6D9. Empty input therefore leaves the starting value,
    // all ones.
    EXPECT_EQ(BlockCrc(reinterpret_cast<const uint8_t*>(digits), 9), 0x340BC6D9u);
    EXPECT_EQ(BlockCrc(reinterpret_cast<const uint8_t*>("abc"), 3), 0xCADBBE3Du);
    EXPECT_EQ(BlockCrc(nullptr, 0), 0xFFFFFFFFu);
    const uint8_t block[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(BlockCrc(block, sizeof block), 0x57A5CB5Cu);
}

}  // namespace
}  // namespace rqt60

/*
 * Turns numbers and data blocks into bytes with a clear top bit, as SysEx data requires, and back
 * again, and computes the checksum of a block. The functions take bare pointers and check no
 * sizes, so the caller must provide buffers of the full encoded or decoded length.
 */
#include "protocol/codec.h"

#include <array>

namespace rqt60 {

void Encode7x5(uint32_t value, uint8_t* out) {
    // 0xFFFFFFFF becomes 7F 7F 7F 7F 0F: four bytes carry 28 bits and the fifth the last four.
    for (int k = 0; k < 5; ++k) out[k] = static_cast<uint8_t>((value >> (7 * k)) & 0x7F);
}

uint32_t Decode7x5(const uint8_t* in) {
    return static_cast<uint32_t>(in[0] & 0x7F) | static_cast<uint32_t>(in[1] & 0x7F) << 7 |
           static_cast<uint32_t>(in[2] & 0x7F) << 14 | static_cast<uint32_t>(in[3] & 0x7F) << 21 |
           static_cast<uint32_t>(in[4] & 0x0F) << 28;
}

// Bits from 14 up are lost, hence the limit kMax7x2. 300 is 2 * 128 + 44 and becomes 2C 02.
void Encode7x2(uint32_t value, uint8_t* out) {
    out[0] = static_cast<uint8_t>(value & 0x7F);
    out[1] = static_cast<uint8_t>((value >> 7) & 0x7F);
}

uint32_t Decode7x2(const uint8_t* in) {
    // Unlike Decode7x5 this does not mask, so both bytes must already be below 0x80.
    return in[0] + 128u * in[1];
}

size_t Pack7(uint8_t* dst, const uint8_t* src, size_t n) {
    size_t written = 0;
    for (size_t g = 0; 7 * g < n; ++g) {
        // The last group may be short: 9 bytes make groups of 7 and 2, written as 8 + 3 = 11
        // bytes.
        const size_t k = (7 * g + 7 <= n) ? 7 : n - 7 * g;
        uint8_t* group = dst + 8 * g;
        uint8_t collector = 0;
        // The group's first byte owns bit 6 and the seventh bit 0, so the collector stays below
        // 0x80 too. The bytes 80 01 become 40 00 01.
        uint8_t mask = 0x40;
        for (size_t i = 0; i < k; ++i) {
            const uint8_t b = src[7 * g + i];
            if (b & 0x80) collector |= mask;
            group[1 + i] = b & 0x7F;
            mask >>= 1;
        }
        group[0] = collector;
        written += k + 1;
    }
    return written;
}

size_t Unpack7(uint8_t* dst, const uint8_t* src, size_t packedLength) {
    size_t written = 0;
    for (size_t g = 0; 8 * g < packedLength; ++g) {
        const size_t remaining = packedLength - 8 * g;
        // The loop condition keeps remaining at 1 or more, so the subtraction cannot wrap; a
        // collector with nothing after it yields no data. For 11 packed bytes the second group has
        // 3 left and gives 2.
        const size_t k = remaining - 1 < 7 ? remaining - 1 : 7;
        const uint8_t collector = src[8 * g];
        uint8_t mask = 0x40;
        for (size_t i = 0; i < k; ++i) {
            const uint8_t packed = src[8 * g + 1 + i];
            dst[7 * g + i] = (collector & mask) ? static_cast<uint8_t>(packed | 0x80) : packed;
            mask >>= 1;
        }
        written += k;
    }
    return written;
}

namespace {

// One entry per byte value, holding the effect of its eight shift steps, so BlockCrc needs a
// single lookup per byte.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int round = 0; round < 8; ++round) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t BlockCrc(const uint8_t* data, size_t n) {
    // With n = 0 this preset is returned unchanged.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF];
    return crc;
}

}  // namespace rqt60

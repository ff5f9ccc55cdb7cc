// Seven-bit encodings and the block checksum carried inside SysEx messages.
// Pure functions: no state, no allocation, one pass over their input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqt60 {

// 32-bit value as five 7-bit bytes, least significant first; the fifth holds bits 28..31.
void Encode7x5(uint32_t value, uint8_t* out);
uint32_t Decode7x5(const uint8_t* in);

// The largest length two 7-bit bytes carry.
inline constexpr uint32_t kMax7x2 = (1u << 14) - 1;

// Length of at most kMax7x2 as two 7-bit bytes, low seven bits first.
void Encode7x2(uint32_t value, uint8_t* out);
uint32_t Decode7x2(const uint8_t* in);

// Bytes that Pack7 produces for n data bytes: groups of seven become a collector byte
// holding their top bits plus the seven low-bit bytes.
constexpr size_t PackedLength(size_t n) {
    return 8 * (n / 7) + (n % 7 == 0 ? 0 : n % 7 + 1);
}

// Writes exactly PackedLength(n) bytes to dst; returns that count.
size_t Pack7(uint8_t* dst, const uint8_t* src, size_t n);

// Reads exactly packedLength bytes from src; returns the number of data bytes written to dst.
// For a block Pack7 made from d bytes this is d, and nothing is written beyond them.
size_t Unpack7(uint8_t* dst, const uint8_t* src, size_t packedLength);

// CRC-32/JAMCRC: reflected CRC-32 (0xEDB88320), preset 0xFFFFFFFF, no final inversion.
uint32_t BlockCrc(const uint8_t* data, size_t n);

}  // namespace rqt60

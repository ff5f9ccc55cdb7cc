// SHA-256 (FIPS 180-4), for the fingerprints of the firmware images the programs print.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace rqt60 {

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> data);
// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string Sha256Hex(std::span<const uint8_t> data);

}  // namespace rqt60

// The generated test images: deterministic stand-ins for the vendor's firmware, fit for the
// simulator only. The build writes them when it is given no real images; a program tells them
// apart by their bytes wherever they come from. Of the rest of the system only the RQT-60's
// constants are used (headers alone), so the build's generator compiles this file alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rqt60 {

// Image 142, 143 or 144, 262144 bytes; empty for any other ID. The same bytes on every run and
// every machine. The body is a pseudo-random byte stream in which bit 7 is set and cleared all
// over, so a fault in the 7-bit packing cannot go unnoticed; the last 32 bytes are the trailer
// (stamp "1.00" for 142, "1.10" for 143 and 144, twelve 0xFF bytes, vendor text). 143 and 144
// come out identical.
std::vector<uint8_t> GenerateTestImage(int32_t imageId);

// True when `image` is, byte for byte, one of the generated test images.
bool IsGeneratedTestImage(std::span<const uint8_t> image);

}  // namespace rqt60

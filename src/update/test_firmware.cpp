/*
 * Builds a test image from a seed picked by its ID, and recognises one by building it again and
 * comparing the bytes.
 */
#include "update/test_firmware.h"

#include <algorithm>
#include <array>

namespace rqt60 {

namespace {
constexpr size_t kImageSize = 262144;
constexpr size_t kTrailerSize = 32;
}  // namespace

std::vector<uint8_t> GenerateTestImage(int32_t imageId) {
    // 143 and 144 share a seed and a stamp.
    const char* stamp = imageId == 142 ? "1.00" : "1.10";
    const uint32_t seed = imageId == 142 ? 142 : 143;
    if (imageId < 142 || imageId > 144) return {};

    std::vector<uint8_t> image(kImageSize);
    uint32_t state = seed;
    for (size_t i = 0; i < kImageSize - kTrailerSize; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 alike on every machine. For 142 the first state is
        // 1250266773, whose top byte makes the first image byte 74.
        state = state * 1664525u + 1013904223u;  // a plain LCG: its top byte is well mixed
        image[i] = static_cast<uint8_t>(state >> 24);
    }
    uint8_t* trailer = image.data() + kImageSize - kTrailerSize;
    for (int i = 0; i < 4; ++i) trailer[i] = static_cast<uint8_t>(stamp[i]);
    for (int i = 4; i < 16; ++i) trailer[i] = 0xFF;
    // The array also holds the terminating zero, a 17th byte that the loop leaves out.
    const char vendor[] = "RQT60 TEST IMAGE";  // 16 printable bytes
    for (int i = 0; i < 16; ++i) trailer[16 + i] = static_cast<uint8_t>(vendor[i]);
    return image;
}

bool IsGeneratedTestImage(std::span<const uint8_t> image) {
    // Tested first, so a wrong size costs no image generation.
    if (image.size() != kImageSize) return false;
    // 144 is 143 again.
    return std::ranges::any_of(std::array<int32_t, 2>{142, 143}, [&](int32_t id) {
        return std::ranges::equal(image, GenerateTestImage(id));
    });
}

}  // namespace rqt60

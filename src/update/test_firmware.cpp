#include "update/test_firmware.h"

#include <algorithm>
#include <array>

#include "device/rqt60_profile.h"

namespace rqt60 {

std::vector<uint8_t> GenerateTestImage(int32_t imageId) {
    if (imageId != kBootImageId && imageId != kMainImageId && imageId != kSubImageId) return {};
    // MAIN and SUB share a seed and a stamp. The seeds are fixed: every byte follows from them.
    const bool boot = imageId == kBootImageId;
    const char* stamp = boot ? "1.00" : "1.10";
    const uint32_t seed = boot ? 142u : 143u;

    std::vector<uint8_t> image(kImageSize);
    uint32_t state = seed;
    for (size_t i = 0; i < kImageSize - kTrailerSize; ++i) {
        state = state * 1664525u + 1013904223u;  // a plain LCG: its top byte is well mixed
        image[i] = static_cast<uint8_t>(state >> 24);
    }
    uint8_t* trailer = image.data() + kImageSize - kTrailerSize;
    for (int i = 0; i < kStampLength; ++i) trailer[i] = static_cast<uint8_t>(stamp[i]);
    for (int i = kStampLength; i < 16; ++i) trailer[i] = 0xFF;
    const char vendor[] = "RQT60 TEST IMAGE";  // 16 printable bytes
    for (int i = 0; i < 16; ++i) trailer[16 + i] = static_cast<uint8_t>(vendor[i]);
    return image;
}

bool IsGeneratedTestImage(std::span<const uint8_t> image) {
    if (image.size() != kImageSize) return false;
    // SUB's is MAIN's again.
    return std::ranges::any_of(std::array<int32_t, 2>{kBootImageId, kMainImageId}, [&](int32_t id) {
        return std::ranges::equal(image, GenerateTestImage(id));
    });
}

}  // namespace rqt60

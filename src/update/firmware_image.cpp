#include "update/firmware_image.h"

namespace rqt60 {

// Defined in the source file that the build generates from the checked images.
namespace firmware_data {
extern const uint8_t kImage142[kImageSize];
extern const uint8_t kImage143[kImageSize];
extern const uint8_t kImage144[kImageSize];
extern const bool kTestImage142;
extern const bool kTestImage143;
extern const bool kTestImage144;
extern const bool kTestImages;  // any of the three
}  // namespace firmware_data

namespace {

struct LinkedImage {
    int32_t id;
    std::span<const uint8_t> bytes;
    // Refers to the flag instead of copying it, so the table holds only addresses and the value is
    // read at lookup.
    const bool& testImage;
};

const LinkedImage kLinkedImages[] = {
    {kBootImageId, firmware_data::kImage142, firmware_data::kTestImage142},
    {kMainImageId, firmware_data::kImage143, firmware_data::kTestImage143},
    {kSubImageId, firmware_data::kImage144, firmware_data::kTestImage144},
};

}  // namespace

std::string FirmwareImage::VersionStamp() const {
    if (bytes.size() < kTrailerSize) return {};
    // The first four of the last 32 bytes: 262112 to 262115 in an image of 262144.
    const auto stamp = bytes.last(kTrailerSize).first(kStampLength);
    return std::string(stamp.begin(), stamp.end());
}

std::optional<FirmwareImage> LoadFirmwareImage(int32_t imageId) {
    for (const LinkedImage& image : kLinkedImages)
        if (image.id == imageId) return FirmwareImage{image.bytes, image.testImage};
    return std::nullopt;
}

bool FirmwareImagesAreTestImages() {
    return firmware_data::kTestImages;
}

const char* FirmwareImagesDescription() {
    return firmware_data::kTestImages ? "test firmware images" : "vendor firmware images";
}

}  // namespace rqt60

// The firmware images linked into the program, looked up by ID as read-only views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "device/rqt60_profile.h"

namespace rqt60 {

// kImageSize as the procedures count bytes.
inline constexpr int32_t kFirmwareImageSize = static_cast<int32_t>(kImageSize);

struct FirmwareImage {
    std::span<const uint8_t> bytes;  // valid for the program's whole life
    // A generated test image, fit for a simulated device only (test_firmware.h).
    bool testImage = false;

    int32_t size() const { return static_cast<int32_t>(bytes.size()); }
    // The four stamp bytes at the start of its trailer, as characters; empty for an image too
    // short to carry a trailer.
    std::string VersionStamp() const;
};

// The RQT-60 image linked in under imageId (142 BOOT, 143 MAIN, 144 SUB), or nothing for any
// other ID. Nothing is read from disk: the bytes were linked in at build time.
std::optional<FirmwareImage> LoadFirmwareImage(int32_t imageId);

// True when the build embedded a generated test image rather than the vendor's.
bool FirmwareImagesAreTestImages();
// "test firmware images" or "vendor firmware images", for the programs' version output.
const char* FirmwareImagesDescription();

}  // namespace rqt60

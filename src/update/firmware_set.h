// The firmware images a program writes and reports: the ones linked in, or one for each region of
// the device's profile loaded from a folder when the program starts (--firmware DIR), checked as
// the build checks the linked ones. The procedures reach them through UpdateContext::loadImage,
// set from Lookup().
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/rqt60_profile.h"
#include "update/update_context.h"

namespace rqt60 {

// What --version says about one image.
struct FirmwareImageFacts {
    int32_t id;
    const char* region;  // its region's label: "BOOT", "MAIN", "SUB"
    std::string stamp;
    std::string sha256;  // 64 hexadecimal digits
    bool testImage;
};

class FirmwareSet {
  public:
    // The images linked into the program.
    FirmwareSet() = default;
    // DIR/ID.bin for each of the profile's regions (142.bin, 143.bin and 144.bin for the
    // RQT-60), each the size of its region. Nothing when one cannot be read or fails a check,
    // with the whole reason in *error ("firmware image DIR/143.bin is 100 bytes, must be exactly
    // 262144"). Images byte for byte equal to the generated test images count as test images
    // here too.
    static std::optional<FirmwareSet> LoadFolder(const std::string& dir, std::string* error,
                                                 const DeviceProfile& device = kRqt60Profile);

    std::optional<FirmwareImage> Find(int32_t imageId) const;
    // For UpdateContext::loadImage. Each copy keeps the loaded bytes alive, so the images it
    // gives stay valid as long as the lookup does.
    ImageLookup Lookup() const;
    // The folder given, "" for the linked images.
    const std::string& folder() const { return folder_; }
    // True when a row of the profile's plan writes a generated test image.
    bool WritesTestImage() const;
    // For the programs' version line: "test firmware images" or "vendor firmware images".
    const char* Description() const;
    // One for each of the profile's regions, in its order (BOOT, MAIN and SUB: ID order).
    std::vector<FirmwareImageFacts> Facts() const;

  private:
    struct LoadedImage {
        int32_t id;
        std::vector<uint8_t> bytes;
        bool testImage;
    };
    using Loaded = std::vector<LoadedImage>;  // null for the linked images
    static std::optional<FirmwareImage> FindLoaded(const Loaded& loaded, int32_t imageId);

    DeviceProfile device_ = kRqt60Profile;
    std::shared_ptr<const Loaded> loaded_;
    std::string folder_;
};

// What the programs' --version prints below their own line: where the images come from, then
// one line per image with its ID, region, stamp, SHA-256 and, for a test image, "test image".
std::string FirmwareVersionLines(const FirmwareSet& firmware);

}  // namespace rqt60

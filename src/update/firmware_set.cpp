#include "update/firmware_set.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "update/firmware_check.h"
#include "update/sha256.h"
#include "update/test_firmware.h"

namespace rqt60 {

std::optional<FirmwareSet> FirmwareSet::LoadFolder(const std::string& dir, std::string* error,
                                                   const DeviceProfile& device) {
    // A folder that is not there, or a file given for it, is said as such: naming the first image
    // it cannot find in it would not say what is wrong.
    std::error_code why;
    const auto status = std::filesystem::status(dir, why);
    if (!std::filesystem::is_directory(status)) {
        if (error)
            *error = "firmware folder " + dir +
                     (std::filesystem::exists(status)
                          ? " is a file: --firmware takes the folder that holds the images"
                          : " does not exist");
        return std::nullopt;
    }
    auto loaded = std::make_shared<Loaded>();
    for (const FlashRegion& region : device.regions) {
        const std::string path = dir + "/" + std::to_string(region.imageId) + ".bin";
        LoadedImage image{region.imageId, {}, false};
        if (std::string why = LoadFirmwareFile(path, image.bytes, region.size); !why.empty()) {
            if (error) *error = std::move(why);
            return std::nullopt;
        }
        image.testImage = IsGeneratedTestImage(image.bytes);
        loaded->push_back(std::move(image));
    }
    FirmwareSet set;
    set.device_ = device;
    set.loaded_ = std::move(loaded);
    set.folder_ = dir;
    return set;
}

std::optional<FirmwareImage> FirmwareSet::FindLoaded(const Loaded& loaded, int32_t imageId) {
    for (const LoadedImage& image : loaded)
        if (image.id == imageId) return FirmwareImage{image.bytes, image.testImage};
    return std::nullopt;
}

std::optional<FirmwareImage> FirmwareSet::Find(int32_t imageId) const {
    if (!loaded_) return LoadFirmwareImage(imageId);
    return FindLoaded(*loaded_, imageId);
}

ImageLookup FirmwareSet::Lookup() const {
    if (!loaded_) return LoadFirmwareImage;
    // Captures the shared list and not the set, so the lookup may outlive the set it came from.
    return [loaded = loaded_](int32_t imageId) { return FindLoaded(*loaded, imageId); };
}

bool FirmwareSet::WritesTestImage() const {
    return std::any_of(device_.plan.begin(), device_.plan.end(), [&](const UpdatePlanEntry& row) {
        if (row.action != PlanAction::kWrite) return false;
        const std::optional<FirmwareImage> image = Find(row.imageId);
        return image && image->testImage;
    });
}

const char* FirmwareSet::Description() const {
    // Linked images are judged by the whole build, loaded ones by the plan's write rows alone: a
    // loaded test image that no row writes still leaves "vendor firmware images".
    if (!loaded_) return FirmwareImagesDescription();
    return WritesTestImage() ? "test firmware images" : "vendor firmware images";
}

std::vector<FirmwareImageFacts> FirmwareSet::Facts() const {
    std::vector<FirmwareImageFacts> facts;
    for (const FlashRegion& region : device_.regions) {
        const std::optional<FirmwareImage> image = Find(region.imageId);
        if (!image) continue;
        facts.push_back({region.imageId, region.label, image->VersionStamp(),
                         Sha256Hex(image->bytes), image->testImage});
    }
    return facts;
}

std::string FirmwareVersionLines(const FirmwareSet& firmware) {
    std::string text =
        firmware.folder().empty()
            ? std::string("firmware images built in (") + FirmwareImagesDescription() + "):\n"
            : "firmware images from " + firmware.folder() + ":\n";
    for (const FirmwareImageFacts& f : firmware.Facts()) {
        // A line with a three-digit ID, a four-letter label and the test mark takes 103
        // characters; snprintf would cut a longer one off at 159.
        char line[160];
        std::snprintf(line, sizeof line, "  %d  %-4s  %s  sha256 %s%s\n", f.id, f.region,
                      f.stamp.c_str(), f.sha256.c_str(), f.testImage ? "  test image" : "");
        text += line;
    }
    return text;
}

}  // namespace rqt60

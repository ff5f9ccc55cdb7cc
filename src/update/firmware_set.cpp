#include "update/firmware_set.h"

#include <algorithm>
#include <cstdio>

#include "update/firmware_check.h"
#include "update/sha256.h"
#include "update/test_firmware.h"

namespace rqt60 {

static_assert(kCheckedImageSize == static_cast<size_t>(kFirmwareImageSize));

namespace {

const char* RegionOf(int32_t imageId) {
    return imageId == kBootImageId ? "BOOT" : imageId == kMainImageId ? "MAIN" : "SUB";
}

}  // namespace

std::optional<FirmwareSet> FirmwareSet::LoadFolder(const std::string& dir, std::string* error) {
    auto loaded = std::make_shared<Loaded>();
    for (size_t i = 0; i < kImageIds.size(); ++i) {
        const std::string path = dir + "/" + std::to_string(kImageIds[i]) + ".bin";
        if (std::string why = LoadFirmwareFile(path, loaded->bytes[i]); !why.empty()) {
            if (error) *error = std::move(why);
            return std::nullopt;
        }
        loaded->testImage[i] = IsGeneratedTestImage(loaded->bytes[i]);
    }
    FirmwareSet set;
    set.loaded_ = std::move(loaded);
    set.folder_ = dir;
    return set;
}

std::optional<FirmwareImage> FirmwareSet::FindLoaded(const Loaded& loaded, int32_t imageId) {
    const auto at = std::find(kImageIds.begin(), kImageIds.end(), imageId);
    if (at == kImageIds.end()) return std::nullopt;
    const auto i = static_cast<size_t>(at - kImageIds.begin());
    return FirmwareImage{loaded.bytes[i], loaded.testImage[i]};
}

std::optional<FirmwareImage> FirmwareSet::Find(int32_t imageId) const {
    if (!loaded_) return LoadFirmwareImage(imageId);
    return FindLoaded(*loaded_, imageId);
}

ImageLookup FirmwareSet::Lookup() const {
    if (!loaded_) return LoadFirmwareImage;
    return [loaded = loaded_](int32_t imageId) { return FindLoaded(*loaded, imageId); };
}

bool FirmwareSet::WritesTestImage(std::span<const UpdatePlanEntry> plan) const {
    return std::any_of(plan.begin(), plan.end(), [&](const UpdatePlanEntry& row) {
        if (row.action != PlanAction::kWrite) return false;
        const std::optional<FirmwareImage> image = Find(row.imageId);
        return image && image->testImage;
    });
}

const char* FirmwareSet::Description() const {
    if (!loaded_) return FirmwareImagesDescription();
    return WritesTestImage() ? "test firmware images" : "vendor firmware images";
}

std::vector<FirmwareImageFacts> FirmwareSet::Facts() const {
    std::vector<FirmwareImageFacts> facts;
    for (int32_t id : kImageIds) {
        const std::optional<FirmwareImage> image = Find(id);
        if (!image) continue;
        facts.push_back(
            {id, RegionOf(id), image->VersionStamp(), Sha256Hex(image->bytes), image->testImage});
    }
    return facts;
}

std::string FirmwareVersionLines(const FirmwareSet& firmware) {
    std::string text =
        firmware.folder().empty()
            ? std::string("firmware images built in (") + FirmwareImagesDescription() + "):\n"
            : "firmware images from " + firmware.folder() + ":\n";
    for (const FirmwareImageFacts& f : firmware.Facts()) {
        char line[160];
        std::snprintf(line, sizeof line, "  %d  %-4s  %s  sha256 %s%s\n", f.id, f.region,
                      f.stamp.c_str(), f.sha256.c_str(), f.testImage ? "  test image" : "");
        text += line;
    }
    return text;
}

}  // namespace rqt60

// One device as the procedures, discovery and the front ends see it: its name on MIDI ports, the
// identity it answers with, its flash regions and the image each carries, the plan an update
// walks and the rows of its version report. Taken as a value, so a second model is a second
// profile (rqt60_profile.h is the one there is); the image bytes come from a lookup beside it
// (the linked images, or a folder given at run time).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace rqt60 {

// Every image ends in a 32-byte trailer that starts with its version stamp: four characters, no
// terminator. A region carries the stamp of the firmware in it at the same place, since an image
// is written from its region's start and fills it.
inline constexpr uint32_t kTrailerSize = 32;
inline constexpr int32_t kStampLength = 4;

namespace PlanAction {
inline constexpr int32_t kErase = 1;
inline constexpr int32_t kWrite = 2;  // any other action makes the row do nothing
}  // namespace PlanAction

struct UpdatePlanEntry {
    int32_t action;
    int32_t address;  // 0 addresses the BOOT region, which the BOOT check may skip
    int32_t length;   // for a write, 0 stands for the whole image
    int32_t imageId;  // 0 in an erase row
};

struct FlashRegion {
    const char* label;  // "BOOT", "MAIN", "SUB": in --version and the version report
    uint32_t start;
    uint32_t size;    // an image for it has exactly this size
    int32_t imageId;  // the image it carries; --firmware DIR reads DIR/ID.bin
};

// Where the stamp starts in an image or a region of `size` bytes.
constexpr uint32_t StampOffsetIn(uint32_t size) {
    return size - kTrailerSize;
}
constexpr uint32_t StampAddressIn(const FlashRegion& region) {
    return region.start + StampOffsetIn(region.size);
}

struct DeviceProfile {
    std::string_view name;  // its MIDI ports carry it; copy n looks for "NAME (n)"
    int32_t family;         // its Identity Reply's codes
    int32_t member;
    std::span<const FlashRegion> regions;  // in image ID order; the one at 0 is BOOT
    std::span<const UpdatePlanEntry> plan;
    // The version report's rows: the image IDs of the regions it shows, in its order.
    std::span<const int32_t> versionRows;

    // The region carrying `imageId`, or the one starting at `start`; null for none.
    const FlashRegion* RegionOfImage(int32_t imageId) const {
        for (const FlashRegion& r : regions)
            if (r.imageId == imageId) return &r;
        return nullptr;
    }
    const FlashRegion* RegionAt(uint32_t start) const {
        for (const FlashRegion& r : regions)
            if (r.start == start) return &r;
        return nullptr;
    }
    // The region of version row `index`; null for an index outside the rows.
    const FlashRegion* VersionRegion(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= versionRows.size()) return nullptr;
        return RegionOfImage(versionRows[static_cast<size_t>(index)]);
    }
    // Bytes of flash: up to the end of the region that ends last.
    uint32_t FlashSize() const {
        uint32_t end = 0;
        for (const FlashRegion& r : regions) end = r.start + r.size > end ? r.start + r.size : end;
        return end;
    }
};

}  // namespace rqt60

// One device as the procedures, discovery and the front ends see it: its name on MIDI ports, the
// identity it answers with, the images it carries, the plan an update walks and the rows of its
// version report. Taken as a value, so a second model is a second profile; the image bytes come
// from a lookup beside it (the linked images, or a folder given at run time).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "device/device_map.h"

namespace rqt60 {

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

struct VersionRow {
    const char* label;
    int32_t stampAddress;  // on the device: 32 bytes below the region's end
    int32_t imageId;
};

struct DeviceProfile {
    std::string_view name;  // its MIDI ports carry it; copy n looks for "NAME (n)"
    int32_t family;         // its Identity Reply's codes
    int32_t member;
    std::span<const int32_t> imageIds;  // the images it carries, one a region
    std::span<const UpdatePlanEntry> plan;
    std::span<const VersionRow> versionRows;  // in report order
};

inline constexpr int32_t kBootImageId = 142;
inline constexpr int32_t kMainImageId = 143;
inline constexpr int32_t kSubImageId = 144;
inline constexpr std::array<int32_t, 3> kImageIds{kBootImageId, kMainImageId, kSubImageId};

// The update plan, built in and never changed at run time: erase the MAIN region, then write
// the MAIN image into it.
inline constexpr std::array<UpdatePlanEntry, 2> UpdatePlan{{
    {PlanAction::kErase, static_cast<int32_t>(kMainRegion), static_cast<int32_t>(kRegionSize), 0},
    {PlanAction::kWrite, static_cast<int32_t>(kMainRegion), static_cast<int32_t>(kRegionSize),
     kMainImageId},
}};

// In report order: SUB comes before MAIN.
inline constexpr std::array<VersionRow, 3> kVersionRows{{
    {"BOOT", static_cast<int32_t>(StampAddress(kBootRegion)), kBootImageId},
    {"SUB", static_cast<int32_t>(StampAddress(kSubRegion)), kSubImageId},
    {"MAIN", static_cast<int32_t>(StampAddress(kMainRegion)), kMainImageId},
}};

inline constexpr DeviceProfile kRqt60Profile{kDeviceName, kDeviceFamily, kDeviceMember,
                                             kImageIds,   UpdatePlan,    kVersionRows};

}  // namespace rqt60

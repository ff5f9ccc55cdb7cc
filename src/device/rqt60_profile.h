// The TARN RQT-60 as the system knows it, in one place: its name on MIDI ports, the identity it
// answers with, the map of its flash, the images it carries, the plan an update walks and the
// rows of its version report. The programs run with this profile; the named constants are for
// what only the RQT-60 has (its images, the simulator's options, tests and benchmarks). Headers
// alone: the build's image tools use them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "device/device_profile.h"

namespace rqt60 {

// The device's MIDI ports carry this in their names; copy n of the updater looks for
// "TARN RQT-60 (n)".
inline constexpr std::string_view kDeviceName = "TARN RQT-60";

// Its Identity Reply's family and member codes.
inline constexpr int32_t kDeviceFamily = 114;  // 0x72
inline constexpr int32_t kDeviceMember = 6;

// The flash: three regions of 256 KiB, each carrying the version stamp of the firmware in it
// in its last 32 bytes, where the trailer of an image written from the region's start lands.
inline constexpr uint32_t kRegionSize = 0x40000;
inline constexpr uint32_t kBootRegion = 0x00000;
inline constexpr uint32_t kMainRegion = 0x40000;
inline constexpr uint32_t kSubRegion = 0x80000;
inline constexpr uint32_t kFlashSize = 3 * kRegionSize;
// An image fills its region, so that its trailer lands on the region's stamp.
inline constexpr uint32_t kImageSize = kRegionSize;
inline constexpr uint32_t kStampOffset = StampOffsetIn(kRegionSize);  // in a region and its image

inline constexpr int32_t kBootImageId = 142;
inline constexpr int32_t kMainImageId = 143;
inline constexpr int32_t kSubImageId = 144;

inline constexpr std::array<FlashRegion, 3> kRqt60Regions{{
    {"BOOT", kBootRegion, kRegionSize, kBootImageId},
    {"MAIN", kMainRegion, kRegionSize, kMainImageId},
    {"SUB", kSubRegion, kRegionSize, kSubImageId},
}};

// The update plan, built in and never changed at run time: erase the MAIN region, then write
// the MAIN image into it.
inline constexpr std::array<UpdatePlanEntry, 2> UpdatePlan{{
    {PlanAction::kErase, static_cast<int32_t>(kMainRegion), static_cast<int32_t>(kRegionSize), 0},
    {PlanAction::kWrite, static_cast<int32_t>(kMainRegion), static_cast<int32_t>(kRegionSize),
     kMainImageId},
}};

// In report order: SUB comes before MAIN.
inline constexpr std::array<int32_t, 3> kVersionRows{kBootImageId, kSubImageId, kMainImageId};

inline constexpr DeviceProfile kRqt60Profile{kDeviceName,   kDeviceFamily, kDeviceMember,
                                             kRqt60Regions, UpdatePlan,    kVersionRows};

}  // namespace rqt60

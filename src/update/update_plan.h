// The update plan: which region is erased and which image is written where. Built in, never
// changed at run time; the procedures take it as a parameter only so tests can walk others.
#pragma once

#include <array>
#include <cstdint>

#include "update/firmware_image.h"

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

// Erase the MAIN region, then write the MAIN image into it.
inline constexpr std::array<UpdatePlanEntry, 2> UpdatePlan{{
    {PlanAction::kErase, 0x40000, 0x40000, 0},
    {PlanAction::kWrite, 0x40000, 0x40000, kMainImageId},
}};

}  // namespace rqt60

// The two steps of a plan row: erasing a flash region and writing an image into flash.
// Both run on the worker thread, show their progress, and on failure show their message and
// end the busy state themselves (status 255 excepted); neither clears the status texts, so
// the user still sees where the run stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "update/update_context.h"

namespace rqt60 {

inline constexpr int32_t kFirstEraseLength = 4096;  // the region's last 4 KiB go first
inline constexpr int32_t kEraseProgressMaximum = 10;
inline constexpr int32_t kWriteBlockSize = 256;

// Two EraseRequests: the last 4096 bytes of the region, then the whole region.
// 0 when both were answered with status 0, else -1.
int EraseRegion(const UpdateContext& context, int32_t address, int32_t length);

// Writes the first `length` bytes of image `imageId` (0: the whole image) from `address` on,
// in acknowledged blocks of 256 bytes. 0 when every block was acknowledged, else -1.
int WriteImage(const UpdateContext& context, int32_t address, int32_t length, int32_t imageId);

// The bytes a write row sends: the first `length` bytes of image `imageId` (0: all of it), or
// nothing when the image is missing or shorter than that.
std::optional<std::span<const uint8_t>> WrittenBytes(const UpdateContext& context, int32_t length,
                                                     int32_t imageId);

// Writes the block of `image` that starts at `offset` to flash at address + offset, sending it
// again after each time-out or error reply up to the limit. The status line shows the offset
// against the image's size. 0 once acknowledged; -1 after a failure (shown, busy ended) or on
// status 255 (nothing shown).
int WriteBlock(const UpdateContext& context, std::span<const uint8_t> image, int32_t address,
               int32_t offset);

}  // namespace rqt60

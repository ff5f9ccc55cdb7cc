// What the system knows of the device itself, in one place: its name on MIDI ports, the identity
// it answers with, and the map of its flash.
#pragma once

#include <cstdint>
#include <string_view>

namespace rqt60 {

// The device's MIDI ports carry this in their names; copy n of the updater looks for
// "TARN RQT-60 (n)".
inline constexpr std::string_view kDeviceName = "TARN RQT-60";

// Its Identity Reply's family and member codes.
inline constexpr int32_t kDeviceFamily = 114;  // 0x72
inline constexpr int32_t kDeviceMember = 6;

// The flash: three regions of 256 KiB, each carrying the version stamp of the firmware in it
// 32 bytes before its end, where the trailer of an image written from the region's start lands.
inline constexpr uint32_t kRegionSize = 0x40000;
inline constexpr uint32_t kBootRegion = 0x00000;
inline constexpr uint32_t kMainRegion = 0x40000;
inline constexpr uint32_t kSubRegion = 0x80000;
inline constexpr uint32_t kFlashSize = 3 * kRegionSize;
inline constexpr uint32_t kStampOffset = kRegionSize - 32;  // inside a region, and in its image
inline constexpr int32_t kStampLength = 4;                  // four characters, no terminator

constexpr uint32_t StampAddress(uint32_t region) {
    return region + kStampOffset;
}

}  // namespace rqt60

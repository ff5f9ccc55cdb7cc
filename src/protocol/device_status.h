// The status byte a device answers a request with (byte 5 of a ResultReply) and what each one
// means: one table for the host, the device model and the message trace. The host relies on 0
// and 11 alone and takes 1 like a damaged read-back; 2 to 4 are the reasons the device model
// gives for refusing a request. Any other byte up to 127 is a refusal whose reason is the
// device's own.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rqt60 {

namespace DeviceStatus {
inline constexpr uint8_t kOk = 0;
inline constexpr uint8_t kReadBackDamaged = 1;
inline constexpr uint8_t kBadLength = 2;
inline constexpr uint8_t kBadChecksum = 3;
inline constexpr uint8_t kOutOfRange = 4;
inline constexpr uint8_t kNotInUpdateMode = 11;
}  // namespace DeviceStatus

struct DeviceStatusMeaning {
    uint8_t status;
    std::string_view meaning;
};

inline constexpr std::array<DeviceStatusMeaning, 6> kDeviceStatusMeanings{{
    {DeviceStatus::kOk, "done"},
    {DeviceStatus::kReadBackDamaged, "read-back missing or damaged"},
    {DeviceStatus::kBadLength, "bad length"},
    {DeviceStatus::kBadChecksum, "bad checksum"},
    {DeviceStatus::kOutOfRange, "out of range"},
    {DeviceStatus::kNotInUpdateMode, "not in update mode"},
}};

// What `status` means; empty for a byte the table does not know.
constexpr std::string_view MeaningOfDeviceStatus(uint32_t status) {
    for (const DeviceStatusMeaning& s : kDeviceStatusMeanings)
        if (s.status == status) return s.meaning;
    return {};
}

}  // namespace rqt60

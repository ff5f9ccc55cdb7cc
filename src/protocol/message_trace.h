// The trace of the messages between host and device, one line each, as rqt60-cli -v and
// rqt60-sim --trace print it: seconds since the start, direction, length, the bytes (a long
// message's head and tail) and, for a device's status reply, the status and what it means.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rqt60 {

inline constexpr std::string_view kHostToDeviceText = "host -> device";
inline constexpr std::string_view kDeviceToHostText = "device -> host";

std::string FormatTraceLine(double seconds, std::string_view direction,
                            std::span<const uint8_t> message);
// A notice of the MIDI system's (a connection undone, an xrun) in the direction's column;
// control characters shown as '?' since it may carry another client's port name.
std::string FormatTraceNotice(double seconds, std::string_view notice);

}  // namespace rqt60

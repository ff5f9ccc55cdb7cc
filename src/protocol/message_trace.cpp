#include "protocol/message_trace.h"

#include <cstdio>

#include "protocol/device_status.h"
#include "protocol/messages.h"

namespace rqt60 {
namespace {

// A long message shows this much of its head, and its last bytes.
constexpr size_t kTraceHead = 24;
constexpr size_t kTraceTail = 8;
// Padded to a direction's width, so the columns stay.
constexpr std::string_view kMidiNoticeText = "midi          ";

std::string TimeColumn(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%12.6f ", seconds);
    return text;
}

// A device's ResultReply, "  status 11 (not in update mode)"; "" for any other message. The host's
// AckMessage has the same layout, so only the device's direction is read this way.
std::string StatusColumn(std::string_view direction, std::span<const uint8_t> m) {
    if (direction != kDeviceToHostText || m.size() < 6 || m[0] != kSysExStart ||
        m[1] != kManufacturerId || m[4] != Function::kResult)
        return {};
    std::string column = "  status " + std::to_string(m[5]);
    if (const std::string_view meaning = MeaningOfDeviceStatus(m[5]); !meaning.empty())
        column.append(" (").append(meaning).append(")");
    return column;
}

}  // namespace

std::string FormatTraceLine(double seconds, std::string_view direction,
                            std::span<const uint8_t> message) {
    std::string line = TimeColumn(seconds);
    line += direction;
    char part[32];
    std::snprintf(part, sizeof part, " %5zu bytes", message.size());
    line += part;
    const bool cut = message.size() > kTraceHead + kTraceTail;
    for (size_t i = 0; i < message.size(); ++i) {
        if (cut && i == kTraceHead) {
            line += " ..";
            i = message.size() - kTraceTail;
        }
        std::snprintf(part, sizeof part, " %02X", message[i]);
        line += part;
    }
    return line + StatusColumn(direction, message);
}

std::string FormatTraceNotice(double seconds, std::string_view notice) {
    std::string line = TimeColumn(seconds);
    line += kMidiNoticeText;
    line += ' ';
    // Without the cast, a signed char would make UTF-8 bytes negative and turn them into '?'.
    for (const char c : notice)
        line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return line;
}

}  // namespace rqt60

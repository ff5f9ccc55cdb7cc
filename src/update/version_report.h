// The version report that Version Check starts: the stamps of the device's regions (its
// profile's version rows) beside the stamps of the images the plan would write.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "update/update_context.h"

namespace rqt60 {

// Identifies the device, reads the profile's version rows and shows the report, then ends the
// busy state. Returns 0 after the report, -1 when it ended without one.
int VersionCheckThreadProc(const UpdateContext& context);

// The device's stamp for row `index` (0..2 on the RQT-60) into `text`: four characters or
// "Erased", with a terminator. 0 on success; -1 after a failure (already shown, busy ended), on
// status 255 (nothing shown), or for an index outside the rows (nothing sent or shown).
int ReadDeviceVersion(const UpdateContext& context, int index, std::span<char, 7> text);
// The same with a wait of `limit` for the device's answer (the question before the erase).
int ReadDeviceVersion(const UpdateContext& context, int index, std::span<char, 7> text,
                      std::chrono::milliseconds limit);

// A stamp's 4 bytes as read from the device, as the report shows them: "Erased" when its first
// byte is 0xFF, else its bytes.
std::string DeviceStampText(std::span<const uint8_t> stamp);

// The stamp of the image for row `index` when the plan writes that image, else four spaces.
// -1 for an index outside the rows, and for a missing image (after telling the user).
int ReadImageVersion(const UpdateContext& context, int index, std::span<char, 5> text);

// One row of the report's text: its label, and the device's stamp, the arrow and the image's
// stamp as they are shown.
struct VersionReportLine {
    std::string_view label;
    std::string device;
    std::string arrow;
    std::string image;
};
// The report's text, a line for each row in row order.
std::string FormatVersionReport(std::span<const VersionReportLine> lines);

}  // namespace rqt60

// The version report that Version Check starts: the stamps of the device's regions (its
// profile's version rows) beside the stamps of the images the plan would write.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "update/update_context.h"

namespace rqt60 {

// Identifies the device, reads the three rows and shows the report, then ends the busy
// state. Returns 0 after the report, -1 when it ended without one.
int VersionCheckThreadProc(const UpdateContext& context);

// The device's stamp for row `index` (0..2) into `text`: four characters or "Erased", with a
// terminator. 0 on success; -1 after a failure (already shown, busy ended), on status 255
// (nothing shown), or for an index outside 0..2 (nothing sent or shown).
int ReadDeviceVersion(const UpdateContext& context, int index, std::span<char, 7> text);

// The stamp of the image for row `index` when the plan writes that image, else four spaces.
// -1 for an index outside 0..2, and for a missing image (after telling the user).
int ReadImageVersion(const UpdateContext& context, int index, std::span<char, 5> text);

// The report's text from the nine texts: device, arrow and image of each row, in row order.
std::string FormatVersionReport(const std::array<std::string, 9>& texts);

}  // namespace rqt60

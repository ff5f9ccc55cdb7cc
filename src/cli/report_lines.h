// rqt60-cli's human lines about a finished run: the version report, what verify found, and the
// line after an update.
#pragma once

#include <string>

#include "cli/update_record.h"
#include "update/display_surface.h"
#include "update/verify_flash.h"

namespace rqt60 {

// One line a region, the device's version (or "Erased") and, where an update would write
// another, an arrow to it: "MAIN  1.00 -> 1.10". Stamps are the device's bytes, shown in UTF-8.
std::string VersionReportLines(const VersionReport& report);

// How many blocks verify compared and, when some differ, how many and where the first one is.
std::string FindingsLine(const VerifyFindings& findings);

// After a completed update: the bytes, the write's time and rate, the whole run's time, and
// whether the flash was verified.
std::string UpdateSummaryLine(const UpdateRecord& record);

}  // namespace rqt60

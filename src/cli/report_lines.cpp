#include "cli/report_lines.h"

#include <cstdio>

#include "cli/cli_texts.h"
#include "cli/console_display.h"
#include "update/message_texts.h"

namespace rqt60 {

std::string VersionReportLines(const VersionReport& report) {
    std::string text;
    for (const VersionReportRow& row : report.rows) {
        if (!text.empty()) text += '\n';
        // Pads the label to six columns, so "MAIN" gets two blanks; a label of six or more
        // characters still gets one, which keeps it apart from the version.
        text += row.label + std::string(row.label.size() < 6 ? 6 - row.label.size() : 1, ' ');
        text += row.device ? Latin1ToUtf8(*row.device) : std::string(kErasedText);
        if (row.image) text += " " + std::string(kArrowText) + " " + Latin1ToUtf8(*row.image);
    }
    return text;
}

std::string FindingsLine(const VerifyFindings& f) {
    if (f.differing > 0) {
        char address[16];
        // At least five hex digits: 0x1A0 is shown as 0x001A0.
        std::snprintf(address, sizeof address, "0x%05llX",
                      static_cast<unsigned long long>(f.firstDiffering));
        return FormatText(kDifferingFormat, {std::to_string(f.differing), std::to_string(f.blocks),
                                             std::to_string(f.erased), std::string(address)});
    }
    return FormatText(kVerifiedFormat, {std::to_string(f.blocks)});
}

std::string UpdateSummaryLine(const UpdateRecord& r) {
    std::string_view verified = kVerifiedReadBackText;
    if (!r.verified) {
        switch (r.unverified) {
            case UpdateRecord::Unverified::Option:
                verified = kNotVerifiedOptionText;
                break;
            case UpdateRecord::Unverified::DamagedReads:
                verified = kNotVerifiedDamagedText;
                break;
            case UpdateRecord::Unverified::Unsettled:
                verified = kNotVerifiedUnsettledText;
                break;
            default:
                verified = kNotVerifiedNoReadsText;
        }
    }
    const double rate = r.writeSeconds > 0 ? static_cast<double>(r.bytes) / r.writeSeconds : 0.0;
    return FormatText(kUpdateSummaryFormat,
                      {std::to_string(r.bytes), FormatDuration(r.writeSeconds), FormatRate(rate),
                       FormatDuration(r.seconds.value_or(0)), verified});
}

}  // namespace rqt60

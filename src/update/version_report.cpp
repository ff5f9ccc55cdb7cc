/*
 * Reads the version stamps in the device's flash, sets them beside the stamps of the images in the
 * plan, and hands the display a report as text and as rows. VersionCheckThreadProc drives it: the
 * device is identified first, because the version rows, regions and plan all come from c.device,
 * then each row reads the device before the image. The first step that fails ends the check with
 * -1, and rows gathered so far are not shown.
 */
#include "update/version_report.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "protocol/messages.h"
#include "update/exchange.h"
#include "update/identify_device.h"
#include "update/message_texts.h"
#include "update/run_outcome.h"

namespace rqt60 {

namespace {

// Cuts text that does not fit and always terminates it: a 5-char buffer takes at most 4 characters
// and the 0. `to` must hold at least one char, or size() - 1 wraps around.
void CopyText(std::string_view from, std::span<char> to) {
    const size_t n = std::min(from.size(), to.size() - 1);
    std::copy_n(from.begin(), n, to.begin());
    to[n] = '\0';
}

}  // namespace

int ReadDeviceVersion(const UpdateContext& c, int index, std::span<char, 7> text) {
    return ReadDeviceVersion(c, index, text, c.timing.readWait);
}

// `limit` is given to each look, so a row read twice can wait for two of them. The second answer
// stands even if it is marked maybeRepeat again, which lets two rows with equal stamps both be
// shown.
int ReadDeviceVersion(const UpdateContext& c, int index, std::span<char, 7> text,
                      std::chrono::milliseconds limit) {
    const FlashRegion* region = c.device.VersionRegion(index);
    if (region == nullptr) return -1;

    // A 4-byte read, as every device answers. Read data like the reply before it (two rows with
    // one stamp, or one reply repeated) is read once more, after a fence: a repeated reply of
    // another row's never shows as this row's stamp.
    Exchanged x;
    for (int look = 0; look < 2; ++look) {
        x = Exchange(c, ReadAnswer(kStampLength), limit, [&] {
            return SendReadRequest(c.session, c.out, StampAddressIn(*region), kStampLength);
        });
        if (x.end != ExchangeEnd::Answered || !x.reply.maybeRepeat) break;
    }
    // The reply is looked at only once the exchange is known to be Answered.
    if (EndsProcedure(x.end)) return Fail(c, EndText(x.end));
    if (x.end != ExchangeEnd::Answered) return Fail(c, Text::kTimeOut6);
    // Refused, or damaged on the way.
    if (x.reply.kind != ReplyKind::ReadData) return Fail(c, Text::kIllegalDevice);

    CopyText(DeviceStampText(
                 std::span<const uint8_t>(x.reply.data.data(), static_cast<size_t>(kStampLength))),
             text);
    return 0;
}

// The first byte alone decides: FF 31 30 30 counts as erased. Other bytes are taken over
// unchanged, zeros included.
std::string DeviceStampText(std::span<const uint8_t> stamp) {
    if (stamp.empty() || stamp[0] == 0xFF) return std::string(kErasedText);
    return std::string(stamp.begin(), stamp.end());
}

// An index without a region gives -1 with no error shown from here.
int ReadImageVersion(const UpdateContext& c, int index, std::span<char, 5> text) {
    const FlashRegion* region = c.device.VersionRegion(index);
    if (region == nullptr) return -1;
    const int32_t imageId = region->imageId;

    // Set before the plan is searched, so a row whose image the plan does not use returns 0 with
    // this text and loads nothing.
    CopyText(kNoImageText, text);
    if (std::none_of(c.device.plan.begin(), c.device.plan.end(),
                     [imageId](auto& row) { return row.imageId == imageId; }))
        return 0;
    const std::optional<FirmwareImage> image = c.loadImage(imageId);
    if (!image || image->VersionStamp().empty()) return Fail(c, Text::kTransferError);
    CopyText(image->VersionStamp(), text);
    return 0;
}

std::string FormatVersionReport(std::span<const VersionReportLine> lines) {
    std::string text;
    for (const VersionReportLine& line : lines) {
        std::string label = std::string(line.label) + ":";
        // Pads only; a longer label keeps its full length and pushes its line out of column.
        if (label.size() < kVersionReportLabelWidth) label.resize(kVersionReportLabelWidth, ' ');
        if (!text.empty()) text += "\n";
        text += FormatText(kVersionReportLineFormat, {label, line.device, line.arrow, line.image});
    }
    return text;
}

namespace {

int RunVersionCheck(const UpdateContext& c) {
    if (IdentifyDevice(c, false) != IdentifyResult::Identified) return -1;

    std::vector<VersionReportLine> lines;
    VersionReport report;
    for (size_t i = 0; i < c.device.versionRows.size(); ++i) {
        std::array<char, 7> device{};
        std::array<char, 5> image{};
        if (ReadDeviceVersion(c, static_cast<int>(i), device) != 0) return -1;
        if (ReadImageVersion(c, static_cast<int>(i), image) != 0) return -1;
        // Both are terminated C texts: a stamp byte 0 ends the device text early, as printing
        // the buffer would.
        const std::string_view imageText(image.data());
        // Not null here: ReadDeviceVersion has already returned -1 for an index without a region.
        const char* label = c.device.VersionRegion(static_cast<int>(i))->label;
        lines.push_back({label, std::string(device.data()),
                         std::string(imageText == kNoImageText ? kNoArrowText : kArrowText),
                         std::string(imageText)});
        VersionReportRow& row = report.rows.emplace_back();
        row.label = label;
        // The rows leave out what the text shows as a placeholder: an erased stamp or an absent
        // image leaves its field unset.
        if (lines.back().device != kErasedText) row.device = lines.back().device;  // 4 bytes
        if (imageText != kNoImageText) row.image = std::string(imageText);
    }
    report.text = FormatVersionReport(lines);
    c.display.ShowVersionReport(report);
    c.display.EndBusy();
    return 0;
}

}  // namespace

int VersionCheckThreadProc(const UpdateContext& c) {
    OutcomeTracker run(c);
    const int result = RunVersionCheck(run.context());
    run.End(result == 0);
    return result;
}

}  // namespace rqt60

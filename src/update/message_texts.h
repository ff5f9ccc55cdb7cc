// The numbered message texts, one constant table, the procedures' fixed texts shown beside them
// (the version report, the step counter), and the formatting every front end's texts use. Texts
// are looked up by number when needed; code never keeps its own copy of one. Each front end and
// discovery keep their own texts beside their code.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace rqt60 {

namespace Text {
inline constexpr int kAbout = 101;
inline constexpr int kTimeOut1 = 102;  // identification
inline constexpr int kTimeOut2 = 103;  // EnterUpdateRequest
inline constexpr int kTimeOut3 = 104;  // erase
inline constexpr int kIllegalDevice = 105;
inline constexpr int kSetUpdateMode = 106;
inline constexpr int kTransferError = 107;
inline constexpr int kUpdateCompleted = 108;
inline constexpr int kInProgress = 109;
inline constexpr int kCantOpenMidiIn = 110;
inline constexpr int kErrorCaption = 111;
inline constexpr int kAppTitle = 112;  // the device's table has it; shown nowhere
inline constexpr int kCantOpenMidiOut = 113;
inline constexpr int kErasing = 114;
inline constexpr int kDataTransmit = 115;   // format: offset, total
inline constexpr int kErasingDetail = 116;  // the device's table has it; shown nowhere
inline constexpr int kTimeOut4 = 117;       // block write
inline constexpr int kTimeOut5 = 118;       // BOOT check
inline constexpr int kTimeOut6 = 119;       // version read
// Ours, after the device's own table: reading back what was written.
inline constexpr int kVerifyError = 120;
inline constexpr int kVerifying = 121;    // format: offset, total
inline constexpr int kNotVerified = 122;  // shown beside text 108
inline constexpr int kMidiSystemGone = 123;
inline constexpr int kVerifiedAfterTrouble = 124;  // shown beside text 108
inline constexpr int kDeviceGone = 125;
inline constexpr int kReadsUnanswered = 126;       // the read-back stopped being answered
inline constexpr int kVerifyingShort = 127;        // format: offset, total; reads under 256 bytes
inline constexpr int kNotVerifiedDamaged = 128;    // shown beside text 108
inline constexpr int kVerifiedAfterSurplus = 129;  // shown beside text 108
inline constexpr int kNotVerifiedUnsettled = 130;  // shown beside text 108
inline constexpr int kDeviceInUse = 131;           // another program's run holds the device
inline constexpr int kFirst = 101;
inline constexpr int kLast = 131;
}  // namespace Text

// The text with that number, exactly as it stands; empty for a number outside 101..131.
std::string_view MessageText(int number);

// The version report, and the step counter.
inline constexpr std::string_view kErasedText = "Erased";
inline constexpr std::string_view kArrowText = "->";
inline constexpr std::string_view kNoArrowText = "  ";
inline constexpr std::string_view kNoImageText = "    ";
// A line of the report for each row, the lines apart by "\n": the row's label and a colon,
// padded to five characters ("SUB: "), then the device's stamp, the arrow and the image's stamp.
inline constexpr std::string_view kVersionReportLineFormat = "%s\t\t%s %s %s ";
inline constexpr size_t kVersionReportLabelWidth = 5;
inline constexpr std::string_view kStepCounterStartFormat = "0/%d";
inline constexpr std::string_view kStepCounterFormat = "%d/%d";

// Replaces each conversion (a '%' and the letter after it, such as %d or %s) with the next
// argument, in order; "%%" gives one '%'. Conversions beyond the arguments become empty.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);
// The same with numbers, for %d conversions.
std::string FormatText(std::string_view format, std::initializer_list<long long> numbers);

}  // namespace rqt60

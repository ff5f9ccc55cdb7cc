// The numbered message texts, one constant table, and the fixed texts shown beside them.
// Texts are looked up by number when needed; code never keeps its own copy of one.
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
inline constexpr int kAppTitle = 112;
inline constexpr int kCantOpenMidiOut = 113;
inline constexpr int kErasing = 114;
inline constexpr int kDataTransmit = 115;  // format: offset, total
inline constexpr int kErasingDetail = 116;
inline constexpr int kTimeOut4 = 117;  // block write
inline constexpr int kTimeOut5 = 118;  // BOOT check
inline constexpr int kTimeOut6 = 119;  // version read
// Ours, after the device's own table: reading back what was written.
inline constexpr int kVerifyError = 120;
inline constexpr int kVerifying = 121;    // format: offset, total
inline constexpr int kNotVerified = 122;  // shown beside text 108
inline constexpr int kMidiSystemGone = 123;
inline constexpr int kVerifiedAfterTrouble = 124;  // shown beside text 108
inline constexpr int kFirst = 101;
inline constexpr int kLast = 124;
}  // namespace Text

// The text with that number, exactly as it stands; empty for a number outside 101..124.
std::string_view MessageText(int number);

// Fixed texts outside the numbered table.

// The program's name: the window title and instance slot name of copy 1 (other copies add
// " (n)"), and the name in the About box.
inline constexpr std::string_view kProgramTitle = "TARN RQT-60 System v1.10 Updater";
inline constexpr std::string_view kProgramTitleFormat = "TARN RQT-60 System v1.10 Updater (%d)";
inline constexpr std::string_view kInstanceLimitFormat =
    "It is forbidden to launch more than %d instance of this application.";
inline constexpr std::string_view kAboutCaption = "About TARN RQT-60 Firmware Updater";
inline constexpr std::string_view kAboutNotice = "Firmware updater for the TARN RQT-60.";
inline constexpr std::string_view kAboutNoticeTestImages =
    "This build carries generated test firmware images.";

// The window's buttons.
inline constexpr std::string_view kExecuteLabel = "Execute";
inline constexpr std::string_view kExitLabel = "Exit";
inline constexpr std::string_view kRescanLabel = "Rescan Device";
inline constexpr std::string_view kVersionCheckLabel = "Version Check";
inline constexpr std::string_view kOkLabel = "OK";

// What assistive tools are told about the window's controls that show state: a name each (the
// buttons are named by their labels) and a description.
inline constexpr std::string_view kStatusLineName = "Status";
inline constexpr std::string_view kStatusLineDescription =
    "What the update or the version check is doing, or how it ended.";
inline constexpr std::string_view kStepCounterName = "Step";
inline constexpr std::string_view kStepCounterDescription =
    "The update's step: steps done / steps in all.";
inline constexpr std::string_view kProgressName = "Progress";
inline constexpr std::string_view kProgressDescription = "How far the current step has come.";
inline constexpr std::string_view kDeviceMessageName = "Device";
inline constexpr std::string_view kDeviceMessageDescription =
    "Whether the last scan found the device on the MIDI ports.";
inline constexpr std::string_view kExecuteDescription =
    "Writes the firmware this program carries into the device, then reads it back.";
inline constexpr std::string_view kExitDescription =
    "Closes the program. An update stopped this way must be run again.";
inline constexpr std::string_view kRescanDescription = "Looks for the device's MIDI ports again.";
inline constexpr std::string_view kVersionCheckDescription =
    "Shows the firmware versions the device holds.";

// Why a button of the window is off and what to do: its tooltip, and added to its description.
inline constexpr std::string_view kOffWhileRunningText =
    "An update or a version check is running. Wait until it ends.";
inline constexpr std::string_view kExecuteOffAfterUpdateText =
    "The firmware has been written. Press Rescan Device to look for the device again.";
inline constexpr std::string_view kVersionCheckOffAfterExecuteText =
    "Off since Execute. Press Rescan Device to look for the device again.";
inline constexpr std::string_view kOffMultipleDevicesText =
    "More than one device is connected. Connect only one, then press Rescan Device.";
inline constexpr std::string_view kOffTooFewPortsText =
    "Too few MIDI ports: one input port and at least two output ports are needed. Connect the "
    "device, then press Rescan Device.";

// Device discovery's device message; "\r\n" breaks it into two lines.
inline constexpr std::string_view kDeviceFoundText = "Device found. \r\nReady for update.";
inline constexpr std::string_view kMultipleDevicesText =
    "Multiple devices found. \r\nConnect only one device.";
inline constexpr std::string_view kNoDeviceText = "No device found.";

// The version report.
inline constexpr std::string_view kVersionInformationCaption = "Version Information";
inline constexpr std::string_view kErasedText = "Erased";
inline constexpr std::string_view kArrowText = "->";
inline constexpr std::string_view kNoArrowText = "  ";
inline constexpr std::string_view kNoImageText = "    ";
inline constexpr std::string_view kVersionReportFormat =
    "BOOT:\t\t%s %s %s \nSUB: \t\t%s %s %s \nMAIN:\t\t%s %s %s ";
inline constexpr std::string_view kStepCounterStartFormat = "0/%d";
inline constexpr std::string_view kStepCounterFormat = "%d/%d";

// The command-line updater's own lines, beside the texts above.
inline constexpr std::string_view kInterruptedText = "The run was interrupted.";
inline constexpr std::string_view kNoResultText = "the run ended without a result";
inline constexpr std::string_view kCannotStartRunText = "cannot start the run";
inline constexpr std::string_view kCopyRunningFormat = "copy %d is already running (%s)";
inline constexpr std::string_view kVerifiedFormat =
    "The device's MAIN firmware equals the embedded image: %d blocks compared%s.";
inline constexpr std::string_view kVerifiedSampledText =
    ", 4 bytes of each (the device refuses longer reads)";
inline constexpr std::string_view kDifferingFormat =
    "%d of %d blocks differ from the firmware image (%d read back erased); the first at %s.";

// Replaces each conversion (a '%' and the letter after it, such as %d or %s) with the next
// argument, in order; "%%" gives one '%'. Conversions beyond the arguments become empty.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);
// The same with numbers, for %d conversions.
std::string FormatText(std::string_view format, std::initializer_list<long long> numbers);

}  // namespace rqt60

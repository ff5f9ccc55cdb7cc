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
inline constexpr int kDeviceGone = 125;
inline constexpr int kReadsUnanswered = 126;  // the read-back stopped being answered
inline constexpr int kVerifyingShort = 127;   // format: offset, total; reads under 256 bytes
inline constexpr int kFirst = 101;
inline constexpr int kLast = 127;
}  // namespace Text

// The text with that number, exactly as it stands; empty for a number outside 101..127.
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
// After Ctrl+C or SIGTERM, one line: what stopped the run, then the device's state and what to do.
inline constexpr std::string_view kInterruptedText = "The run was interrupted.";
inline constexpr std::string_view kTerminatedText = "The run was stopped by SIGTERM.";
inline constexpr std::string_view kDeviceUnchangedText = "Nothing was changed on the device.";
inline constexpr std::string_view kDeviceInUpdateModeText =
    "Nothing was erased, but the device is in update mode: run `rqt60-cli update --force` to "
    "complete the update.";
inline constexpr std::string_view kDevicePartlyWrittenText =
    "The device is in update mode and its MAIN firmware is not complete: run `rqt60-cli update` "
    "again.";
inline constexpr std::string_view kStoppedRunFormat = "%s %s";
inline constexpr std::string_view kNoResultText = "the run ended without a result";
inline constexpr std::string_view kCannotStartRunText = "cannot start the run";
inline constexpr std::string_view kCopyRunningFormat = "copy %d is already running (%s)";
inline constexpr std::string_view kAlreadyCurrentText =
    "The device's MAIN firmware already equals the embedded image: nothing written (--force "
    "writes it anyway).";
inline constexpr std::string_view kComparisonFailedNote =
    "the firmware was read back to compare it with the image, before the update: nothing was "
    "changed (--force writes without comparing)";
inline constexpr std::string_view kVerifiedFormat =
    "The device's MAIN firmware equals the embedded image: %d blocks compared.";
inline constexpr std::string_view kDifferingFormat =
    "%d of %d blocks differ from the firmware image (%d read back erased); the first at %s.";

// rqt60-cli list.
inline constexpr std::string_view kListHeaderFormat = "Copy %d looks for ports named \"%s\" on %s.";
inline constexpr std::string_view kMidiOutTitle = "MIDI OUT";
inline constexpr std::string_view kMidiInTitle = "MIDI IN";
inline constexpr std::string_view kNoPortsText = "(no ports)";

// rqt60-cli: finding the device.
inline constexpr std::string_view kCopyLookedForFormat =
    "copy %d looked for MIDI ports whose names contain \"%s\"";
inline constexpr std::string_view kPortCountRuleText =
    "the MIDI system has a single output port or no input port, so the device's ports are not "
    "all there (on ALSA one output is always its own \"Midi Through\")";
inline constexpr std::string_view kPortNotFoundFormat =
    "no MIDI output port is named \"%s\" or has that index in `rqt60-cli list`";
inline constexpr std::string_view kPortNoInputFormat =
    "no MIDI input port belongs to \"%s\", the client of the output port \"%s\"";
inline constexpr std::string_view kPortSeveralInputsFormat =
    "%s MIDI input ports belong to \"%s\", the client of the output port \"%s\": which one is "
    "the device's cannot be told";

// rqt60-cli update --all: a note per device skipped, and a table at the end.
inline constexpr std::string_view kCopyPrefixFormat = "copy %d: ";
inline constexpr std::string_view kAllLookedForFormat =
    "looked for MIDI ports whose names contain \"%s\" or \"%s (n)\", n from 2 to %d";
inline constexpr std::string_view kSkippedFormat = "skipped: %s";
inline constexpr std::string_view kSummaryCopyTitle = "copy";
inline constexpr std::string_view kSummaryPortTitle = "port";
inline constexpr std::string_view kSummaryResultTitle = "result";
inline constexpr std::string_view kSummaryBytesTitle = "bytes";
inline constexpr std::string_view kSummaryTimeTitle = "time";
inline constexpr std::string_view kSummaryVerifiedTitle = "verified";
inline constexpr std::string_view kResultUpdatedText = "updated";
inline constexpr std::string_view kResultWrittenNotVerifiedText = "written, not verified";
inline constexpr std::string_view kResultFailedFormat = "failed: %s";
inline constexpr std::string_view kResultSkippedText = "skipped: its copy is running";
inline constexpr std::string_view kResultNotUpdatedFormat = "not updated: %s";
inline constexpr std::string_view kResultStoppedUnchangedText = "stopped: nothing changed";
inline constexpr std::string_view kResultStoppedPartlyText = "stopped: not complete";
inline constexpr std::string_view kResultStoppedUpdateModeText = "stopped: in update mode";
inline constexpr std::string_view kResultCurrentText = "current: nothing written";
inline constexpr std::string_view kVerifiedYesText = "yes";
inline constexpr std::string_view kVerifiedNoOptionText = "no (--no-verify)";
inline constexpr std::string_view kVerifiedNoReadsText = "no (no reads answered)";
inline constexpr std::string_view kNoneText = "-";
inline constexpr std::string_view kNoDeviceChangedText = "Nothing was changed on any device.";
inline constexpr std::string_view kDevicesPartlyWrittenText =
    "The devices marked \"stopped: not complete\" are in update mode and their MAIN firmware is "
    "not complete: run `rqt60-cli update --all` again.";
inline constexpr std::string_view kDevicesInUpdateModeText =
    "Nothing was erased on the devices marked \"stopped: in update mode\", but they are in "
    "update mode: run `rqt60-cli update --force -i N` for each, N its copy.";

// rqt60-cli's progress, and the lines around a run.
inline constexpr std::string_view kWritePhaseText = "write";
inline constexpr std::string_view kVerifyPhaseText = "verify";
inline constexpr std::string_view kComparePhaseText = "compare";
inline constexpr std::string_view kProgressBytesFormat = "%s / %s bytes";
inline constexpr std::string_view kProgressTimeLeftFormat = "%s  %s left";
inline constexpr std::string_view kErrorLineFormat = "error: %s";
inline constexpr std::string_view kWarningLineFormat = "warning: %s";
inline constexpr std::string_view kNoteLineFormat = "note: %s";
// After a completed update: bytes, the write's time and rate (erase and read-back excluded, as
// in the progress lines), the whole run's time, and whether the flash was verified.
inline constexpr std::string_view kUpdateSummaryFormat =
    "%s bytes written in %s at %s; %s in all; %s.";
inline constexpr std::string_view kVerifiedReadBackText =
    "verified: read back and equal to the image";
inline constexpr std::string_view kNotVerifiedOptionText = "not verified (--no-verify)";
inline constexpr std::string_view kNotVerifiedNoReadsText =
    "not verified: the device answers no read requests";
// rqt60-cli, when its MIDI system does not let it close within the bound.
inline constexpr std::string_view kMidiSystemHangsText =
    "the MIDI system does not answer; ending without closing it";
// -v: each message's direction, and the MIDI system's notices.
inline constexpr std::string_view kHostToDeviceText = "host -> device";
inline constexpr std::string_view kDeviceToHostText = "device -> host";
inline constexpr std::string_view kMidiNoticeText = "midi          ";
// A request the MIDI system did not take, and why: a note after the error line, and under -v.
inline constexpr std::string_view kNotSentFormat = "a request was not sent: %s";

// rqt60-cli's command line: its usage line, its --help text and what it says of a line it cannot
// take.
inline constexpr std::string_view kCliUsage =
    "usage: rqt60-cli [-i N] [-m alsa|jack] [-p NAME|INDEX] [-a] [-s] [-q|-v] [--no-verify]\n"
    "                 [--force] [--json] [--firmware DIR] [--allow-test-firmware]\n"
    "                 list|version|update|verify";
inline constexpr std::string_view kCliHelpBody =
    "Updates the firmware of a TARN RQT-60 over MIDI, or reports its versions.\n"
    "\n"
    "commands:\n"
    "  list       list the MIDI ports, mark the device's, and say whether one was found\n"
    "  version    show the device's BOOT, SUB and MAIN versions beside the embedded ones\n"
    "  update     write the embedded MAIN firmware into the device, read it back and\n"
    "             write again any block that did not arrive; a device whose MAIN\n"
    "             already holds it (read back and compared first) is left alone\n"
    "  verify     read the device's MAIN back and compare it with the embedded\n"
    "             firmware, changing nothing\n"
    "\n"
    "options (before or after the command; -- ends them):\n"
    "  -i, --instance N       use copy number N (1 to 20) and its port names; default: the\n"
    "                         lowest number no other running copy holds\n"
    "  -m, --midi alsa|jack   the MIDI system to use; default: ALSA if it opens, else JACK\n"
    "  -p, --port NAME|INDEX  use this MIDI output port (its name, or its index in list)\n"
    "                         and the input port of the same client, whatever their\n"
    "                         names; the device must still answer as an RQT-60\n"
    "  -a, --all              update every device found, one per copy name, at once\n"
    "  -s, --simulate         run against a simulated device inside this program\n"
    "      --no-verify        update without reading the firmware back (faster, unproven)\n"
    "      --force            update without comparing first: write even a device that\n"
    "                         already holds the firmware\n"
    "      --json             the result as JSON on stdout\n"
    "      --firmware DIR     the firmware images 142.bin, 143.bin and 144.bin from DIR\n"
    "                         instead of the built-in ones, checked as the build checks them\n"
    "      --allow-test-firmware\n"
    "                         update: write generated test firmware to a device (such as\n"
    "                         rqt60-sim); without it a build's test images reach only\n"
    "                         --simulate\n"
    "  -q, --quiet            nothing on stderr but errors\n"
    "  -v, --verbose          each request and reply on stderr, with its time\n"
    "  -h, --help             show this text\n"
    "  -V, --version          show the program's version and its firmware images (stamp,\n"
    "                         SHA-256)\n"
    "\n"
    "exit status: 0 done, 1 failed, 2 usage error, 3 not exactly one device found,\n"
    "4 no MIDI system, 5 not verified (the device answers no reads), 6 nothing to do\n"
    "(the device already holds the firmware),\n"
    "130 interrupted (Ctrl+C), 143 stopped (SIGTERM)\n";
inline constexpr std::string_view kCliNoCommandText = "no command given";
inline constexpr std::string_view kCliOneCommandText = "one command only";
inline constexpr std::string_view kCliUnknownCommandFormat = "unknown command %s";
inline constexpr std::string_view kCliUnknownOptionFormat = "unknown option %s";
inline constexpr std::string_view kCliAmbiguousOptionFormat = "unknown or ambiguous option %s";
inline constexpr std::string_view kCliTakesNoValueFormat = "%s takes no value";
inline constexpr std::string_view kCliInstanceNeededText = "--instance needs a number";
inline constexpr std::string_view kCliInstanceRangeText =
    "--instance must be a number from 1 to 20";
inline constexpr std::string_view kCliMidiNeededText = "--midi needs alsa or jack";
inline constexpr std::string_view kCliMidiChoiceText = "--midi must be alsa or jack";
inline constexpr std::string_view kCliPortNeededText = "--port needs a port name or index";
inline constexpr std::string_view kCliSimulateWithMidiText =
    "--simulate brings its own MIDI system; leave out --midi";
inline constexpr std::string_view kCliNoVerifyUpdateOnlyText = "--no-verify goes with update only";
inline constexpr std::string_view kCliAllUpdateOnlyText = "--all goes with update only";
inline constexpr std::string_view kCliForceUpdateOnlyText = "--force goes with update only";
inline constexpr std::string_view kCliAllAloneText =
    "--all finds every copy's device itself; leave out --instance, --port and --simulate";
inline constexpr std::string_view kCliPortCommandsText =
    "--port goes with version, update and verify";
inline constexpr std::string_view kCliQuietVerboseText = "-q and -v do not go together";

// Replaces each conversion (a '%' and the letter after it, such as %d or %s) with the next
// argument, in order; "%%" gives one '%'. Conversions beyond the arguments become empty.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);
// The same with numbers, for %d conversions.
std::string FormatText(std::string_view format, std::initializer_list<long long> numbers);

}  // namespace rqt60

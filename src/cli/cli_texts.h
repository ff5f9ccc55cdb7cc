// rqt60-cli's own texts, beside the numbered texts of the procedures (update/message_texts.h):
// its lines around a run, its list, its table under --all, its progress, and its command line.
#pragma once

#include <string_view>

namespace rqt60 {

// After Ctrl+C or SIGTERM, one line: what stopped the run, then the device's state and what to do.
inline constexpr std::string_view kInterruptedText = "The run was interrupted.";
inline constexpr std::string_view kTerminatedText = "The run was stopped by SIGTERM.";
inline constexpr std::string_view kDeviceUnchangedText = "Nothing was changed on the device.";
inline constexpr std::string_view kDeviceInUpdateModeText =
    "Nothing was erased, but the device is in update mode: run `rqt60-cli update --force` to "
    "complete the update.";
inline constexpr std::string_view kDevicePartlyWrittenText =
    "The device is in update mode and its MAIN firmware may not be complete: run `rqt60-cli "
    "update --force` to write it whole and end update mode.";
// What stopped the run, then the device's state, for example "The run was interrupted. Nothing was
// changed on the device." Both parts bring their own full stop, so the format adds only the blank
// between them.
inline constexpr std::string_view kStoppedRunFormat = "%s %s";
// Lower case and without a full stop, unlike the sentences above, so that it can follow a prefix
// such as "error: ". Texts of this shape below follow the same rule.
inline constexpr std::string_view kNoResultText = "the run ended without a result";
inline constexpr std::string_view kCannotStartRunText = "cannot start the run";
// The arguments fill the places from left to right, so a new wording must keep the number before
// the text in brackets.
inline constexpr std::string_view kCopyRunningFormat = "copy %d is already running (%s)";
// Has an exit status of its own, 6, so that a script can tell "nothing to do" from an update that
// wrote the image (0).
inline constexpr std::string_view kAlreadyCurrentText =
    "The device's MAIN firmware already equals the embedded image: nothing written (--force "
    "writes it anyway).";
// The comparison comes before anything is erased, which is why this note can promise an unchanged
// device. --force gets past the failure because it leaves the comparison out.
inline constexpr std::string_view kComparisonFailedNote =
    "the firmware was read back to compare it with the image, before the update: nothing was "
    "changed (--force writes without comparing)";
// The count is of blocks, the unit in which the next text reports differences, not of bytes.
inline constexpr std::string_view kVerifiedFormat =
    "The device's MAIN firmware equals the embedded image: %d blocks compared.";
// The numbers are the differing blocks, all blocks compared, and those that read back erased; then
// comes the place of the first difference. With 3, 64 and 2 it begins "3 of 64 blocks differ from
// the firmware image (2 read back erased)". A difference found is exit status 1, while a flash
// that could not be compared is 5.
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
// When this run became copy n > 1 because lower copies are running (the window is one).
inline constexpr std::string_view kFirstCopyHeldFormat =
    "copy 1 is held by %s, and each copy looks for a device of its own: close it, or name the "
    "device's port with --port";
inline constexpr std::string_view kLowerCopiesRunNote =
    "the lower copy numbers are held by other running copies of this program (an open window is "
    "one), and each copy looks for a device of its own: close them, or name the device's port "
    "with --port";
inline constexpr std::string_view kChooseOneDeviceNote =
    "choose one with -i N (copy N takes the device named \"TARN RQT-60 (N)\"), or by its port "
    "with --port (see `rqt60-cli list`); `update --all` updates every one";
// Either half is enough: one output beside several inputs gets this text, and so do several
// outputs without any input.
inline constexpr std::string_view kPortCountRuleText =
    "the MIDI system has a single output port or no input port, so the device's ports are not "
    "all there (on ALSA one output is always its own \"Midi Through\")";
// --port takes a name or an index, so one text has to cover a value that matched neither.
inline constexpr std::string_view kPortNotFoundFormat =
    "no MIDI output port is named \"%s\" or has that index in `rqt60-cli list`";
// The user names only the output port; the input is looked for at the same client. The client's
// name therefore comes first here and the output port's second.
inline constexpr std::string_view kPortNoInputFormat =
    "no MIDI input port belongs to \"%s\", the client of the output port \"%s\"";
// The count is a %s, so it is passed as text, before the client and the output port. Several
// inputs end in this message instead of a guess, since a wrong input would never bring the
// device's replies.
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
inline constexpr std::string_view kVerifiedNoDamagedText = "no (read replies damaged)";
inline constexpr std::string_view kVerifiedNoUnsettledText = "no (replies nobody asked for)";
inline constexpr std::string_view kNoneText = "-";
inline constexpr std::string_view kNoDeviceChangedText = "Nothing was changed on any device.";
inline constexpr std::string_view kDevicesPartlyWrittenText =
    "The devices marked \"stopped: not complete\" are in update mode and their MAIN firmware may "
    "not be complete: run `rqt60-cli update --all --force` to write it whole and end update mode.";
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
// Who holds a device another run of ours was refused: the note after text 131.
inline constexpr std::string_view kDeviceHeldByFormat =
    "%s has it; run this again once that has ended";
inline constexpr std::string_view kSomeProgramText = "another program";

// Before a read-back, or the comparison before an update, in reads shorter than a block: the
// read's length and about how long all of it takes.
inline constexpr std::string_view kShortReadBackFormat =
    "the device answers only %s-byte reads: reading the firmware back takes about %s "
    "(--no-verify skips it)";
inline constexpr std::string_view kShortComparisonFormat =
    "the device answers only %s-byte reads: comparing its firmware takes about %s "
    "(--force writes without comparing)";
inline constexpr std::string_view kNotVerifiedNoReadsText =
    "not verified: the device answers no read requests";
inline constexpr std::string_view kNotVerifiedDamagedText =
    "not verified: every read reply from the device arrived damaged";
inline constexpr std::string_view kNotVerifiedUnsettledText =
    "not verified: read replies nobody asked for kept coming";
// rqt60-cli, when its MIDI system does not let it close within the bound.
inline constexpr std::string_view kMidiSystemHangsText =
    "the MIDI system does not answer; ending without closing it";
// A request the MIDI system did not take, and why: a note after the error line, and under -v.
inline constexpr std::string_view kNotSentFormat = "a request was not sent: %s";
// After "Illegal device connected.", when something answered the identity request.
inline constexpr std::string_view kOtherDeviceFormat =
    "the device answered as family %d, member %d; a %s answers as family %d, member %d";
// Before an update's erase: the device, what identified it and its ports; then MAIN's version now
// and the one written.
inline constexpr std::string_view kDeviceNamedFormat =
    "device: %s (family %d, member %d) on MIDI OUT \"%s\" and MIDI IN \"%s\"";
inline constexpr std::string_view kFirmwareChangeFormat = "MAIN: %s -> %s";
inline constexpr std::string_view kTestFirmwareChangeFormat =
    "MAIN: %s -> %s (generated test firmware)";
inline constexpr std::string_view kStampNotReadText = "(not read)";
// While identification has waited a few seconds for an answer.
inline constexpr std::string_view kAwaitingIdentityFormat =
    "waiting for the device to answer the identity request (up to %d s in all)";
// After "Time out error(1)".
inline constexpr std::string_view kNoIdentityAnswerFormat =
    "nothing answered the identity request, sent %d times in %d s: check that the device is "
    "switched on and connected, and that these are its ports (`rqt60-cli list`; --port names "
    "them)";

// rqt60-cli's command line: its usage line, its --help text and what it says of a line it cannot
// take. The MIDI systems' names and the automatic choice come from the backend table (%s).
inline constexpr std::string_view kCliUsageFormat =
    "usage: rqt60-cli [-i N] [-m %s] [-p NAME|INDEX] [-a] [-s] [-q|-v] [--no-verify]\n"
    "                 [--force] [--json] [--firmware DIR] [--allow-test-firmware] [--log FILE]\n"
    "                 list|version|update|verify";
// --help: the commands before the options (cli_options.cpp declares those), the exit status
// after them.
inline constexpr std::string_view kCliHelpCommandsText =
    "Updates the firmware of a TARN RQT-60 over MIDI, or reports its versions.\n"
    "\n"
    "commands:\n"
    "  list       list the MIDI ports, mark the device's, and say whether one was found\n"
    "  version    show the device's BOOT, SUB and MAIN versions beside the embedded ones\n"
    "  update     write the embedded MAIN firmware into the device, read it back and\n"
    "             write again any block that did not arrive; a device whose MAIN\n"
    "             already holds it (read back and compared first) is left alone\n"
    "  verify     read the device's MAIN back and compare it with the embedded\n"
    "             firmware, changing nothing\n";
inline constexpr std::string_view kCliHelpExitText =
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
inline constexpr std::string_view kCliMidiNeededFormat = "--midi needs %s";  // "alsa or jack"
inline constexpr std::string_view kCliMidiChoiceFormat = "--midi must be %s";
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
inline constexpr std::string_view kCliVerboseOnceText =
    "-v goes once: it already shows every request and reply";
inline constexpr std::string_view kCliLogNeededText = "--log needs a file name";
inline constexpr std::string_view kCliLogUnopenedFormat = "the log file %s cannot be opened: %s";
inline constexpr std::string_view kCliLogUnwrittenFormat =
    "the log file %s could not be written whole: %s";

}  // namespace rqt60

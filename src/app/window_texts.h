// The window's own texts: its labels, what assistive tools are told, its questions (before an
// erase, before a close that would leave a run unfinished) and the reasons it gives beside the
// procedures' texts. The procedures never show them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "update/display_surface.h"

namespace rqt60 {

// The window's buttons.
// With their mnemonics (Alt and the underlined letter), as the About entry has its (&A).
inline constexpr std::string_view kExecuteLabel = "&Execute";
inline constexpr std::string_view kExitLabel = "E&xit";
inline constexpr std::string_view kRescanLabel = "&Rescan Device";
inline constexpr std::string_view kVersionCheckLabel = "&Version Check";
inline constexpr std::string_view kOkLabel = "OK";

// After the status line while a device that answers only short reads is read back: about how
// long reading all of it takes.
inline constexpr std::string_view kShortReadsTimeFormat = "(about %s in all)";
std::string ShortReadsTimeText(std::chrono::seconds about);
// Whether a status line is one of the read-back in short reads, which that time goes with.
bool IsShortReadsStatus(std::string_view statusLine);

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
// A command still off from before when discovery finds no device (it leaves them as they were):
// the earlier reason no longer holds.
inline constexpr std::string_view kOffNoDeviceText =
    "No device is found. Connect the device, then press Rescan Device.";
// The device found is held by another program's run (another copy, or one under another copy's
// name since an unplug): the second line of the device message, and why the commands are off.
inline constexpr std::string_view kDeviceInUseFormat = "In use by %s.";
inline constexpr std::string_view kOffDeviceInUseText =
    "Another program is using the device. Press Rescan Device once it has finished.";
inline constexpr std::string_view kSomeProgramText = "another program";
// The error box when Execute or Version Check finds the device taken meanwhile.
std::string DeviceInUseBoxText(const std::string& heldBy);
inline constexpr std::string_view kOffTooFewPortsText =
    "Too few MIDI ports: one input port and at least two output ports are needed. Connect the "
    "device, then press Rescan Device.";

// The About box. Its notice leads with the program's version (as --version prints it), which a
// bug report is asked to give; a build with generated test images says so in its place.
inline constexpr std::string_view kAboutCaption = "About TARN RQT-60 Firmware Updater";
inline constexpr std::string_view kAboutNoticeFormat =
    "Version %s \u00B7 TARN RQT-60 firmware updater.";
inline constexpr std::string_view kAboutNoticeTestImagesFormat =
    "Version %s \u00B7 generated test firmware images.";

// The About box's notice for a program of `version`.
std::string AboutNoticeText(std::string_view version);

// The version report's box.
inline constexpr std::string_view kVersionInformationCaption = "Version Information";

struct QuestionText {
    std::string caption;
    std::string text;
    bool warning;  // a warning icon rather than a question mark
};

// Before the erase: which device (its output port), from which MAIN version to which, and to
// keep it connected. Test firmware is named TEST FIRMWARE, with what it would do to a device.
QuestionText EraseQuestionText(const EraseQuestion& question, std::string_view port);

// Closing while a run is changing the device's flash.
QuestionText CloseDuringRunText();

// Why Execute and Version Check are off when no MIDI system is open, with what was tried
// (MidiSystemHolder::whyNone; may be empty) and what to do.
std::string NoMidiSystemReason(std::string_view whyNone);

}  // namespace rqt60

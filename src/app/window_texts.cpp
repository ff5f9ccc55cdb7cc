#include "app/window_texts.h"

#include <algorithm>

#include "device/rqt60_profile.h"
#include "update/firmware_image.h"
#include "update/message_texts.h"

namespace rqt60 {

QuestionText EraseQuestionText(const EraseQuestion& q, std::string_view port) {
    const std::string device =
        std::string(kRqt60Profile.name) + " on \"" + std::string(port) + "\"";
    const std::string now = q.fromErased ? "Its MAIN region is empty (erased)."
                            : q.from     ? "Its MAIN firmware is version " + *q.from + "."
                                         : "The version of its MAIN firmware could not be read.";
    const std::string keep = "Keep the device connected and switched on until the window says \"" +
                             std::string(MessageText(Text::kUpdateCompleted)) +
                             "\": until then it has no complete MAIN firmware.";
    if (!q.testFirmware) {
        return {"Update the firmware?",
                "Erase the MAIN firmware of the " + device + " and write version " + q.to +
                    " in its place?\n\n" + now + "\n\n" + keep,
                false};
    }
    return {"Write TEST FIRMWARE?",
            "This program carries TEST FIRMWARE, made for trying it against a simulated device. "
            "It is not the firmware of the " +
                std::string(kRqt60Profile.name) +
                ": written into a real device, it leaves the device without working firmware.\n\n"
                "Erase the MAIN firmware of the " +
                device + " and write the TEST FIRMWARE (version " + q.to + ") in its place?\n\n" +
                now + "\n\n" + keep,
            true};
}

std::string ShortReadsTimeText(std::chrono::seconds about) {
    const long long minutes = std::max<long long>(1, (about.count() + 30) / 60);
    return FormatText(kShortReadsTimeFormat, {minutes == 1 ? std::string("1 minute")
                                                           : std::to_string(minutes) + " minutes"});
}

bool IsShortReadsStatus(std::string_view statusLine) {
    const std::string_view verifying = MessageText(Text::kVerifyingShort);
    return statusLine.starts_with(verifying.substr(0, verifying.find('%')));
}

std::string DeviceInUseBoxText(const std::string& heldBy) {
    return std::string(MessageText(Text::kDeviceInUse)) + '\n' +
           FormatText(kDeviceInUseFormat, {heldBy.empty() ? kSomeProgramText : heldBy});
}

std::string AboutNoticeText(std::string_view version) {
    return FormatText(
        FirmwareImagesAreTestImages() ? kAboutNoticeTestImagesFormat : kAboutNoticeFormat,
        {version});
}

QuestionText CloseDuringRunText() {
    return {"Stop the update?",
            "The update is changing the device's flash. Closing now stops it and leaves the "
            "device in update mode without a complete MAIN firmware; it then needs Execute "
            "again.\n\nClose anyway?",
            true};
}

std::string NoMidiSystemReason(std::string_view whyNone) {
    // The inner parentheses are needed, as + binds tighter than ?:. A reason "no server" gives "No
    // MIDI system is open: no server. Once..."; an empty one leaves out the colon.
    return "No MIDI system is open" + (whyNone.empty() ? "" : ": " + std::string(whyNone)) +
           ". Once one runs and the device is connected, press Rescan Device.";
}

}  // namespace rqt60

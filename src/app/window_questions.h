// The window's own questions: before an erase, and before a close that would leave a run
// unfinished. Their texts are the window's; the procedures never show them.
#pragma once

#include <string>
#include <string_view>

#include "update/display_surface.h"

namespace rqt60 {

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

}  // namespace rqt60

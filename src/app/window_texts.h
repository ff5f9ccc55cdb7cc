// The window's own texts: its questions (before an erase, before a close that would leave a run
// unfinished) and the reasons it gives beside the procedures' texts. The procedures never show
// them.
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

// Why Execute and Version Check are off when no MIDI system is open, with what was tried
// (MidiSystemHolder::whyNone; may be empty) and what to do.
std::string NoMidiSystemReason(std::string_view whyNone);

}  // namespace rqt60

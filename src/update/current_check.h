// Before an update: whether the device's MAIN already holds what the plan would write, so that a
// device that is already current is left alone. Reads only; runs on the worker thread.
#pragma once

#include <optional>

#include "update/erase_question.h"
#include "update/update_context.h"

namespace rqt60 {

enum class CurrentCheck {
    Current,     // every region the plan writes read back and equal to its image
    NotCurrent,  // some block differs, or the device answers no reads
    Ended,       // a failure was shown and the busy state ended, or status 255 (nothing shown)
};

// Identifies the device, then compares each region the plan writes with its image: first the
// version stamp (one 4-byte read: it differs on a device carrying other firmware, and is erased
// where an interrupted write stopped short), without progress shown; only when that is equal,
// the whole region, shown as RunStage::Compare. What that look saw of the first region written's
// stamp goes to *mainStamp.
CurrentCheck CheckAlreadyCurrent(const UpdateContext& context,
                                 std::optional<MainStampSeen>* mainStamp = nullptr);

// The update run of rqt60-cli without --force: the check, then UpdateThreadProc when it is
// needed. A current device ends the run as a verified success with nothing written, and
// *alreadyCurrent says so. Returns 0 on every path, as UpdateThreadProc does.
int CheckedUpdateThreadProc(const UpdateContext& context, bool* alreadyCurrent);

}  // namespace rqt60

// The question before the erase: Execute's run asks the person at the window once, after the
// device has been identified and before it is switched into update mode, what it would erase
// and write; a "no" ends the run with the device exactly as it was. A front end for scripts is
// not asked (DisplaySurface::AsksBeforeErase), and its run reads nothing for it.
#pragma once

#include <optional>
#include <string>

#include "update/update_context.h"

namespace rqt60 {

// What a run has already seen of the stamp in MAIN (rqt60-cli's comparison before an update
// looks at it first), so that the question reads it no more.
struct MainStampSeen {
    std::optional<std::string> text;  // as the version report shows it ("1.00", "Erased"); none:
                                      // the look got no answer
};

// The question for this run: the stamp and test-ness of the image its plan writes, and when the
// display asks, the stamp in the device's MAIN region: what `seen` says, else one read. Nothing
// on status 255, or when the MIDI system went away (shown like any failure of the run); a read
// that fails otherwise leaves `from` empty.
std::optional<EraseQuestion> MakeEraseQuestion(
    const UpdateContext& context, const std::optional<MainStampSeen>& seen = std::nullopt);

// True to go on to the erase. False when the run ends here: on a "no" (the status texts cleared
// and the busy state ended, nothing shown), on status 255, or after a failure the user was told.
bool ConfirmErase(const UpdateContext& context,
                  const std::optional<MainStampSeen>& seen = std::nullopt);

}  // namespace rqt60

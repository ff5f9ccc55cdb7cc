// The update run that Execute starts: identify, enter update mode, walk the plan, finish.
#pragma once

#include <optional>
#include <vector>

#include "update/erase_question.h"
#include "update/update_context.h"

namespace rqt60 {

// The worker's whole run; returns 0 on every path. A display that asks before the erase is asked
// once the device is identified (erase_question.h); a "no" ends the run there, nothing changed.
// Every failure it or its steps report
// ends with an error box and EndBusy; status 255 ends it silently with busy untouched. After the
// plan, what it wrote is read back (unless context.verify is off and context.transportTrouble did
// not grow during the run; when it did, a warning says so) and blocks that never arrived
// are written again; only then is the device told the update is finished. On success the status
// line says "Version update completed." (with a warning beside it when the device answers no
// read, so nothing could be verified) and Execute is disabled.
int UpdateThreadProc(const UpdateContext& context);
// The same run after a check that has looked at MAIN's stamp already (`seen`), so that the run
// does not read it again.
int UpdateThreadProcAfterCheck(const UpdateContext& context,
                               const std::optional<MainStampSeen>& seen);

// Walks context.device.plan row by row, with the BOOT check first when some row has address 0:
// it reads the stamp of the profile's region at 0 and compares it with that region's image.
// 0 when every row was carried out or skipped, -1 when the check or a step failed (the user
// has been told, except on status 255). The write rows carried out go into *written.
int RunUpdatePlan(const UpdateContext& context, std::vector<UpdatePlanEntry>* written = nullptr);

}  // namespace rqt60

// Makes sure the device behind the ports is an RQT-60 before anything is changed or read.
// Runs on the worker thread.
#pragma once

#include "update/update_context.h"

namespace rqt60 {

enum class IdentifyResult {
    Identified,  // family 114, member 6; unitNumber is 0; nothing shown
    Failed,      // an error box was shown, texts cleared if asked, EndBusy called
    Closing,     // the window is going away (status 255); nothing shown, busy untouched
};

// Up to three IdentityRequests, each answered within the identity wait. The update run asks
// for the status texts to be cleared on failure, the version report does not.
IdentifyResult IdentifyDevice(const UpdateContext& context, bool clearStatusTextsOnFailure);

}  // namespace rqt60

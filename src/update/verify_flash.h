// Reading back what a write put into flash. The device's acknowledgements carry no block number,
// so a lost request answered by a repeated acknowledgement, or a late acknowledgement taken for
// the next block's, can hide a block that was never written; only reading the flash back shows
// it. Runs on the worker thread, like the other procedures.
#pragma once

#include <cstdint>
#include <span>

#include "update/update_context.h"

namespace rqt60 {

enum class VerifyResult {
    Verified,      // every byte read back, and equal to the image (after any repair)
    Unverifiable,  // the device answers no read request at three addresses; nothing shown
    Ended,         // a failure was shown and the busy state ended, or the close (nothing shown)
};

struct VerifyFindings {
    int32_t blocks = 0;           // blocks compared
    int32_t differing = 0;        // blocks that differ from the image, erased ones included
    int32_t erased = 0;           // of those, blocks that read back erased: never written
    int64_t firstDiffering = -1;  // flash address of the first differing block; -1 when none
};

// After a write: reads every byte of `image` back from `address` on, with the progress bar
// running again from 0 and "Verifying  %d / %d " in the status line ("Verifying in short reads
// %d / %d " where the device answers only reads shorter than a block). Blocks that read back
// erased are written again and read again, for a few rounds. A block that reads back as anything
// else, or still erased after the rounds, ends with "Verify error occurred."; reads that stop
// being answered partway end with text 126; the status texts stay where the run stopped.
VerifyResult VerifyAndRepair(const UpdateContext& context, std::span<const uint8_t> image,
                             int32_t address);

// Compares only, writing nothing: `findings` says what differs. Ended only when reads stop being
// answered partway (shown as text 126) or on the close.
VerifyResult CompareFlash(const UpdateContext& context, std::span<const uint8_t> image,
                          int32_t address, VerifyFindings& findings);

// rqt60-cli verify: identifies the device, then compares each region the plan writes with its
// image, without entering update mode. 0 when they are equal; -1 otherwise, after an error box
// ("Verify error occurred." when they differ, text 122 when the device answers no reads) and
// EndBusy, or on the close. `findings` (may be null) says what was compared and what differs.
int VerifyThreadProc(const UpdateContext& context, VerifyFindings* findings);

}  // namespace rqt60

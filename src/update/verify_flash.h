// Reading back what a write put into flash. The device's acknowledgements carry no block number,
// so a lost request answered by a repeated acknowledgement, or a late acknowledgement taken for
// the next block's, can hide a block that was never written; only reading the flash back shows
// it. Runs on the worker thread, like the other procedures.
#pragma once

#include <cstdint>
#include <span>

#include "update/update_context.h"

namespace rqt60 {

// What a device that refuses whole-block reads is still asked for: as many bytes as a version
// stamp, from where the image's bytes are not all erased.
inline constexpr int32_t kVerifySampleLength = 4;

enum class VerifyResult {
    Verified,      // every block compared (whole, or by its sample)
    Unverifiable,  // the device answers no read request at all; nothing shown
    Ended,         // a failure was shown and the busy state ended, or status 255 (nothing shown)
};

struct VerifyFindings {
    int32_t blocks = 0;           // blocks compared
    int32_t differing = 0;        // blocks that differ from the image, erased ones included
    int32_t erased = 0;           // of those, blocks that read back erased: never written
    int64_t firstDiffering = -1;  // flash address of the first differing block; -1 when none
    bool sampled = false;         // 4 bytes per block: the device refused whole-block reads
};

// After a write: reads `image` back from `address` on, in blocks of the write's size, with the
// progress bar running again from 0 and "Verifying  %d / %d " in the status line. Blocks that
// read back erased are written again and read again, for a few rounds; a block that reads back
// as anything else on every read of it, a block still erased after the rounds, or reads that
// stop being answered end with "Verify error occurred.", the status texts left where the run
// stopped.
VerifyResult VerifyAndRepair(const UpdateContext& context, std::span<const uint8_t> image,
                             int32_t address);

// Compares only, writing nothing: `findings` says what differs. Ended only when reads stop being
// answered partway (shown as "Verify error occurred.") or on status 255.
VerifyResult CompareFlash(const UpdateContext& context, std::span<const uint8_t> image,
                          int32_t address, VerifyFindings& findings);

// rqt60-cli verify: identifies the device, then compares each region the plan writes with its
// image, without entering update mode. 0 when they are equal; -1 otherwise, after an error box
// ("Verify error occurred." when they differ) and EndBusy, or on status 255. `findings` (may be
// null) says what was compared and what differs.
int VerifyThreadProc(const UpdateContext& context, VerifyFindings* findings);

}  // namespace rqt60

// Reading back what a write put into flash. The device's acknowledgements carry no block number,
// so a lost request answered by a repeated acknowledgement, or by the device's answer to another
// program's request, can hide a block that was never written; only reading the flash back shows
// it. Runs on the worker thread, like the other procedures.
//
// Every device answers 4-byte reads; longer ones save round trips where the device answers them,
// and the reader finds out which it does. Its read data carries no address, so a read's answer is
// told from a stale one as update/exchange.h says; on top of that, a block whose reads saw read
// data nobody asked for, or that looks different from the image, is read once more before it
// counts.
#pragma once

#include <cstdint>
#include <span>

#include "update/update_context.h"

namespace rqt60 {

enum class VerifyResult {
    Verified,      // every byte read back, and equal to the image (after any repair)
    NoReads,       // the device answers no read request (4 bytes, at three addresses)
    DamagedReads,  // it answers reads, but every read reply arrived damaged
    Unsettled,     // read data nobody asked for kept coming: some blocks were never read for sure
    Ended,         // a failure was shown and the busy state ended, or the close (nothing shown)
};

// The warning beside "Version update completed." for a read-back that could not verify: texts
// 122, 128 and 130; 0 for the others.
int NotVerifiedText(VerifyResult result);

struct VerifyFindings {
    int32_t blocks = 0;           // blocks compared
    int32_t differing = 0;        // blocks that differ from the image, erased ones included
    int32_t erased = 0;           // of those, blocks that read back erased: never written
    int64_t firstDiffering = -1;  // flash address of the first differing block; -1 when none
};

// After a write: reads every byte of `image` back from `address` on, with the progress bar
// running again from 0 and "Verifying  %d / %d " in the status line ("Verifying in short reads
// %d / %d " where the device answers only reads shorter than a block, after the display was told
// how long that takes). Blocks that read back erased are written again and read again, for a few
// rounds. A block that reads back as anything else, or still erased after the rounds, ends with
// "Verify error occurred."; reads that stop being answered partway end with text 126; the status
// texts stay where the run stopped.
VerifyResult VerifyAndRepair(const UpdateContext& context, std::span<const uint8_t> image,
                             int32_t address);

// Compares only, writing nothing: `findings` says what differs. Ended only when reads stop being
// answered partway (shown as text 126) or on the close. With `readSize`, a size found before
// (above 0) is read in without finding it out again, and the size found is left there.
VerifyResult CompareFlash(const UpdateContext& context, std::span<const uint8_t> image,
                          int32_t address, VerifyFindings& findings, int32_t* readSize = nullptr);

// rqt60-cli verify: identifies the device, then compares each region the plan writes with its
// image, without entering update mode. 0 when they are equal; -1 otherwise, after an error box
// ("Verify error occurred." when they differ; text 122, 128 or 130 when they could not be
// compared) and EndBusy, or on the close. `findings` (may be null) says what was compared and
// what differs.
int VerifyThreadProc(const UpdateContext& context, VerifyFindings* findings);

}  // namespace rqt60

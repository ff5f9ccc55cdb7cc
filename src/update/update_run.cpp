#include "update/update_run.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "protocol/messages.h"
#include "update/flash_steps.h"
#include "update/identify_device.h"
#include "update/message_texts.h"
#include "update/run_outcome.h"
#include "update/verify_flash.h"

namespace rqt60 {

namespace {

void FailRun(const UpdateContext& c, int text) {
    c.display.ShowErrorBox(text);
    c.display.ClearStatusTexts();
    c.display.EndBusy();
}

enum class BootCheck { Current, NotCurrent, Failed };

// Reads the device's BOOT stamp and compares it with image 142's. A failed check tells the
// user like every other failure of the run, except on status 255.
BootCheck CheckBoot(const UpdateContext& c) {
    c.session.readBackCount = 0;
    ResetBeforeRequest(c.session);
    SendReadRequest(c.session, c.out, kBootStampAddress, kStampLength);
    if (!WaitForReply(c.session, c.timing.readWait)) {
        FailRun(c, Text::kTimeOut5);
        return BootCheck::Failed;
    }
    const int32_t status = c.session.replyStatus.load();
    if (status == ReplyStatus::kClosing) return BootCheck::Failed;
    if (status == ReplyStatus::kMidiSystemGone) {
        FailRun(c, Text::kMidiSystemGone);
        return BootCheck::Failed;
    }
    // A reply that is not read data leaves the previous status 0 and no bytes: damaged too.
    const std::optional<FirmwareImage> boot = c.loadImage(kBootImageId);
    if (status != ReplyStatus::kSuccess || c.session.readBackCount < kStampLength || !boot ||
        boot->size() < kBootStampImageOffset + kStampLength) {
        FailRun(c, Text::kTransferError);
        return BootCheck::Failed;
    }
    const uint8_t* expected = boot->bytes.data() + kBootStampImageOffset;
    return std::equal(expected, expected + kStampLength, c.session.readBack->data())
               ? BootCheck::Current
               : BootCheck::NotCurrent;
}

}  // namespace

int RunUpdatePlan(const UpdateContext& c, std::vector<UpdatePlanEntry>* written) {
    bool bootIsCurrent = false;
    // The check runs at most once; its result holds for every row at address 0.
    if (std::any_of(c.plan.begin(), c.plan.end(), [](auto& row) { return row.address == 0; })) {
        const BootCheck check = CheckBoot(c);
        if (check == BootCheck::Failed) return -1;
        bootIsCurrent = check == BootCheck::Current;
    }

    const long long rows = static_cast<long long>(c.plan.size());
    for (size_t n = 0; n < c.plan.size(); ++n) {
        const UpdatePlanEntry& row = c.plan[n];
        c.display.SetStepCounter(
            FormatText(kStepCounterFormat, {static_cast<long long>(n + 1), rows}));
        if (row.address == 0 && bootIsCurrent) continue;
        if (row.action == PlanAction::kErase && EraseRegion(c, row.address, row.length) != 0)
            return -1;
        if (row.action == PlanAction::kWrite) {
            if (WriteImage(c, row.address, row.length, row.imageId) != 0) return -1;
            if (written) written->push_back(row);
        }
    }
    return 0;
}

namespace {

// Reads back every row written. The step counter stays on the last row.
VerifyResult VerifyWrites(const UpdateContext& c, const std::vector<UpdatePlanEntry>& written) {
    for (const UpdatePlanEntry& row : written) {
        const auto image = WrittenBytes(c, row.length, row.imageId);  // as it was written
        if (!image) continue;
        const VerifyResult result = VerifyAndRepair(c, *image, row.address);
        if (result != VerifyResult::Verified) return result;
    }
    return VerifyResult::Verified;
}

}  // namespace

namespace {

// The whole run. Whether the flash was read back and found equal once it completed; nothing
// when it ended early (the user has been told, except on status 255).
std::optional<bool> RunUpdate(const UpdateContext& c) {
    const uint64_t troubleBefore = c.transportTrouble ? c.transportTrouble() : 0;
    c.display.SetStepCounter(
        FormatText(kStepCounterStartFormat, {static_cast<long long>(c.plan.size())}));
    if (IdentifyDevice(c, true) != IdentifyResult::Identified) return std::nullopt;

    ResetBeforeRequest(c.session);
    SendFixedRequest(c.session, c.out, kEnterUpdateRequest);
    // From here the device may be in update mode, though nothing is erased until the plan runs.
    c.display.SetStage(RunStage::UpdateMode);
    c.display.SetStatusLine(std::string(MessageText(Text::kErasing)));
    if (!WaitForReply(c.session, c.timing.enterUpdateWait)) {
        FailRun(c, Text::kTimeOut2);
        return std::nullopt;
    }
    c.display.SetStatusLine("");
    switch (const int32_t status = c.session.replyStatus.load(); status) {
        case ReplyStatus::kSuccess:
            break;
        case ReplyStatus::kClosing:
            return std::nullopt;
        case ReplyStatus::kMidiSystemGone:
            FailRun(c, Text::kMidiSystemGone);
            return std::nullopt;
        case ReplyStatus::kNotInUpdateMode:
            FailRun(c, Text::kSetUpdateMode);
            return std::nullopt;
        default:
            FailRun(c, Text::kTransferError);
            return std::nullopt;
    }
    std::this_thread::sleep_for(c.timing.planPause);

    std::vector<UpdatePlanEntry> written;
    if (RunUpdatePlan(c, &written) != 0) return std::nullopt;
    // Before the FinishRequest: the device may restart once it has that. A lost request answered
    // by a repeated acknowledgement looks like a success, so trouble on the way overrides
    // --no-verify.
    const bool troubled = c.transportTrouble && c.transportTrouble() != troubleBefore;
    const bool verify = c.verify || troubled;
    const VerifyResult verified = verify ? VerifyWrites(c, written) : VerifyResult::Unverifiable;
    if (verified == VerifyResult::Ended) return std::nullopt;

    SendFixedRequest(c.session, c.out, kFinishRequest);  // no reply is awaited
    c.display.SetStatusLine(std::string(MessageText(Text::kUpdateCompleted)));
    if (verify && verified == VerifyResult::Unverifiable) c.display.ShowWarning(Text::kNotVerified);
    if (!c.verify && troubled && verified == VerifyResult::Verified)
        c.display.ShowWarning(Text::kVerifiedAfterTrouble);
    c.display.EndBusy();
    c.display.EnableExecute(false);
    return verified == VerifyResult::Verified;
}

}  // namespace

int UpdateThreadProc(const UpdateContext& c) {
    OutcomeTracker run(c);
    const std::optional<bool> verified = RunUpdate(run.context());
    run.End(verified.has_value(), verified.value_or(false));
    return 0;
}

}  // namespace rqt60

#include "update/update_run.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "protocol/messages.h"
#include "update/erase_question.h"
#include "update/exchange.h"
#include "update/flash_steps.h"
#include "update/identify_device.h"
#include "update/message_texts.h"
#include "update/run_outcome.h"
#include "update/verify_flash.h"

namespace rqt60 {

namespace {

int FailRun(const UpdateContext& c, int text) {
    return Fail(c, text, StatusTexts::Clear);
}

enum class BootCheck { Current, NotCurrent, Failed };

// Reads the device's BOOT stamp and compares it with the stamp of its region's image (142 on the
// RQT-60). A failed check tells the user like every other failure of the run, except on the
// close.
BootCheck CheckBoot(const UpdateContext& c) {
    const FlashRegion* region = c.device.RegionAt(0);
    const uint32_t stampAddress = region ? StampAddressIn(*region) : 0;
    const Exchanged x = Exchange(c, ReadAnswer(kStampLength), c.timing.readWait, [&] {
        return SendReadRequest(c.session, c.out, stampAddress, kStampLength);
    });
    if (EndsProcedure(x.end)) {
        FailRun(c, EndText(x.end));
        return BootCheck::Failed;
    }
    const std::optional<FirmwareImage> boot = region ? c.loadImage(region->imageId) : std::nullopt;
    if (x.end != ExchangeEnd::Answered) {
        FailRun(c, Text::kTimeOut5);
        return BootCheck::Failed;
    }
    const std::string expected = boot ? boot->VersionStamp() : std::string();
    if (x.reply.kind != ReplyKind::ReadData || expected.empty()) {
        FailRun(c, Text::kTransferError);
        return BootCheck::Failed;
    }
    return std::ranges::equal(expected, x.reply.data) ? BootCheck::Current : BootCheck::NotCurrent;
}

}  // namespace

int RunUpdatePlan(const UpdateContext& c, std::vector<UpdatePlanEntry>* written) {
    bool bootIsCurrent = false;
    // The check runs at most once; its result holds for every row at address 0.
    if (std::any_of(c.device.plan.begin(), c.device.plan.end(),
                    [](auto& row) { return row.address == 0; })) {
        const BootCheck check = CheckBoot(c);
        if (check == BootCheck::Failed) return -1;
        bootIsCurrent = check == BootCheck::Current;
    }

    const long long rows = static_cast<long long>(c.device.plan.size());
    for (size_t n = 0; n < c.device.plan.size(); ++n) {
        const UpdatePlanEntry& row = c.device.plan[n];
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

// What the device answered to the EnterUpdateRequest: 0 to go on, else the failure's text.
int UpdateModeFailure(const ReplyRecord& reply) {
    if (reply.status == ReplyStatus::kSuccess) return 0;
    if (reply.status == ReplyStatus::kNotInUpdateMode) return Text::kSetUpdateMode;
    return Text::kTransferError;
}

// Enters update mode: 0, or -1 once the failure was shown. The pause before the plan also
// listens: a refusal that comes during it, after a stray or repeated success, still stops the
// run before anything is erased.
int EnterUpdateMode(const UpdateContext& c) {
    Request request(c, kResultAnswer, [&] {
        const int sent = SendFixedRequest(c.session, c.out, kEnterUpdateRequest);
        // From here the device may be in update mode, though nothing is erased until the plan
        // runs.
        c.display.SetStage(RunStage::UpdateMode);
        c.display.SetStatusLine(std::string(MessageText(Text::kErasing)));
        return sent;
    });
    const Exchanged x = request.Send(c.timing.enterUpdateWait);
    if (EndsProcedure(x.end)) return FailRun(c, EndText(x.end));
    if (x.end != ExchangeEnd::Answered) return FailRun(c, Text::kTimeOut2);
    c.display.SetStatusLine("");
    if (const int text = UpdateModeFailure(x.reply)) return FailRun(c, text);

    const Exchanged late =
        request.AwaitAnother(Expectation{Accept::kResultFailure}, c.timing.planPause);
    if (EndsProcedure(late.end)) return FailRun(c, EndText(late.end));
    if (late.end == ExchangeEnd::Answered) return FailRun(c, UpdateModeFailure(late.reply));
    return 0;
}

// The whole run. Whether the flash was read back and found equal once it completed; nothing
// when it ended early (the user has been told, except on the close).
std::optional<bool> RunUpdate(const UpdateContext& c, const std::optional<MainStampSeen>& seen) {
    const uint64_t surplusBefore = c.session.exchange.surplus();
    const uint64_t troubleBefore = c.transportTrouble ? c.transportTrouble() : 0;
    c.display.SetStepCounter(
        FormatText(kStepCounterStartFormat, {static_cast<long long>(c.device.plan.size())}));
    if (IdentifyDevice(c, true) != IdentifyResult::Identified) return std::nullopt;
    if (!ConfirmErase(c, seen)) return std::nullopt;
    if (EnterUpdateMode(c) != 0) return std::nullopt;

    std::vector<UpdatePlanEntry> written;
    if (RunUpdatePlan(c, &written) != 0) return std::nullopt;
    // Before the FinishRequest: the device may restart once it has that. A lost request answered
    // by a repeated acknowledgement, or by the device's answer to another program's request,
    // looks like a success, so trouble on the way, or replies nobody asked for, override
    // --no-verify. Replies nobody asked for shift every later acknowledgement by one, so the
    // last write's own one may still be on its way: a fence settles the account first, and a
    // fence left unanswered leaves it unsettled.
    bool unsettled = false;
    if (!c.verify) {
        const Exchanged fenced = Fence(c, c.timing.identityWait);
        if (EndsProcedure(fenced.end)) {
            FailRun(c, EndText(fenced.end));
            return std::nullopt;
        }
        unsettled = fenced.end != ExchangeEnd::Answered;
    }
    const bool lostOrRepeated =
        unsettled || (c.transportTrouble && c.transportTrouble() != troubleBefore);
    const bool unasked = c.session.exchange.surplus() != surplusBefore;
    const bool verify = c.verify || lostOrRepeated || unasked;
    std::optional<VerifyResult> verified;  // none: not read back
    if (verify) verified = VerifyWrites(c, written);
    if (verified == VerifyResult::Ended) return std::nullopt;

    SendFixedRequest(c.session, c.out, kFinishRequest);  // no reply is awaited
    c.display.SetStatusLine(std::string(MessageText(Text::kUpdateCompleted)));
    if (verified && *verified != VerifyResult::Verified)
        c.display.ShowWarning(NotVerifiedText(*verified));
    if (!c.verify && verified == VerifyResult::Verified) {
        if (lostOrRepeated) c.display.ShowWarning(Text::kVerifiedAfterTrouble);
        if (unasked) c.display.ShowWarning(Text::kVerifiedAfterSurplus);
    }
    c.display.EndBusy();
    c.display.EnableExecute(false);
    return verified == VerifyResult::Verified;
}

}  // namespace

int UpdateThreadProcAfterCheck(const UpdateContext& c, const std::optional<MainStampSeen>& seen) {
    OutcomeTracker run(c);
    const std::optional<bool> verified = RunUpdate(run.context(), seen);
    run.End(verified.has_value(), verified.value_or(false));
    return 0;
}

int UpdateThreadProc(const UpdateContext& c) {
    return UpdateThreadProcAfterCheck(c, std::nullopt);
}

}  // namespace rqt60

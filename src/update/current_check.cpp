#include "update/current_check.h"

#include <algorithm>

#include "protocol/messages.h"
#include "update/exchange.h"
#include "update/flash_steps.h"
#include "update/identify_device.h"
#include "update/run_outcome.h"
#include "update/update_run.h"
#include "update/verify_flash.h"
#include "update/version_report.h"

namespace rqt60 {

namespace {

// Shows a comparison as its own stage rather than as a read-back of what was written. Failures
// and the busy state pass through.
class ComparisonDisplay final : public DisplaySurface {
  public:
    explicit ComparisonDisplay(DisplaySurface& inner) : inner_(inner) {}

    void SetStage(RunStage stage) override {
        inner_.SetStage(stage == RunStage::Verify ? RunStage::Compare : stage);
    }
    void SetStatusLine(const std::string& text) override { inner_.SetStatusLine(text); }
    void SetStepCounter(const std::string& text) override { inner_.SetStepCounter(text); }
    void SetProgressRange(int32_t maximum) override { inner_.SetProgressRange(maximum); }
    void SetProgressPosition(int32_t position) override { inner_.SetProgressPosition(position); }
    void ShowErrorBox(int stringNumber) override { inner_.ShowErrorBox(stringNumber); }
    void ShowWarning(int stringNumber) override { inner_.ShowWarning(stringNumber); }
    void ShowVersionReport(const VersionReport& report) override {
        inner_.ShowVersionReport(report);
    }
    void AnnounceShortReads(int32_t readLength, std::chrono::seconds about) override {
        inner_.AnnounceShortReads(readLength, about);
    }
    void EndBusy() override { inner_.EndBusy(); }
    void EnableExecute(bool enable) override { inner_.EnableExecute(enable); }
    void ClearStatusTexts() override { inner_.ClearStatusTexts(); }
    void EndRun(const RunOutcome& outcome) override { inner_.EndRun(outcome); }

  private:
    DisplaySurface& inner_;
};

CurrentCheck Compare(const UpdateContext& c, std::span<const uint8_t> image, int32_t address,
                     int32_t& readSize) {
    ComparisonDisplay display(c.display);
    VerifyFindings findings;
    switch (CompareFlash(c.WithDisplay(display), image, address, findings, &readSize)) {
        case VerifyResult::Ended:
            return CurrentCheck::Ended;
        case VerifyResult::Verified:
            break;
        default:  // nothing could be compared
            return CurrentCheck::NotCurrent;
    }
    return findings.differing == 0 ? CurrentCheck::Current : CurrentCheck::NotCurrent;
}

// The 4 bytes at `address` against `expected`: one read, as every device answers, and once more
// after a fence when the answer may be the reply before it repeated. The bytes read go to *seen.
CurrentCheck LookAt(const UpdateContext& c, uint32_t address, std::span<const uint8_t> expected,
                    std::vector<uint8_t>* seen) {
    for (int look = 0; look < 2; ++look) {
        const Exchanged x = Exchange(c, ReadAnswer(kStampLength), c.timing.verifyReadWait, [&] {
            return SendReadRequest(c.session, c.out, address, kStampLength);
        });
        if (EndsProcedure(x.end)) {
            Fail(c, EndText(x.end), StatusTexts::Clear);
            return CurrentCheck::Ended;
        }
        // Unanswered or refused: nothing to compare with, so the update writes.
        if (x.end != ExchangeEnd::Answered || x.reply.kind != ReplyKind::ReadData)
            return CurrentCheck::NotCurrent;
        if (x.reply.maybeRepeat && look == 0) continue;
        *seen = x.reply.data;
        return std::ranges::equal(expected, x.reply.data) ? CurrentCheck::Current
                                                          : CurrentCheck::NotCurrent;
    }
    return CurrentCheck::NotCurrent;
}

}  // namespace

CurrentCheck CheckAlreadyCurrent(const UpdateContext& c, std::optional<MainStampSeen>* mainStamp) {
    if (IdentifyDevice(c, true) != IdentifyResult::Identified) return CurrentCheck::Ended;
    bool written = false;
    int32_t readSize = 0;  // found by the first comparison, kept for the others
    for (const UpdatePlanEntry& row : c.device.plan) {
        if (row.action != PlanAction::kWrite) continue;
        const auto image = WrittenBytes(c, row.length, row.imageId);
        if (!image || image->empty()) return CurrentCheck::NotCurrent;  // the run will say why
        // First a look where another firmware or an interrupted write shows at once: the
        // version stamp when the row writes it, else the row's last 4 bytes; one read.
        const size_t stamp = static_cast<size_t>(kStampLength);
        const size_t at = image->size() >= kTrailerSize
                              ? StampOffsetIn(static_cast<uint32_t>(image->size()))
                              : image->size() - std::min(image->size(), stamp);
        CurrentCheck found = CurrentCheck::Current;
        std::vector<uint8_t> seen;
        if (image->size() - at >= stamp)
            found = LookAt(c, static_cast<uint32_t>(row.address) + static_cast<uint32_t>(at),
                           image->subspan(at, stamp), &seen);
        // The first row written carries the stamp the question before the erase names; a look
        // that got no answer tells it as much as a second read would.
        if (mainStamp && !written && image->size() >= kTrailerSize && found != CurrentCheck::Ended)
            *mainStamp = MainStampSeen{seen.size() == stamp ? std::optional(DeviceStampText(seen))
                                                            : std::nullopt};
        written = true;
        if (found == CurrentCheck::Current) found = Compare(c, *image, row.address, readSize);
        if (found != CurrentCheck::Current) return found;
    }
    return written ? CurrentCheck::Current : CurrentCheck::NotCurrent;
}

int CheckedUpdateThreadProc(const UpdateContext& c, bool* alreadyCurrent) {
    std::optional<MainStampSeen> mainStamp;
    {
        OutcomeTracker run(c);
        switch (CheckAlreadyCurrent(run.context(), &mainStamp)) {
            case CurrentCheck::Current:
                if (alreadyCurrent) *alreadyCurrent = true;
                run.context().display.EndBusy();
                run.End(true, true);
                return 0;
            case CurrentCheck::Ended:
                run.End(false);
                return 0;
            case CurrentCheck::NotCurrent:
                break;
        }
    }
    c.display.ClearStatusTexts();  // the comparison's progress is not the update's
    return UpdateThreadProcAfterCheck(c, mainStamp);
}

}  // namespace rqt60

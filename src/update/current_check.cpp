#include "update/current_check.h"

#include "update/flash_steps.h"
#include "update/identify_device.h"
#include "update/run_outcome.h"
#include "update/update_run.h"
#include "update/verify_flash.h"

namespace rqt60 {

namespace {

// Shows a comparison as its own stage rather than as a read-back of what was written; `muted`
// shows no progress at all (the one-block look). Failures and the busy state pass through.
class ComparisonDisplay final : public DisplaySurface {
  public:
    ComparisonDisplay(DisplaySurface& inner, bool muted) : inner_(inner), muted_(muted) {}

    void SetStage(RunStage stage) override {
        if (!muted_) inner_.SetStage(stage == RunStage::Verify ? RunStage::Compare : stage);
    }
    void SetStatusLine(const std::string& text) override {
        if (!muted_) inner_.SetStatusLine(text);
    }
    void SetStepCounter(const std::string& text) override {
        if (!muted_) inner_.SetStepCounter(text);
    }
    void SetProgressRange(int32_t maximum) override {
        if (!muted_) inner_.SetProgressRange(maximum);
    }
    void SetProgressPosition(int32_t position) override {
        if (!muted_) inner_.SetProgressPosition(position);
    }
    void ShowErrorBox(int stringNumber) override { inner_.ShowErrorBox(stringNumber); }
    void ShowWarning(int stringNumber) override { inner_.ShowWarning(stringNumber); }
    void ShowVersionReport(const VersionReport& report) override {
        inner_.ShowVersionReport(report);
    }
    void AnnounceShortReads(int32_t readLength, std::chrono::seconds about) override {
        if (!muted_) inner_.AnnounceShortReads(readLength, about);
    }
    void EndBusy() override { inner_.EndBusy(); }
    void EnableExecute(bool enable) override { inner_.EnableExecute(enable); }
    void ClearStatusTexts() override { inner_.ClearStatusTexts(); }
    void EndRun(const RunOutcome& outcome) override { inner_.EndRun(outcome); }

  private:
    DisplaySurface& inner_;
    const bool muted_;
};

CurrentCheck Compare(const UpdateContext& c, std::span<const uint8_t> image, int32_t address,
                     bool muted, int32_t& readSize) {
    ComparisonDisplay display(c.display, muted);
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

}  // namespace

CurrentCheck CheckAlreadyCurrent(const UpdateContext& c) {
    if (IdentifyDevice(c, true) != IdentifyResult::Identified) return CurrentCheck::Ended;
    bool written = false;
    int32_t readSize = 0;  // found by the first comparison, kept for the others
    for (const UpdatePlanEntry& row : c.device.plan) {
        if (row.action != PlanAction::kWrite) continue;
        const auto image = WrittenBytes(c, row.length, row.imageId);
        if (!image || image->empty()) return CurrentCheck::NotCurrent;  // the run will say why
        written = true;
        // First a look where another firmware or an interrupted write shows at once: the
        // version stamp when the row writes it (one 4-byte read), else the last block.
        size_t first = (image->size() - 1) / kWriteBlockSize * kWriteBlockSize;
        size_t length = image->size() - first;
        if (image->size() >= kTrailerSize) {
            first = image->size() - kTrailerSize;
            length = kStampLength;
        }
        const auto look = image->subspan(first, length);
        int32_t lookSize = 0;
        CurrentCheck found =
            Compare(c, look, row.address + static_cast<int32_t>(first), true, lookSize);
        if (found == CurrentCheck::Current)
            found = Compare(c, *image, row.address, false, readSize);
        if (found != CurrentCheck::Current) return found;
    }
    return written ? CurrentCheck::Current : CurrentCheck::NotCurrent;
}

int CheckedUpdateThreadProc(const UpdateContext& c, bool* alreadyCurrent) {
    {
        OutcomeTracker run(c);
        switch (CheckAlreadyCurrent(run.context())) {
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
    return UpdateThreadProc(c);
}

}  // namespace rqt60

// Tells the front end how a procedure's run ended. Every failure a procedure reports has shown
// its error box first, so the tracker learns the failure's text on the box's way to the display;
// a run that ends without one ended because the window was closing.
#pragma once

#include "update/display_surface.h"
#include "update/update_context.h"

namespace rqt60 {

class OutcomeTracker final : public DisplaySurface {
  public:
    // Forwards every call to context.display; the procedure runs on context().
    explicit OutcomeTracker(const UpdateContext& context);

    const UpdateContext& context() const { return tracked_; }
    // Reports the outcome with EndRun: succeeded (verified as given), or else failed with the
    // last box's text, declined when the question before the erase was answered no, or closing
    // when none of these.
    void End(bool succeeded, bool verified = false);

    void SetStage(RunStage stage) override { display_.SetStage(stage); }
    void SetStatusLine(const std::string& text) override { display_.SetStatusLine(text); }
    void SetStepCounter(const std::string& text) override { display_.SetStepCounter(text); }
    void SetProgressRange(int32_t maximum) override { display_.SetProgressRange(maximum); }
    void SetProgressPosition(int32_t position) override { display_.SetProgressPosition(position); }
    void ShowErrorBox(int stringNumber) override;
    void ShowWarning(int stringNumber) override { display_.ShowWarning(stringNumber); }
    void ShowVersionReport(const VersionReport& report) override {
        display_.ShowVersionReport(report);
    }
    bool AsksBeforeErase() const override { return display_.AsksBeforeErase(); }
    bool ConfirmErase(const EraseQuestion& question) override;
    void EndBusy() override { display_.EndBusy(); }
    void EnableExecute(bool enable) override { display_.EnableExecute(enable); }
    void AnnounceShortReads(int32_t readLength, std::chrono::seconds about) override {
        display_.AnnounceShortReads(readLength, about);
    }
    void ClearStatusTexts() override { display_.ClearStatusTexts(); }
    void EndRun(const RunOutcome& outcome) override { display_.EndRun(outcome); }

  private:
    DisplaySurface& display_;
    const UpdateContext tracked_;
    int lastError_ = 0;      // the worker's alone
    bool declined_ = false;  // the worker's alone
};

}  // namespace rqt60

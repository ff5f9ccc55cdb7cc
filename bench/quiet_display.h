// A display surface for benchmarks: keeps only how the run ended.
#pragma once

#include <string>

#include "protocol/update_session.h"
#include "update/display_surface.h"

namespace rqt60 {

class QuietDisplay final : public DisplaySurface {
  public:
    explicit QuietDisplay(UpdateSession& session) : session_(session) {}
    void SetStatusLine(const std::string&) override {}
    void SetStage(RunStage) override {}
    void SetStepCounter(const std::string&) override {}
    void SetProgressRange(int32_t) override {}
    void SetProgressPosition(int32_t) override {}
    void ShowErrorBox(int number) override {
        failed = true;
        error = number;
    }
    void ShowWarning(int number) override {
        warned = true;
        warning = number;
    }
    void ShowVersionReport(const VersionReport&) override {}
    void EndBusy() override { session_.busy = 0; }
    void EnableExecute(bool) override {}
    void ClearStatusTexts() override {}
    void EndRun(const RunOutcome& outcome) override {
        completed = outcome.kind == RunOutcome::Kind::Succeeded;
    }
    bool completed = false;  // worker only; read after the run returns on the same thread
    bool failed = false;
    bool warned = false;
    int error = 0;    // the last error box's text
    int warning = 0;  // the last warning's text

  private:
    UpdateSession& session_;
};

}  // namespace rqt60

// A display surface for tests, benchmarks and fuzz targets that need only how a run ended: the
// error boxes and warnings it showed (by text number) and whether it succeeded, with a hook on
// each status line. The worker writes; another thread may read at any time.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "update/display_surface.h"

namespace rqt60::testing {

class OutcomeDisplay final : public DisplaySurface {
  public:
    void SetStage(RunStage) override {}
    void SetStatusLine(const std::string& text) override {
        if (onStatus) onStatus(text);
    }
    void SetStepCounter(const std::string&) override {}
    void SetProgressRange(int32_t) override {}
    void SetProgressPosition(int32_t) override {}
    void ShowErrorBox(int number) override {
        std::lock_guard lock(mutex_);
        errors_.push_back(number);
    }
    void ShowWarning(int number) override {
        std::lock_guard lock(mutex_);
        warnings_.push_back(number);
    }
    void ShowVersionReport(const VersionReport&) override {}
    void EndBusy() override {}
    void EnableExecute(bool) override {}
    void AnnounceShortReads(int32_t, std::chrono::seconds) override {}
    void ClearStatusTexts() override {}
    void EndRun(const RunOutcome& outcome) override {
        std::lock_guard lock(mutex_);
        completed_ = outcome.kind == RunOutcome::Kind::Succeeded;
        verified_ = completed_ && outcome.verified;
    }

    bool completed() const {
        std::lock_guard lock(mutex_);
        return completed_;
    }
    // Completed, and the flash was read back and found equal.
    bool verified() const {
        std::lock_guard lock(mutex_);
        return verified_;
    }
    std::vector<int> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    std::vector<int> warnings() const {
        std::lock_guard lock(mutex_);
        return warnings_;
    }
    bool warned(int number) const {
        std::lock_guard lock(mutex_);
        return std::find(warnings_.begin(), warnings_.end(), number) != warnings_.end();
    }
    std::function<void(const std::string&)> onStatus;  // set before the worker starts

  private:
    mutable std::mutex mutex_;  // guards the fields below
    bool completed_ = false;
    bool verified_ = false;
    std::vector<int> errors_;
    std::vector<int> warnings_;
};

}  // namespace rqt60::testing

// The display surface of rqt60-cli. On a terminal it redraws one progress line on stderr; else
// it prints each status text as a plain line. Error boxes become "error: " lines on stderr, the
// version report goes to stdout. It also remembers how the run ended, for the exit status.
//
// Threads: the worker makes every call; the owner reads the outcome only after joining it, and
// may Close the display (an atomic flag) while the worker runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/update_session.h"
#include "update/display_surface.h"

namespace rqt60 {

// What the progress line shows; a pure function of it, so it can be checked without a clock.
struct ProgressView {
    std::string step;
    std::string status;
    int32_t maximum = 100;
    int32_t position = 0;
    // "write" or "verify" while the range counts bytes; empty for an erase's steps.
    std::string phase;
    double seconds = 0;  // since the range was set
};
std::string FormatProgressLine(const ProgressView& view);

// The device's stamps are bytes, shown one character each (Latin-1); a terminal wants UTF-8.
std::string Latin1ToUtf8(std::string_view text);

class ConsoleDisplay final : public DisplaySurface {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    ConsoleDisplay(UpdateSession& session, std::FILE* out, std::FILE* err, bool terminal,
                   Clock clock = std::chrono::steady_clock::now);

    void SetStage(RunStage stage) override;
    void SetStatusLine(const std::string& text) override;
    void SetStepCounter(const std::string& text) override;
    void SetProgressRange(int32_t maximum) override;
    void SetProgressPosition(int32_t position) override;
    void ShowErrorBox(int stringNumber) override;
    void ShowWarning(int stringNumber) override;
    void ShowVersionReport(const std::string& report) override;
    void EndBusy() override;
    void EnableExecute(bool enable) override;
    void ClearStatusTexts() override;
    void EndRun(const RunOutcome& outcome) override;

    // Ends a drawn progress line, so that what follows starts on a line of its own.
    void FinishLine();
    // The run is being interrupted: from now on every call is answered without printing, as a
    // closing window answers its worker's calls. Any thread.
    void Close() { closed_ = true; }

    // How the run ended; nothing while it runs, or when it was closed first.
    const std::optional<RunOutcome>& outcome() const { return outcome_; }

private:
    void Redraw(bool force);

    UpdateSession& session_;
    std::FILE* out_;
    std::FILE* err_;
    const bool terminal_;
    Clock clock_;

    ProgressView view_;
    std::chrono::steady_clock::time_point rangeSetAt_{};
    std::chrono::steady_clock::time_point lastDraw_{};
    bool lineDrawn_ = false;

    std::atomic<bool> closed_{false};
    std::optional<RunOutcome> outcome_;
};

}  // namespace rqt60

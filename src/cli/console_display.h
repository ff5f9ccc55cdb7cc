// The display surface of rqt60-cli. On a terminal it keeps one live progress row on stderr; in a
// log (stderr not a terminal) it prints each status text once, and during a write or a read-back
// one line per tenth of the way with the rate and the time left, instead of a line per block.
// Error boxes become "error: " lines; -q leaves only those. Before an erase it names the device:
// its identity, its ports, and MAIN's version now and after. It also remembers how the run ended
// and how far it got, for the exit status and the lines after it.
//
// Threads: the worker makes every call but two; the owner reads the results only after joining
// it, and while the worker runs may Close the display (an atomic flag) and call NoteLongWait
// (what it reads of the worker's state waitMutex_ guards). Output goes through ConsoleLines.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/console_lines.h"
#include "device/rqt60_profile.h"
#include "protocol/update_session.h"
#include "update/display_surface.h"
#include "update/timing.h"

namespace rqt60 {

// What the progress row shows; a pure function of it, so it can be checked without a clock.
struct ProgressView {
    std::string step;
    std::string status;
    int32_t maximum = 100;
    int32_t position = 0;
    // "write", "verify" or "compare" while the range counts bytes; empty for an erase's steps.
    // Its rate is the phase's bytes over the phase's time.
    std::string phase;
    double seconds = 0;  // since the range was set
};
// The terminal's row: step, bar, then the bytes with rate and time left, or the status text.
std::string FormatProgressLine(const ProgressView& view);
// A log's line for a tenth of a write or read-back: step, phase, percentage, bytes, rate, time.
std::string FormatProgressStep(const ProgressView& view);
// "1:05": minutes and seconds.
std::string FormatDuration(double seconds);
// "64.0 KiB/s".
std::string FormatRate(double bytesPerSecond);
// The device's stamps are bytes, shown one character each (Latin-1); a terminal wants UTF-8.
std::string Latin1ToUtf8(std::string_view text);

// How long identification may wait for its answer before a note says the device is awaited: a
// device answers at once, and the whole wait is half a minute.
inline constexpr std::chrono::milliseconds kWaitNoteAfter{3000};
// How often the owner looks whether that time has come (ConsoleDisplay::NoteLongWait).
constexpr std::chrono::milliseconds WaitNoteInterval(std::chrono::milliseconds after) {
    return std::clamp(after / 4, std::chrono::milliseconds(1), std::chrono::milliseconds(250));
}

class ConsoleDisplay final : public DisplaySurface {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Settings {
        size_t row = 0;      // its live row on a terminal
        std::string prefix;  // before each of its lines and its row: "copy 2: " under --all
        bool quiet = false;  // errors only
        // What the notes after an error tell of: the device looked for, and the run's limits.
        const DeviceProfile* device = &kRqt60Profile;
        UpdateTiming timing = kBuiltInTiming;
        std::chrono::milliseconds waitNoteAfter = kWaitNoteAfter;  // tests shorten it
    };

    ConsoleDisplay(UpdateSession& session, ConsoleLines& lines, Settings settings,
                   Clock clock = std::chrono::steady_clock::now);

    void SetStage(RunStage stage) override;
    void SetStatusLine(const std::string& text) override;
    void SetStepCounter(const std::string& text) override;
    void SetProgressRange(int32_t maximum) override;
    void SetProgressPosition(int32_t position) override;
    void ShowErrorBox(int stringNumber) override;
    void ShowWarning(int stringNumber) override;
    void ShowVersionReport(const VersionReport& report) override;
    void AnnounceShortReads(int32_t readLength, std::chrono::seconds about) override;
    // The lines that name the device are worth the one read of MAIN's stamp; under -q nothing
    // would show them, so that run reads nothing for them.
    bool AsksBeforeErase() const override { return !settings_.quiet; }
    // Names the device (its identity and ports) and the versions from and to, then goes on.
    bool ConfirmErase(const EraseQuestion& question) override;
    void EndBusy() override;
    void EnableExecute(bool enable) override;
    void ClearStatusTexts() override;
    void EndRun(const RunOutcome& outcome) override;

    // The run is being interrupted: from now on every call is answered without printing, as a
    // closing window answers its worker's calls. Any thread.
    void Close() { closed_ = true; }
    // Why the last request that could not be sent was not ("" when all went out): said in a note
    // after an error line. Set before the worker starts.
    void SetSendFailureSource(std::function<std::string()> source) {
        sendFailure_ = std::move(source);
    }
    // The ports the run uses, for the lines that name the device. Set before the worker starts.
    void SetPorts(std::string output, std::string input) {
        output_ = std::move(output);
        input_ = std::move(input);
    }
    // The owner's thread, every so often while the worker runs: once an identity request has
    // been seen waiting waitNoteAfter for its answer, a note says the device is awaited (once per
    // wait), so that half a minute of silence before "Time out error(1)" never looks like a hang.
    // None once an error line or the run's end has come.
    void NoteLongWait();

    // Read by the owner after the worker has been joined:
    // how the run ended; nothing while it runs, or when it was closed first;
    const std::optional<RunOutcome>& outcome() const { return outcome_; }
    // the last stage the run reached before it was closed;
    std::optional<RunStage> stageReached() const { return stageReached_; }
    // the bytes of the write phases acknowledged, and the time from each write's start to its
    // last acknowledgement (erase and read-back excluded): the basis of every rate shown;
    int64_t bytesWritten() const { return bytesWritten_; }
    double writeSeconds() const { return writeSeconds_; }
    // why the flash could not be verified (text 122, 128 or 130), or 0;
    int notVerifiedText() const { return notVerifiedText_; }
    // the version report, when one was shown;
    const std::optional<VersionReport>& versionReport() const { return versionReport_; }
    // when EndRun came.
    std::chrono::steady_clock::time_point endedAt() const { return endedAt_; }

  private:
    void Redraw(bool force);
    void PrintLine(const std::string& text);
    void EndWaitNotes();
    // The identity's wait in all, as the notes about it say it.
    long long IdentitySeconds() const;
    bool byteCounting() const { return !view_.phase.empty(); }

    UpdateSession& session_;
    ConsoleLines& lines_;
    const Settings settings_;
    Clock clock_;

    ProgressView view_;
    std::optional<RunStage> stage_;
    std::chrono::steady_clock::time_point rangeSetAt_{};
    std::chrono::steady_clock::time_point lastDraw_{};
    std::string lastLine_;       // a log's last status line, so a repeated one is left out
    int nextTenth_ = 1;          // a log's next tenth of the range to report
    int64_t writtenBefore_ = 0;  // bytes of the write ranges before the current one
    double writeSecondsBefore_ = 0;

    std::function<std::string()> sendFailure_;
    std::string output_, input_;
    std::atomic<bool> closed_{false};
    // The wait notes: when the owner first saw the identity awaited (none while it is not),
    // whether this wait has been noted, and whether an error or the end has come, after which
    // none is given. Guarded by waitMutex_, which also keeps a note from following the error.
    std::mutex waitMutex_;
    std::optional<std::chrono::steady_clock::time_point> awaitingSince_;
    bool waitNoted_ = false;
    bool waitNotesEnded_ = false;
    std::optional<RunOutcome> outcome_;
    std::optional<RunStage> stageReached_;
    int64_t bytesWritten_ = 0;
    double writeSeconds_ = 0;
    int notVerifiedText_ = 0;
    std::optional<VersionReport> versionReport_;
    std::chrono::steady_clock::time_point endedAt_{};
};

}  // namespace rqt60

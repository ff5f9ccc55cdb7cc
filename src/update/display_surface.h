// What the worker procedures show the user: the status line, the step counter, the progress
// bar, modal message boxes and the busy state. The CLI draws it in a terminal; the dialog on
// its widgets, carrying each call to the window's thread and finishing it before returning.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rqt60 {

// The phase of a run, for front ends that say more than the status line does (the CLI's progress
// line, and what it says of a run it stopped). UpdateMode: the request to enter update mode has
// gone out, nothing is erased yet. Compare: reading MAIN back before an update, to see whether it
// already holds the image (nothing is changed).
enum class RunStage { Erase, Write, Verify, UpdateMode, Compare };

// Version Check's report: the rows, for front ends that show them their own way (rqt60-cli's
// JSON), and the text the window's box shows.
struct VersionReportRow {
    std::string label;                  // "BOOT", "SUB", "MAIN"
    std::optional<std::string> device;  // the device's stamp, its bytes as read; none: erased
    std::optional<std::string> image;   // the stamp an update would write there; none: none
    bool operator==(const VersionReportRow&) const = default;
};
struct VersionReport {
    std::vector<VersionReportRow> rows;  // the profile's version rows: BOOT, SUB, MAIN
    std::string text;
};

// What a person is asked before the erase: which firmware the device's MAIN region holds and
// which the update writes there.
struct EraseQuestion {
    std::optional<std::string> from;  // the MAIN stamp, its bytes as read; none: not read
    bool fromErased = false;          // MAIN read back erased
    std::string to;                   // the stamp of the image the update writes
    bool testFirmware = false;        // that image is a generated test image
    bool operator==(const EraseQuestion&) const = default;
};

// How a run ended, so that front ends act on it (an exit status, a final line) without reading
// meaning out of the texts shown.
struct RunOutcome {
    // Declined: the person asked before the erase said no; nothing was changed.
    enum class Kind { Succeeded, Failed, Closing, Declined };
    Kind kind = Kind::Succeeded;
    int text = 0;           // Failed: the number of the text its error box showed
    bool verified = false;  // Succeeded: the flash was read back and equals the image
    bool operator==(const RunOutcome&) const = default;
};

class DisplaySurface {
  public:
    virtual void SetStage(RunStage stage) = 0;
    virtual void SetStatusLine(const std::string& text) = 0;
    virtual void SetStepCounter(const std::string& text) = 0;
    virtual void SetProgressRange(int32_t maximum) = 0;  // range 0 .. maximum
    virtual void SetProgressPosition(int32_t position) = 0;
    // A modal error box with text `stringNumber` and caption 111; returns once it is closed.
    virtual void ShowErrorBox(int stringNumber) = 0;
    // A warning beside what the status line shows, with no box: the window adds it to the status
    // line, the CLI prints it on stderr.
    virtual void ShowWarning(int stringNumber) = 0;
    // The "Version Information" box with report.text; returns once it is closed.
    virtual void ShowVersionReport(const VersionReport& report) = 0;
    // Whether the run calls ConfirmErase; only then does it read the stamp in the device's MAIN
    // region first (unless it has read it already), to say what it replaces. The window puts
    // the question to a person; rqt60-cli names the device and goes on. A front end that shows
    // nothing of it is not called (and its run sends nothing more).
    virtual bool AsksBeforeErase() const { return false; }
    // Once the device is identified and before it is switched into update mode, so that a "no"
    // leaves it exactly as it was: true to go on. Returns once answered.
    virtual bool ConfirmErase(const EraseQuestion& question) {
        (void)question;
        return true;
    }
    // Before a read-back in reads shorter than a block (a device that answers only short reads):
    // the length it reads in and about how long reading all of it back takes.
    virtual void AnnounceShortReads(int32_t readLength, std::chrono::seconds about) = 0;
    // Enables Execute and Rescan Device, then clears the session's busy flag (last).
    virtual void EndBusy() = 0;
    virtual void EnableExecute(bool enable) = 0;
    // Empties the step counter, then the status line, then sets the progress position to 0.
    virtual void ClearStatusTexts() = 0;
    // The worker's last call: how its run ended.
    virtual void EndRun(const RunOutcome& outcome) = 0;

  protected:
    ~DisplaySurface() = default;
};

}  // namespace rqt60

/*
 * Turns the calls of a running update into console output. The stage and range setters fill one
 * ProgressView; on a terminal Redraw formats it into the row, while in a log SetProgressPosition
 * prints it at tenths. The byte and time totals, the warning, the version report and the outcome
 * are kept in members for the owner to read after joining the worker. Once the display is closed,
 * calls return without printing or recording, so those members hold what the run had reached by
 * then. NoteLongWait runs on the owner's thread and shares a mutex with the error and end paths.
 */
#include "cli/console_display.h"

#include <algorithm>
#include <cmath>

#include "cli/cli_texts.h"
#include "update/message_texts.h"

namespace rqt60 {

namespace {

constexpr int kBarWidth = 24;
// A redraw per acknowledged block would be a thousand a second; the eye needs far fewer.
constexpr std::chrono::milliseconds kRedrawInterval{100};

// "131072 / 262144 bytes  64.0 KiB/s  0:02 left": the bytes, and once some have gone, the rate
// and the time left.
std::string BytesPart(const ProgressView& v, int32_t position, int32_t maximum) {
    std::string text =
        FormatText(kProgressBytesFormat, {std::to_string(position), std::to_string(maximum)});
    // Both must be above zero: the seconds divide the bytes, and the resulting rate divides what
    // is left. With 131072 of 262144 bytes after 2 s the rate is 65536 bytes/s, shown as 64.0
    // KiB/s, and the other 131072 bytes take 0:02.
    if (v.seconds > 0 && position > 0) {
        const double rate = position / v.seconds;
        text = FormatText(kProgressTimeLeftFormat, {text + "  " + FormatRate(rate),
                                                    FormatDuration((maximum - position) / rate)});
    }
    return text;
}

}  // namespace

std::string FormatRate(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond >= 1024.0 * 1024.0) {
        std::snprintf(text, sizeof text, "%.1f MiB/s", bytesPerSecond / (1024.0 * 1024.0));
    } else {
        std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024.0);
    }
    return text;
}

// Rounds to whole seconds before splitting, so 59.6 becomes 1:00 and not 0:60. Negative input
// counts as 0, and minutes run on past the hour: 3600 gives 60:00.
std::string FormatDuration(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the ASCII test
        // below; the cast prevents that. 0xE9 then becomes the pair 0xC3 0xA9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

namespace {

// "  50%": the share of the range done, as both kinds of progress line show it.
std::string PercentText(int32_t position, int32_t maximum) {
    // Multiplied in 64 bits, because position * 100 overflows 32 bits above about 21 million. The
    // division truncates, so 100% appears only when position reaches maximum; an empty range shows
    // 0%.
    const long percent =
        maximum == 0 ? 0 : static_cast<long>(static_cast<int64_t>(position) * 100 / maximum);
    char share[16];
    std::snprintf(share, sizeof share, "%3ld%%", percent);
    return share;
}

}  // namespace

std::string FormatProgressLine(const ProgressView& v) {
    // A negative maximum becomes 0 first, since std::clamp requires its lower bound not to exceed
    // the upper one.
    const int32_t maximum = std::max<int32_t>(v.maximum, 0);
    const int32_t position = std::clamp<int32_t>(v.position, 0, maximum);
    // Half of the range fills 12 of the 24 cells. The clamped position keeps the count between 0
    // and kBarWidth, so neither string length below can go negative.
    const int filled =
        maximum == 0 ? 0 : static_cast<int>(static_cast<int64_t>(position) * kBarWidth / maximum);

    std::string line = v.step.empty() ? "   " : v.step;
    line += " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    if (v.phase.empty()) return line + v.status;
    return line + v.phase + " " + PercentText(position, maximum) + "  " +
           BytesPart(v, position, maximum);
}

std::string FormatProgressStep(const ProgressView& v) {
    const int32_t maximum = std::max<int32_t>(v.maximum, 0);
    const int32_t position = std::clamp<int32_t>(v.position, 0, maximum);
    std::string line = v.step.empty() ? "" : v.step + " ";
    return line + v.phase + " " + PercentText(position, maximum) + "  " +
           BytesPart(v, position, maximum);
}

// The session and the lines are held by reference, so both must outlive the display.
ConsoleDisplay::ConsoleDisplay(UpdateSession& session, ConsoleLines& lines, Settings settings,
                               Clock clock)
    : session_(session), lines_(lines), settings_(std::move(settings)), clock_(std::move(clock)) {}

void ConsoleDisplay::SetStage(RunStage stage) {
    if (closed_) return;
    stage_ = stage;
    // Read by the owner after the run. Close() makes later calls return above, so this stays at
    // the last stage reached before it.
    stageReached_ = stage;
    switch (stage) {
        case RunStage::Write:
            view_.phase = kWritePhaseText;
            break;
        case RunStage::Verify:
            view_.phase = kVerifyPhaseText;
            break;
        case RunStage::Compare:
            view_.phase = kComparePhaseText;
            break;
        default:
            view_.phase.clear();
            break;
    }
}

void ConsoleDisplay::SetStatusLine(const std::string& text) {
    if (closed_) return;
    view_.status = text;
    if (lines_.terminal()) {
        // Not forced, so it may draw nothing; the text stays in view_ and appears with the next
        // draw.
        Redraw(false);
        return;
    }
    // In a log the status line of every block would be a thousand lines; the tenths say it.
    if (settings_.quiet || text.empty() || byteCounting()) return;
    // The step is part of the compared line, so the same status under a new step is printed again.
    const std::string line = view_.step + (view_.step.empty() ? "" : " ") + text;
    if (line == lastLine_) return;
    lastLine_ = line;
    PrintLine(line);
}

void ConsoleDisplay::SetStepCounter(const std::string& text) {
    if (closed_) return;
    view_.step = text;
    Redraw(true);
}

void ConsoleDisplay::SetProgressRange(int32_t maximum) {
    if (closed_) return;
    view_.maximum = maximum;
    view_.position = 0;  // the new range's progress starts here; the bar shows it as such
    rangeSetAt_ = clock_();
    nextTenth_ = 1;
    // A run may set several write ranges. The totals so far become the base that
    // SetProgressPosition adds to: after a first range of 262144 bytes, position 1024 in the
    // second gives 263168.
    if (stage_ == RunStage::Write) {
        writtenBefore_ = bytesWritten_;
        writeSecondsBefore_ = writeSeconds_;
    }
    Redraw(true);
}

void ConsoleDisplay::SetProgressPosition(int32_t position) {
    if (closed_) return;
    view_.position = position;
    if (stage_ == RunStage::Write) {
        // Set from the base rather than accumulated, because position is absolute within its
        // range; reporting one position twice counts it once.
        bytesWritten_ = writtenBefore_ + std::max(position, 0);
        writeSeconds_ =
            writeSecondsBefore_ + std::chrono::duration<double>(clock_() - rangeSetAt_).count();
    }
    if (lines_.terminal()) {
        // The last position is drawn whatever the redraw interval says, or the row could stop
        // short of 100%.
        Redraw(position >= view_.maximum);
        return;
    }
    if (settings_.quiet || !byteCounting() || view_.maximum <= 0) return;
    const int64_t clamped = std::clamp<int64_t>(position, 0, view_.maximum);
    const int tenth = static_cast<int>(clamped * 10 / view_.maximum);
    // Position 0 is tenth 0 and prints nothing. A jump from 10% to 35% prints one line, and the
    // next is due at 40%.
    if (tenth < nextTenth_) return;
    nextTenth_ = tenth + 1;
    // Redraw sets this on a terminal but returns early in a log, so the rate needs it here.
    view_.seconds = std::chrono::duration<double>(clock_() - rangeSetAt_).count();
    PrintLine(FormatProgressStep(view_));
}

void ConsoleDisplay::ShowErrorBox(int stringNumber) {
    EndWaitNotes();  // none after the error line
    if (closed_) return;
    PrintLine(FormatText(kErrorLineFormat, {MessageText(stringNumber)}));
    if (const std::string reason = sendFailure_ ? sendFailure_() : std::string(); !reason.empty())
        PrintLine(FormatText(kNoteLineFormat, {FormatText(kNotSentFormat, {reason})}));
    const auto note = [this](const std::string& text) {
        PrintLine(FormatText(kNoteLineFormat, {text}));
    };
    const DeviceProfile& device = *settings_.device;
    const int32_t family = session_.deviceFamily;
    const int32_t member = session_.deviceMember;
    // The listener keeps the codes of the identity reply the check refused; a device identified
    // as the right one and refused later (a read it will not answer) has nothing to add.
    const bool otherCodes =
        (family != 0 || member != 0) && (family != device.family || member != device.member);
    if (stringNumber == Text::kIllegalDevice && otherCodes)
        note(FormatText(kOtherDeviceFormat,
                        {std::to_string(family), std::to_string(member), std::string(device.name),
                         std::to_string(device.family), std::to_string(device.member)}));
    if (stringNumber == Text::kTimeOut1)
        note(FormatText(kNoIdentityAnswerFormat, {std::to_string(settings_.timing.identityTries),
                                                  std::to_string(IdentitySeconds())}));
}

bool ConsoleDisplay::ConfirmErase(const EraseQuestion& question) {
    // A closed display answers no, so an interrupted run gets no consent to erase from here.
    if (closed_) return false;
    const DeviceProfile& device = *settings_.device;
    PrintLine(FormatText(kDeviceNamedFormat,
                         {std::string(device.name), std::to_string(session_.deviceFamily),
                          std::to_string(session_.deviceMember), output_, input_}));
    // An erased MAIN takes precedence over any stamp; without either, the line says the stamp was
    // not read.
    const std::string from = question.fromErased ? std::string(kErasedText)
                             : question.from     ? Latin1ToUtf8(*question.from)
                                                 : std::string(kStampNotReadText);
    PrintLine(FormatText(question.testFirmware ? kTestFirmwareChangeFormat : kFirmwareChangeFormat,
                         {from, Latin1ToUtf8(question.to)}));
    return true;
}

void ConsoleDisplay::NoteLongWait() {
    if (closed_ || settings_.quiet) return;
    // Held until the note is printed, so ShowErrorBox waits in EndWaitNotes and its error line
    // comes after the note.
    const std::lock_guard lock(waitMutex_);
    // Identification clears the session's identity codes before each request, and the listener
    // records them from the answer: while they are empty, an identity request awaits its answer.
    const bool awaiting = session_.deviceFamily == 0 && session_.deviceMember == 0;
    if (waitNotesEnded_ || !awaiting) {
        awaitingSince_.reset();
        return;
    }
    const auto now = clock_();
    // The first look at a wait only starts its clock. With the default of 3 s, the note comes at
    // the first call 3 s or more after that look.
    if (!awaitingSince_) {
        awaitingSince_ = now;
        waitNoted_ = false;
    }
    if (waitNoted_ || now - *awaitingSince_ < settings_.waitNoteAfter) return;
    waitNoted_ = true;
    PrintLine(FormatText(kNoteLineFormat, {FormatText(kAwaitingIdentityFormat,
                                                      {std::to_string(IdentitySeconds())})}));
}

void ConsoleDisplay::EndWaitNotes() {
    const std::lock_guard lock(waitMutex_);
    waitNotesEnded_ = true;
}

long long ConsoleDisplay::IdentitySeconds() const {
    const auto waited = settings_.timing.identityWait * settings_.timing.identityTries;
    // Rounded up, so a total of 12.5 s is given as 13.
    return std::chrono::ceil<std::chrono::seconds>(waited).count();
}

void ConsoleDisplay::ShowWarning(int stringNumber) {
    if (closed_) return;
    if (stringNumber == Text::kNotVerified || stringNumber == Text::kNotVerifiedDamaged ||
        stringNumber == Text::kNotVerifiedUnsettled)
        notVerifiedText_ = stringNumber;
    // Only the printing depends on quiet; the reason recorded above is kept under -q too.
    if (!settings_.quiet) PrintLine(FormatText(kWarningLineFormat, {MessageText(stringNumber)}));
}

void ConsoleDisplay::ShowVersionReport(const VersionReport& report) {
    if (closed_) return;
    versionReport_ = report;
}

// A read-back of a device that answers only short reads takes minutes: said once, before it
// starts, with what skips it (a comparison before an update is skipped by --force, the read-back
// after it by --no-verify).
void ConsoleDisplay::AnnounceShortReads(int32_t readLength, std::chrono::seconds about) {
    if (closed_ || settings_.quiet) return;
    const bool comparing = stage_ == RunStage::Compare;
    PrintLine(FormatText(kNoteLineFormat,
                         {FormatText(comparing ? kShortComparisonFormat : kShortReadBackFormat,
                                     {std::to_string(readLength),
                                      FormatDuration(static_cast<double>(about.count()))})}));
}

void ConsoleDisplay::EndBusy() {
    // Done even when closed, so an interrupted run also clears the session's busy flag.
    session_.busy = 0;
}

void ConsoleDisplay::EnableExecute(bool) {}

void ConsoleDisplay::ClearStatusTexts() {
    if (closed_) return;
    view_.step.clear();
    view_.status.clear();
    view_.position = 0;
    // Forgotten so that an identical status line is printed again after the clearing.
    lastLine_.clear();
    if (lines_.terminal() && !settings_.quiet) lines_.SetRow(settings_.row, "");
}

void ConsoleDisplay::EndRun(const RunOutcome& outcome) {
    EndWaitNotes();
    if (closed_) return;
    if (outcome.kind == RunOutcome::Kind::Succeeded) {
        Redraw(true);  // the row as the run left it
    } else if (outcome.kind == RunOutcome::Kind::Failed && !settings_.prefix.empty() &&
               lines_.terminal() && !settings_.quiet) {
        // Among other devices' rows the failure stays in sight; a lone row has it printed above.
        lines_.SetRow(settings_.row,
                      settings_.prefix + FormatText(kErrorLineFormat, {MessageText(outcome.text)}));
    }
    // Skipped when closed, which leaves outcome() empty for a run that was interrupted first.
    outcome_ = outcome;
    endedAt_ = clock_();
}

void ConsoleDisplay::PrintLine(const std::string& text) {
    lines_.Print(settings_.prefix + text);
}

void ConsoleDisplay::Redraw(bool force) {
    if (!lines_.terminal() || settings_.quiet) return;
    const auto now = clock_();
    // Unforced updates at 0, 40 and 120 ms draw at 0 and 120, because lastDraw_ moves only when a
    // draw happens.
    if (!force && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    view_.seconds = std::chrono::duration<double>(now - rangeSetAt_).count();
    lines_.SetRow(settings_.row, settings_.prefix + FormatProgressLine(view_));
}

}  // namespace rqt60

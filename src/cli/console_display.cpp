#include "cli/console_display.h"

#include <algorithm>
#include <cmath>

#include "update/flash_steps.h"
#include "update/message_texts.h"

namespace rqt60 {

namespace {

constexpr int kBarWidth = 24;
// A redraw per acknowledged block would be a thousand a second; the eye needs far fewer.
constexpr std::chrono::milliseconds kRedrawInterval{100};

std::string Rate(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond >= 1024.0 * 1024.0) {
        std::snprintf(text, sizeof text, "%.1f MiB/s", bytesPerSecond / (1024.0 * 1024.0));
    } else {
        std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024.0);
    }
    return text;
}

std::string Duration(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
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

std::string FormatProgressLine(const ProgressView& v) {
    const int32_t maximum = std::max<int32_t>(v.maximum, 0);
    const int32_t position = std::clamp<int32_t>(v.position, 0, maximum);
    const int filled =
        maximum == 0 ? 0 : static_cast<int>(static_cast<int64_t>(position) * kBarWidth / maximum);

    std::string line = v.step.empty() ? "   " : v.step;
    line += " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    if (v.phase.empty()) return line + v.status;

    line += v.phase + " " + std::to_string(position) + " / " + std::to_string(maximum) + " bytes";
    if (v.seconds > 0 && position > 0) {
        const double rate = position / v.seconds;
        line += "  " + Rate(rate) + "  " + Duration((maximum - position) / rate) + " left";
    }
    return line;
}

ConsoleDisplay::ConsoleDisplay(UpdateSession& session, std::FILE* out, std::FILE* err,
                               bool terminal, Clock clock)
    : session_(session), out_(out), err_(err), terminal_(terminal), clock_(std::move(clock)) {}

void ConsoleDisplay::SetStage(RunStage stage) {
    if (closed_) return;
    view_.phase = stage == RunStage::Write ? "write" : stage == RunStage::Verify ? "verify" : "";
}

void ConsoleDisplay::SetStatusLine(const std::string& text) {
    if (closed_) return;
    view_.status = text;
    if (terminal_) {
        Redraw(false);
    } else if (!text.empty()) {
        std::fprintf(err_, "%s%s%s\n", view_.step.c_str(), view_.step.empty() ? "" : " ",
                     text.c_str());
        std::fflush(err_);  // a reader on the other end of a pipe follows the run live
    }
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
    Redraw(true);
}

void ConsoleDisplay::SetProgressPosition(int32_t position) {
    if (closed_) return;
    view_.position = position;
    Redraw(position >= view_.maximum);
}

void ConsoleDisplay::ShowErrorBox(int stringNumber) {
    if (closed_) return;
    FinishLine();
    std::fprintf(err_, "error: %.*s\n", static_cast<int>(MessageText(stringNumber).size()),
                 MessageText(stringNumber).data());
    std::fflush(err_);
}

void ConsoleDisplay::ShowWarning(int stringNumber) {
    if (closed_) return;
    FinishLine();
    std::fprintf(err_, "warning: %.*s\n", static_cast<int>(MessageText(stringNumber).size()),
                 MessageText(stringNumber).data());
    std::fflush(err_);
}

void ConsoleDisplay::ShowVersionReport(const std::string& report) {
    if (closed_) return;
    FinishLine();
    std::fprintf(out_, "%s\n", Latin1ToUtf8(report).c_str());
    std::fflush(out_);
}

void ConsoleDisplay::EndBusy() {
    session_.busy = 0;
}

void ConsoleDisplay::EnableExecute(bool) {}

void ConsoleDisplay::ClearStatusTexts() {
    if (closed_) return;
    view_.step.clear();
    view_.status.clear();
    view_.position = 0;
    if (terminal_ && lineDrawn_) {
        std::fputs("\r\033[K", err_);
        std::fflush(err_);
        lineDrawn_ = false;
    }
}

void ConsoleDisplay::EndRun(const RunOutcome& outcome) {
    if (closed_) return;
    Redraw(true);  // the line as the run left it
    outcome_ = outcome;
}

void ConsoleDisplay::FinishLine() {
    if (terminal_ && lineDrawn_) {
        std::fputc('\n', err_);
        std::fflush(err_);
        lineDrawn_ = false;
    }
}

void ConsoleDisplay::Redraw(bool force) {
    if (!terminal_) return;
    const auto now = clock_();
    if (!force && lineDrawn_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    view_.seconds = std::chrono::duration<double>(now - rangeSetAt_).count();
    std::fprintf(err_, "\r\033[K%s", FormatProgressLine(view_).c_str());
    std::fflush(err_);
    lineDrawn_ = true;
}

}  // namespace rqt60

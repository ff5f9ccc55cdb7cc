/*
 * Puts finished lines and live progress rows onto one stream so that threads cannot mix them.
 * Print and Trace both go through Write, which cleans the text, copies it to the log, takes shown
 * rows off the screen, writes the line and draws the rows again. The Locked functions expect
 * mutex_ to be held already and leave flushing to their caller.
 */
#include "cli/console_lines.h"

#include <algorithm>

namespace rqt60 {

namespace {
// Floor for the width: a reported 0 or -1 becomes 20, so columns_ - 1 in SetRow cannot wrap
// around.
constexpr int kNarrowestTerminal = 20;
}

ConsoleLines::ConsoleLines(std::FILE* stream, bool terminal, size_t rows, int columns)
    : stream_(stream),
      terminal_(terminal),
      columns_(static_cast<size_t>(std::max(columns, kNarrowestTerminal))),
      rows_(std::max<size_t>(rows, 1)) {}

std::string PlainLine(std::string_view line) {
    std::string text;
    text.reserve(line.size());
    for (const char c : line) {
        if (c == '\n') {  // a text of several lines: each loses its end blanks
            // For an all-blank text find_last_not_of gives npos, and npos + 1 is 0, so everything
            // goes. "ab \t\ncd " ends as "ab\ncd".
            text.erase(text.find_last_not_of(' ') + 1);
        }
        text += c == '\t' ? ' ' : c;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void ConsoleLines::Print(std::string_view line) {
    Write(line, false);
}

void ConsoleLines::Trace(std::string_view line) {
    Write(line, true);
}

void ConsoleLines::KeepLog(std::FILE* log, bool traceShown) {
    std::lock_guard lock(mutex_);
    log_ = log;
    traceShown_ = traceShown;
}

void ConsoleLines::Write(std::string_view line, bool trace) {
    const std::string text = PlainLine(line);
    std::lock_guard lock(mutex_);
    if (log_ != nullptr) {  // flushed, so that the log is whole up to a crash
        std::fwrite(text.data(), 1, text.size(), log_);
        std::fputc('\n', log_);
        std::fflush(log_);
    }
    // Checked after the log write, so a trace hidden on the stream still reaches the log.
    if (trace && !traceShown_) return;
    if (shown_) EraseLocked();
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fputc('\n', stream_);
    if (AnyRowLocked()) DrawLocked();
    std::fflush(stream_);
}

void ConsoleLines::SetRow(size_t row, std::string text) {
    if (!terminal_) return;
    text = PlainLine(text);
    std::lock_guard lock(mutex_);
    if (row >= rows_.size()) return;
    // A row that wrapped would put the cursor where the redraw does not expect it.
    if (text.size() >= columns_) text.resize(columns_ - 1);
    rows_[row] = std::move(text);
    // Clearing the last non-empty row takes the whole block off the screen.
    if (!AnyRowLocked()) {
        if (shown_) EraseLocked();
    } else {
        DrawLocked();
    }
    std::fflush(stream_);
}

void ConsoleLines::Release() {
    std::lock_guard lock(mutex_);
    if (shown_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
    }
    shown_ = false;
    for (std::string& row : rows_) row.clear();
}

void ConsoleLines::SetRowCount(size_t rows) {
    // Release locks mutex_ itself, and std::mutex is not recursive, so it has to run before the
    // lock here.
    Release();
    std::lock_guard lock(mutex_);
    rows_.assign(std::max<size_t>(rows, 1), std::string());
}

void ConsoleLines::MoveToFirstRowLocked() {
    if (rows_.size() > 1) {
        // With 3 rows this sends 2: the cursor rests on the last row, two below the first.
        std::fprintf(stream_, "\033[%zuF", rows_.size() - 1);  // to column 1, rows up
    } else {
        std::fputc('\r', stream_);
    }
}

// Each row cleared as it is written over: no flicker of an empty screen between two draws.
void ConsoleLines::DrawLocked() {
    if (shown_) MoveToFirstRowLocked();
    for (size_t i = 0; i < rows_.size(); ++i) {
        std::fputs("\033[K", stream_);
        std::fwrite(rows_[i].data(), 1, rows_[i].size(), stream_);
        // No newline after the last row, since MoveToFirstRowLocked counts from there.
        if (i + 1 < rows_.size()) std::fputc('\n', stream_);
    }
    shown_ = true;
}

void ConsoleLines::EraseLocked() {
    MoveToFirstRowLocked();
    std::fputs("\033[J", stream_);
    shown_ = false;
}

bool ConsoleLines::AnyRowLocked() const {
    return std::any_of(rows_.begin(), rows_.end(), [](const std::string& r) { return !r.empty(); });
}

}  // namespace rqt60

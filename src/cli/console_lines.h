// Everything rqt60-cli writes on stderr, from whichever thread: whole lines, and on a terminal
// the live progress rows (one per device) kept below them. Lines never tear a row: a line printed
// while rows are shown takes their place and the rows are drawn again below it. With a log file
// (--log) every line and the message trace go there too; the rows never do.
//
// Threads: any thread may call any member; mutex_ guards the rows, the log's settings and every
// write to the stream and the log.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rqt60 {

// A line as the CLI prints it: tabs become spaces (their width is the terminal's guess) and the
// blanks at its end go, so that what it prints reads and compares the same everywhere.
std::string PlainLine(std::string_view line);

class ConsoleLines {
  public:
    // `rows` live rows on a terminal, each cut to `columns` - 1 characters so none wraps.
    ConsoleLines(std::FILE* stream, bool terminal, size_t rows = 1, int columns = 80);
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    bool terminal() const { return terminal_; }

    // One line of its own (as PlainLine makes it), flushed at once so a reader at the other end
    // of a pipe follows live.
    void Print(std::string_view line);
    // A line of the message trace: as Print on the stream when the trace is shown there (-v),
    // and in the log when there is one.
    void Trace(std::string_view line);
    // From now on every line also goes to `log` (nullptr: to none; the caller owns it), and the
    // trace to the stream only when `traceShown`. By default there is no log and the trace shows.
    void KeepLog(std::FILE* log, bool traceShown);
    // Terminal only: row `row` shows `text` from now on. The rows are hidden while all are empty.
    void SetRow(size_t row, std::string text);
    // The rows stay as last drawn and what follows starts below them; a later SetRow starts a
    // fresh set of rows.
    void Release();
    // How many live rows there are from now on; the rows shown are released first.
    void SetRowCount(size_t rows);

  private:
    void Write(std::string_view line, bool trace);
    void MoveToFirstRowLocked();
    void DrawLocked();
    void EraseLocked();
    bool AnyRowLocked() const;

    std::FILE* const stream_;
    const bool terminal_;
    const size_t columns_;
    std::mutex mutex_;  // guards rows_, shown_ and every write to stream_
    std::vector<std::string> rows_;
    bool shown_ = false;  // the rows are on screen, the cursor at the end of the last one
    std::FILE* log_ = nullptr;
    bool traceShown_ = true;
};

}  // namespace rqt60

// The file of --log: created, or emptied if it is there, and closed with word of whether every
// line reached it. The lines themselves are ConsoleLines' to write.
//
// Threads: the owner's; ConsoleLines writes to get() under its own mutex until told otherwise.
#pragma once

#include <cstdio>
#include <string>

#include "cli/console_lines.h"

namespace rqt60 {

class LogFile {
  public:
    LogFile() = default;
    ~LogFile();
    LogFile(LogFile&& other) noexcept;
    LogFile& operator=(LogFile&& other) noexcept;

    // An open file, or none with the system's reason in *why.
    static LogFile Create(const std::string& path, std::string* why);

    std::FILE* get() const { return file_; }
    bool open() const { return file_ != nullptr; }
    // False when a write or the close failed, with the reason in *why. Safe to call again.
    bool Close(std::string* why);

  private:
    std::FILE* file_ = nullptr;
};

// While it lives, `lines` write into `log` too (the trace on their stream only when
// `traceShown`); at its end, however the run ends, the log is closed and a failed write is told
// on `lines` as a warning. Both outlive it.
class LogKeeping {
  public:
    LogKeeping(LogFile& log, std::string path, ConsoleLines& lines, bool traceShown);
    ~LogKeeping();
    LogKeeping(const LogKeeping&) = delete;
    LogKeeping& operator=(const LogKeeping&) = delete;

  private:
    LogFile& log_;
    const std::string path_;
    ConsoleLines& lines_;
    const bool traceShown_;
};

}  // namespace rqt60

#include "cli/log_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/cli_texts.h"
#include "update/message_texts.h"

namespace rqt60 {

namespace {

// Not left open in a child process (on Windows, where nothing else is started, plain "w").
#ifdef _WIN32
constexpr const char* kCreateMode = "w";
#else
constexpr const char* kCreateMode = "we";
#endif

}  // namespace

LogFile::~LogFile() {
    if (file_ != nullptr) std::fclose(file_);
}

LogFile::LogFile(LogFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
    if (this != &other) {
        if (file_ != nullptr) std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
}

LogFile LogFile::Create(const std::string& path, std::string* why) {
    LogFile log;
    errno = 0;
    log.file_ = std::fopen(path.c_str(), kCreateMode);
    if (log.file_ == nullptr && why != nullptr) *why = std::strerror(errno);
    return log;
}

bool LogFile::Close(std::string* why) {
    if (file_ == nullptr) return true;
    // A write that failed earlier left no reason anyone kept; a failed close says its own.
    const bool failedBefore = std::ferror(file_) != 0;
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (closed && !failedBefore) return true;
    if (why != nullptr) *why = !closed ? std::strerror(errno) : "a write to it failed";
    return false;
}

LogKeeping::LogKeeping(LogFile& log, std::string path, ConsoleLines& lines, bool traceShown)
    : log_(log), path_(std::move(path)), lines_(lines), traceShown_(traceShown) {
    lines_.KeepLog(log_.get(), traceShown_);
}

LogKeeping::~LogKeeping() {
    lines_.KeepLog(nullptr, traceShown_);
    if (std::string why; !log_.Close(&why)) {
        lines_.Print(
            FormatText(kWarningLineFormat, {FormatText(kCliLogUnwrittenFormat, {path_, why})}));
    }
}

}  // namespace rqt60

#include "midi/jack/jack_log.h"

#include <jack/jack.h>

#include <cstring>
#include <mutex>

namespace rqt60 {
namespace {

// libjack may report from its own threads, including the process thread, so the hook never
// blocks: when the buffer is busy the message is let go.
std::mutex lastErrorMutex;  // guards lastError
char lastError[256] = {};

void KeepError(const char* message) {
    std::unique_lock lock(lastErrorMutex, std::try_to_lock);
    if (!lock.owns_lock() || message == nullptr) return;
    std::strncpy(lastError, message, sizeof lastError - 1);
    lastError[sizeof lastError - 1] = '\0';
}

void DropInfo(const char*) {}

}  // namespace

void InstallJackLogHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(KeepError);
        jack_set_info_function(DropInfo);
    });
}

std::string LastJackError() {
    std::lock_guard lock(lastErrorMutex);
    return lastError;
}

}  // namespace rqt60

/*
 * Catches alsa-lib's error messages in one fixed buffer, where each new message overwrites the
 * last and LastAlsaError copies it out under the same mutex. The probe installs the handler before
 * it opens the sequencer, so a failed attempt stays off stderr.
 */
#include "midi/alsa/alsa_log.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace rqt60 {
namespace {

std::mutex lastErrorMutex;  // guards lastError
char lastError[256] = {};

void KeepAlsaError(const char* file, int line, const char* function, int err, const char* fmt,
                   ...) {
    (void)file;
    (void)line;
    // A message that finds the buffer in use is dropped: the thread inside alsa-lib never waits
    // here.
    std::unique_lock lock(lastErrorMutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    int used = std::snprintf(lastError, sizeof lastError, "%s: ", function ? function : "alsa");
    if (used < 0 || static_cast<size_t>(used) >= sizeof lastError) return;
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(lastError + used, sizeof lastError - used, fmt, args);
    va_end(args);
    if (err != 0) {
        // Measured again because the text may have been cut: at 255 characters one byte is left,
        // just the terminator.
        const size_t len = std::char_traits<char>::length(lastError);
        std::snprintf(lastError + len, sizeof lastError - len, " (%s)", snd_strerror(err));
    }
}

}  // namespace

void InstallAlsaErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(KeepAlsaError); });
}

std::string LastAlsaError() {
    std::lock_guard lock(lastErrorMutex);
    return lastError;
}

bool ProbeAlsaSequencer(std::string* error) {
    InstallAlsaErrorHandler();
    snd_seq_t* seq = nullptr;
    const int r = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0);
    if (r < 0) {
        if (error)
            *error = std::string("ALSA: cannot open the sequencer (") + snd_strerror(r) + ")";
        return false;
    }
    snd_seq_close(seq);
    return true;
}

}  // namespace rqt60

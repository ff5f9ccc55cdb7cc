/*
 * Replaces alsa-lib's error handler with one that does nothing, once however many threads ask for
 * it.
 */
#include "midi/alsa/alsa_error_handler.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace rqt60 {
namespace {

void DropAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void InstallAlsaErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(DropAlsaError); });
}

}  // namespace rqt60

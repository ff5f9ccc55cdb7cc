// alsa-lib prints its errors to stderr unless given a handler; a program of ours prints nothing
// of alsa-lib's. The reasons we show come from the calls' own results (snd_strerror).
#pragma once

namespace rqt60 {

// Installs a handler that drops alsa-lib's messages (once per process; safe to call again).
void InstallAlsaErrorHandler();

}  // namespace rqt60

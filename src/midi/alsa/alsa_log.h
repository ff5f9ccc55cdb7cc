// alsa-lib prints its errors to stderr unless given a handler: they are kept here instead, so a
// program prints nothing of alsa-lib's.
#pragma once

#include <string>

namespace rqt60 {

// Installs alsa-lib's error handler (once per process; safe to call again).
void InstallAlsaErrorHandler();
std::string LastAlsaError();

// Whether the ALSA sequencer can be opened at all; the reason in *error when not.
bool ProbeAlsaSequencer(std::string* error);

}  // namespace rqt60

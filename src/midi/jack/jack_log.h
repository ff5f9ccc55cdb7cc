// libjack writes its errors and notices to stderr unless told otherwise. We route them into a
// small buffer instead, so a program prints nothing of libjack's and can still show the reason.
#pragma once

#include <string>

namespace rqt60 {

// Installs the hooks (once per process; safe to call again). Call before any jack_client_open.
void InstallJackLogHooks();
// The last error libjack reported, "" if none.
std::string LastJackError();

}  // namespace rqt60

// A program's last step with a MIDI system (or the ports it opened on one): closed within the
// bound, or, when the system hangs (a JACK server stopped or stalled), the process ends here
// without it, since destroying it would wait as long as the server does.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "midi/midi_timing.h"

namespace rqt60 {

// Returns `status` once `closable` (anything with CloseWithin) has closed; otherwise calls
// `saySo` (it may print why), flushes every stream and ends the process with `status`.
template <typename Closable, typename SaySo>
int CloseOrExit(Closable& closable, int status, SaySo&& saySo,
                std::chrono::milliseconds bound = midi_timing::kCloseBound) {
    if (closable.CloseWithin(bound)) return status;
    saySo();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace rqt60

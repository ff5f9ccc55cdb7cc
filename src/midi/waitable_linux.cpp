/*
 * Polls with a zero timeout, so asking whether a descriptor has input never waits.
 */
#include <poll.h>

#include "midi/midi_system.h"

namespace rqt60 {

bool Ready(Waitable handle) {
    if (handle == kNoWaitable) return false;
    pollfd p{static_cast<int>(handle), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace rqt60

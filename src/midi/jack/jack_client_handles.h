// The libjack handles of one client of ours: written by the opener while it sets the client up,
// before any callback is set or request queued that reads them, and unchanged after.
#pragma once

#include <jack/jack.h>

namespace rqt60 {

struct JackClientHandles {
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
};

}  // namespace rqt60

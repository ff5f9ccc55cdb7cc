// The bits of a jack_status_t in words, for the reason an open failed.
#pragma once

#include <jack/jack.h>

#include <string>

namespace rqt60 {

// "0x11: failed, server failed"; a bit libjack has no word for shows as its own hex value.
std::string JackStatusText(jack_status_t status);

}  // namespace rqt60

// The bits of a jack_status_t in words, for the reason an open failed.
#pragma once

#include <jack/jack.h>

#include <string>

namespace rqt60 {

// "0x11: failed, server failed"; a bit libjack has no word for shows as its own hex value.
// `bits`: a jack_status_t as its bits, so that bits libjack may add later are no value the
// enumeration lacks.
std::string JackStatusText(unsigned bits);

}  // namespace rqt60

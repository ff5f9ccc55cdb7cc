#include "midi/jack/jack_status_text.h"

#include <gtest/gtest.h>

namespace rqt60 {
namespace {

TEST(JackStatusText, SaysEachBitInWordsBesideTheHex) {
    const struct {
        unsigned status;
        const char* text;
    } cases[] = {
        {0, "0x0"},
        {JackFailure | JackServerFailed, "0x11: failed, server failed"},
        {JackFailure | JackServerError, "0x21: failed, server error"},
        {JackFailure | JackNoSuchClient | JackClientZombie,
         "0x1041: failed, no such client, client zombified"},
        // A bit a later libjack may add has no word here: it shows as its own value.
        {JackFailure | 0x4000u | 0x10000u, "0x14001: failed, 0x4000, 0x10000"},
    };
    for (const auto& c : cases) EXPECT_EQ(JackStatusText(c.status), c.text) << c.status;
}

}  // namespace
}  // namespace rqt60

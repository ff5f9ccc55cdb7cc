#include "cli/console_display.h"

#include <gtest/gtest.h>

namespace rqt60 {
namespace {

TEST(ConsoleDisplayTest, ProgressLineShowsBytesRateAndTimeLeftOnlyForAWriteOrVerify) {
    struct Case {
        ProgressView view;
        const char* line;
    };
    const Case cases[] = {
        {{"2/2", "Data transmit  131072 / 262144 ", 262144, 131072, "write", 2.0},
         "2/2 [############------------] write 131072 / 262144 bytes  64.0 KiB/s  0:02 left"},
        {{"2/2", "", 262144, 0, "verify", 0.0},
         "2/2 [------------------------] verify 0 / 262144 bytes"},
        {{"1/2", "Erasing Flash memory.", 10, 1, "", 5.0},
         "1/2 [##----------------------] Erasing Flash memory."},
        // Out-of-range values from a faulty caller draw a sane bar instead of overrunning it.
        {{"", "x", 0, 5, "", 0.0}, "    [------------------------] x"},
        {{"2/2", "", 100, 250, "write", 1.0},
         "2/2 [########################] write 100 / 100 bytes  0.1 KiB/s  0:00 left"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatProgressLine(c.view), c.line);
}

// The version report carries the device's stamp bytes; the terminal gets each as its character.
TEST(ConsoleDisplayTest, StampBytesReachTheTerminalAsTheirCharacters) {
    EXPECT_EQ(Latin1ToUtf8("MAIN:\t\t1.\xE9\xFF -> 1.10 "), "MAIN:\t\t1.\u00E9\u00FF -> 1.10 ");
    EXPECT_EQ(Latin1ToUtf8(std::string("\x80\x00", 2)), std::string("\xC2\x80\x00", 3));
}

}  // namespace
}  // namespace rqt60

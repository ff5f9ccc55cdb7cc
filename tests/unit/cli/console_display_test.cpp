#include "cli/console_display.h"

#include <gtest/gtest.h>

namespace rqt60 {
namespace {

TEST(ConsoleDisplayTest, ProgressLineShowsBytesRateAndTimeLeftOnlyForAWrite) {
    struct Case {
        ProgressView view;
        const char* line;
    };
    const Case cases[] = {
        {{"2/2", "Data transmit  131072 / 262144 ", 262144, 131072, true, 2.0},
         "2/2 [############------------] 131072 / 262144 bytes  64.0 KiB/s  0:02 left"},
        {{"2/2", "", 262144, 0, true, 0.0}, "2/2 [------------------------] 0 / 262144 bytes"},
        {{"1/2", "Erasing Flash memory.", 10, 1, false, 5.0},
         "1/2 [##----------------------] Erasing Flash memory."},
        // Out-of-range values from a faulty caller draw a sane bar instead of overrunning it.
        {{"", "x", 0, 5, false, 0.0}, "    [------------------------] x"},
        {{"2/2", "", 100, 250, true, 1.0},
         "2/2 [########################] 100 / 100 bytes  0.1 KiB/s  0:00 left"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatProgressLine(c.view), c.line);
}

}  // namespace
}  // namespace rqt60

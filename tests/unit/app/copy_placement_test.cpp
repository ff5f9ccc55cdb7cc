// Where each copy's window opens, for both windows: down and to the right of copy 1's by a title
// bar per copy, starting again at copy 1's place before a window would leave the screen.
#include "app/copy_placement.h"

#include <gtest/gtest.h>

namespace rqt60 {
namespace {

TEST(CopyOffset, StepsDownEachCopyAndStartsAgainBeforeLeavingTheScreen) {
    const ScreenArea screen{0, 0, 1000, 800};
    const ScreenArea first{100, 100, 500, 400};  // 400 x 300 at (100, 100)
    // Room: 500 px right, 800 - (400 + 30) = 370 px down: 12 steps of 30 fit, 13 places.
    const struct {
        int copy, offset;
    } cases[] = {{1, 0}, {2, 30}, {3, 60}, {13, 360}, {14, 0}, {15, 30}, {20, 180}};
    for (const auto& c : cases)
        EXPECT_EQ(CopyOffset(first, screen, c.copy, 30), c.offset) << "copy " << c.copy;
    // No room at all, or no step: every copy at copy 1's place.
    EXPECT_EQ(CopyOffset({0, 0, 1000, 800}, screen, 5, 30), 0);
    EXPECT_EQ(CopyOffset(first, screen, 5, 0), 0);
}

}  // namespace
}  // namespace rqt60

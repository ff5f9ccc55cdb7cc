// Where a copy of the program opens its window. Copies run side by side, one per device; opened
// all at one place, copy 2 would hide copy 1 entirely. The same rule for the Qt window and the
// Windows dialog.
#pragma once

namespace rqt60 {

// A rectangle on the screen in pixels; right and bottom are past its last pixel.
struct ScreenArea {
    int left, top, right, bottom;
};

// How far copy `instanceNumber` opens down and to the right of where copy 1 opens (`first`, its
// frame): n - 1 steps of `step` pixels, so each copy's title bar shows below the one before.
// `step` also stands for the title bar above the window. A copy that would leave `available`
// starts the cascade again at no offset, so every window stays on screen.
int CopyOffset(const ScreenArea& first, const ScreenArea& available, int instanceNumber, int step);

}  // namespace rqt60

// Where a copy of the program opens its window. Copies run side by side, one per device; opened
// all at one place, copy 2 would hide copy 1 entirely.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace rqt60 {

// The window of copy `instanceNumber`, `size` large, moved from `first` (where copy 1 opens) by
// n - 1 steps down and to the right, each `step` pixels, so each copy's title bar shows below
// the one before. `step` also stands for the title bar above the window. A copy that would
// leave `available` starts the cascade again from `first`, so every window stays on screen.
QPoint CopyPosition(QPoint first, QSize size, QRect available, int instanceNumber, int step);

}  // namespace rqt60

#include "app/copy_placement.h"

#include <algorithm>

namespace rqt60 {

QPoint CopyPosition(QPoint first, QSize size, QRect available, int instanceNumber, int step) {
    if (instanceNumber <= 1 || step <= 0) return first;
    // Steps that keep the window and its title bar inside the available area.
    const int roomRight = available.x() + available.width() - (first.x() + size.width());
    const int roomDown = available.y() + available.height() - (first.y() + step + size.height());
    const int fitting = std::max(0, std::min(roomRight, roomDown) / step) + 1;
    const int steps = (instanceNumber - 1) % fitting;
    return first + QPoint(steps * step, steps * step);
}

}  // namespace rqt60

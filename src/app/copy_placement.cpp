#include "app/copy_placement.h"

#include <algorithm>

namespace rqt60 {

int CopyOffset(const ScreenArea& first, const ScreenArea& available, int instanceNumber, int step) {
    if (instanceNumber <= 1 || step <= 0) return 0;
    // Steps that keep the window and its title bar inside the available area.
    const int roomRight = available.right - first.right;
    const int roomDown = available.bottom - (first.bottom + step);
    const int fitting = std::max(0, std::min(roomRight, roomDown) / step) + 1;
    return (instanceNumber - 1) % fitting * step;
}

}  // namespace rqt60

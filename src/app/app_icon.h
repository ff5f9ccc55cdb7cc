// The application icon, drawn from its SVG at the device pixels it is shown at: sharp at every
// size and at any scale factor, where fixed-size pictures scaled up would blur.
#pragma once

#include <QIcon>

namespace rqt60 {

QIcon ApplicationIcon();

}  // namespace rqt60

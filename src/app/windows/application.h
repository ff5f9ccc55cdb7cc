// CVx9UpdatorApp on Windows: claims the lowest free of the 20 instance slots (named mutexes) and
// runs the main window modally for the program's whole life; with every slot taken it says so
// and opens no window.
#pragma once

#include <windows.h>

#include "update/update_context.h"

namespace rqt60 {

class CVx9UpdatorApp {
  public:
    // `images`: the firmware Execute writes and Version Check shows (--firmware DIR).
    explicit CVx9UpdatorApp(ImageLookup images) : images_(std::move(images)) {}

    // Returns false on every path: the program ends when it returns.
    bool InitInstance(HINSTANCE instance);

  private:
    ImageLookup images_;
};

}  // namespace rqt60

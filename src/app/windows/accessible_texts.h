// What assistive tools are told about the window's controls beyond their labels: a name for
// each field that shows state, and a description (a command's purpose, and why it is off), as
// the Qt window tells them. Set as annotations on the controls (the system's accessibility
// property service); where that service is missing, nothing is told. Window thread only; COM
// must be initialised on it.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

struct IAccPropServices;

namespace rqt60 {

class AccessibleTexts {
  public:
    AccessibleTexts();
    ~AccessibleTexts();
    AccessibleTexts(const AccessibleTexts&) = delete;
    AccessibleTexts& operator=(const AccessibleTexts&) = delete;

    void SetName(HWND control, std::string_view name);
    void SetDescription(HWND control, std::string_view description);

  private:
    IAccPropServices* services_ = nullptr;
    std::vector<HWND> annotated_;  // their annotations are taken away again at the end
};

}  // namespace rqt60

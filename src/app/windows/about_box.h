// CAboutDlg on Windows: the About box from the template IDD_ABOUT, opened from the main window's
// system menu (and F1). OK, Esc and the close box close it.
#pragma once

#include <windows.h>

namespace rqt60 {

// Runs the box modally over `owner`; returns once it is closed.
void ShowAboutBox(HINSTANCE instance, HWND owner);

}  // namespace rqt60

// The window's boxes: modal, owned by the window (or by none before it exists), plain text.
#pragma once

#include <windows.h>

#include <string_view>

namespace rqt60 {

// An OK box; `icon` is MB_ICONERROR, MB_ICONINFORMATION, MB_ICONWARNING or 0. Returns once
// closed.
void ShowMessageBox(HWND owner, std::string_view caption, std::string_view text, UINT icon);
// A box of raw bytes (the version report's stamps): each byte one character.
void ShowByteMessageBox(HWND owner, std::string_view caption, std::string_view bytes, UINT icon);
// Yes and No, No the default (Windows gives such a box no answer to Esc): true for Yes.
bool AskQuestion(HWND owner, std::string_view caption, std::string_view text, bool warning);

}  // namespace rqt60

/*
 * Shows modal MessageBoxW boxes, turning the caller's texts to UTF-16 for just the length of the
 * call.
 */
#include "app/windows/message_box.h"

#include "app/windows/wide_text.h"

namespace rqt60 {

void ShowMessageBox(HWND owner, std::string_view caption, std::string_view text, UINT icon) {
    MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), MB_OK | icon);
}

void ShowByteMessageBox(HWND owner, std::string_view caption, std::string_view bytes, UINT icon) {
    MessageBoxW(owner, WidenBytes(bytes).c_str(), Widen(caption).c_str(), MB_OK | icon);
}

bool AskQuestion(HWND owner, std::string_view caption, std::string_view text, bool warning) {
    const UINT icon = warning ? MB_ICONWARNING : MB_ICONQUESTION;
    // MessageBoxW returns 0 when no box could be shown, so a failure counts as No, like any answer
    // but Yes.
    return MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(),
                       MB_YESNO | MB_DEFBUTTON2 | icon) == IDYES;
}

}  // namespace rqt60

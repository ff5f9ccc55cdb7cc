#include "app/windows/about_box.h"

#include "app/window_texts.h"
#include "app/windows/resource_ids.h"
#include "app/windows/wide_text.h"
#include "discovery/instance_slots.h"

namespace rqt60 {

namespace {
INT_PTR CALLBACK AboutProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowTextW(box, Widen(kAboutCaption).c_str());
            // The program's title in every copy: never with the copy's number.
            SetDlgItemTextW(box, IDC_ABOUT_TITLE, Widen(kProgramTitle).c_str());
            SetDlgItemTextW(box, IDC_ABOUT_NOTICE, Widen(AboutNoticeText(RQT60_VERSION)).c_str());
            SetDlgItemTextW(box, IDOK, Widen(kOkLabel).c_str());
            return TRUE;  // the focus goes to the first tab stop, OK
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(box, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}
}  // namespace

void ShowAboutBox(HINSTANCE instance, HWND owner) {
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ABOUT), owner, &AboutProc, 0);
}

}  // namespace rqt60

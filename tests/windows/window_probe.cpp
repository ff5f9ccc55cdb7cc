// rqt60-window-probe.exe: what a Windows window shows, for the tests that drive rqt60-updater.exe
// from outside (under Wine, with keys typed on the X server). It reads another program's
// windows as assistive tools do, through the window system's own messages.
//
//   window_probe state TITLE [SECONDS]   waits up to SECONDS (default 20) for a top-level window
//                                        titled TITLE, then prints it, its controls and the boxes
//                                        it owns, one "key=value" line each
//   window_probe shot TITLE FILE.bmp     the window as the screen shows it, into a 24-bit BMP
//
// Exit status: 0 done, 1 no such window in time, 2 usage error.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The first call gets only the UTF-8 size, the second fills the buffer. Passing the explicit
// length keeps a terminator out of both the count and the result.
std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
    return text;
}

// Sends a message to another program's window without hanging along with it: the wait is limited
// to 5 seconds and ends early if that program stops responding. The result starts at 0, so a
// request that stores no reply reads as 0.
LRESULT Ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result);
    return static_cast<LRESULT>(result);
}

// Line breaks and the like as escapes, so each value stays on its line.
std::string Escaped(const std::string& text) {
    // The backslash is doubled too, so a real line break (\n) stays distinct from a typed
    // backslash and n (\\n).
    std::string out;
    for (const char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// WM_GETTEXTLENGTH leaves out the terminator, but the size given to WM_GETTEXT includes it, hence
// the extra character. For "OK" the length is 2, the buffer 3 and the reply 2. The final size
// comes from the second reply, as the text may change between the two messages.
std::string TextOf(HWND window) {
    const LRESULT length = Ask(window, WM_GETTEXTLENGTH);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got = Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(got));
    return Escaped(Narrow(text));
}

// The zeroed buffer gives an empty name if the call fails; names beyond 63 characters are cut.
std::string ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return Narrow(name);
}

// Looks before testing the deadline, so even 0 seconds gives one attempt.
HWND FindTitled(const std::wstring& title, double seconds) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(seconds * 1000);
    for (;;) {
        if (HWND found = FindWindowW(nullptr, title.c_str()); found != nullptr) return found;
        // The signed difference survives the tick counter's wrap to 0. With an end of 19984 just
        // past the wrap and a current tick 8 before it, the difference is -19992, so the wait goes
        // on.
        if (static_cast<LONG>(GetTickCount() - end) > 0) return nullptr;
        Sleep(100);
    }
}

void PrintControl(HWND dialog, HWND control, HWND focus, const char* prefix) {
    RECT at;
    GetWindowRect(control, &at);
    // Treats the rectangle as two points and moves them from screen to dialog client coordinates,
    // so the printed values don't depend on where the window stands.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&at), 2);
    const int id = GetDlgCtrlID(control);
    const std::string kind = ClassOf(control);
    // Prefix and control id form the key: control 1 of the first box prints as "box0.1.class".
    std::printf("%s%d.class=%s\n", prefix, id, kind.c_str());
    std::printf("%s%d.text=%s\n", prefix, id, TextOf(control).c_str());
    std::printf("%s%d.enabled=%d\n", prefix, id, IsWindowEnabled(control) ? 1 : 0);
    std::printf("%s%d.visible=%d\n", prefix, id, IsWindowVisible(control) ? 1 : 0);
    std::printf("%s%d.focus=%d\n", prefix, id, control == focus ? 1 : 0);
    std::printf("%s%d.rect=%ld,%ld,%ld,%ld\n", prefix, id, at.left, at.top, at.right, at.bottom);
    if (kind == "msctls_progress32") {
        std::printf("%s%d.position=%ld\n", prefix, id, static_cast<long>(Ask(control, PBM_GETPOS)));
        // FALSE asks for the upper limit. The null pointer matters: this message's pointers are
        // not carried across processes, so only the return value is usable.
        std::printf("%s%d.maximum=%ld\n", prefix, id,
                    static_cast<long>(Ask(control, PBM_GETRANGE, FALSE, 0)));
        std::printf("%s%d.marquee=%d\n", prefix, id,
                    (GetWindowLongW(control, GWL_STYLE) & PBS_MARQUEE) != 0 ? 1 : 0);
    }
    if (kind == "ComboBox") {
        const LRESULT count = Ask(control, CB_GETCOUNT);
        std::printf("%s%d.count=%ld\n", prefix, id, static_cast<long>(count));
        // Zero-based, or -1 when nothing is selected.
        std::printf("%s%d.selected=%ld\n", prefix, id,
                    static_cast<long>(Ask(control, CB_GETCURSEL)));
    }
}

// Carries the owner in and the matches out through the single LPARAM that EnumWindows passes to
// its callback.
struct Boxes {
    HWND owner;
    std::vector<HWND> found;
};

void PrintWindow(HWND window, const char* prefix) {
    GUITHREADINFO gui{};
    // GetGUIThreadInfo fails unless the size is set first.
    gui.cbSize = sizeof(gui);
    // Focus and activation belong to the thread that owns the window, so that thread is asked, not
    // this one.
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui);
    RECT client, outer;
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    std::printf("%stitle=%s\n", prefix, TextOf(window).c_str());
    std::printf("%sclient=%ld,%ld\n", prefix, client.right, client.bottom);
    std::printf("%swindow=%ld,%ld,%ld,%ld\n", prefix, outer.left, outer.top, outer.right,
                outer.bottom);
    // Added to a control's rect, this gives screen coordinates: origin 100,130 and a control at
    // 10,20 mean 110,150.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("%sclientorigin=%ld,%ld\n", prefix, origin.x, origin.y);
    std::printf("%senabled=%d\n", prefix, IsWindowEnabled(window) ? 1 : 0);
    std::printf("%sactive=%d\n", prefix, gui.hwndActive == window ? 1 : 0);
    // Walks direct children only; controls nested deeper are not printed.
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        PrintControl(window, child, gui.hwndFocus, prefix);
}

int State(const std::wstring& title, double seconds) {
    const HWND window = FindTitled(title, seconds);
    if (window == nullptr) {
        std::printf("found=0\n");
        return 1;
    }
    std::printf("found=1\n");
    const UINT dpi = GetDpiForWindow(window);
    std::printf("dpi=%u\n", dpi == 0 ? 96u : dpi);
    PrintWindow(window, "");
    // The boxes it owns, in the order the window system lists them: the topmost first.
    Boxes boxes{window, {}};
    EnumWindows(
        [](HWND candidate, LPARAM context) -> BOOL {
            auto* b = reinterpret_cast<Boxes*>(context);
            // Only visible windows owned directly by this one count; a box owned by another box is
            // not listed.
            if (GetWindow(candidate, GW_OWNER) == b->owner && IsWindowVisible(candidate))
                b->found.push_back(candidate);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    std::printf("boxes=%zu\n", boxes.found.size());
    for (size_t i = 0; i < boxes.found.size(); ++i) {
        const std::string prefix = "box" + std::to_string(i) + ".";
        PrintWindow(boxes.found[i], prefix.c_str());
    }
    return 0;
}

// Copies from the screen rather than from the window, so whatever covers the window appears in the
// picture.
int Shot(const std::wstring& title, const std::wstring& file) {
    const HWND window = FindTitled(title, 20);
    if (window == nullptr) return 1;
    RECT at;
    GetWindowRect(window, &at);
    const int width = at.right - at.left, height = at.bottom - at.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as BMP files are
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, at.left, at.top, SRCCOPY);
    // GDI may batch drawing calls; the flush completes the copy before the pixels are read
    // directly through bits.
    GdiFlush();
    // BMP rows are padded to 4 bytes: a width of 101 needs 303 bytes and takes 304.
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD size = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    header.bfSize = header.bfOffBits + size;
    info.bmiHeader.biSizeImage = size;
    FILE* out = _wfopen(file.c_str(), L"wb");
    bool written = out != nullptr;
    if (out != nullptr) {
        // The pixels belong to the bitmap, so they are written before it is deleted below.
        written = std::fwrite(&header, sizeof(header), 1, out) == 1 &&
                  std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out) == 1 &&
                  std::fwrite(bits, 1, size, out) == size;
        // fclose comes first in the condition so the file is closed even after a failed write; a
        // failure while flushing also counts.
        written = std::fclose(out) == 0 && written;
    }
    // A bitmap can't be deleted while selected into a device context, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    std::printf("shot=%dx%d\n", width, height);
    return written ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Must precede any measuring, or Windows may report scaled coordinates on high-DPI screens.
    SetProcessDPIAware();
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"state" && (argc == 3 || argc == 4))
        return State(argv[2], argc == 4 ? _wtof(argv[3]) : 20);
    if (command == L"shot" && argc == 4) return Shot(argv[2], argv[3]);
    std::fprintf(stderr, "usage: window_probe state TITLE [SECONDS] | shot TITLE FILE.bmp\n");
    return 2;
}

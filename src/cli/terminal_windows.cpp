#include <windows.h>

#include <cstdio>

#include "cli/terminal.h"

namespace rqt60 {

TerminalFacts PrepareTerminal() {
    TerminalFacts facts;
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    DWORD mode = 0;
    facts.terminal = err != INVALID_HANDLE_VALUE && ::GetConsoleMode(err, &mode) != 0;
    if (facts.terminal && ::GetConsoleScreenBufferInfo(err, &info) != 0)
        facts.columns = info.srWindow.Right - info.srWindow.Left + 1;
    ::SetConsoleOutputCP(CP_UTF8);
    return facts;
}

int EndProgram(int status) {
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    return status;  // not reached
}

}  // namespace rqt60

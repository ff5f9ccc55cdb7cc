#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/terminal.h"

namespace rqt60 {

TerminalFacts PrepareTerminal() {
    TerminalFacts facts;
    facts.terminal = ::isatty(STDERR_FILENO) == 1;
    winsize size{};
    if (facts.terminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        facts.columns = size.ws_col;
    return facts;
}

int EndProgram(int status) {
    return status;
}

}  // namespace rqt60

// rqt60-cli: updates a TARN RQT-60 or reports its versions, from a terminal.
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    rqt60::CliEnvironment environment;
    environment.terminal = ::isatty(STDERR_FILENO) == 1;
    winsize size{};
    if (environment.terminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        environment.columns = size.ws_col;
    return rqt60::RunCli(args, environment);
}

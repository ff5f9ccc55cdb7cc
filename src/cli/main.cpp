// rqt60-cli: updates a TARN RQT-60 or reports its versions, from a terminal.
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "cli/terminal.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    rqt60::CliEnvironment environment;
    const rqt60::TerminalFacts terminal = rqt60::PrepareTerminal();
    environment.terminal = terminal.terminal;
    if (terminal.columns > 0) environment.columns = terminal.columns;
    return rqt60::EndProgram(rqt60::RunCli(args, environment));
}

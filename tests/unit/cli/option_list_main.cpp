// The options each program declares, for the checks of the man pages and shell completions:
// one line each, "--name<TAB>-x<TAB>VALUE", with "-" for no short name and no value.
//
//   option_list rqt60-cli|rqt60-sim|rqt60-updater
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "sim/sim_options.h"
#ifdef RQT60_WITH_UPDATER
#include "app/updater_command_line.h"
#endif

int main(int argc, char** argv) {
    const std::string_view program = argc == 2 ? argv[1] : "";
    std::vector<rqt60::OptionSpec> options;
    if (program == "rqt60-cli") {
        options = rqt60::CliOptionSpecs();
    } else if (program == "rqt60-sim") {
        options = rqt60::sim::SimOptionSpecs();
#ifdef RQT60_WITH_UPDATER
    } else if (program == "rqt60-updater") {
        options = rqt60::UpdaterOptionSpecs();
#endif
    } else {
        std::fprintf(stderr, "usage: option_list rqt60-cli|rqt60-sim|rqt60-updater\n");
        return 2;
    }
    for (const rqt60::OptionSpec& option : options) {
        const std::string letter = option.letter != 0 ? std::string("-") + option.letter : "-";
        const std::string value = option.takesValue() ? std::string(option.value) : "-";
        std::printf("--%.*s\t%s\t%s\n", static_cast<int>(option.name.size()), option.name.data(),
                    letter.c_str(), value.c_str());
    }
    return 0;
}

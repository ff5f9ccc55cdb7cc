// How rqt60-cli's commands talk to the user: whole lines, error and note lines.
#pragma once

#include <cstdio>
#include <string_view>

#include "cli/cli_options.h"
#include "cli/cli_runner.h"
#include "cli/console_lines.h"
#include "update/update_context.h"

namespace rqt60 {

void PrintLine(std::FILE* to, std::string_view text);

// Everything one command needs to talk to the user.
struct Console {
    const CliEnvironment& env;
    const CliOptions& options;
    ConsoleLines& lines;
    int copy = 0;                            // the copy slot held (one device)
    ImageLookup images = LoadFirmwareImage;  // the firmware the runs write and compare

    void Error(std::string_view text) const;
    void Note(std::string_view text) const;  // nothing for an empty text
};

}  // namespace rqt60

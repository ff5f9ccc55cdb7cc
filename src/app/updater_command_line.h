// rqt60-updater's own command line, read before Qt starts: --help and --version need no display
// (packagers run them on machines without one), and --firmware DIR is checked before any window
// opens. Everything else is left for Qt's own options (-platform, -style, ...).
#pragma once

#include <string>
#include <vector>

#include "command_line/option_reader.h"

namespace rqt60 {

struct UpdaterCommandLine {
    enum class Action { Run, Help, Version, Bad };
    Action action = Action::Run;
    std::string firmwareDir;  // --firmware: 142.bin, 143.bin, 144.bin from here
    std::string error;        // Bad: what was wrong
};

// Takes our options out of argv (argc shrinks), leaving the program's name and the rest in order
// for QApplication. --help and --version win over the rest of the line, as in rqt60-cli.
UpdaterCommandLine TakeUpdaterOptions(int& argc, char** argv);

// Whether Qt has somewhere to open the window: a display (DISPLAY, WAYLAND_DISPLAY), a platform
// chosen (QT_QPA_PLATFORM), or -platform among Qt's options in argv.
bool DisplayAvailable(int argc, char** argv);
inline constexpr const char* kNoDisplayText =
    "rqt60-updater: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
    "set); rqt60-cli updates the device without one\n";

// What rqt60-updater --help prints.
std::string UpdaterHelpText();
// The options as declared, in --help's order (the man page check reads them).
std::vector<OptionSpec> UpdaterOptionSpecs();

}  // namespace rqt60

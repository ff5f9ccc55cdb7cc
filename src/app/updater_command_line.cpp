#include "app/updater_command_line.h"

#include <cstdlib>
#include <string_view>

namespace rqt60 {

UpdaterCommandLine TakeUpdaterOptions(int& argc, char** argv) {
    UpdaterCommandLine line;
    bool help = false, version = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "-h" || word == "--help") {
            help = true;
        } else if (word == "-V" || word == "--version") {
            version = true;
        } else if (word == "--firmware" || word.starts_with("--firmware=")) {
            const bool attached = word.starts_with("--firmware=");
            if (!attached && i + 1 >= argc) {
                line.error = "--firmware needs a folder";
            } else {
                line.firmwareDir = attached ? std::string(word.substr(11)) : argv[++i];
                if (line.firmwareDir.empty()) line.error = "--firmware needs a folder";
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    if (help) {
        line.action = UpdaterCommandLine::Action::Help;
    } else if (version) {
        line.action = UpdaterCommandLine::Action::Version;
    } else if (!line.error.empty()) {
        line.action = UpdaterCommandLine::Action::Bad;
    }
    return line;
}

std::string UpdaterHelpText() {
    return "usage: rqt60-updater [--firmware DIR] [Qt options]\n"
           "\n"
           "The TARN RQT-60 Firmware Updater: one window that writes the firmware it carries\n"
           "into the device and shows the versions the device carries.\n"
           "\n"
           "options:\n"
           "      --firmware DIR     the firmware images 142.bin, 143.bin and 144.bin from DIR\n"
           "                         instead of the built-in ones, checked as the build checks\n"
           "                         them\n"
           "  -h, --help             show this text\n"
           "  -V, --version          show the program's version and its firmware images (stamp,\n"
           "                         SHA-256)\n"
           "\n"
           "Qt's own options (-platform, -style, ...) are taken as by every Qt program.\n"
           "\n"
           "exit status: 0 when the window was closed, 1 no display to open it on, 2 usage error\n";
}

bool DisplayAvailable(int argc, char** argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=") ||
            arg.starts_with("--platform="))
            return true;
    }
    return false;
}

}  // namespace rqt60

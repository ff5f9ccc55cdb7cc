#include "app/updater_command_line.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "command_line/option_help.h"
#include "command_line/option_table.h"

namespace rqt60 {

namespace {

// What the line has said so far.
struct UpdaterLine {
    UpdaterCommandLine result;
    bool help = false, version = false;
};

constexpr Option<UpdaterLine> kUpdaterOptions[] = {
    {"firmware", 0, "DIR",
     "the firmware images 142.bin, 143.bin and 144.bin from DIR\n"
     "instead of the built-in ones, checked as the build checks\n"
     "them",
     [](UpdaterLine& l, const std::string& v) {
         l.result.firmwareDir = v;
         if (v.empty()) l.result.error = "--firmware needs a folder";
         return !v.empty();
     },
     "options:"},
    {"help", 'h', "", "show this text",
     [](UpdaterLine& l, const std::string&) { return l.help = true; }},
    {"version", 'V', "",
     "show the program's version and its firmware images (stamp,\n"
     "SHA-256)",
     [](UpdaterLine& l, const std::string&) { return l.version = true; }},
};

}  // namespace

std::vector<OptionSpec> UpdaterOptionSpecs() {
    return OptionSpecs<UpdaterLine>(kUpdaterOptions);
}

UpdaterCommandLine TakeUpdaterOptions(int& argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    const std::vector<OptionSpec> specs = UpdaterOptionSpecs();
    OptionReader reader(specs, words, OptionReader::Strangers::AreWords);
    UpdaterLine line;
    int kept = 1;
    for (OptionEvent e; reader.Next(e);) {
        if (e.kind == OptionEvent::Kind::Word) {
            argv[kept++] = argv[reader.wordsRead()];  // Qt's, in their order
            continue;
        }
        kUpdaterOptions[e.index].handle(line, e.value);  // a missing value is ""
    }
    argc = kept;
    argv[argc] = nullptr;
    UpdaterCommandLine& result = line.result;
    if (line.help) {
        result.action = UpdaterCommandLine::Action::Help;
    } else if (line.version) {
        result.action = UpdaterCommandLine::Action::Version;
    } else if (!result.error.empty()) {
        result.action = UpdaterCommandLine::Action::Bad;
    }
    return result;
}

std::string UpdaterHelpText() {
    const std::string about =
        "The TARN RQT-60 Firmware Updater: one window that writes the firmware it carries\n"
        "into the device and shows the versions the device carries.\n";
#ifdef _WIN32
    // The Windows window is no Qt program, and always has a desktop to open on.
    return "usage: rqt60-updater [--firmware DIR]\n\n" + about +
           OptionsHelp(UpdaterOptionSpecs(), {}) +
           "\n"
           "exit status: 0 when the window was closed, 2 usage error\n";
#else
    return "usage: rqt60-updater [--firmware DIR] [Qt options]\n\n" + about +
           OptionsHelp(UpdaterOptionSpecs(), {}) +
           "\n"
           "Qt's own options (-platform, -style, ...) are taken as by every Qt program.\n"
           "\n"
           "exit status: 0 when the window was closed, 1 no display to open it on, 2 usage error\n";
#endif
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

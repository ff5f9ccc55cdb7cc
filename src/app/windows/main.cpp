// rqt60-updater.exe: the desktop firmware updater of the TARN RQT-60 on Windows.
#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "app/updater_command_line.h"
#include "app/windows/application.h"
#include "app/windows/message_box.h"
#include "app/windows/wide_text.h"
#include "update/firmware_set.h"

namespace {

// What --help and --version print: on the console the program was started from, or where its
// output was sent; else (started from Explorer) in a box.
void Say(const std::string& lines, bool error) {
    // Lines end in CR LF, as Windows programs' (and rqt60-cli.exe's) do.
    std::string text;
    for (const char c : lines) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    AttachConsole(ATTACH_PARENT_PROCESS);
    const HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (out == nullptr || out == INVALID_HANDLE_VALUE ||
        !WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        rqt60::ShowMessageBox(nullptr, "rqt60-updater", text, error ? MB_ICONERROR : 0);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The arguments as the user typed them, in UTF-8 whatever the code page.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i) words.push_back(rqt60::Narrow(wide[i]));
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = count;

    const rqt60::UpdaterCommandLine line = rqt60::TakeUpdaterOptions(argc, argv.data());
    const auto usageError = [](const std::string& what) {
        Say("rqt60-updater: " + what + "\nTry 'rqt60-updater --help'.\n", true);
        return 2;
    };
    if (line.action == rqt60::UpdaterCommandLine::Action::Help) {
        Say(rqt60::UpdaterHelpText(), false);
        return 0;
    }
    if (line.action == rqt60::UpdaterCommandLine::Action::Bad) return usageError(line.error);
    if (argc > 1) return usageError(std::string("unknown option ") + argv[1]);

    // Images that fail their checks never reach a window, let alone a device.
    std::optional<rqt60::FirmwareSet> firmware = rqt60::FirmwareSet{};
    if (!line.firmwareDir.empty()) {
        std::string error;
        firmware = rqt60::FirmwareSet::LoadFolder(line.firmwareDir, &error);
        if (!firmware) return usageError(error);
    }
    if (line.action == rqt60::UpdaterCommandLine::Action::Version) {
        Say(std::string("rqt60-updater ") + RQT60_VERSION + " (" + firmware->Description() + ")\n" +
                rqt60::FirmwareVersionLines(*firmware),
            false);
        return 0;
    }
    rqt60::CVx9UpdatorApp theApp(firmware->Lookup());
    theApp.InitInstance(instance);
    return 0;
}

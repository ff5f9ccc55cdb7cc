// rqt60-updater: the desktop firmware updater of the TARN RQT-60.
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/updater_command_line.h"
#include "update/firmware_set.h"

int main(int argc, char** argv) {
    // Our options first, with no display needed; Qt takes its own from what is left.
    const rqt60::UpdaterCommandLine line = rqt60::TakeUpdaterOptions(argc, argv);
    const auto usageError = [](const std::string& what) {
        std::fprintf(stderr, "rqt60-updater: %s\nTry 'rqt60-updater --help'.\n", what.c_str());
        return 2;
    };
    if (line.action == rqt60::UpdaterCommandLine::Action::Help) {
        std::fputs(rqt60::UpdaterHelpText().c_str(), stdout);
        return 0;
    }
    if (line.action == rqt60::UpdaterCommandLine::Action::Bad) return usageError(line.error);

    // Images that fail their checks never reach a window, let alone a device.
    std::optional<rqt60::FirmwareSet> firmware = rqt60::FirmwareSet{};
    if (!line.firmwareDir.empty()) {
        std::string error;
        firmware = rqt60::FirmwareSet::LoadFolder(line.firmwareDir, &error);
        if (!firmware) return usageError(error);
    }
    if (line.action == rqt60::UpdaterCommandLine::Action::Version) {
        std::printf("rqt60-updater %s (%s)\n%s", RQT60_VERSION, firmware->Description(),
                    rqt60::FirmwareVersionLines(*firmware).c_str());
        return 0;
    }

    // Without a display Qt ends the program with an abort: what it would have refused is a usage
    // error, and a plain start a clear error, before Qt is asked. (-platform names another way.)
    if (!rqt60::DisplayAvailable(argc, argv)) {
        if (argc > 1) return usageError(std::string("unknown option ") + argv[1]);
        std::fputs(rqt60::kNoDisplayText, stderr);
        return 1;
    }
    QApplication application(argc, argv);
    // Docks and the Wayland compositor tie the window to its launcher by this name; X11 by the
    // window's class, the program's name, which the desktop entry names too.
    QGuiApplication::setDesktopFileName("org.rqt60.updater");
    const QStringList rest = QCoreApplication::arguments().mid(1);
    if (!rest.isEmpty()) return usageError("unknown option " + rest.join(' ').toStdString());
    rqt60::CVx9UpdatorApp::Setup setup;
    setup.images = firmware->Lookup();
    rqt60::CVx9UpdatorApp theApp(setup);
    theApp.InitInstance();
    return 0;
}

// main of the GUI tests: a QApplication on the offscreen platform around GoogleTest.
//
// Child mode, for the tests that need copies of the program in separate processes:
//   <test binary> --init-instance SLOT_BASE_NAME
// runs CVx9UpdatorApp::InitInstance under that slot base name and prints, one line each,
// "box<TAB>caption<TAB>text<TAB>icon" for each message box (answered with OK) and
// "window<TAB>title" for the main window (closed at once), then "number<TAB>n".
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "app/main_dialog.h"
#include "app/message_box.h"
#include "midi/virtual/virtual_midi_system.h"

namespace {

int RunChild(const char* baseName) {
    rqt60::SetMessageBoxHook([](QMessageBox& box) {
        std::printf("box\t%s\t%s\t%d\n", qPrintable(box.windowTitle()), qPrintable(box.text()),
                    static_cast<int>(box.icon()));
        QTimer::singleShot(0, &box, &QMessageBox::accept);
    });
    rqt60::VirtualMidiSystem midi;
    rqt60::CVx9UpdatorApp::Setup setup;
    setup.slotBaseName = baseName;
    setup.midi = &midi;
    setup.onWindowShown = [](rqt60::CVx9UpdatorDlg& dialog) {
        std::printf("window\t%s\n", qPrintable(dialog.windowTitle()));
        dialog.reject();
    };
    rqt60::CVx9UpdatorApp app(setup);
    app.InitInstance();
    std::printf("number\t%d\n", app.GetInstanceNumber());
    return 0;
}

// The offscreen platform warns about every fixed-size window; the rest goes through.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("does not support propagateSizeHints"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietOffscreen);
    QApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--init-instance") == 0) return RunChild(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

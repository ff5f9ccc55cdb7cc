// rqt60-window-shot: shows the main window, presses Execute, waits until the run has ended and
// saves the window as a PNG. Used by scripts/screenshot.sh for the README's picture.
//   rqt60-window-shot [--midi virtual|jack|alsa] OUTPUT.png
// virtual: the in-process device (two ports each, as a machine with a through port has);
// jack/alsa: whatever that MIDI system lists, for example rqt60-sim's ports.
#include <QAbstractButton>
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/main_dialog.h"
#include "app/message_box.h"
#include "midi/midi_backends.h"
#include "midi/virtual/virtual_midi_system.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* midiName = "virtual";
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--midi") == 0 && i + 1 < argc)
            midiName = argv[++i];
        else
            output = argv[i];
    }
    if (output == nullptr) {
        std::fprintf(stderr, "usage: rqt60-window-shot [--midi virtual|jack|alsa] OUTPUT.png\n");
        return 2;
    }

    std::unique_ptr<rqt60::MidiSystem> midi;
    if (std::strcmp(midiName, "virtual") == 0) {
        rqt60::VirtualMidiSystem::Options ports;
        ports.inputPorts = {"Midi Through Port-0", std::string(rqt60::kRqt60Profile.name)};
        ports.outputPorts = {"Midi Through Port-0", std::string(rqt60::kRqt60Profile.name)};
        midi = std::make_unique<rqt60::VirtualMidiSystem>(rqt60::DeviceModel{}, ports);
    } else {
        std::string error;
        const rqt60::MidiBackend* backend = rqt60::FindMidiBackend(midiName);
        midi = rqt60::OpenMidiSystem(backend ? backend->choice : rqt60::MidiChoice::Alsa,
                                     "rqt60-window-shot", &error);
        if (!error.empty()) {
            std::fprintf(stderr, "rqt60-window-shot: %s\n", error.c_str());
            return 1;
        }
    }

    int boxes = 0;
    rqt60::SetMessageBoxHook([&](QMessageBox& box) {
        if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
            QTimer::singleShot(0, yes, &QAbstractButton::click);  // the question before the erase
            return;
        }
        std::fprintf(stderr, "rqt60-window-shot: box \"%s\"\n", qPrintable(box.text()));
        ++boxes;
        QTimer::singleShot(0, &box, &QMessageBox::accept);
    });
    rqt60::CVx9UpdatorDlg dialog(*midi, 1);
    QObject::connect(&dialog, &rqt60::CVx9UpdatorDlg::workerFinished, [&] {
        const bool saved = dialog.grab().save(QString::fromLocal8Bit(output), "PNG");
        dialog.done(saved && boxes == 0 ? 0 : 1);
    });
    dialog.show();
    QTimer::singleShot(0, &dialog, [&] {
        if (!dialog.Control(rqt60::ControlId::kExecute)->isEnabled()) {
            std::fprintf(stderr, "rqt60-window-shot: no device to update\n");
            dialog.done(1);
            return;
        }
        dialog.OnExecute();
    });
    return dialog.exec() == 0 ? 0 : 1;
}

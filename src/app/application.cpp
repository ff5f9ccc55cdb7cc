#include "app/application.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "app/main_dialog.h"
#include "app/message_box.h"
#include "midi/close_or_exit.h"

namespace rqt60 {

bool CVx9UpdatorApp::InitInstance() {
    instanceMutex = InstanceSlot::ClaimLowestFree(setup_.slotBaseName);
    if (!instanceMutex.held()) {
        // No window exists yet: the box has no owner and the program's name as its caption.
        ShowMessageBox(nullptr, QCoreApplication::applicationName(), ToQString(InstanceLimitText()),
                       QMessageBox::NoIcon);
        return false;
    }
    instanceNumber = instanceMutex.number();

    std::unique_ptr<MidiSystemHolder> own;
    MidiSystem* midi = setup_.midi;
    if (midi == nullptr) {
        own = std::make_unique<MidiSystemHolder>(MidiChoice::Automatic, "rqt60-updater");
        midi = own.get();
    }
    {
        CVx9UpdatorDlg dialog(*midi, GetInstanceNumber(), setup_.timing, own.get());
        dialog.SetImages(setup_.images);
        if (setup_.onWindowShown)
            QTimer::singleShot(0, &dialog, [&] { setup_.onWindowShown(dialog); });
        dialog.exec();
    }
    // A MIDI system that hangs (a stopped JACK server) must not hold the program's end.
    if (own) CloseOrExit(*own, 0, [] {});
    return false;
}

}  // namespace rqt60

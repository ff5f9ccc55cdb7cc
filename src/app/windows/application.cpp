#include "app/windows/application.h"

#include <commctrl.h>
#include <objbase.h>

#include "app/windows/main_dialog.h"
#include "app/windows/message_box.h"
#include "discovery/instance_slots.h"
#include "midi/close_or_exit.h"

namespace rqt60 {

bool CVx9UpdatorApp::InitInstance(HINSTANCE instance) {
    // The progress bar and the tooltips are common controls.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The taskbar's progress is a COM object of the shell's.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

    // Held until the process ends; the system frees it however the process ends.
    InstanceSlot slot = InstanceSlot::ClaimLowestFree();
    if (!slot.held()) {
        // No window exists yet: the box has no owner, and the program's name as its caption.
        ShowMessageBox(nullptr, "rqt60-updater", InstanceLimitText(), 0);
    } else {
        MidiSystemHolder midi(MidiChoice::Automatic, "rqt60-updater");
        {
            CVx9UpdatorDlg dialog(midi, slot.number(), kBuiltInTiming, &midi);
            dialog.SetImages(images_);
            dialog.DoModal(instance);
        }
        // A MIDI system that hangs must not hold the program's end.
        CloseOrExit(midi, 0, [] {});
    }
    if (com) CoUninitialize();
    return false;
}

}  // namespace rqt60

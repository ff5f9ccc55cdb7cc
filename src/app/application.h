// CVx9UpdatorApp: starts the program. Claims the lowest free of the 20 instance slots and runs
// the main window modally for the program's whole life; with every slot taken it says so and
// opens no window.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "discovery/instance_slots.h"
#include "midi/midi_system.h"
#include "update/timing.h"
#include "update/update_context.h"

namespace rqt60 {

class CVx9UpdatorDlg;

class CVx9UpdatorApp {
  public:
    // What the program fixes, replaced only by tests.
    struct Setup {
        std::string slotBaseName{kInstanceSlotBaseName};
        // The MIDI system the window uses; nullptr opens the platform's.
        MidiSystem* midi = nullptr;
        UpdateTiming timing = kBuiltInTiming;
        // The firmware Execute writes and Version Check shows (--firmware DIR).
        ImageLookup images = LoadFirmwareImage;
        // Sees the main window once it is shown.
        std::function<void(CVx9UpdatorDlg&)> onWindowShown;
    };

    CVx9UpdatorApp() = default;
    explicit CVx9UpdatorApp(Setup setup) : setup_(std::move(setup)) {}

    // Needs a QApplication. Returns false on every path: the program ends when it returns.
    bool InitInstance();
    int GetInstanceNumber() const { return instanceNumber; }

  private:
    Setup setup_;
    InstanceSlot instanceMutex;  // held until the process ends
    int instanceNumber = 0;
};

}  // namespace rqt60

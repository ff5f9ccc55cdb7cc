// CVx9UpdatorDlg on Windows: the one main window, a dialog from the template IDD_MAIN. It finds
// the device's ports, runs the reply listener for its whole life, starts one worker at a time for
// Execute or Version Check, and shows the workers' progress on its controls, as the Qt window
// does on Linux.
//
// Threads: the window thread runs the dialog procedure and owns every control. The worker reaches
// them only through the display surface below: each call is carried to the window thread by a
// posted message (WorkerThread) and completed there. Closing releases a waiting worker with status
// 255, answers its calls without running them, and joins it and the listener before the ports and
// the session are released.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/windows/accessible_texts.h"
#include "app/windows/taskbar_progress.h"
#include "app/windows/wait_indicator.h"
#include "discovery/device_lock.h"
#include "midi/midi_system_holder.h"
#include "update/device_link.h"
#include "update/display_surface.h"
#include "update/timing.h"
#include "update/update_context.h"
#include "update/worker_thread.h"

namespace rqt60 {

class CVx9UpdatorDlg : private DisplaySurface {
  public:
    // `midi` must outlive the dialog. With `holder` (the program's `midi`), Rescan Device opens
    // the MIDI system again when none is open or it has gone.
    CVx9UpdatorDlg(MidiSystem& midi, int instanceNumber, const UpdateTiming& timing,
                   MidiSystemHolder* holder);
    ~CVx9UpdatorDlg();
    CVx9UpdatorDlg(const CVx9UpdatorDlg&) = delete;
    CVx9UpdatorDlg& operator=(const CVx9UpdatorDlg&) = delete;

    // The firmware Execute writes and Version Check shows; the built-in images until set.
    void SetImages(ImageLookup images) { images_ = std::move(images); }
    // Runs the window until it is closed.
    void DoModal(HINSTANCE instance);

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    HWND Item(int id) const { return GetDlgItem(window_, id); }

    void OnInitDialog();
    void OnDestroy();
    void OnCancel();  // Exit, Esc, the close box
    void OnExecute();
    void OnVersionCheck();
    void OnRescanDevice();
    void OnAbout();
    void OnPortsChanged();
    void DiscoverDevice();
    void ApplyPortCountRule();
    bool OpenPortsForWorker();
    void StartWorker(int (*proc)(const UpdateContext&));
    std::string SelectedPortName(int listId) const;

    // Execute, Rescan Device or Version Check on, or off with the reason and what to do (its
    // tooltip). The focus never stays on a command that goes off: Return would reach nothing,
    // or Exit.
    void TurnOn(int id) { SwitchCommand(id, {}); }
    void TurnOff(int id, std::string_view reason) { SwitchCommand(id, reason); }
    void SwitchCommand(int id, std::string_view offReason);
    void KeepFocusUsable();
    void AddTooltips();
    void ShowError(int stringNumber);
    void SetText(int id, std::string_view text);
    std::string Text(int id) const;

    void FromWorker(std::function<void()> update);
    bool BoxForWorker(std::function<void()> box);

    // DisplaySurface, called by the worker (or the window thread itself).
    void SetStage(RunStage stage) override;
    void SetStatusLine(const std::string& text) override;
    void SetStepCounter(const std::string& text) override;
    void SetProgressRange(int32_t maximum) override;
    void SetProgressPosition(int32_t position) override;
    void ShowErrorBox(int stringNumber) override;
    void ShowWarning(int stringNumber) override;
    void AnnounceShortReads(int32_t readLength, std::chrono::seconds about) override;
    void ShowVersionReport(const VersionReport& report) override;
    bool AsksBeforeErase() const override { return true; }
    bool ConfirmErase(const EraseQuestion& question) override;
    void EndBusy() override;
    void EnableExecute(bool enable) override;
    void ClearStatusTexts() override;
    void EndRun(const RunOutcome& outcome) override;

    MidiSystem& midi_;
    MidiSystemHolder* const holder_;
    const int instanceNumber_;
    const UpdateTiming timing_;
    ImageLookup images_ = LoadFirmwareImage;  // window thread only
    HINSTANCE instance_ = nullptr;
    // Written by the window thread before any worker starts; the worker only posts to it.
    HWND window_ = nullptr;
    HWND tooltips_ = nullptr;
    UINT taskbarButtonCreated_ = 0;
    // Released in reverse order: the worker is joined before the link (session, ports,
    // listener) goes.
    DeviceLink link_;
    // Held from the opening of the ports for a run to its EndBusy: one writer per device.
    DeviceLock deviceLock_;  // window thread only
    WorkerThread workers_;
    // Window thread only, from here on.
    std::optional<WaitIndicator> wait_;
    std::optional<AccessibleTexts> accessible_;
    TaskbarProgress taskbar_;
    bool destroyed_ = false;
    bool discoverAfterRun_ = false;  // ports changed during a run
    bool focusParked_ = false;       // the focus left a command as it went off
    // A run has begun to erase or write the device and has not ended: closing now leaves it
    // without a complete MAIN firmware, so the window asks first.
    bool changingFlash_ = false;
    bool askingToClose_ = false;
    std::string shortReadsTime_;  // said after the status line of a read-back in short reads
};

}  // namespace rqt60

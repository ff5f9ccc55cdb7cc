// CVx9UpdatorDlg: the one main window. It finds the device's ports, runs the reply listener for
// its whole life, starts one worker at a time for Execute or Version Check, and shows the
// workers' progress on its controls.
//
// Threads: the window thread runs every handler and owns the widgets. The worker reaches the
// widgets only through the display surface below, whose calls are carried to the window thread
// and completed there (WorkerThread). Closing (OnDestroy) releases a waiting worker with status
// 255, answers its calls without running them, and joins it and the listener before the ports
// and the session are released.
#pragma once

#include <QDialog>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "discovery/device_lock.h"
#include "midi/midi_system_holder.h"
#include "update/device_link.h"
#include "update/display_surface.h"
#include "update/timing.h"
#include "update/update_context.h"
#include "update/worker_thread.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace rqt60 {

class WaitIndicator;

// Control IDs of the main window's template.
namespace ControlId {
inline constexpr int kExecute = 1;  // IDOK
inline constexpr int kExit = 2;     // IDCANCEL
inline constexpr int kMidiInList = 1000;
inline constexpr int kMidiOutList = 1001;
inline constexpr int kProgress = 1002;
inline constexpr int kStatusLine = 1003;
inline constexpr int kRescan = 1004;
inline constexpr int kPicture = 1005;
inline constexpr int kStepCounter = 1006;
inline constexpr int kVersionCheck = 1007;
inline constexpr int kDeviceMessage = 1008;
}  // namespace ControlId

class CVx9UpdatorDlg : public QDialog, private DisplaySurface {
    Q_OBJECT
  public:
    // `midi` must outlive the dialog. `timing` is the built-in one in the program. With `holder`
    // (the program's `midi`), Rescan Device opens the MIDI system again when none is open or it
    // has gone, and the device message says why none is open.
    CVx9UpdatorDlg(MidiSystem& midi, int instanceNumber,
                   const UpdateTiming& timing = kBuiltInTiming, MidiSystemHolder* holder = nullptr,
                   QWidget* parent = nullptr);
    ~CVx9UpdatorDlg() override;

    // The control with that template ID, nullptr for an unknown ID.
    QWidget* Control(int id) const;
    UpdateSession& session() { return link_.session(); }
    CMidiInPort& inPort() { return link_.in(); }
    CMidiOutPort& outPort() { return link_.out(); }

    // How long a run may stay quiet before the window shows that it waits for the device
    // (kQuietBeforeWaitShown); tests shorten it.
    void SetQuietLimit(std::chrono::milliseconds limit);
    // The firmware Execute writes and Version Check shows; the built-in images until set.
    void SetImages(ImageLookup images) { images_ = std::move(images); }

    // Handlers, public so tests can drive them as the buttons do.
    void OnExecute();
    void OnVersionCheck();
    void OnRescanDevice();
    void OnAbout();

    // Closes the window (Exit, Esc, the close box); while a run is changing the device's flash
    // it asks first, and a "no" leaves the window open and the run going.
    void done(int result) override;

  signals:
    // A worker has ended and been joined.
    void workerFinished();

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void CreateControls();
    // The controls at the template's positions, in dialog units of the current font.
    void PlaceControls();
    void OnInitDialog();
    void OnDestroy();
    void DiscoverDevice();
    void ApplyPortCountRule();
    // Another program's ports came or went: discovery again, now or once the run has ended.
    void OnPortsChanged();
    // Steps 1 to 3 shared by Execute and Version Check: the busy guard and opening both ports.
    bool OpenPortsForWorker();
    void StartWorker(int (*proc)(const UpdateContext&));
    // Execute, Rescan Device or Version Check on, or off with the reason and what to do, shown
    // as its tooltip and told to assistive tools.
    void TurnOn(QPushButton* command);
    void TurnOff(QPushButton* command, std::string_view reason);
    void SwitchCommand(QPushButton* command, std::string_view offReason);  // empty: on
    void ShowError(int stringNumber);

    // Runs `update` on the window thread for the worker; when it changed what the window shows,
    // that is news, and a wait shown so far ends.
    void FromWorker(std::function<void()> update);
    // Runs a box for the worker; the wait for the device is not shown while it is up. False
    // when the window closed first, and then `box` may not have run.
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
    // Released in reverse order: the worker is joined before the link (session, ports,
    // listener) goes.
    DeviceLink link_;
    // Held from the opening of the ports for a run to its EndBusy: one writer per device.
    DeviceLock deviceLock_;  // window thread only
    WorkerThread workers_;
    bool destroyed_ = false;         // window thread only
    bool discoverAfterRun_ = false;  // window thread only: ports changed during a run
    // Window thread only: the focus left a command as it was turned off, for the device message
    // (Qt would move it on to Exit, where the next Return closes the window); it goes back to
    // Execute when Execute is on again.
    bool focusParked_ = false;
    bool placed_ = false;  // copies after the first: moved once, at the first show
    // A run has begun to erase or write the device and has not ended: closing now leaves it
    // without a complete MAIN firmware, so the window asks first. Window thread only.
    bool changingFlash_ = false;
    // Said after the status line while a read-back in short reads runs: how long it takes.
    QString shortReadsTime_;
    bool askingToClose_ = false;  // window thread only

    // Widgets, owned by the dialog as their parent; window thread only.
    QPushButton* execute = nullptr;
    QPushButton* exitButton = nullptr;
    QComboBox* midiInList = nullptr;
    QComboBox* midiOutList = nullptr;
    QProgressBar* progress = nullptr;
    QLineEdit* statusLine = nullptr;
    QPushButton* rescan = nullptr;
    QLabel* picture = nullptr;
    QLineEdit* stepCounter = nullptr;
    QPushButton* versionCheck = nullptr;
    QPlainTextEdit* deviceMessage = nullptr;
    WaitIndicator* wait_ = nullptr;  // owned by the dialog
};

// "TARN RQT-60 System v1.10 Updater", with " (n)" for copies after the first.
QString WindowTitle(int instanceNumber);

}  // namespace rqt60

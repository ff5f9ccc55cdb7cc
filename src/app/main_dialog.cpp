#include "app/main_dialog.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

#include "app/about_box.h"
#include "app/app_icon.h"
#include "app/copy_placement.h"
#include "app/discovery_view.h"
#include "app/main_dialog_accessible.h"
#include "app/message_box.h"
#include "app/wait_indicator.h"
#include "app/window_texts.h"
#include "discovery/discovery.h"
#include "update/message_texts.h"
#include "update/update_run.h"
#include "update/version_report.h"

namespace rqt60 {

namespace {
// The selected entry's text, or "" (which no port carries) when nothing is selected.
std::string SelectedPortName(const QComboBox* list) {
    return list->currentIndex() < 0 ? std::string() : list->currentText().toStdString();
}
}  // namespace

CVx9UpdatorDlg::CVx9UpdatorDlg(MidiSystem& midi, int instanceNumber, const UpdateTiming& timing,
                               MidiSystemHolder* holder, QWidget* parent)
    : QDialog(parent),
      midi_(midi),
      holder_(holder),
      instanceNumber_(instanceNumber),
      timing_(timing),
      link_(midi),
      workers_([this] {
          QMetaObject::invokeMethod(
              this,
              [this] {
                  if (workers_.ServePending()) emit workerFinished();
              },
              Qt::QueuedConnection);
      }) {
    InstallMainDialogAccessibility();
    // The MIDI system or the device going away ends a waiting request at once with its own text.
    midi_.SetGoneHandler([this] { link_.MidiSystemGone(); });
    midi_.SetPeerGoneHandler([this] { link_.DeviceGone(); });
    midi_.SetInputLossHandler([this] { link_.InputLost(); });
    // The device message follows a device plugged in or out, as a rescan would find it.
    midi_.SetPortsChangedHandler([this] {
        QMetaObject::invokeMethod(
            this, [this] { OnPortsChanged(); }, Qt::QueuedConnection);
    });
    CreateControls();
    OnInitDialog();
}

CVx9UpdatorDlg::~CVx9UpdatorDlg() {
    OnDestroy();
}

void CVx9UpdatorDlg::OnInitDialog() {
    if (!MessageText(Text::kAbout).empty()) {
        // The context menu (contextMenuEvent) carries the About entry; F1 opens it too.
        auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
        connect(help, &QShortcut::activated, this, &CVx9UpdatorDlg::OnAbout);
    }
    setWindowIcon(ApplicationIcon());

    DiscoverDevice();
    ApplyPortCountRule();

    link_.StartListener();  // sets listening

    progress->setRange(0, 100);
    setWindowTitle(WindowTitle(instanceNumber_));
}

void CVx9UpdatorDlg::DiscoverDevice() {
    midiOutList->clear();
    for (const std::string& name : ListPortNames(link_.out()))
        midiOutList->addItem(ToQString(name));
    midiInList->clear();
    for (const std::string& name : ListPortNames(link_.in())) midiInList->addItem(ToQString(name));

    // Match what the lists hold, so a position always names the port the list shows.
    std::vector<std::string> outNames, inNames;
    for (int i = 0; i < midiOutList->count(); ++i)
        outNames.push_back(midiOutList->itemText(i).toStdString());
    for (int i = 0; i < midiInList->count(); ++i)
        inNames.push_back(midiInList->itemText(i).toStdString());
    const DiscoveryOutcome outcome = rqt60::DiscoverDevice(outNames, inNames, instanceNumber_);

    midiOutList->setCurrentIndex(outcome.selectedOutput);
    midiInList->setCurrentIndex(outcome.selectedInput);
    // The control shows two lines; Qt's line break is the line feed alone.
    const std::string whyNone = holder_ ? holder_->whyNone() : std::string();
    std::string heldBy;
    if (outcome.commands == CommandDecision::Enable)
        heldBy = DeviceLock::HeldBy(midi_.PortIdentity(SelectedPortName(midiOutList)));
    const DiscoveryView view =
        ViewOf(outcome, "\n", holder_ && !holder_->isOpen() ? &whyNone : nullptr, heldBy);
    deviceMessage->setPlainText(ToQString(view.message));
    for (QPushButton* command : {execute, versionCheck}) {
        if (view.commands == DiscoveryView::Commands::On) TurnOn(command);
        if (view.commands == DiscoveryView::Commands::Off) TurnOff(command, view.offReason);
        if (view.commands == DiscoveryView::Commands::AsTheyWere && !command->isEnabled())
            TurnOff(command, kOffNoDeviceText);
    }
}

void CVx9UpdatorDlg::OnPortsChanged() {
    if (destroyed_) return;
    // A run's ports stay as they were opened; the lists are looked at again once it has ended.
    if (link_.busy() || workers_.inCall()) {
        discoverAfterRun_ = true;
        return;
    }
    discoverAfterRun_ = false;
    DiscoverDevice();
    ApplyPortCountRule();
}

void CVx9UpdatorDlg::ApplyPortCountRule() {
    const std::optional<std::string> reason =
        PortCountOffReason(midi_, holder_, static_cast<size_t>(midiOutList->count()),
                           static_cast<size_t>(midiInList->count()));
    if (!reason) return;
    TurnOff(execute, *reason);
    TurnOff(versionCheck, *reason);
}

void CVx9UpdatorDlg::TurnOn(QPushButton* command) {
    SwitchCommand(command, {});
}

void CVx9UpdatorDlg::TurnOff(QPushButton* command, std::string_view reason) {
    SwitchCommand(command, reason);
}

void CVx9UpdatorDlg::SwitchCommand(QPushButton* command, std::string_view reason) {
    // The window's focus widget, also while a box of its own is active.
    if (!reason.empty() && focusWidget() == command) {
        deviceMessage->setFocus(Qt::OtherFocusReason);
        focusParked_ = true;
    }
    command->setEnabled(reason.empty());
    if (reason.empty() && command == execute && focusParked_) {
        focusParked_ = false;
        if (focusWidget() == deviceMessage || focusWidget() == exitButton)
            execute->setFocus(Qt::OtherFocusReason);
    }
    // As rich text, which Qt wraps: a reason and what to do is too long for one line.
    command->setToolTip(reason.empty() ? QString()
                                       : "<p>" + ToQString(reason).toHtmlEscaped() + "</p>");
    const std::string_view purpose = command == execute  ? kExecuteDescription
                                     : command == rescan ? kRescanDescription
                                                         : kVersionCheckDescription;
    QString description = ToQString(purpose);
    if (!reason.empty()) description += ' ' + ToQString(reason);
    command->setAccessibleDescription(description);
}

bool CVx9UpdatorDlg::OpenPortsForWorker() {
    if (destroyed_) return false;  // a click still queued behind the close
    // A worker's box still open on this thread's stack counts as busy too.
    if (link_.busy() || workers_.inCall()) {
        ShowError(Text::kInProgress);
        return false;
    }
    // By the names discovery selected: the list positions may name other ports by now.
    const std::string output = SelectedPortName(midiOutList);
    const int failed = link_.OpenPortsToDevice(output, SelectedPortName(midiInList));
    if (failed != 0) {
        ShowError(failed);
        return false;
    }
    std::string heldBy;
    deviceLock_ = DeviceLock::Take(midi_.PortIdentity(output),
                                   DeviceLockHolder("rqt60-updater", instanceNumber_), &heldBy);
    if (!deviceLock_.held()) {
        link_.ClosePorts();
        ShowMessageBox(this, ToQString(MessageText(Text::kErrorCaption)),
                       ToQString(DeviceInUseBoxText(heldBy)), QMessageBox::Critical);
        return false;
    }
    return true;
}

void CVx9UpdatorDlg::OnExecute() {
    if (!OpenPortsForWorker()) return;
    midiInList->setEnabled(false);
    midiOutList->setEnabled(false);
    TurnOff(execute, kOffWhileRunningText);
    TurnOff(rescan, kOffWhileRunningText);
    TurnOff(versionCheck, kOffWhileRunningText);
    link_.BeginRun();
    StartWorker(&UpdateThreadProc);
}

void CVx9UpdatorDlg::OnVersionCheck() {
    if (!OpenPortsForWorker()) return;
    midiInList->setEnabled(false);
    midiOutList->setEnabled(false);
    TurnOff(execute, kOffWhileRunningText);
    TurnOff(rescan, kOffWhileRunningText);
    link_.BeginRun();
    ClearStatusTexts();
    StartWorker(&VersionCheckThreadProc);
}

void CVx9UpdatorDlg::StartWorker(int (*proc)(const UpdateContext&)) {
    // The previous worker may still be between EndBusy and its end (EnableExecute follows
    // EndBusy); its last calls run here, so two workers never overlap.
    if (workers_.hasWorker()) {
        workers_.FinishWorker();
        emit workerFinished();
    }
    wait_->Start();
    UpdateContext context = link_.Context(*this, timing_);
    context.loadImage = images_;
    const bool started = workers_.Start([proc, context] { proc(context); });
    // Left busy, the window could never start another run; give the buttons back instead.
    if (!started) EndBusy();
}

void CVx9UpdatorDlg::OnRescanDevice() {
    // A MIDI system that has gone is let go once no port holds it; then it is opened again.
    if (holder_ && !link_.busy()) {
        link_.ClosePorts();
        holder_->Reopen();
    }
    DiscoverDevice();
    progress->setValue(0);
    ClearStatusTexts();
    ApplyPortCountRule();
}

void CVx9UpdatorDlg::SetQuietLimit(std::chrono::milliseconds limit) {
    wait_->setQuietLimit(limit);
}

void CVx9UpdatorDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CVx9UpdatorDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);  // places the window where copy 1 opens
    if (placed_ || event->spontaneous()) return;
    placed_ = true;
    if (instanceNumber_ <= 1 || screen() == nullptr) return;
    // A title bar's height: each copy's title shows below the one before.
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QRect frame = frameGeometry();
    const QRect area = screen()->availableGeometry();
    const int offset = CopyOffset(
        {frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1},
        {area.left(), area.top(), area.right() + 1, area.bottom() + 1}, instanceNumber_, step);
    move(pos() + QPoint(offset, offset));
}

void CVx9UpdatorDlg::contextMenuEvent(QContextMenuEvent* event) {
    const std::string_view label = MessageText(Text::kAbout);
    if (label.empty()) return;
    QMenu menu(this);
    menu.addAction(ToQString(label), this, &CVx9UpdatorDlg::OnAbout);
    menu.exec(event->globalPos());
}

void CVx9UpdatorDlg::ShowError(int stringNumber) {
    ShowMessageBox(this, ToQString(MessageText(Text::kErrorCaption)),
                   ToQString(MessageText(stringNumber)), QMessageBox::Critical);
}

void CVx9UpdatorDlg::done(int result) {
    if (!destroyed_ && changingFlash_) {
        // A second close while the question is up is the same close.
        if (askingToClose_) return;
        askingToClose_ = true;
        const QuestionText q = CloseDuringRunText();
        const bool close = AskQuestion(this, ToQString(q.caption), ToQString(q.text),
                                       q.warning ? QMessageBox::Warning : QMessageBox::Question);
        askingToClose_ = false;
        if (!close) return;  // the run goes on
    }
    OnDestroy();
    QDialog::done(result);
}

void CVx9UpdatorDlg::OnDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    wait_->Stop();
    // A waiting worker wakes to status 255 and ends without a message.
    link_.Close();
    // Each waits for a call in progress; the session stays until then.
    midi_.SetGoneHandler(nullptr);
    midi_.SetPeerGoneHandler(nullptr);
    midi_.SetInputLossHandler(nullptr);
    midi_.SetPortsChangedHandler(nullptr);
    // From here the worker's display calls return at once without touching a widget, so it
    // cannot be held by this thread; boxes still open on this thread's stack are dismissed.
    workers_.Close();  // joins the worker
    for (QDialog* box : findChildren<QDialog*>()) box->reject();
}

}  // namespace rqt60

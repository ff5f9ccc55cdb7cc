// The display surface on the main window's controls. Each operation is carried to the window
// thread and finished there before the worker goes on; once the window is closing, the call
// returns without touching anything. The functions own copies of their arguments, since a
// closing window releases the worker before a box it is showing has gone.
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "app/main_dialog.h"
#include "app/message_box.h"
#include "app/wait_indicator.h"
#include "app/window_texts.h"
#include "update/message_texts.h"

namespace rqt60 {

namespace {
// What the worker's calls change on the window: a call that leaves it as it was is no news.
struct Shown {
    QString status, step;
    int maximum, value;
    bool operator==(const Shown&) const = default;
};
}  // namespace

void CVx9UpdatorDlg::FromWorker(std::function<void()> update) {
    workers_.Call([this, update = std::move(update)] {
        const auto shown = [this] {
            return Shown{statusLine->text(), stepCounter->text(), wait_->barMaximum(),
                         wait_->barValue()};
        };
        const Shown before = shown();
        update();
        if (shown() != before) wait_->Activity();
    });
}

bool CVx9UpdatorDlg::BoxForWorker(std::function<void()> box) {
    return workers_.Call([this, box = std::move(box)] {
        wait_->Hold();
        box();
        wait_->Activity();
    });
}

// The window shows the stage through the status line's own texts. From the erase on the run
// changes the device's flash (update mode alone leaves the firmware whole).
void CVx9UpdatorDlg::SetStage(RunStage stage) {
    if (stage == RunStage::Erase || stage == RunStage::Write || stage == RunStage::Verify)
        FromWorker([this] { changingFlash_ = true; });
}

void CVx9UpdatorDlg::SetStatusLine(const std::string& text) {
    // The time a read-back in short reads takes goes with that read-back's own lines only.
    const bool shortReads = IsShortReadsStatus(text);
    FromWorker([this, shortReads, text = ToQString(text)] {
        if (!shortReads || shortReadsTime_.isEmpty()) {
            statusLine->setText(text);
            return;
        }
        statusLine->setText(text + ' ' + shortReadsTime_);
        statusLine->setCursorPosition(0);
    });
}

void CVx9UpdatorDlg::AnnounceShortReads(int32_t, std::chrono::seconds about) {
    FromWorker([this, text = ToQString(ShortReadsTimeText(about))] { shortReadsTime_ = text; });
}

void CVx9UpdatorDlg::SetStepCounter(const std::string& text) {
    FromWorker([this, text = ToQString(text)] { stepCounter->setText(text); });
}

void CVx9UpdatorDlg::SetProgressRange(int32_t maximum) {
    FromWorker([this, maximum] { wait_->SetBarRange(maximum); });
}

void CVx9UpdatorDlg::SetProgressPosition(int32_t position) {
    FromWorker([this, position] { wait_->SetBarValue(position); });
}

void CVx9UpdatorDlg::ShowErrorBox(int stringNumber) {
    BoxForWorker([this, stringNumber] { ShowError(stringNumber); });
}

void CVx9UpdatorDlg::ShowWarning(int stringNumber) {
    FromWorker([this, stringNumber] {
        statusLine->setText(statusLine->text() + ' ' + ToQString(MessageText(stringNumber)));
        statusLine->setCursorPosition(0);  // the line starts with what happened
    });
}

void CVx9UpdatorDlg::ShowVersionReport(const VersionReport& report) {
    // The stamps are the device's bytes, one character each: never decoded as UTF-8.
    BoxForWorker([this, text = QString::fromLatin1(report.text.data(),
                                                   static_cast<qsizetype>(report.text.size()))] {
        ShowMessageBox(this, ToQString(kVersionInformationCaption), text, QMessageBox::Information);
    });
}

bool CVx9UpdatorDlg::ConfirmErase(const EraseQuestion& question) {
    // The answer belongs to the call: a closing window releases the worker while the box may
    // still be up, and the box writes its answer after that.
    auto yes = std::make_shared<bool>(false);
    const bool answered = BoxForWorker([this, question, yes] {
        const QuestionText q =
            EraseQuestionText(question, midiOutList->currentText().toStdString());
        *yes = AskQuestion(this, ToQString(q.caption), ToQString(q.text),
                           q.warning ? QMessageBox::Warning : QMessageBox::Question);
    });
    return answered && *yes;
}

void CVx9UpdatorDlg::EndBusy() {
    workers_.Call([this] {
        wait_->Stop();
        shortReadsTime_.clear();
        deviceLock_ = DeviceLock();  // the run sends the device nothing more
        changingFlash_ = false;
        TurnOn(execute);
        TurnOn(rescan);
        // Off during a run only when Execute started it; it stays off until a rescan.
        if (!versionCheck->isEnabled()) TurnOff(versionCheck, kVersionCheckOffAfterExecuteText);
        link_.session().busy.store(0);  // last: a new run may start from here
        if (discoverAfterRun_) {
            discoverAfterRun_ = false;
            DiscoverDevice();
            ApplyPortCountRule();
        }
    });
}

void CVx9UpdatorDlg::EnableExecute(bool enable) {
    // Only the end of a successful update turns it off.
    FromWorker([this, enable] {
        if (enable)
            TurnOn(execute);
        else
            TurnOff(execute, kExecuteOffAfterUpdateText);
    });
}

// The window shows how a run ended through its texts and boxes alone.
void CVx9UpdatorDlg::EndRun(const RunOutcome&) {}

void CVx9UpdatorDlg::ClearStatusTexts() {
    FromWorker([this] {
        stepCounter->setText(QString());
        statusLine->setText(QString());
        wait_->SetBarValue(0);
    });
}

}  // namespace rqt60

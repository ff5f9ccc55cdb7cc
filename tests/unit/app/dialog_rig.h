// The main window over the virtual MIDI system, with shortened limits, and a recorder that
// answers every message box.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "app/message_box.h"
#include "midi/virtual/virtual_midi_system.h"
#include "support/fast_timing.h"

// GoogleTest prints QStrings as text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace rqt60::test {

using namespace std::chrono_literals;

// Three sends per block, so a block that is never answered fails within a second.
inline UpdateTiming FastTiming() {
    UpdateTiming t = rqt60::testing::FastTiming();
    t.writeSendsPerBlock = 3;
    return t;
}

struct BoxSeen {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
};

// A box that asks (Yes and No) rather than tells (OK).
inline bool IsQuestion(const QMessageBox& box) {
    return box.button(QMessageBox::Yes) != nullptr;
}

// Records every box, the questions apart; answers a box with OK unless `answer` is set, and a
// question with Yes unless `answerQuestion` is set, which then decide.
class BoxRecorder {
  public:
    BoxRecorder() {
        SetMessageBoxHook([this](QMessageBox& box) {
            const bool question = IsQuestion(box);
            (question ? questions : seen).push_back({box.windowTitle(), box.text(), box.icon()});
            if (question && answerQuestion)
                answerQuestion(box);
            else if (question)
                QTimer::singleShot(0, box.button(QMessageBox::Yes), &QAbstractButton::click);
            else if (answer)
                answer(box);
            else
                QTimer::singleShot(0, &box, &QMessageBox::accept);
        });
    }
    ~BoxRecorder() { SetMessageBoxHook(nullptr); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    QStringList texts() const {
        QStringList list;
        for (const BoxSeen& b : seen) list << b.text;
        return list;
    }

    std::vector<BoxSeen> seen;
    std::vector<BoxSeen> questions;
    std::function<void(QMessageBox&)> answer;
    std::function<void(QMessageBox&)> answerQuestion;
};

// A machine with a silent port before the device's, so the port-count rule stays quiet.
inline VirtualMidiSystem::Options DeviceWithThroughPort() {
    VirtualMidiSystem::Options o;
    o.inputPorts = {"Midi Through Port-0", "TARN RQT-60"};
    o.outputPorts = {"Midi Through Port-0", "TARN RQT-60"};
    return o;
}

struct Enabling {
    bool execute, versionCheck, rescan, lists;
    bool operator==(const Enabling&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Enabling& e) {
    return os << "{execute " << e.execute << ", versionCheck " << e.versionCheck << ", rescan "
              << e.rescan << ", lists " << e.lists << "}";
}

class DialogRig {
  public:
    explicit DialogRig(VirtualMidiSystem::Options options = DeviceWithThroughPort(),
                       DeviceModel model = DeviceModel{}, int instance = 1,
                       UpdateTiming timing = FastTiming())
        : midi(std::move(model), std::move(options)),
          dialog(midi, instance, timing),
          finished(&dialog, &CVx9UpdatorDlg::workerFinished) {
        dialog.show();
    }

    // Waits until the worker started last has ended and been joined.
    bool WaitForWorker(int timeoutMs = 20000) {
        if (finished.count() > consumed_) {
            ++consumed_;
            return true;
        }
        if (!finished.wait(timeoutMs)) return false;
        ++consumed_;
        return true;
    }

    bool enabled(int id) const { return dialog.Control(id)->isEnabled(); }
    Enabling enabling() const {
        return {enabled(ControlId::kExecute), enabled(ControlId::kVersionCheck),
                enabled(ControlId::kRescan),
                enabled(ControlId::kMidiInList) && enabled(ControlId::kMidiOutList)};
    }
    QString text(int id) const {
        QWidget* w = dialog.Control(id);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
        if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return edit->toPlainText();
        return {};
    }
    QComboBox* list(int id) const { return qobject_cast<QComboBox*>(dialog.Control(id)); }
    QProgressBar* progress() const {
        return qobject_cast<QProgressBar*>(dialog.Control(ControlId::kProgress));
    }
    template <typename F>
    void SetFaults(F&& rules) {
        midi.WithModel([&](DeviceModel& m) {
            FaultPlan plan;
            plan.rules = rules;
            m.SetFaultPlan(plan);
            return 0;
        });
    }

    VirtualMidiSystem midi;
    CVx9UpdatorDlg dialog;
    QSignalSpy finished;

  private:
    int consumed_ = 0;
};

inline FaultRule Rule(FaultRule::Action action, RequestKind on, int count = -1, uint8_t status = 1,
                      int skip = 0) {
    FaultRule r;
    r.action = action;
    r.on = on;
    r.count = count;
    r.status = status;
    r.skip = skip;
    return r;
}

}  // namespace rqt60::test

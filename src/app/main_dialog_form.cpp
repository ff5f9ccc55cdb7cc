// The main window's form: its controls at the template's positions, in its tab order.
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <string_view>

#include "app/dialog_units.h"
#include "app/message_box.h"
#include "app/main_dialog.h"
#include "discovery/instance_slots.h"
#include "update/message_texts.h"

namespace rqt60 {

namespace {
constexpr DialogRect kClient{0, 0, 239, 141};

template <typename W>
W* Place(W* widget, int id, const DialogUnits& du, const DialogRect& at) {
    widget->setObjectName(QString::number(id));
    widget->setProperty("controlId", id);
    widget->setGeometry(du.ToPixels(at));
    return widget;
}

// For assistive tools, which cannot read a state from where a control sits.
void Describe(QWidget* widget, std::string_view name, std::string_view description) {
    if (!name.empty()) widget->setAccessibleName(ToQString(name));
    widget->setAccessibleDescription(ToQString(description));
}

QLineEdit* ReadOnlyEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);  // a long line scrolls sideways
    return edit;
}

// A multi-line field keeps Return even when read-only; ignored, the key would reach the dialog,
// which presses its default button (Execute) with it.
class KeepReturn : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
        }
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

QString WindowTitle(int instanceNumber) {
    return ToQString(InstanceSlotName(instanceNumber));
}

void CVx9UpdatorDlg::CreateControls() {
    const DialogUnits du(font());
    const QRect client = du.ToPixels(kClient);
    setFixedSize(client.size());

    // Created in template order, which is also the tab order.
    execute = Place(new QPushButton(ToQString(kExecuteLabel), this), ControlId::kExecute, du,
                    {119, 118, 50, 16});
    execute->setDefault(true);
    exitButton = Place(new QPushButton(ToQString(kExitLabel), this), ControlId::kExit, du,
                       {182, 118, 50, 16});

    // The port lists are never shown: a position in a list is the port's device index. They
    // take no focus and assistive tools do not see them (main_dialog_accessible.cpp).
    midiInList = Place(new QComboBox(this), ControlId::kMidiInList, du, {7, 7, 225, 115});
    midiInList->hide();
    midiOutList = Place(new QComboBox(this), ControlId::kMidiOutList, du, {7, 7, 225, 115});
    midiOutList->hide();
    midiInList->setFocusPolicy(Qt::NoFocus);
    midiOutList->setFocusPolicy(Qt::NoFocus);
    // The combo box's height is that of its closed field; the template's 115 is the drop-down.
    midiInList->resize(midiInList->width(), midiInList->sizeHint().height());
    midiOutList->resize(midiOutList->width(), midiOutList->sizeHint().height());

    progress = Place(new QProgressBar(this), ControlId::kProgress, du, {7, 93, 225, 14});
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    progress->setValue(0);

    statusLine = Place(ReadOnlyEdit(this), ControlId::kStatusLine, du, {12, 77, 220, 12});

    rescan = Place(new QPushButton(ToQString(kRescanLabel), this), ControlId::kRescan, du,
                   {145, 42, 87, 16});

    picture = Place(new QLabel(this), ControlId::kPicture, du, {7, 117, 13, 14});  // stays empty

    stepCounter = Place(ReadOnlyEdit(this), ControlId::kStepCounter, du, {12, 65, 29, 12});

    versionCheck = Place(new QPushButton(ToQString(kVersionCheckLabel), this),
                         ControlId::kVersionCheck, du, {47, 118, 57, 15});

    deviceMessage =
        Place(new QPlainTextEdit(this), ControlId::kDeviceMessage, du, {7, 14, 225, 26});
    deviceMessage->setReadOnly(true);
    deviceMessage->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    deviceMessage->setFocusPolicy(Qt::StrongFocus);
    deviceMessage->installEventFilter(new KeepReturn(deviceMessage));
    deviceMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    deviceMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    Describe(execute, {}, kExecuteDescription);
    Describe(exitButton, {}, kExitDescription);
    Describe(progress, kProgressName, kProgressDescription);
    Describe(statusLine, kStatusLineName, kStatusLineDescription);
    Describe(rescan, {}, kRescanDescription);
    Describe(stepCounter, kStepCounterName, kStepCounterDescription);
    Describe(versionCheck, {}, kVersionCheckDescription);
    Describe(deviceMessage, kDeviceMessageName, kDeviceMessageDescription);

    QWidget* const tabOrder[] = {execute, exitButton,  midiInList,   midiOutList,  statusLine,
                                 rescan,  stepCounter, versionCheck, deviceMessage};
    for (size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(execute, &QPushButton::clicked, this, &CVx9UpdatorDlg::OnExecute);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(rescan, &QPushButton::clicked, this, &CVx9UpdatorDlg::OnRescanDevice);
    connect(versionCheck, &QPushButton::clicked, this, &CVx9UpdatorDlg::OnVersionCheck);
}

QWidget* CVx9UpdatorDlg::Control(int id) const {
    switch (id) {
        case ControlId::kExecute:
            return execute;
        case ControlId::kExit:
            return exitButton;
        case ControlId::kMidiInList:
            return midiInList;
        case ControlId::kMidiOutList:
            return midiOutList;
        case ControlId::kProgress:
            return progress;
        case ControlId::kStatusLine:
            return statusLine;
        case ControlId::kRescan:
            return rescan;
        case ControlId::kPicture:
            return picture;
        case ControlId::kStepCounter:
            return stepCounter;
        case ControlId::kVersionCheck:
            return versionCheck;
        case ControlId::kDeviceMessage:
            return deviceMessage;
        default:
            return nullptr;
    }
}

}  // namespace rqt60

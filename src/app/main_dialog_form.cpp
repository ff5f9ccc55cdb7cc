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
#include "app/main_dialog.h"
#include "app/message_box.h"
#include "app/panel_text_edit.h"
#include "app/wait_indicator.h"
#include "app/window_texts.h"
#include "discovery/instance_slots.h"

namespace rqt60 {

namespace {
constexpr DialogRect kClient{0, 0, 239, 141};

// Where the template puts each control, in dialog units.
struct ControlPlace {
    int id;
    DialogRect at;
};
constexpr ControlPlace kPlaces[] = {
    {ControlId::kExecute, {119, 118, 50, 16}},     {ControlId::kExit, {182, 118, 50, 16}},
    {ControlId::kMidiInList, {7, 7, 225, 115}},    {ControlId::kMidiOutList, {7, 7, 225, 115}},
    {ControlId::kProgress, {7, 93, 225, 14}},      {ControlId::kStatusLine, {12, 77, 220, 12}},
    {ControlId::kRescan, {145, 42, 87, 16}},       {ControlId::kPicture, {7, 117, 13, 14}},
    {ControlId::kStepCounter, {12, 65, 29, 12}},   {ControlId::kVersionCheck, {47, 118, 57, 15}},
    {ControlId::kDeviceMessage, {7, 14, 225, 26}},
};

template <typename W>
W* Tag(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    widget->setProperty("controlId", id);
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
    // Created in template order, which is also the tab order.
    execute = Tag(new QPushButton(ToQString(kExecuteLabel), this), ControlId::kExecute);
    execute->setDefault(true);
    exitButton = Tag(new QPushButton(ToQString(kExitLabel), this), ControlId::kExit);

    // The port lists are never shown: a position in a list is the port's device index. They
    // take no focus and assistive tools do not see them (main_dialog_accessible.cpp).
    midiInList = Tag(new QComboBox(this), ControlId::kMidiInList);
    midiInList->hide();
    midiOutList = Tag(new QComboBox(this), ControlId::kMidiOutList);
    midiOutList->hide();
    midiInList->setFocusPolicy(Qt::NoFocus);
    midiOutList->setFocusPolicy(Qt::NoFocus);

    progress = Tag(new QProgressBar(this), ControlId::kProgress);
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    progress->setValue(0);
    wait_ = new WaitIndicator(this, progress);

    statusLine = Tag(ReadOnlyEdit(this), ControlId::kStatusLine);

    rescan = Tag(new QPushButton(ToQString(kRescanLabel), this), ControlId::kRescan);

    picture = Tag(new QLabel(this), ControlId::kPicture);  // stays empty

    stepCounter = Tag(ReadOnlyEdit(this), ControlId::kStepCounter);

    versionCheck =
        Tag(new QPushButton(ToQString(kVersionCheckLabel), this), ControlId::kVersionCheck);

    deviceMessage = Tag(new PanelTextEdit(this), ControlId::kDeviceMessage);
    deviceMessage->setReadOnly(true);
    deviceMessage->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    deviceMessage->setFocusPolicy(Qt::StrongFocus);
    deviceMessage->installEventFilter(new KeepReturn(deviceMessage));
    deviceMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    deviceMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    Describe(exitButton, {}, kExitDescription);
    Describe(progress, kProgressName, kProgressDescription);
    Describe(statusLine, kStatusLineName, kStatusLineDescription);
    Describe(stepCounter, kStepCounterName, kStepCounterDescription);
    Describe(deviceMessage, kDeviceMessageName, kDeviceMessageDescription);
    for (QPushButton* command : {execute, rescan, versionCheck}) TurnOn(command);

    QWidget* const tabOrder[] = {execute, exitButton,  midiInList,   midiOutList,  statusLine,
                                 rescan,  stepCounter, versionCheck, deviceMessage};
    for (size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(execute, &QPushButton::clicked, this, &CVx9UpdatorDlg::OnExecute);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(rescan, &QPushButton::clicked, this, &CVx9UpdatorDlg::OnRescanDevice);
    connect(versionCheck, &QPushButton::clicked, this, &CVx9UpdatorDlg::OnVersionCheck);

    PlaceControls();
}

void CVx9UpdatorDlg::PlaceControls() {
    const DialogUnits du(font());
    setFixedSize(du.ToPixels(kClient).size());
    for (const ControlPlace& place : kPlaces) Control(place.id)->setGeometry(du.ToPixels(place.at));
    // The combo box's height is that of its closed field; the template's 115 is the drop-down.
    for (QComboBox* list : {midiInList, midiOutList})
        list->resize(list->width(), list->sizeHint().height());
}

bool CVx9UpdatorDlg::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // A font set after start (the application's, a style sheet's or the window's own) changes
    // the dialog units: place everything again, or labels clip.
    const bool fontChanged =
        event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange;
    if (fontChanged && deviceMessage != nullptr) PlaceControls();  // the last control created
    return handled;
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

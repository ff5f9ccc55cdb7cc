// The main window's form: each control's kind, text, place, visibility and tab order, at the
// desktop's font and at a font twice as large (the arrangement scales with the font).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "app/dialog_units.h"
#include "dialog_rig.h"

namespace rqt60::test {
namespace {

struct ControlRow {
    int id;
    const char* kind;  // Qt class
    const char* text;
    DialogRect at;
    bool hidden;
};

const ControlRow kTemplate[] = {
    {ControlId::kExecute, "QPushButton", "Execute", {119, 118, 50, 16}, false},
    {ControlId::kExit, "QPushButton", "Exit", {182, 118, 50, 16}, false},
    {ControlId::kMidiInList, "QComboBox", "", {7, 7, 225, 115}, true},
    {ControlId::kMidiOutList, "QComboBox", "", {7, 7, 225, 115}, true},
    {ControlId::kProgress, "QProgressBar", "", {7, 93, 225, 14}, false},
    {ControlId::kStatusLine, "QLineEdit", "", {12, 77, 220, 12}, false},
    {ControlId::kRescan, "QPushButton", "Rescan Device", {145, 42, 87, 16}, false},
    {ControlId::kPicture, "QLabel", "", {7, 117, 13, 14}, false},
    {ControlId::kStepCounter, "QLineEdit", "", {12, 65, 29, 12}, false},
    {ControlId::kVersionCheck, "QPushButton", "Version Check", {47, 118, 57, 15}, false},
    {ControlId::kDeviceMessage,
     "QPlainTextEdit",
     "Device found. \nReady for update.",
     {7, 14, 225, 26},
     false},
};

class Form : public ::testing::TestWithParam<int> {};  // font scale

TEST_P(Form, ReproducesTemplate) {
    const QFont original = QApplication::font();
    ASSERT_GT(original.pointSizeF(), 0);
    QFont font = original;
    font.setPointSizeF(original.pointSizeF() * GetParam());
    QApplication::setFont(font);
    {
        DialogRig rig;
        const DialogUnits du(rig.dialog.font());
        EXPECT_EQ(rig.dialog.size(), QSize(du.ToPixelsX(239), du.ToPixelsY(141)));
        EXPECT_EQ(rig.dialog.windowTitle(), "TARN RQT-60 System v1.10 Updater");

        for (const ControlRow& row : kTemplate) {
            SCOPED_TRACE(row.id);
            QWidget* w = rig.dialog.Control(row.id);
            ASSERT_NE(w, nullptr);
            EXPECT_STREQ(w->metaObject()->className(), row.kind);
            EXPECT_EQ(w->isHidden(), row.hidden);
            EXPECT_TRUE(w->isEnabled());
            const QRect at = du.ToPixels(row.at);
            EXPECT_EQ(w->pos(), at.topLeft());
            // A closed combo box is as tall as its field; the template's height is its drop-down.
            if (row.kind != std::string("QComboBox")) {
                EXPECT_EQ(w->size(), at.size());
            }
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                EXPECT_EQ(button->text(), row.text);
            }
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
                EXPECT_EQ(rig.text(row.id), row.text);
                EXPECT_TRUE(w->property("readOnly").toBool());
            }
        }
        EXPECT_TRUE(
            qobject_cast<QPushButton*>(rig.dialog.Control(ControlId::kExecute))->isDefault());
        EXPECT_TRUE(
            qobject_cast<QLabel*>(rig.dialog.Control(ControlId::kPicture))->pixmap().isNull());
        EXPECT_EQ(rig.progress()->minimum(), 0);
        EXPECT_EQ(rig.progress()->maximum(), 100);

        // Tab order: the focus chain runs through the controls in template order; all but the
        // progress bar and the picture take the focus by Tab.
        std::vector<int> chain;
        QWidget* w = rig.dialog.Control(ControlId::kExecute);
        do {
            if (const QVariant id = w->property("controlId"); id.isValid())
                chain.push_back(id.toInt());
            w = w->nextInFocusChain();
        } while (w != rig.dialog.Control(ControlId::kExecute) && chain.size() < 100);
        std::vector<int> expected;
        for (const ControlRow& row : kTemplate) expected.push_back(row.id);
        EXPECT_EQ(chain, expected);
        for (const ControlRow& row : kTemplate) {
            const bool tabStop = row.id != ControlId::kProgress && row.id != ControlId::kPicture;
            EXPECT_EQ((rig.dialog.Control(row.id)->focusPolicy() & Qt::TabFocus) != 0, tabStop)
                << "control " << row.id;
        }
    }
    QApplication::setFont(original);
}

INSTANTIATE_TEST_SUITE_P(FontScale, Form, ::testing::Values(1, 2));

TEST(DialogUnitsConversion, QuarterWidthEighthHeightRounded) {
    const DialogUnits du(7, 15);  // average character width 7, height 15 pixels
    EXPECT_EQ(du.ToPixels({119, 118, 50, 16}), QRect(208, 221, 88, 30));
    EXPECT_EQ(du.ToPixelsX(1), 2);  // 1.75 rounds up
    EXPECT_EQ(du.ToPixelsY(1), 2);  // 1.875
    EXPECT_EQ(du.ToPixelsY(3), 6);  // 5.625
}

// A device that vanishes during the write gives the step's time-out and leaves a usable window.
TEST(UpdateOnControls, DeviceVanishesDuringWrite) {
    BoxRecorder boxes;
    DialogRig rig;
    QTest::mouseClick(rig.dialog.Control(ControlId::kExecute), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return rig.midi.WithModel(
                       [](DeviceModel& m) { return m.CountRequests(RequestKind::Write); }) > 10;
        },
        20000));
    rig.midi.Unplug();
    ASSERT_TRUE(rig.WaitForWorker());
    EXPECT_EQ(boxes.texts(), QStringList{"Time out error(4)"});
    EXPECT_EQ(rig.enabling(), (Enabling{true, false, true, false}));
    EXPECT_TRUE(rig.text(ControlId::kStatusLine).startsWith("Data transmit  "));

    QTest::mouseClick(rig.dialog.Control(ControlId::kExecute), Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), (QStringList{"Time out error(4)", "Can't open MIDI Out device."}));
    EXPECT_EQ(rig.dialog.session().busy.load(), 0);
}

}  // namespace
}  // namespace rqt60::test

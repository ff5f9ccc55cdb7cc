// The main window's form at the desktop's font and at a font twice as large: what it shows, where
// nothing clips or overlaps, and the tab order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "app/dialog_units.h"
#include "dialog_rig.h"

namespace rqt60::test {
namespace {

// The controls in template order, which is also the tab order.
struct ControlRow {
    int id;
    const char* kind;  // Qt class
    bool hidden;
};

const ControlRow kTemplate[] = {
    {ControlId::kExecute, "QPushButton", false},     {ControlId::kExit, "QPushButton", false},
    {ControlId::kMidiInList, "QComboBox", true},     {ControlId::kMidiOutList, "QComboBox", true},
    {ControlId::kProgress, "QProgressBar", false},   {ControlId::kStatusLine, "QLineEdit", false},
    {ControlId::kRescan, "QPushButton", false},      {ControlId::kPicture, "QLabel", false},
    {ControlId::kStepCounter, "QLineEdit", false},   {ControlId::kVersionCheck, "QPushButton", false},
    {ControlId::kDeviceMessage, "QPlainTextEdit", false},
};

class Form : public ::testing::TestWithParam<int> {};  // font scale

// At the desktop's font and at one twice as large: every control inside the window, none over
// another, every button's label and every line of text within its control, the commands in
// their places and the focus running through the controls in template order.
TEST_P(Form, ArrangementHoldsAtEveryFontSize) {
    const QFont original = QApplication::font();
    ASSERT_GT(original.pointSizeF(), 0);
    QFont font = original;
    font.setPointSizeF(original.pointSizeF() * GetParam());
    QApplication::setFont(font);
    {
        DialogRig rig;
        EXPECT_EQ(rig.dialog.windowTitle(), "TARN RQT-60 System v1.10 Updater");
        const QRect window = rig.dialog.rect();
        const QFontMetrics metrics(rig.dialog.font());
        std::vector<QRect> shown;
        for (const ControlRow& row : kTemplate) {
            SCOPED_TRACE(row.id);
            QWidget* w = rig.dialog.Control(row.id);
            ASSERT_NE(w, nullptr);
            EXPECT_STREQ(w->metaObject()->className(), row.kind);
            EXPECT_EQ(w->isHidden(), row.hidden);
            EXPECT_TRUE(w->isEnabled());
            if (row.hidden) continue;
            EXPECT_TRUE(window.contains(w->geometry())) << "outside the window";
            for (const QRect& other : shown) EXPECT_FALSE(other.intersects(w->geometry()));
            shown.push_back(w->geometry());
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                EXPECT_LE(metrics.horizontalAdvance(button->text()), button->width()) << "clipped";
            }
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
                EXPECT_TRUE(w->property("readOnly").toBool());
                EXPECT_GE(w->height(), metrics.height()) << "a line does not fit";
            }
        }
        // The commands along the bottom, Exit last; Rescan Device above them on the right.
        const auto at = [&](int id) { return rig.dialog.Control(id)->geometry(); };
        EXPECT_LT(at(ControlId::kVersionCheck).right(), at(ControlId::kExecute).left());
        EXPECT_LT(at(ControlId::kExecute).right(), at(ControlId::kExit).left());
        EXPECT_LT(at(ControlId::kRescan).bottom(), at(ControlId::kExecute).top());
        EXPECT_EQ(rig.text(ControlId::kDeviceMessage), "Device found. \nReady for update.");
        EXPECT_TRUE(
            qobject_cast<QPushButton*>(rig.dialog.Control(ControlId::kExecute))->isDefault());
        EXPECT_TRUE(
            qobject_cast<QLabel*>(rig.dialog.Control(ControlId::kPicture))->pixmap().isNull());
        EXPECT_EQ(rig.progress()->minimum(), 0);
        EXPECT_EQ(rig.progress()->maximum(), 100);

        // Tab order: the focus chain runs through the controls in template order; all but the
        // port lists, the progress bar and the picture take the focus by Tab.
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
            const bool tabStop = !row.hidden && row.id != ControlId::kProgress &&
                                 row.id != ControlId::kPicture;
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

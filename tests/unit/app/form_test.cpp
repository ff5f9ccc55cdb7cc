// The main window's form at the desktop's font and at a font twice as large, also one set after
// start: what it shows, where nothing clips or overlaps, and the tab order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <cstdlib>
#include <ostream>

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
    {ControlId::kExecute, "QPushButton", false},
    {ControlId::kExit, "QPushButton", false},
    {ControlId::kMidiInList, "QComboBox", true},
    {ControlId::kMidiOutList, "QComboBox", true},
    {ControlId::kProgress, "QProgressBar", false},
    {ControlId::kStatusLine, "QLineEdit", false},
    {ControlId::kRescan, "QPushButton", false},
    {ControlId::kPicture, "QLabel", false},
    {ControlId::kStepCounter, "QLineEdit", false},
    {ControlId::kVersionCheck, "QPushButton", false},
    {ControlId::kDeviceMessage, "QPlainTextEdit", false},
};

// How the font changes: before the window opens, or once it is up (as a user's style sheet or a
// desktop's font setting arrives).
enum class FontChange { None, AppFontBefore, AppFontAfter, StyleSheetAfter, WindowFontAfter };

struct FontCase {
    const char* name;
    FontChange change;
};

// Test output names the case instead of dumping its bytes.
void PrintTo(const FontCase& c, std::ostream* os) {
    *os << c.name;
}

// Every control inside the window, none over another, and each button's label and each line
// of text within its control, measured in the control's own font.
void ExpectNothingClipped(CVx9UpdatorDlg& dialog) {
    const QRect window = dialog.rect();
    std::vector<QRect> shown;
    for (const ControlRow& row : kTemplate) {
        SCOPED_TRACE(row.id);
        QWidget* w = dialog.Control(row.id);
        if (row.hidden) continue;
        EXPECT_TRUE(window.contains(w->geometry())) << "outside the window";
        for (const QRect& other : shown) EXPECT_FALSE(other.intersects(w->geometry()));
        shown.push_back(w->geometry());
        const QFontMetrics metrics(w->font());
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_LE(metrics.horizontalAdvance(button->text()), button->width()) << "clipped";
        }
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
            EXPECT_GE(w->height(), metrics.height()) << "a line does not fit";
        }
    }
}

class Form : public ::testing::TestWithParam<FontCase> {
  protected:
    void TearDown() override {
        qApp->setStyleSheet(QString());
        QApplication::setFont(original_);
    }
    QFont Larger() const {
        QFont font = original_;
        font.setPointSizeF(original_.pointSizeF() * 2);
        return font;
    }
    const QFont original_ = QApplication::font();
};

// At the desktop's font and at one twice as large, set before the window opens or after: the
// arrangement holds, nothing clips, the commands are in their places and the focus runs
// through the controls in template order.
TEST_P(Form, ArrangementHoldsAtEveryFontSize) {
    const FontChange change = GetParam().change;
    ASSERT_GT(original_.pointSizeF(), 0);
    if (change == FontChange::AppFontBefore) QApplication::setFont(Larger());
    {
        DialogRig rig;
        const QSize before = rig.dialog.size();
        switch (change) {
            case FontChange::AppFontAfter:
                QApplication::setFont(Larger());
                break;
            case FontChange::StyleSheetAfter:
                qApp->setStyleSheet(
                    QStringLiteral("QWidget{font-size:%1pt}").arg(original_.pointSizeF() * 2));
                break;
            case FontChange::WindowFontAfter:
                rig.dialog.setFont(Larger());
                break;
            default:
                break;
        }
        QCoreApplication::processEvents();  // the application's font reaches widgets by event
        if (change != FontChange::None && change != FontChange::AppFontBefore) {
            EXPECT_GT(rig.dialog.width(), before.width() * 3 / 2) << "the window did not grow";
            EXPECT_GT(rig.dialog.height(), before.height() * 3 / 2);
        }
        EXPECT_EQ(rig.dialog.windowTitle(), "TARN RQT-60 System v1.10 Updater");
        for (const ControlRow& row : kTemplate) {
            SCOPED_TRACE(row.id);
            QWidget* w = rig.dialog.Control(row.id);
            ASSERT_NE(w, nullptr);
            EXPECT_STREQ(w->metaObject()->className(), row.kind);
            EXPECT_EQ(w->isHidden(), row.hidden);
            EXPECT_TRUE(w->isEnabled());
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
                EXPECT_TRUE(w->property("readOnly").toBool());
            }
        }
        ExpectNothingClipped(rig.dialog);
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
            const bool tabStop =
                !row.hidden && row.id != ControlId::kProgress && row.id != ControlId::kPicture;
            EXPECT_EQ((rig.dialog.Control(row.id)->focusPolicy() & Qt::TabFocus) != 0, tabStop)
                << "control " << row.id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, Form,
    ::testing::Values(FontCase{"DesktopFont", FontChange::None},
                      FontCase{"LargerBeforeStart", FontChange::AppFontBefore},
                      FontCase{"LargerApplicationFontAfterStart", FontChange::AppFontAfter},
                      FontCase{"StyleSheetFontAfterStart", FontChange::StyleSheetAfter},
                      FontCase{"LargerWindowFontAfterStart", FontChange::WindowFontAfter}),
    [](const ::testing::TestParamInfo<FontCase>& info) { return info.param.name; });

// How much of each edge of `area` (device pixels) shows a border: the share of positions along
// the edge, its rounded corners left out, where the three pixels at the edge hold one that is
// neither the window's background nor the field's base colour.
struct Edges {
    double top, right, bottom, left;
};

Edges BorderShown(const QImage& image, const QRect& area, const QColor& window,
                  const QColor& base) {
    const auto isLine = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        const auto far = [&](const QColor& from) {
            return std::abs(c.red() - from.red()) + std::abs(c.green() - from.green()) +
                       std::abs(c.blue() - from.blue()) >
                   36;
        };
        return far(window) && far(base);
    };
    const auto share = [&](bool horizontal, int edge, int inward) {
        const int from = (horizontal ? area.left() : area.top()) + 6;
        const int to = (horizontal ? area.right() : area.bottom()) - 6;
        int shown = 0;
        for (int along = from; along <= to; ++along) {
            bool line = false;
            for (int depth = 0; depth < 3 && !line; ++depth) {
                const int across = edge + inward * depth;
                line = horizontal ? isLine(along, across) : isLine(across, along);
            }
            shown += line;
        }
        return to >= from ? double(shown) / (to - from + 1) : 0.0;
    };
    return {share(true, area.top(), 1), share(false, area.right(), -1),
            share(true, area.bottom(), -1), share(false, area.left(), 1)};
}

// The device message keeps its whole border at whole and fractional scale factors (150 % is
// what QT_FONT_DPI=144 gives), at the desktop's font and a larger one: each edge is drawn, none
// is covered by the text area.
TEST(DeviceMessage, KeepsItsBorderAtEveryScale) {
    const QFont original = QApplication::font();
    for (const double fontScale : {1.0, 1.5}) {
        QFont font = original;
        font.setPointSizeF(original.pointSizeF() * fontScale);
        QApplication::setFont(font);
        DialogRig rig;
        QWidget* field = rig.dialog.Control(ControlId::kDeviceMessage);
        for (const double ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
            SCOPED_TRACE(::testing::Message() << "font x" << fontScale << ", scale " << ratio);
            QImage image(rig.dialog.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::magenta);
            rig.dialog.render(&image);
            const QRectF logical(field->geometry());
            const QRect area(QPoint(int(std::ceil(logical.left() * ratio)),
                                    int(std::ceil(logical.top() * ratio))),
                             QPoint(int(std::floor((logical.right() + 1) * ratio)) - 1,
                                    int(std::floor((logical.bottom() + 1) * ratio)) - 1));
            const Edges shown =
                BorderShown(image, area, rig.dialog.palette().color(QPalette::Window),
                            field->palette().color(QPalette::Base));
            EXPECT_GT(shown.top, 0.95);
            EXPECT_GT(shown.right, 0.95);
            EXPECT_GT(shown.bottom, 0.95);
            EXPECT_GT(shown.left, 0.95);
        }
    }
    QApplication::setFont(original);
}

TEST(DialogUnitsConversion, QuarterWidthEighthHeightRounded) {
    const DialogUnits du(7, 15);  // average character width 7, height 15 pixels
    EXPECT_EQ(du.ToPixels({119, 118, 50, 16}), QRect(208, 221, 88, 30));
    EXPECT_EQ(du.ToPixelsX(1), 2);  // 1.75 rounds up
    EXPECT_EQ(du.ToPixelsY(1), 2);  // 1.875
    EXPECT_EQ(du.ToPixelsY(3), 6);  // 5.625
}

// A device that vanishes during the write ends the run at once, saying so, and leaves a usable
// window that shows the device gone.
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
    ASSERT_TRUE(rig.WaitForWorker(2000));
    EXPECT_EQ(boxes.texts(), QStringList{"The device has gone away."});
    EXPECT_EQ(rig.enabling(), (Enabling{true, false, true, false}));
    EXPECT_TRUE(rig.text(ControlId::kStatusLine).startsWith("Data transmit  "));
    // The ports went during the run: the window has looked again once it ended.
    EXPECT_EQ(rig.text(ControlId::kDeviceMessage), QString("No device found."));

    QTest::mouseClick(rig.dialog.Control(ControlId::kExecute), Qt::LeftButton);
    EXPECT_EQ(boxes.texts(),
              (QStringList{"The device has gone away.", "Can't open MIDI Out device."}));
    EXPECT_EQ(rig.dialog.session().busy.load(), 0);
}

}  // namespace
}  // namespace rqt60::test

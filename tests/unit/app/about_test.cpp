// The About box, from the window's context menu and from F1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/about_box.h"
#include "app/message_box.h"
#include "app/window_texts.h"
#include "dialog_rig.h"
#include "update/firmware_image.h"
#include "update/message_texts.h"

namespace rqt60::test {
namespace {

struct AboutSeen {
    QString caption, name, notice;
    bool nameReadOnly = false;
};

// Reads the About box as soon as it is up, then closes it with `closeBy`.
void AnswerAboutBox(AboutSeen& seen, std::function<void(CAboutDlg&)> closeBy) {
    QTimer::singleShot(0, [&seen, closeBy] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (about == nullptr) return;
        seen = {about->windowTitle(), about->nameEdit()->text(), about->notice()->text(),
                about->nameEdit()->isReadOnly()};
        closeBy(*about);
    });
}

void ExpectAbout(const AboutSeen& seen) {
    EXPECT_EQ(seen.caption, "About TARN RQT-60 Firmware Updater");
    EXPECT_EQ(seen.name, "TARN RQT-60 System v1.10 Updater");
    EXPECT_TRUE(seen.nameReadOnly);
    // The version a bug report gives, as --version prints it.
    EXPECT_TRUE(seen.notice.startsWith(QStringLiteral("Version " RQT60_VERSION " ")))
        << seen.notice.toStdString();
    EXPECT_EQ(seen.notice.contains("generated test firmware images"),
              FirmwareImagesAreTestImages());
}

TEST(About, FromContextMenuInEveryCopy) {
    DialogRig rig(DeviceWithThroughPort(), DeviceModel{}, 3);  // never carries the copy's number
    AboutSeen seen;
    QString entry;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || menu->actions().isEmpty()) return;
        entry = menu->actions().front()->text();
        AnswerAboutBox(
            seen, [](CAboutDlg& about) { QTest::mouseClick(about.okButton(), Qt::LeftButton); });
        menu->actions().front()->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            rig.dialog.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&rig.dialog, &event);
    QTest::qWait(0);

    EXPECT_EQ(entry, "About TARN RQT-60 Firmware Updater(&A)...");
    ExpectAbout(seen);
    EXPECT_TRUE(rig.dialog.isVisible());
}

TEST(About, FromF1ClosedByEscape) {
    DialogRig rig;
    rig.dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.dialog));
    AboutSeen seen;
    AnswerAboutBox(seen, [](CAboutDlg& about) { QTest::keyClick(&about, Qt::Key_Escape); });
    QTest::keyClick(&rig.dialog, Qt::Key_F1);
    ExpectAbout(seen);
    EXPECT_TRUE(rig.dialog.isVisible());
    EXPECT_EQ(rig.enabling(), (Enabling{true, true, true, true}));
}

// The icon is drawn at the device pixels it is shown at: the requested size times the scale
// factor, with sharp edges (a picture scaled up from a smaller one spreads each edge over
// several half-transparent pixels). The About box shows it so too.
TEST(Icon, SharpAtEverySizeAndScaleFactor) {
    DialogRig rig;
    const QIcon icon = rig.dialog.windowIcon();
    struct Case {
        int side;
        qreal scale;
    };
    for (const Case c : {Case{16, 1}, Case{32, 1}, Case{48, 1}, Case{32, 2}, Case{48, 2},
                         Case{128, 1}, Case{128, 2}, Case{256, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.side << " px at scale " << c.scale);
        const QImage image = icon.pixmap(QSize(c.side, c.side), c.scale)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        const int device = static_cast<int>(c.side * c.scale);
        ASSERT_EQ(image.size(), QSize(device, device));
        // Along the middle row from the left: clear, the tile's edge, then the opaque tile.
        int edge = 0, x = 0;
        for (; x < device && qAlpha(image.pixel(x, device / 2)) < 255; ++x)
            if (qAlpha(image.pixel(x, device / 2)) > 0) ++edge;
        EXPECT_LT(x, device / 4) << "no opaque tile";
        EXPECT_LE(edge, 1) << "a blurred edge";
    }

    CAboutDlg about;
    about.show();
    const QLabel* shown = nullptr;
    for (const QLabel* label : about.findChildren<QLabel*>())
        if (!label->pixmap().isNull()) shown = label;
    ASSERT_NE(shown, nullptr);
    const int side = std::min(shown->width(), shown->height());
    EXPECT_EQ(shown->pixmap().size(), QSize(side, side) * shown->devicePixelRatioF());
}

// The frameless name field is drawn on the box's background, also after the palette changes:
// below its text, the field's pixels are the background's.
TEST(About, NameFieldDrawnOnTheBackground) {
    const QPalette original = QApplication::palette();
    CAboutDlg about;
    about.show();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x38));
    dark.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
    for (const char* palette : {"the desktop's", "a dark one"}) {
        SCOPED_TRACE(palette);
        const QColor background = about.palette().color(QPalette::Window);
        ASSERT_NE(background, about.palette().color(QPalette::Base));
        const QImage shot = about.grab().toImage();
        const QRect field = about.nameEdit()->geometry();
        int differing = 0;
        for (int x = field.left(); x <= field.right(); ++x)
            if (shot.pixelColor(x, field.bottom() - 1).rgb() != background.rgb()) ++differing;
        EXPECT_EQ(differing, 0) << "of " << field.width() << " pixels";
        QApplication::setPalette(dark);
        QCoreApplication::processEvents();
    }
    QApplication::setPalette(original);
}

// The box follows a font set after it opened (here by a style sheet, as a user's theme sets
// one): its texts stay whole.
TEST(About, TextsStayWholeWhenTheFontGrows) {
    CAboutDlg about;
    about.show();
    const QSize before = about.size();
    const qreal points = QApplication::font().pointSizeF();
    ASSERT_GT(points, 0);
    for (const char* when : {"at start", "after a style sheet"}) {
        SCOPED_TRACE(when);
        const auto fits = [](const QWidget* w, const QString& text) {
            const QFontMetrics metrics(w->font());
            return metrics.horizontalAdvance(text) <= w->width() && metrics.height() <= w->height();
        };
        EXPECT_TRUE(fits(about.nameEdit(), about.nameEdit()->text()));
        EXPECT_TRUE(fits(about.okButton(), about.okButton()->text()));
        // Either build's notice, whichever this one is.
        for (const std::string_view format : {kAboutNoticeFormat, kAboutNoticeTestImagesFormat})
            EXPECT_TRUE(fits(about.notice(), ToQString(FormatText(format, {RQT60_VERSION}))))
                << format;
        EXPECT_TRUE(about.rect().contains(about.notice()->geometry()));
        qApp->setStyleSheet(QStringLiteral("QWidget{font-size:%1pt}").arg(points * 2));
        QCoreApplication::processEvents();
    }
    EXPECT_GT(about.width(), before.width() * 3 / 2);
    qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace rqt60::test

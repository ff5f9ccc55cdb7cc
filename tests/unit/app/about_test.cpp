// The About box, from the window's context menu and from F1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/about_box.h"
#include "dialog_rig.h"
#include "update/firmware_image.h"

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

}  // namespace
}  // namespace rqt60::test

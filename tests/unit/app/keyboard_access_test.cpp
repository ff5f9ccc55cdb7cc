// The window without a mouse: where Return goes, and what assistive tools are told.
#include <gtest/gtest.h>

#include <QApplication>

#include "dialog_rig.h"

namespace rqt60::test {
namespace {

// Return in the read-only device message stays there; in any other field it presses the
// default button, Execute.
TEST(Keyboard, ReturnReachesExecuteExceptFromTheDeviceMessage) {
    struct Case {
        int focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool startsUpdate;
    };
    const Case cases[] = {
        {ControlId::kDeviceMessage, Qt::Key_Return, Qt::NoModifier, false},
        {ControlId::kDeviceMessage, Qt::Key_Enter, Qt::KeypadModifier, false},
        {ControlId::kStatusLine, Qt::Key_Return, Qt::NoModifier, true},
        {ControlId::kStepCounter, Qt::Key_Enter, Qt::KeypadModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "control " << c.focus << " key " << c.key);
        BoxRecorder boxes;
        DialogRig rig;
        rig.dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.dialog));
        QWidget* field = rig.dialog.Control(c.focus);
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field);

        QTest::keyClick(field, c.key, c.modifiers);
        EXPECT_EQ(rig.dialog.session().busy.load() == 1, c.startsUpdate);
        EXPECT_EQ(QApplication::focusWidget(), field);
        if (c.startsUpdate) {
            ASSERT_TRUE(rig.WaitForWorker());
            EXPECT_EQ(rig.text(ControlId::kStatusLine), "Version update completed.");
        }
        EXPECT_TRUE(boxes.seen.empty()) << boxes.texts().join(" | ").toStdString();
    }
}

}  // namespace
}  // namespace rqt60::test

// The window without a mouse: where Return goes, and what assistive tools are told.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <vector>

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

// Return on Execute itself: Execute is off while its run goes, and the focus must not move on to
// Exit, where the next Return would close the window. After a No to the question it is back on
// Execute; after a completed update (Execute stays off) on the device message, where Return does
// nothing.
TEST(Keyboard, ReturnAfterARunNeverReachesExit) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "update completed" : "question answered No");
        BoxRecorder boxes;
        DeviceModel model;
        model.SetStamp(kMainRegion, "1.05");
        DialogRig rig(DeviceWithThroughPort(), std::move(model));
        boxes.answerQuestion = [yes](QMessageBox& box) {
            QTimer::singleShot(0, box.button(yes ? QMessageBox::Yes : QMessageBox::No),
                               &QAbstractButton::click);
        };
        rig.dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.dialog));
        QWidget* execute = rig.dialog.Control(ControlId::kExecute);
        execute->setFocus();
        QTest::keyClick(execute, Qt::Key_Return);
        ASSERT_TRUE(rig.WaitForWorker());
        // The window's own focus: it comes back with the window once the question has gone.
        rig.dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.dialog));
        QWidget* focus = rig.dialog.focusWidget();
        EXPECT_NE(focus, rig.dialog.Control(ControlId::kExit));
        EXPECT_EQ(focus, yes ? rig.dialog.Control(ControlId::kDeviceMessage) : execute);
        if (!yes) {
            QTest::keyClick(focus, Qt::Key_Return);  // asks again
            ASSERT_TRUE(rig.WaitForWorker());
            EXPECT_EQ(boxes.questions.size(), 2u);
        } else {
            QTest::keyClick(focus, Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_EQ(boxes.questions.size(), 1u);
        }
        EXPECT_TRUE(rig.dialog.isVisible());
    }
}

// What assistive tools are told: each control that shows state is among the window's children
// with its name and a description of its own; the port lists, never shown, are not there and
// never take the focus, also when Tab runs through the whole window.
TEST(Accessibility, StateControlsNamedAndPortListsLeftOut) {
    DialogRig rig;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&rig.dialog);
    ASSERT_NE(window, nullptr);
    std::vector<QObject*> exposed;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(window->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), window);
        exposed.push_back(child->object());
    }
    const auto isExposed = [&](int id) {
        return std::find(exposed.begin(), exposed.end(), rig.dialog.Control(id)) != exposed.end();
    };

    const struct {
        int id;
        const char* name;
    } named[] = {
        {ControlId::kStatusLine, "Status"},    {ControlId::kStepCounter, "Step"},
        {ControlId::kProgress, "Progress"},    {ControlId::kDeviceMessage, "Device"},
        {ControlId::kExecute, "Execute"},      {ControlId::kExit, "Exit"},
        {ControlId::kRescan, "Rescan Device"}, {ControlId::kVersionCheck, "Version Check"},
    };
    QStringList descriptions;
    for (const auto& control : named) {
        SCOPED_TRACE(control.id);
        EXPECT_TRUE(isExposed(control.id));
        QAccessibleInterface* iface =
            QAccessible::queryAccessibleInterface(rig.dialog.Control(control.id));
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name), control.name);
        const QString description = iface->text(QAccessible::Description);
        EXPECT_FALSE(description.isEmpty());
        EXPECT_FALSE(descriptions.contains(description)) << description.toStdString();
        descriptions << description;
    }

    rig.dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.dialog));
    rig.dialog.Control(ControlId::kExecute)->setFocus();
    for (int id : {ControlId::kMidiInList, ControlId::kMidiOutList}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(isExposed(id));
        EXPECT_EQ(rig.dialog.Control(id)->focusPolicy(), Qt::NoFocus);
    }
    for (int tab = 0; tab < 20; ++tab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget* focus = QApplication::focusWidget();
        EXPECT_NE(focus, rig.dialog.Control(ControlId::kMidiInList));
        EXPECT_NE(focus, rig.dialog.Control(ControlId::kMidiOutList));
    }
}

}  // namespace
}  // namespace rqt60::test

/*
 * Builds each box on the stack, forces plain text so markup in a caption's text shows as written,
 * and blocks in exec() until the box is closed. One shared hook, empty until set, is handed the
 * finished box first.
 */
#include "app/message_box.h"

#include <QPushButton>
#include <utility>

namespace rqt60 {

namespace {
MessageBoxHook& Hook() {
    static MessageBoxHook hook;  // window thread only
    return hook;
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    Hook() = std::move(hook);
}

void ShowMessageBox(QWidget* owner, const QString& caption, const QString& text,
                    QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    // An empty std::function throws when called, hence the test. The box is not running yet, so a
    // hook has to queue its answer for the loop exec() starts.
    if (Hook()) Hook()(box);
    box.exec();
}

bool AskQuestion(QWidget* owner, const QString& caption, const QString& text,
                 QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    if (Hook()) Hook()(box);
    return box.exec() == QMessageBox::Yes;
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace rqt60

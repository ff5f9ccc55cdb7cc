// The program's modal message boxes: one OK button, a caption, a text and an icon (or none).
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <string_view>

class QWidget;

namespace rqt60 {

// Sees every box just before it runs; tests read and answer the boxes through it (for example
// by queueing the box's accept). Window thread only.
using MessageBoxHook = std::function<void(QMessageBox&)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Runs the box modally over `owner` (none: a box of its own) and returns once it is closed.
void ShowMessageBox(QWidget* owner, const QString& caption, const QString& text,
                    QMessageBox::Icon icon);

// A question with Yes and No, modal over `owner`: true only for Yes. No is the default button
// and Esc's, so a stray Return or a closed box never says yes.
bool AskQuestion(QWidget* owner, const QString& caption, const QString& text,
                 QMessageBox::Icon icon);

QString ToQString(std::string_view text);

}  // namespace rqt60

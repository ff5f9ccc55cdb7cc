#include "app/panel_text_edit.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace rqt60 {

namespace {

QStyleOptionFrame PanelOption(const QPlainTextEdit& edit) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (edit.isReadOnly()) option.state |= QStyle::State_ReadOnly;
    return option;
}

}  // namespace

PanelTextEdit::PanelTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    KeepTextClearOfBorder();
}

void PanelTextEdit::KeepTextClearOfBorder() {
    // One pixel more than the border is wide: the text area's own rounding never reaches it.
    const int margin = PanelOption(*this).lineWidth + 1;
    setViewportMargins(margin, margin, margin, margin);
}

bool PanelTextEdit::event(QEvent* event) {
    // The frame's own paint event: the text area paints itself as a child.
    if (event->type() == QEvent::Paint) {
        QPainter painter(this);
        const QStyleOptionFrame option = PanelOption(*this);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
        return true;
    }
    if (event->type() == QEvent::StyleChange) KeepTextClearOfBorder();
    // The border shows the focus, as a line edit's does.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    return QPlainTextEdit::event(event);
}

}  // namespace rqt60

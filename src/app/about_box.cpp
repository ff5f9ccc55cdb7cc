#include "app/about_box.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/app_icon.h"
#include "app/dialog_units.h"
#include "app/message_box.h"
#include "app/window_texts.h"
#include "discovery/instance_slots.h"
#include "update/firmware_image.h"
#include "update/message_texts.h"

namespace rqt60 {

QString AboutNotice() {
    return ToQString(AboutNoticeText(RQT60_VERSION));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(ToQString(kAboutCaption));
    setModal(true);

    // Template order, which is also the tab order.
    icon = new QLabel(this);

    notice_ = new QLabel(AboutNotice(), this);
    notice_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    ok = new QPushButton(ToQString(kOkLabel), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("1003"));
    edit->setReadOnly(true);
    edit->setFrame(false);
    DrawFieldOnBackground();

    PlaceControls();
    OnInitDialog();
}

void CAboutDlg::PlaceControls() {
    const DialogUnits du(font());
    setFixedSize(du.ToPixelsX(235), du.ToPixelsY(60));
    icon->setGeometry(du.ToPixels({11, 17, 20, 20}));
    const int side = std::min(icon->width(), icon->height());
    icon->setPixmap(ApplicationIcon().pixmap(QSize(side, side), icon->devicePixelRatioF()));
    notice_->setGeometry(du.ToPixels({40, 45, 188, 8}));
    ok->setGeometry(du.ToPixels({178, 6, 50, 16}));
    edit->setGeometry(du.ToPixels({39, 19, 134, 14}));
}

void CAboutDlg::DrawFieldOnBackground() {
    // A line edit fills itself with the base colour (white in most themes) even without a
    // frame; the name is shown as text on the box, so its base is the box's background.
    QPalette fieldPalette = edit->palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        fieldPalette.setBrush(group, QPalette::Base, palette().brush(group, QPalette::Window));
    edit->setPalette(fieldPalette);
}

bool CAboutDlg::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // A new theme or palette brings a new background.
    if (event->type() == QEvent::PaletteChange && edit != nullptr) DrawFieldOnBackground();
    // As the main window: a font set after start changes the dialog units.
    const bool fontChanged =
        event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange;
    if (fontChanged && edit != nullptr) PlaceControls();  // the last control created
    return handled;
}

void CAboutDlg::OnInitDialog() {
    edit->setText(ToQString(kProgramTitle));
    ok->setFocus();  // the first control with a tab stop
}

}  // namespace rqt60

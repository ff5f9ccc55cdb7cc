// CAboutDlg: the About box, from its template: the icon, the program's name in a read-only
// edit, a one-line notice and OK.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace rqt60 {

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QLineEdit* nameEdit() const { return edit; }  // control 1003
    QLabel* notice() const { return notice_; }
    QPushButton* okButton() const { return ok; }

  protected:
    bool event(QEvent* event) override;

  private:
    // The controls at the template's positions, in dialog units of the current font.
    void PlaceControls();
    void DrawFieldOnBackground();
    void OnInitDialog();

    QLabel* icon = nullptr;
    QLabel* notice_ = nullptr;
    QPushButton* ok = nullptr;
    QLineEdit* edit = nullptr;
};

// The notice: the program's version, and whether the build carries generated test firmware
// images.
QString AboutNotice();

}  // namespace rqt60

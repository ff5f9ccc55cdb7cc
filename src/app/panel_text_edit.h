// A read-only multi-line text field that draws its border as the style draws a line edit's,
// around the whole widget, and keeps its text area a pixel clear of it. A plain QPlainTextEdit
// loses its top and right border at fractional scale factors (150 %: QT_FONT_DPI=144): the
// frame's lines fall between device pixels and the text area, placed on its own rounding, is
// drawn over them. This one's border is the one the status line has, and nothing is drawn on it.
#pragma once

#include <QPlainTextEdit>

namespace rqt60 {

class PanelTextEdit : public QPlainTextEdit {
  public:
    explicit PanelTextEdit(QWidget* parent = nullptr);

  protected:
    bool event(QEvent* event) override;

  private:
    void KeepTextClearOfBorder();
};

}  // namespace rqt60

// Dialog-unit geometry: the forms keep their template positions, converted by the metrics of the
// font they are shown in, so the arrangement holds at any font size and DPI.
#pragma once

#include <QFont>
#include <QRect>

namespace rqt60 {

// A rectangle in dialog units: x, y, width, height.
struct DialogRect {
    int x, y, width, height;
};

// Horizontal unit: a quarter of the font's average character width; vertical: an eighth of
// its height.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int averageCharWidth, int charHeight)
        : baseX_(averageCharWidth), baseY_(charHeight) {}

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QRect ToPixels(const DialogRect& r) const;
    int baseX() const { return baseX_; }
    int baseY() const { return baseY_; }

  private:
    int baseX_;
    int baseY_;
};

}  // namespace rqt60

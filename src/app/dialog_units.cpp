#include "app/dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace rqt60 {

namespace {
// Rounded units * base / divisor, as a dialog manager scales its templates.
int Scale(int units, int base, int divisor) {
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}
}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width over both alphabets, rounded, is the customary base width.
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX_ = (alphabet / 26 + 1) / 2;
    baseY_ = metrics.height();
    if (baseX_ < 1) baseX_ = 1;
    if (baseY_ < 1) baseY_ = 1;
}

int DialogUnits::ToPixelsX(int units) const {
    return Scale(units, baseX_, 4);
}
int DialogUnits::ToPixelsY(int units) const {
    return Scale(units, baseY_, 8);
}

QRect DialogUnits::ToPixels(const DialogRect& r) const {
    return QRect(ToPixelsX(r.x), ToPixelsY(r.y), ToPixelsX(r.width), ToPixelsY(r.height));
}

}  // namespace rqt60

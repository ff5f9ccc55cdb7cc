/*
 * Renders one SVG resource on demand through a custom icon engine that QIcon calls for pixmaps.
 * Painting converts its logical rectangle to device pixels and takes the same route as a direct
 * pixmap request, so both share entries in QPixmapCache. Clones of the engine share one parsed
 * renderer; if that is invalid, the engine reports itself null and returns empty pixmaps.
 */
#include "app/app_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <memory>

namespace rqt60 {

namespace {

class SvgIconEngine : public QIconEngine {
  public:
    explicit SvgIconEngine(std::shared_ptr<QSvgRenderer> renderer)
        : renderer_(std::move(renderer)) {}

    QIconEngine* clone() const override { return new SvgIconEngine(renderer_); }
    bool isNull() override { return !renderer_->isValid(); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // At scale 2 a 20 by 20 rectangle asks for 40 by 40 pixels; setting the ratio to 2 gives
        // that pixmap a logical size of 20 by 20 again.
        const qreal scale = painter->device()->devicePixelRatio();
        QPixmap drawn = pixmap(rect.size() * scale, mode, state);
        drawn.setDevicePixelRatio(scale);
        painter->drawPixmap(rect, drawn);
    }

    // `size` is in device pixels: QIcon asks for the logical size times the scale factor.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        if (size.isEmpty() || !renderer_->isValid()) return {};
        // The state is left out of the key because it does not change the drawing.
        const QString key = QStringLiteral("rqt60-icon-%1x%2-%3")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(static_cast<int>(mode));
        QPixmap cached;
        if (QPixmapCache::find(key, &cached)) return cached;

        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show wherever the SVG paints
        // nothing.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is moved from.
            QPainter painter(&image);
            renderer_->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        QPixmap drawn = QPixmap::fromImage(std::move(image));
        if (mode != QIcon::Normal) {
            // As Qt's own engines do: the style greys out a disabled icon.
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        }
        QPixmapCache::insert(key, drawn);
        return drawn;
    }

    // Offered to window systems that pick a size from a list (X11's _NET_WM_ICON).
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : {16, 24, 32, 48, 64, 128, 256}) sizes.append(QSize(side, side));
        return sizes;
    }

  private:
    std::shared_ptr<QSvgRenderer> renderer_;
};

}  // namespace

QIcon ApplicationIcon() {
    // QIcon takes ownership of the engine.
    return QIcon(new SvgIconEngine(
        std::make_shared<QSvgRenderer>(QStringLiteral(":/icons/rqt60-updater.svg"))));
}

}  // namespace rqt60

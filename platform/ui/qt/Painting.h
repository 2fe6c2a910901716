// Private to platform/ui: the Qt side of GraphicsContext and Image.
#pragma once

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include <array>
#include <memory>
#include <vector>

// View point (x, y) lands on Qt's (x + ox, sy * y + oy): sy is 1 for a
// flipped view and -1 for an unflipped one, whose y axis points up.
struct platform::ui::GraphicsContext::Impl {
    QPainter* painter = nullptr;
    bool flipped = false;
    double ox = 0, oy = 0, sy = -1;
    std::vector<std::array<double, 2>> saved;

    QPointF map(Point p) const { return QPointF(p.x + ox, sy * p.y + oy); }
    QRectF map(const Rect& r) const {
        double top = sy > 0 ? r.origin.y + oy : oy - (r.origin.y + r.size.height);
        return QRectF(r.origin.x + ox, top, r.size.width, r.size.height);
    }

    // For a view: bounds is the view's bounds rectangle.
    static std::unique_ptr<Impl> forView(QPainter* p, bool flipped, const Rect& bounds) {
        auto impl = std::make_unique<Impl>();
        impl->painter = p;
        impl->flipped = flipped;
        impl->ox = -bounds.origin.x;
        impl->sy = flipped ? 1 : -1;
        impl->oy = flipped ? -bounds.origin.y : bounds.origin.y + bounds.size.height;
        return impl;
    }
};

struct platform::ui::Image::Impl {
    QImage image;
};

namespace platform::ui::detail {
QPainter::CompositionMode qtComposition(CompositeOp op);
// The image's pixels as a QImage (an empty one for a null image).
inline const QImage& qimage(const Image& image) { return image.impl().image; }
Ref<Image> imageFromQImage(QImage image);
}   // namespace platform::ui::detail

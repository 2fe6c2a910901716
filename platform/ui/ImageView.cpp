/*
 * Draws one image inside an optional frame, and supplies the placement arithmetic that image cells
 * share. The setters store a value and ask for a redraw; drawRect then paints the frame first and
 * the image over it, taking the position from imageRect, which insets the bounds by the frame and
 * calls placeImage. The placement is not cached, so a new image or size takes effect at the next
 * drawing.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace platform::ui {

ImageView::ImageView() : ImageView(Rect()) {}

ImageView::ImageView(const Rect& frame) : Control(frame) {}

void ImageView::setImage(const Ref<Image>& image) {
    image_ = image;
    setNeedsDisplay();
}

void ImageView::setImageScaling(ImageScaling s) {
    scaling_ = s;
    setNeedsDisplay();
}

void ImageView::setImageAlignment(ImageAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void ImageView::setImageTransform(ImageTransform t) {
    transform_ = t;
    setNeedsDisplay();
}

void ImageView::setImageFrameStyle(ImageFrameStyle s) {
    frameStyle_ = s;
    setNeedsDisplay();
}

Rect placeImage(Size s, const Rect& area, ImageScaling scaling, ImageAlignment alignment) {
    switch (scaling) {
    case ImageScaling::AxesIndependently: return area;
    case ImageScaling::None: break;
    case ImageScaling::ProportionallyDown:
        // An image that already fits keeps its size; a larger one falls through to be shrunk by
        // the rule below.
        if (s.width <= area.width() && s.height <= area.height()) break;
        [[fallthrough]];
    case ImageScaling::ProportionallyUpOrDown: {
        if (s.width <= 0 || s.height <= 0) return Rect();
        // The smaller ratio makes both sides fit: 100 by 50 in a 50 by 50 area gives min(0.5, 1) =
        // 0.5, so 50 by 25, centred 12.5 below the top.
        double k = std::min(area.width() / s.width, area.height() / s.height);
        s = Size{s.width * k, s.height * k};
        break;
    }
    }
    // Flipped: "top" is the smaller y.
    double left = area.minX(), right = area.maxX() - s.width, midX = area.minX() + (area.width() - s.width) / 2;
    // With scaling None the image may exceed the area; the centring offsets then go negative and
    // it sticks out equally on both sides.
    double top = area.minY(), bottom = area.maxY() - s.height, midY = area.minY() + (area.height() - s.height) / 2;
    double x = midX, y = midY;
    switch (alignment) {
    case ImageAlignment::Center: break;
    case ImageAlignment::Top: y = top; break;
    case ImageAlignment::TopLeft: x = left, y = top; break;
    case ImageAlignment::TopRight: x = right, y = top; break;
    case ImageAlignment::Left: x = left; break;
    case ImageAlignment::Bottom: y = bottom; break;
    case ImageAlignment::BottomLeft: x = left, y = bottom; break;
    case ImageAlignment::BottomRight: x = right, y = bottom; break;
    case ImageAlignment::Right: x = right; break;
    }
    return Rect(x, y, s.width, s.height);
}

Rect ImageView::imageRect() const {
    if (!image_) return Rect();
    double inset = frameStyle_ == ImageFrameStyle::None ? 0 : (frameStyle_ == ImageFrameStyle::Photo ? 3 : 2);
    Rect area = bounds().insetBy(inset, inset);
    return placeImage(image_->size(), area, scaling_, alignment_);
}

void ImageView::drawRect(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    switch (frameStyle_) {
    case ImageFrameStyle::None: break;
    case ImageFrameStyle::Photo:
        ctx.fillRect(b, Color::whiteColor());
        ctx.strokeRect(b, Color::black());
        break;
    case ImageFrameStyle::GrayBezel:
    case ImageFrameStyle::Button: ctx.strokeRect(b, Color::controlShadowColor()); break;
    case ImageFrameStyle::Groove:
        ctx.strokeRect(b, Color::controlShadowColor());
        ctx.strokeRect(b.insetBy(1, 1), Color::controlHighlightColor());
        break;
    }
    if (!image_) return;
    // A disabled view takes precedence: with Offline it is drawn at 0.5, not 0.3.
    double alpha = !isEnabled() || transform_ == ImageTransform::Disabled ? 0.5
                   : transform_ == ImageTransform::Offline                ? 0.3
                                                                          : 1.0;
    if (transform_ != ImageTransform::Selected) {
        ctx.drawImage(*image_, imageRect(), Rect(), CompositeOp::SourceOver, alpha);
        return;
    }
    // Selected: the image's own pixels darkened, not what lies behind them.
    QImage dark = detail::qimage(*image_).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // The inner scope ends the painter before dark is handed on as an image.
        QPainter p(&dark);
        // SourceAtop leaves the alpha of each pixel as it was, so transparent areas stay
        // transparent. Black at 90 of 255 keeps about 65 percent of the colour beneath, taking
        // opaque white to about 165.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(dark.rect(), QColor(0, 0, 0, 90));
    }
    ctx.drawImage(*detail::imageFromQImage(dark), imageRect(), Rect(), CompositeOp::SourceOver, alpha);
}

}   // namespace platform::ui

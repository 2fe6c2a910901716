#include "platform/ui/ImageCell.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <algorithm>

namespace platform::ui {

ImageCell::ImageCell() { setType(CellType::Image); }

ImageCell::ImageCell(const Ref<Image>& image) : ImageCell() { setImage(image); }

Ref<Cell> ImageCell::copy() const { return std::make_shared<ImageCell>(*this); }

void ImageCell::setImageScaling(ImageScaling s) {
    scaling_ = s;
    changed();
}

void ImageCell::setImageAlignment(ImageAlignment a) {
    alignment_ = a;
    changed();
}

Size ImageCell::cellSize() const {
    if (!image()) return Size{0, 0};
    return image()->size();
}

Rect ImageCell::imageRectForBounds(const Rect& bounds) const {
    if (!image()) return Rect();
    Rect area = bounds;
    Size s = image()->size();
    switch (scaling_) {
    case ImageScaling::AxesIndependently: return area;
    case ImageScaling::None: break;
    case ImageScaling::ProportionallyDown:
        if (s.width <= area.width() && s.height <= area.height()) break;
        [[fallthrough]];
    case ImageScaling::ProportionallyUpOrDown: {
        if (s.width <= 0 || s.height <= 0) return Rect();
        double k = std::min(area.width() / s.width, area.height() / s.height);
        s = Size{s.width * k, s.height * k};
        break;
    }
    }
    // Cells are drawn in flipped views: "top" is the smaller y.
    double left = area.minX(), right = area.maxX() - s.width, midX = area.minX() + (area.width() - s.width) / 2;
    double top = area.minY(), bottom = area.maxY() - s.height, midY = area.minY() + (area.height() - s.height) / 2;
    double x = midX, y = midY;
    switch (alignment_) {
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

void ImageCell::drawInteriorWithFrame(GraphicsContext& context, const Rect& frame, View&) {
    if (!image()) return;
    Rect into = imageRectForBounds(frame);
    if (into.isEmpty()) return;
    context.drawImage(*image(), into, Rect(), CompositeOp::SourceOver, isEnabled() ? 1.0 : 0.5);
}

} // namespace platform::ui

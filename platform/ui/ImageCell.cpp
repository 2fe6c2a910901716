/*
 * Draws a cell's image by handing its size, the frame and the stored scaling and alignment to
 * placeImage, the same geometry ImageView uses. Without an image the cell measures zero and draws
 * nothing.
 */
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
    return placeImage(image()->size(), bounds, scaling_, alignment_);
}

void ImageCell::drawInteriorWithFrame(GraphicsContext& context, const Rect& frame, View&) {
    if (!image()) return;
    Rect into = imageRectForBounds(frame);
    // placeImage gives an empty rectangle for, say, a zero-sized image that must be scaled, so
    // there is nothing to draw.
    if (into.isEmpty()) return;
    context.drawImage(*image(), into, Rect(), CompositeOp::SourceOver, isEnabled() ? 1.0 : 0.5);
}

}   // namespace platform::ui

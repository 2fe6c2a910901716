/*
 * Draws a list row as an optional image at the left, the text truncated in its middle, and an
 * arrow at the right unless the row is a leaf. Measuring, placing the title and drawing rely on
 * the same two widths, the arrow's and the image's with its gap, so a change to one of them has to
 * be carried to the others. Painting goes from back to front: selection, image, arrow, then the
 * text in the room left between them.
 */
#include "platform/ui/BrowserCell.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

constexpr double kArrowWidth = 12;
constexpr double kImageGap = 3;

Ref<Image> makeArrow(const Color& c) {
    auto img = std::make_shared<Image>(Size{7, 9});
    img->draw([&](GraphicsContext& g) { g.fillPolygon({{0.5, 0.5}, {6.5, 4.5}, {0.5, 8.5}}, c); });
    return img;
}

}   // namespace

BrowserCell::BrowserCell(const std::string& text) : Cell(text) { setLineBreakMode(LineBreakMode::TruncateMiddle); }

Ref<Cell> BrowserCell::copy() const { return std::make_shared<BrowserCell>(*this); }

Ref<Image> BrowserCell::branchImage() {
    // Built on the first call and shared from then on, so rows get the same image object and must
    // not draw into it.
    static Ref<Image> img = makeArrow(Color::white(0.35));
    return img;
}

Ref<Image> BrowserCell::highlightedBranchImage() {
    static Ref<Image> img = makeArrow(Color::whiteColor());
    return img;
}

Color BrowserCell::textColorForDrawing() const {
    if (!isEnabled()) return Color::disabledControlTextColor();
    return isHighlighted() ? Color::selectedTextColor() : Color::controlTextColor();
}

Size BrowserCell::cellSizeForBounds(const Rect& bounds) const {
    Size s = Cell::cellSizeForBounds(bounds);
    double extra = (leaf_ ? 0 : kArrowWidth) + (image() ? image()->size().width + kImageGap : 0);
    // A branch with an image 16 wide needs 12 + 16 + 3 = 31 more than its text, but never gets
    // more than the bounds offer.
    s.width = std::min(bounds.width(), s.width + extra);
    if (image()) s.height = std::max(s.height, image()->size().height);
    return s;
}

Rect BrowserCell::titleRectForBounds(const Rect& bounds) const {
    Rect r = Cell::titleRectForBounds(bounds);
    // The plain image is measured even while the alternate one is drawn, so the text does not
    // shift when the row is highlighted.
    double left = image() ? image()->size().width + kImageGap : 0;
    double right = leaf_ ? 0 : kArrowWidth;
    // In a row too narrow for image and arrow the width stops at 0 instead of turning negative.
    return Rect(r.minX() + left, r.minY(), std::max(0.0, r.width() - left - right), r.height());
}

void BrowserCell::drawInteriorWithFrame(GraphicsContext& ctx, const Rect& frame, View& view) {
    if (isHighlighted()) ctx.fillRect(frame, Color::selectedControlColor());
    if (Ref<Image> img = isHighlighted() && alternateImage_ ? alternateImage_ : image()) {
        Size s = img->size();
        double y = frame.minY() + std::floor((frame.height() - s.height) / 2);
        ctx.drawImage(*img, Rect(frame.minX() + 2, y, s.width, s.height));
    }
    if (!leaf_) {
        Ref<Image> arrow = isHighlighted() ? highlightedBranchImage() : branchImage();
        Size s = arrow->size();
        double y = frame.minY() + std::floor((frame.height() - s.height) / 2);
        ctx.drawImage(*arrow, Rect(frame.maxX() - kArrowWidth + 2, y, s.width, s.height));
    }
    Rect tr = titleRectForBounds(frame);
    double lh = std::ceil(font().lineHeight());
    // Centres the single line in a taller row: with a height of 20 and a line of 15 it moves down
    // by floor(2.5) = 2.
    if (tr.height() > lh) tr = Rect(tr.minX(), tr.minY() + std::floor((tr.height() - lh) / 2), tr.width(), lh);
    (void)view;
    ctx.drawString(stringValue(), tr, font(), textColorForDrawing(), alignment(), lineBreakMode());
}

}   // namespace platform::ui

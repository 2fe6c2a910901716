/*
 * Keeps the shelf's row and column counts in step with its frame and paints its background.
 */
#include "views/TYShelfMatrix.h"

#include "platform/ui/GraphicsContext.h"

#include <cmath>

namespace tessaray {

TYShelfMatrix::TYShelfMatrix(const platform::ui::Rect& frame, int rows, double cellWidth, double cellHeight)
    : View(frame), rows_(rows), cellWidth_(cellWidth), cellHeight_(cellHeight) {
    setAutoresizingMask(platform::ui::ViewWidthSizable);
}

// Partial columns are dropped: width 250 with cells of 100 gives 2. The result is at least 1,
// whereas realignSelf() can bring the rows down to 0.
int TYShelfMatrix::shelfCols() const {
    return cellWidth_ > 0 ? std::max(1, static_cast<int>(frame().size.width / cellWidth_)) : 1;
}

void TYShelfMatrix::realignSelf() {
    if (cellHeight_ > 0) rows_ = static_cast<int>(std::floor(frame().size.height / cellHeight_));
    setNeedsDisplay();
}

void TYShelfMatrix::drawRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& dirty) {
    context.fillRect(dirty, background_);
}

} // namespace tessaray

/*
 * Paints the area behind a viewer's two panes and passes layout and mouse events on to the display
 * manager. The manager is held weakly, so each handler locks it once and works without it when it
 * is gone.
 */
#include "views/TYSplitView.h"

#include "platform/ui/GraphicsContext.h"
#include "views/TYDisplayManager.h"
#include "views/TYViewerGlobals.h"

namespace tessaray {

TYSplitView::TYSplitView(const platform::ui::Rect& frame) : View(frame) {
    setAutoresizingMask(platform::ui::ViewWidthSizable | platform::ui::ViewHeightSizable);
    setAutoresizesSubviews(true);
}

void TYSplitView::drawRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& dirty) {
    // The view reports itself opaque, so the whole dirty area has to be filled, even with fewer
    // than two subviews.
    context.fillRect(dirty, viewerGlobals().bckgdColor);
    if (subviews().size() < 2) return;
    const auto& upper = subviews()[0]->frame();
    const auto& lower = subviews()[1]->frame();
    double y = std::min(upper.origin.y, lower.origin.y + lower.size.height);
    drawDividerInRect(context, platform::ui::Rect(0, y, bounds().size.width, dividerThickness()));
}

void TYSplitView::drawDividerInRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& rect) {
    context.fillRect(rect, viewerGlobals().bckgdColor);
}

void TYSplitView::resizeSubviewsWithOldSize(platform::ui::Size oldSize) {
    if (auto manager = displayManager()) {
        // The manager places the panes first and is told afterwards, so its second call sees the
        // new frames.
        manager->splitViewResizeSubviewsWithOldSize(oldSize);
        manager->splitViewDidResizeSubviews();
    } else {
        View::resizeSubviewsWithOldSize(oldSize);
    }
}

void TYSplitView::mouseDown(const platform::ui::Event& event) {
    // This strong reference keeps the manager alive through the base handler, so the start and
    // finish calls reach the same object.
    auto manager = displayManager();
    if (manager) manager->splitAdjustStarted();
    View::mouseDown(event);
    if (manager) manager->splitAdjustFinished();
    if (window()) window()->contentView()->setNeedsDisplay();
}

} // namespace tessaray

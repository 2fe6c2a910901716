/*
 * Draws the viewer's divider and reports its drags to the manager, or just drags when there is
 * none.
 */
#include "tessaray/views/TYSplitView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {

TYSplitView::TYSplitView(const platform::ui::Rect& frame) : SplitView(frame) {
    setAutoresizingMask(platform::ui::ViewWidthSizable | platform::ui::ViewHeightSizable);
    setAutoresizesSubviews(true);
}

void TYSplitView::drawDividerInRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& rect) {
    // The fill comes first because the base class draws on top; the other way round it would cover
    // that drawing.
    context.fillRect(rect, viewerGlobals().bckgdColor);
    SplitView::drawDividerInRect(context, rect);
}

void TYSplitView::mouseDown(const platform::ui::Event& event) {
    // This reference keeps the manager alive through the drag, so start and finish reach the same
    // one even if the link is reset meanwhile.
    auto manager = displayManager();
    if (manager) manager->splitAdjustStarted();
    SplitView::mouseDown(event);
    if (manager) manager->splitAdjustFinished();
    if (window()) window()->contentView()->setNeedsDisplay();
}

}   // namespace tessaray

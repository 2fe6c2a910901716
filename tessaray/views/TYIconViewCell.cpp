/*
 * Colours a grid cell by its selection, its window's key state and a hovering drag. The background
 * and the hover box both choose between two selection colours through inKeyWindow(), so they
 * change together when the window gains or loses key state.
 */
#include "tessaray/views/TYIconViewCell.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYIconMatrix.h"
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {

using platform::Ref;
using platform::ui::Color;
using platform::ui::Rect;

Ref<platform::ui::Cell> TYIconViewCell::copy() const { return platform::make<TYIconViewCell>(*this); }

bool TYIconViewCell::inKeyWindow() const {
    auto matrix = parentMatrix();
    // A cell without a matrix, or whose matrix is in no window, counts as not key and gets the
    // quieter colour.
    auto* win = matrix ? matrix->window() : nullptr;
    return win && win->isKeyWindow();
}

Color TYIconViewCell::cellBackgroundColor() const {
    if (!selected()) return Color::whiteColor();
    const auto& globals = viewerGlobals();
    return inKeyWindow() ? globals.selectedMainCellBckgdColor : globals.selectedCellBckgdColor;
}

Rect TYIconViewCell::dropHoverRect() const {
    const double side = viewerGlobals().tyImageSize;
    // With a tyImageSize of 48, an icon rect at 10, 100 that is 64 wide gives a box at 10, 52
    // measuring 64 by 48.
    return Rect(iconRect_.origin.x, iconRect_.origin.y - side, iconRect_.size.width, side);
}

void TYIconViewCell::drawInteriorWithFrame(platform::ui::GraphicsContext& context, const Rect& frame,
                                           platform::ui::View& controlView) {
    // Painted before the base class draws, so that the icon and name land on top of the box.
    if (isOpen_) {
        const auto& globals = viewerGlobals();
        const Rect box = dropHoverRect();
        context.fillRect(box, inKeyWindow() ? globals.selectedMainCellBckgdColor : globals.selectedCellBckgdColor);
        context.strokeRect(box, globals.selectedCellOutlColor, 1);
    }
    TYIconCell::drawInteriorWithFrame(context, frame, controlView);
}

bool TYIconViewCell::shouldHighlightText() const {
    // The computer item's name is never shown highlighted.
    return !(fileRep_ && fileRep_->fileType() == TYFileType::Computer);
}

}   // namespace tessaray

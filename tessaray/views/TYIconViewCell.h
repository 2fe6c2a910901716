// The cell of the icon viewer's grid: an icon cell whose selected state is
// a coloured background (the key window's selection colour, or the quieter
// one of other windows) rather than the highlight image, and which shows a
// coloured, outlined box behind the icon while a drag hovers over it. The
// computer item never gets a highlighted name. Main thread.
#pragma once

#include "tessaray/views/TYIconCell.h"

namespace tessaray {

class TYIconViewCell : public TYIconCell {
public:
    TYIconViewCell() = default;
    TYIconViewCell(const TYIconViewCell& other) = default;
    platform::Ref<platform::ui::Cell> copy() const override;

    bool needsHighlight() const override { return false; }
    platform::ui::Color cellBackgroundColor() const override;
    void drawInteriorWithFrame(platform::ui::GraphicsContext& context, const platform::ui::Rect& frame,
                               platform::ui::View& controlView) override;
    bool shouldHighlightText() const override;

    // The box drawn behind the icon while a drag hovers over the cell.
    platform::ui::Rect dropHoverRect() const;
    // Whether the window of the parent matrix is the key window.
    bool inKeyWindow() const;

    std::string className() const override { return "TYIconViewCell"; }
};

}   // namespace tessaray

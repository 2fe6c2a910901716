// Image cells: a cell that draws one image scaled and aligned in its frame
// (the icon column of a list, for instance). Its object value is the image.
#pragma once

#include "platform/ui/Cell.h"
#include "platform/ui/ImageView.h"

namespace platform::ui {

class ImageCell : public Cell {
public:
    ImageCell();
    explicit ImageCell(const Ref<Image>& image);
    ImageCell(const ImageCell& other) = default;
    Ref<Cell> copy() const override;

    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling s);
    ImageAlignment imageAlignment() const { return alignment_; }
    void setImageAlignment(ImageAlignment a);

    // Where the image is drawn in the frame (empty without an image).
    Rect imageRectForBounds(const Rect& bounds) const override;
    Size cellSize() const override;
    void drawInteriorWithFrame(GraphicsContext& context, const Rect& frame, View& controlView) override;

private:
    ImageScaling scaling_ = ImageScaling::ProportionallyDown;
    ImageAlignment alignment_ = ImageAlignment::Center;
};

}   // namespace platform::ui

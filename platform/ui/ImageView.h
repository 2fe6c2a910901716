// Image views: one image, scaled and aligned in the view, with an optional frame.
#pragma once

#include "platform/ui/Control.h"

namespace platform::ui {

enum class ImageScaling { ProportionallyDown, AxesIndependently, None, ProportionallyUpOrDown };
enum class ImageAlignment { Center, Top, TopLeft, TopRight, Left, Bottom, BottomLeft, BottomRight, Right };

// Where an image of size s is drawn inside area (flipped: top is the
// smaller y), scaled and aligned as given; empty for a zero-sized image
// that must be scaled.
Rect placeImage(Size s, const Rect& area, ImageScaling scaling, ImageAlignment alignment);
enum class ImageFrameStyle { None, Photo, GrayBezel, Groove, Button };
// How the image is drawn: as it is, dimmed (disabled), faded (offline) or
// darkened (selected).
enum class ImageTransform { None, Disabled, Offline, Selected };

class ImageView : public Control {
public:
    ImageView();
    explicit ImageView(const Rect& frame);

    Ref<Image> image() const { return image_; }
    void setImage(const Ref<Image>& image);
    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling s);
    ImageAlignment imageAlignment() const { return alignment_; }
    void setImageAlignment(ImageAlignment a);
    ImageFrameStyle imageFrameStyle() const { return frameStyle_; }
    void setImageFrameStyle(ImageFrameStyle s);
    ImageTransform imageTransform() const { return transform_; }
    void setImageTransform(ImageTransform t);
    bool isEditable() const { return editable_; }
    void setEditable(bool flag) { editable_ = flag; }
    // Where the image is drawn (own coordinates).
    Rect imageRect() const;

    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    Ref<Image> image_;
    ImageScaling scaling_ = ImageScaling::ProportionallyDown;
    ImageAlignment alignment_ = ImageAlignment::Center;
    ImageFrameStyle frameStyle_ = ImageFrameStyle::None;
    ImageTransform transform_ = ImageTransform::None;
    bool editable_ = false;
};

}   // namespace platform::ui

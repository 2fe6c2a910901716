// An icon picture at the program's icon size with its derived forms (half
// transparent, over the background, 16 by 16), each made on first use and
// kept; and the program's named images, cached by name and scaled to the
// icon size. Main thread.
#pragma once

#include "platform/core/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <string>

namespace tessaray {

class TYImage : public platform::Object {
public:
    explicit TYImage(platform::Ref<platform::ui::Image> image);
    // An icon as a model service answers it: a TYImage stays one, a platform
    // image is wrapped; anything else is none.
    static platform::Ref<TYImage> fromObject(const platform::Ref<platform::Object>& object);

    // The wrapped image.
    platform::Ref<platform::ui::Image> image() const { return image_; }
    // A copy at half opacity.
    platform::Ref<platform::ui::Image> disabledImage();
    // A copy composited over the viewer background colour.
    platform::Ref<platform::ui::Image> opaqueImage();
    // The image at 16 by 16 points, and the same at half opacity.
    platform::Ref<platform::ui::Image> smallImage();
    platform::Ref<platform::ui::Image> disabledSmallImage();

    // The named image of the program's resources at the icon size, cached by
    // name; a drawn stand-in when the resources have none. "hilite" is kept
    // at its own size.
    static platform::Ref<TYImage> named(const std::string& name);
    static platform::Ref<TYImage> hilite() { return named("hilite"); }
    static platform::Ref<TYImage> doc() { return named("doc"); }
    static platform::Ref<TYImage> defaultUnknownIcon() { return named("defaultUnknownIcon"); }
    // Forgets the cached named images (the icon size changed; tests).
    static void flushCache();

    std::string className() const override { return "TYImage"; }

private:
    platform::Ref<platform::ui::Image> image_, disabled_, opaque_, small_, disabledSmall_;
};

} // namespace tessaray

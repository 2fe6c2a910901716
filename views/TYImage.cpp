/*
 * Supplies icon pictures by name and derives variants of them on demand. A lookup by name goes
 * through one process-wide map, then the program's resources, then a drawing made here, so each
 * name ends up with an entry. The icon size is read only when an entry is made, which is why
 * entries must be flushed before a new size shows. The derived forms live in the icon object
 * itself and, once made, are not rebuilt.
 */
#include "views/TYImage.h"

#include "platform/ui/GraphicsContext.h"
#include "views/TYViewerGlobals.h"

#include <map>

namespace tessaray {

using platform::Ref;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

std::map<std::string, Ref<TYImage>>& cache() {
    static std::map<std::string, Ref<TYImage>> images;
    return images;
}

// The stand-ins drawn when the resources hold no image of the name.
Ref<Image> drawnImage(const std::string& name, double side) {
    // With side 32 this is a 52 by 36 plate, wider than the icon it is sized from.
    if (name == "hilite") {
        auto image = std::make_shared<Image>(Size{side + 20, side + 4});
        image->draw([&](platform::ui::GraphicsContext& c) {
            c.fillRoundedRect(Rect(0, 0, side + 20, side + 4), 6, Color::rgb(0.55, 0.63, 0.78, 0.6));
        });
        return image;
    }
    auto image = std::make_shared<Image>(Size{side, side});
    const bool unknown = name == "defaultUnknownIcon";
    image->draw([&](platform::ui::GraphicsContext& c) {
        // For side 32 the inset is 4, the page 24 wide from x 4 to 28, and the fold 8, so the
        // triangle joins (20, 32), (28, 24) and (28, 32).
        const double inset = side / 8;
        const Rect page(inset, 0, side - 2 * inset, side);
        c.fillRect(page, unknown ? Color::lightGray() : Color::whiteColor());
        c.strokeRect(page, Color::gray());
        const double fold = side / 4;
        c.fillPolygon({{page.maxX() - fold, page.maxY()}, {page.maxX(), page.maxY() - fold},
                       {page.maxX(), page.maxY()}},
                      Color::white(0.8));
    });
    return image;
}

} // namespace

TYImage::TYImage(Ref<Image> image) : image_(std::move(image)) {}

Ref<TYImage> TYImage::fromObject(const Ref<platform::Object>& object) {
    if (auto image = std::dynamic_pointer_cast<TYImage>(object)) return image;
    if (auto image = std::dynamic_pointer_cast<Image>(object)) return platform::make<TYImage>(image);
    return nullptr;
}

Ref<Image> TYImage::disabledImage() {
    if (!disabled_ && image_) disabled_ = image_->withAlpha(0.5);
    return disabled_;
}

// The background colour is baked in on first use; a later change of that colour does not reach a
// form already made.
Ref<Image> TYImage::opaqueImage() {
    if (!opaque_ && image_) {
        const Size size = image_->size();
        auto image = std::make_shared<Image>(size);
        auto source = image_;
        image->draw([&](platform::ui::GraphicsContext& c) {
            c.fillRect(Rect(0, 0, size.width, size.height), viewerGlobals().bckgdColor);
            c.drawImage(*source, Rect(0, 0, size.width, size.height));
        });
        opaque_ = image;
    }
    return opaque_;
}

Ref<Image> TYImage::smallImage() {
    if (!small_ && image_) small_ = image_->scaledTo(Size{16, 16});
    return small_;
}

Ref<Image> TYImage::disabledSmallImage() {
    // Calling smallImage() fills small_ as a side effect, which is what makes the dereference
    // after it valid.
    if (!disabledSmall_ && smallImage()) disabledSmall_ = small_->withAlpha(0.5);
    return disabledSmall_;
}

Ref<TYImage> TYImage::named(const std::string& name) {
    auto& images = cache();
    if (auto it = images.find(name); it != images.end()) return it->second;
    const double side = viewerGlobals().tyImageSize > 0 ? viewerGlobals().tyImageSize : 32;
    Ref<Image> image = Image::named(name);
    // Scaling would force a square, so "hilite" is left out.
    if (image && name != "hilite") image = image->scaledTo(Size{side, side});
    if (!image) image = drawnImage(name, side);
    auto made = platform::make<TYImage>(image);
    images[name] = made;
    return made;
}

void TYImage::flushCache() { cache().clear(); }

} // namespace tessaray

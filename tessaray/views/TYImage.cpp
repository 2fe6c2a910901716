/*
 * Wraps a platform image and makes derived copies of it on demand, each kept in the wrapper after
 * the first request. The function named ties the parts together: it looks in the shared cache, and
 * on a miss fetches the resource image, applies the size rule from the table and caches a new
 * wrapper. The icon size is read at that moment, so named does not resize images that are already
 * cached.
 */
#include "tessaray/views/TYImage.h"

#include "platform/core/Log.h"
#include "platform/ui/GraphicsContext.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <cmath>

namespace tessaray {

using platform::Ref;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

// How a named image is sized: scaled to the icon size plus an extra width
// and height, or left at its own size.
struct SizeRule {
    // When false, the extras are ignored and the image keeps its own size.
    bool scaled;
    double extraWidth, extraHeight;
};
constexpr SizeRule kOwn{false, 0, 0};
constexpr SizeRule kIcon{true, 0, 0};

// The order here is also the order of namedImageNames. With an icon size of 48, "hilite" becomes
// 48 + 18 = 66 wide and 48 + 4 = 52 high.
const std::vector<std::pair<std::string, SizeRule>>& namedImageRules() {
    static const std::vector<std::pair<std::string, SizeRule>> rules{
        {"YellowDot", kOwn},
        {"Dash", kOwn},
        {"Dash_small", kOwn},
        {"TYMenuImage", kIcon},
        {"arrow", kOwn},
        {"badFolder", kIcon},
        {"check", kOwn},
        {"clockbits", kOwn},
        {"computeSize", kOwn},
        {"computeSizeD", kOwn},
        {"defaultUnixIcon", kIcon},
        {"defaultUnknownIcon", kIcon},
        {"depositFolder", kIcon},
        {"dir", kIcon},
        {"doc", kIcon},
        {"floppy", kIcon},
        {"folderimage", kIcon},
        {"disabledFolder", kIcon},
        {"hilite", {true, 18, 4}},
        {"homeFolder", kIcon},
        {"link_icon", kIcon},
        {"linkcursor", kIcon},
        {"linkfile", kIcon},
        {"linkfolder", kIcon},
        {"links", kIcon},
        {"machine", kIcon},
        {"computer", kIcon},
        {"miniCompress", kOwn},
        {"miniicon", kOwn},
        {"movingCursor1", kOwn},
        {"movingCursor2", kOwn},
        {"multiple", kIcon},
        {"plock", kOwn},
        {"ro", kOwn},
        {"scriptfile", kIcon},
        {"splitButton", kIcon},
        {"unknownIcon", kIcon},
        {"unknownlink", kIcon},
        {"X", kOwn},
        {"nfsMount", kIcon},
        {"rtf", kIcon},
        {"rtfd", kIcon},
    };
    return rules;
}

// A name outside the table is not scaled.
SizeRule ruleFor(const std::string& name) {
    for (const auto& [n, rule] : namedImageRules())
        if (n == name) return rule;
    return kOwn;
}

int iconSize() { return viewerGlobals().tyImageSize; }

}   // namespace

TYImage::TYImage(Ref<Image> image) : image_(std::move(image)) {}

TYImage::~TYImage() { platform::log(4, "TYImage", "dealloc", ""); }

Ref<TYImage> TYImage::newWithImage(Ref<Image> image) {
    platform::log(4, "TYImage", "newWithImage:", "");
    return platform::make<TYImage>(std::move(image));
}

// TYImage is tried first, so that an existing wrapper is reused together with the derived copies
// it already holds.
Ref<TYImage> TYImage::fromObject(const Ref<platform::Object>& object) {
    if (auto image = std::dynamic_pointer_cast<TYImage>(object)) return image;
    if (auto image = std::dynamic_pointer_cast<Image>(object)) return newWithImage(image);
    return nullptr;
}

Ref<Image> TYImage::disabledImage() {
    if (!disabledImage_ && image_) disabledImage_ = image_->withAlpha(0.5);
    return disabledImage_;
}

// The background colour is read when the copy is made; a later change of it does not reach the
// kept copy.
Ref<Image> TYImage::opaqueImage() {
    if (!opaqueImage_ && image_) {
        const Size size = image_->size();
        auto image = std::make_shared<Image>(size);
        const auto& source = *image_;
        image->draw([&](platform::ui::GraphicsContext& c) {
            c.fillRect(Rect(0, 0, size.width, size.height), viewerGlobals().bckgdColor);
            c.drawImage(source, Rect(0, 0, size.width, size.height));
        });
        opaqueImage_ = image;
    }
    return opaqueImage_;
}

// Draws into a copy, so the wrapped image stays as it is. Ordinary source-over drawing makes
// translucent pixels denser: an opacity of 0.5 becomes 0.5 + 0.5 * 0.5 = 0.75.
Ref<Image> TYImage::opaqueSelectedImage() {
    if (!opaqueSelectedImage_ && image_) {
        const Size size = image_->size();
        auto image = image_->copy();
        const auto& source = *image_;
        image->draw(
            [&](platform::ui::GraphicsContext& c) { c.drawImage(source, Rect(0, 0, size.width, size.height)); });
        opaqueSelectedImage_ = image;
    }
    return opaqueSelectedImage_;
}

Ref<Image> TYImage::smallImage() {
    if (!smallImage_ && image_) smallImage_ = image_->scaledTo(Size{16, 16});
    return smallImage_;
}

Ref<Image> TYImage::disabledSmallImage() {
    // The call to smallImage() in the test also fills smallImage_, which is then used directly.
    if (!disabledSmallImage_ && smallImage()) disabledSmallImage_ = smallImage_->withAlpha(0.5);
    return disabledSmallImage_;
}

std::map<std::string, Ref<TYImage>>& TYImage::imageDictionary() {
    static std::map<std::string, Ref<TYImage>> images;
    return images;
}

void TYImage::flushCache() { imageDictionary().clear(); }

const std::vector<std::string>& TYImage::namedImageNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, rule] : namedImageRules()) out.push_back(name);
        return out;
    }();
    return names;
}

Ref<TYImage> TYImage::named(const std::string& name) {
    auto& images = imageDictionary();
    // A key held with no wrapper does not count as a hit: the image is looked up and the entry
    // replaced.
    if (auto it = images.find(name); it != images.end() && it->second) return it->second;
    Ref<Image> image = tyGetImageNamed(name);
    const SizeRule rule = ruleFor(name);
    if (image && rule.scaled) resizeImage(image, rule.extraWidth, rule.extraHeight);
    // The image may be null here; the empty wrapper is cached too, so a missing name is not
    // searched for again.
    auto made = newWithImage(image);
    images[name] = made;
    return made;
}

Ref<Image> tyGetImageNamed(const std::string& name) {
    // At an icon size of 32, "doc" asks for "doc32" first; at 48 it goes straight to "doc".
    if (iconSize() <= 32)
        if (auto image = Image::named(name + "32")) return image;
    return Image::named(name);
}

void resizeImage(const Ref<Image>& image, double extraWidth, double extraHeight) {
    if (!image) return;
    const Size target{iconSize() + extraWidth, iconSize() + extraHeight};
    const Size size = image->size();
    // Fractions of the present size are dropped: with a target of 48 by 48, an image of 48.6 by
    // 48.2 is left unchanged.
    if (std::trunc(size.width) == target.width && std::trunc(size.height) == target.height) return;
    image->setSize(target);
}

}   // namespace tessaray

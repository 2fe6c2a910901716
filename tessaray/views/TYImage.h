// An icon picture with its derived forms (16 by 16, half transparent at
// both sizes, over the background, laid over itself), each made on first
// use and kept; and the program's 42 named images, read from the resources
// once, scaled to the icon size where their rule says so, and kept in the
// process-wide image cache. Main thread.
#pragma once

#include "platform/core/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <map>
#include <string>
#include <vector>

namespace tessaray {

class TYImage : public platform::Object {
public:
    explicit TYImage(platform::Ref<platform::ui::Image> image = nullptr);
    ~TYImage() override;
    // A new wrapper of the image (which may be none).
    static platform::Ref<TYImage> newWithImage(platform::Ref<platform::ui::Image> image);
    // An icon as a model service answers it: a TYImage stays one, a platform
    // image is wrapped; anything else is none.
    static platform::Ref<TYImage> fromObject(const platform::Ref<platform::Object>& object);

    // The wrapped image; set once, when the wrapper is made.
    platform::Ref<platform::ui::Image> image() const { return image_; }
    void image(platform::Ref<platform::ui::Image> image) { image_ = std::move(image); }
    // A copy at half opacity.
    platform::Ref<platform::ui::Image> disabledImage();
    // A copy drawn over the viewer background colour.
    platform::Ref<platform::ui::Image> opaqueImage();
    // A copy with the image drawn once more over itself (no background).
    platform::Ref<platform::ui::Image> opaqueSelectedImage();
    // A copy at 16 by 16 points, and that at half opacity.
    platform::Ref<platform::ui::Image> smallImage();
    platform::Ref<platform::ui::Image> disabledSmallImage();

    // The image cache: name of a named image, or icon path of a document
    // icon -> its wrapper. A key present with no wrapper marks an icon file
    // that gave no image. Never emptied during a run.
    static std::map<std::string, platform::Ref<TYImage>>& imageDictionary();
    // Empties the cache (tests, which change the icon size between cases).
    static void flushCache();

    // The named image of the resources: cached by name; scaled to the icon
    // size (or beside it, for "hilite") when its rule says so, else at its
    // own size. A name missing from the resources gives a wrapper without
    // an image, cached the same way.
    static platform::Ref<TYImage> named(const std::string& name);
    // The names in the order of the class's operations.
    static const std::vector<std::string>& namedImageNames();

    static platform::Ref<TYImage> YellowDot() { return named("YellowDot"); }
    static platform::Ref<TYImage> Dash() { return named("Dash"); }
    static platform::Ref<TYImage> Dash_small() { return named("Dash_small"); }
    static platform::Ref<TYImage> TYMenuImage() { return named("TYMenuImage"); }
    static platform::Ref<TYImage> arrow() { return named("arrow"); }
    static platform::Ref<TYImage> badFolder() { return named("badFolder"); }
    static platform::Ref<TYImage> check() { return named("check"); }
    static platform::Ref<TYImage> clockbits() { return named("clockbits"); }
    static platform::Ref<TYImage> computeSize() { return named("computeSize"); }
    static platform::Ref<TYImage> computeSizeD() { return named("computeSizeD"); }
    static platform::Ref<TYImage> defaultUnixIcon() { return named("defaultUnixIcon"); }
    static platform::Ref<TYImage> defaultUnknownIcon() { return named("defaultUnknownIcon"); }
    static platform::Ref<TYImage> depositFolder() { return named("depositFolder"); }
    static platform::Ref<TYImage> dir() { return named("dir"); }
    static platform::Ref<TYImage> doc() { return named("doc"); }
    static platform::Ref<TYImage> floppy() { return named("floppy"); }
    static platform::Ref<TYImage> folderimage() { return named("folderimage"); }
    static platform::Ref<TYImage> disabledFolder() { return named("disabledFolder"); }
    static platform::Ref<TYImage> hilite() { return named("hilite"); }
    static platform::Ref<TYImage> homeFolder() { return named("homeFolder"); }
    static platform::Ref<TYImage> link_icon() { return named("link_icon"); }
    static platform::Ref<TYImage> linkcursor() { return named("linkcursor"); }
    static platform::Ref<TYImage> linkfile() { return named("linkfile"); }
    static platform::Ref<TYImage> linkfolder() { return named("linkfolder"); }
    static platform::Ref<TYImage> links() { return named("links"); }
    static platform::Ref<TYImage> machine() { return named("machine"); }
    static platform::Ref<TYImage> computer() { return named("computer"); }
    static platform::Ref<TYImage> miniCompress() { return named("miniCompress"); }
    static platform::Ref<TYImage> miniicon() { return named("miniicon"); }
    static platform::Ref<TYImage> movingCursor1() { return named("movingCursor1"); }
    static platform::Ref<TYImage> movingCursor2() { return named("movingCursor2"); }
    static platform::Ref<TYImage> multiple() { return named("multiple"); }
    static platform::Ref<TYImage> plock() { return named("plock"); }
    static platform::Ref<TYImage> ro() { return named("ro"); }
    static platform::Ref<TYImage> scriptfile() { return named("scriptfile"); }
    static platform::Ref<TYImage> splitButton() { return named("splitButton"); }
    static platform::Ref<TYImage> unknownIcon() { return named("unknownIcon"); }
    static platform::Ref<TYImage> unknownlink() { return named("unknownlink"); }
    static platform::Ref<TYImage> X() { return named("X"); }
    static platform::Ref<TYImage> nfsMount() { return named("nfsMount"); }
    static platform::Ref<TYImage> rtf() { return named("rtf"); }
    static platform::Ref<TYImage> rtfd() { return named("rtfd"); }

    std::string className() const override { return "TYImage"; }

private:
    platform::Ref<platform::ui::Image> image_, smallImage_, opaqueImage_, opaqueSelectedImage_, disabledImage_,
        disabledSmallImage_;
};

// The resource image of the name: at an icon size of 32 or less the one
// named name + "32" when the resources have it, else the one of the name;
// none when there is neither. These are the shared named images of the
// platform: resizing one resizes it for every user of the name.
platform::Ref<platform::ui::Image> tyGetImageNamed(const std::string& name);

// Makes the image's size the icon size plus the extra width and height
// (its pixels are scaled when drawn); nothing changes when its width and
// height, cut to whole numbers, already are that.
void resizeImage(const platform::Ref<platform::ui::Image>& image, double extraWidth, double extraHeight);

}   // namespace tessaray

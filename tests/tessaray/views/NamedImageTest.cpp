// The named images: every name has a picture in the resources, the icon-size
// rules (the "32" variants at small icon sizes, "hilite" beside the icon
// size, own-size images left alone), one wrapper per name, resizing only
// when the size differs, and the variants of a wrapper.
#include "tessaray/views/TYImage.h"

#include "platform/core/Bundle.h"
#include "platform/ui/GraphicsContext.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <gtest/gtest.h>

namespace tessaray {
namespace {

using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;

// The viewer globals and the image cache outlive a single test, so both are reset before and after
// every test. An icon size or background colour set in one test therefore does not reach the next.
class NamedImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main bundle stays in place between tests, so it is set up only when another one is
        // current.
        if (platform::mainBundle().name() != "tessaray") platform::Bundle::setUpMain("tessaray");
        resetViewerGlobals();
        TYImage::flushCache();
    }
    void TearDown() override {
        TYImage::flushCache();
        resetViewerGlobals();
    }
    // The cache is emptied after the size changes because a wrapper is kept per name. Without the
    // flush, named() would return the wrapper made at the previous icon size.
    void iconSize(int size) {
        viewerGlobals().tyImageSize = size;
        TYImage::flushCache();
    }
};

TEST_F(NamedImageTest, EveryNamedImageHasItsPicture) {
    // The count is fixed here, so adding or removing a named image means changing this number too.
    ASSERT_EQ(TYImage::namedImageNames().size(), 42u);
    for (const auto& name : TYImage::namedImageNames()) {
        SCOPED_TRACE(name);
        auto image = TYImage::named(name);
        ASSERT_TRUE(image);
        // A wrapper alone proves nothing, because a missing name gets one as well, with a null
        // image inside.
        ASSERT_TRUE(image->image());
        EXPECT_GT(image->image()->pixelsWide(), 0);
    }
}

TEST_F(NamedImageTest, SizeRulesAtSeveralIconSizes) {
    struct Case {
        std::string name;
        int iconSize;
        Size expected;
    };
    // For hilite at 48 the expected width is 48 + 18 = 66 and the height 48 + 4 = 52.
    const Case cases[] =
        {
            {"hilite", 32, {50, 36}},   // icon size + 18 wide, + 4 high
            {"hilite", 48, {66, 52}},      {"hilite", 64, {82, 68}},    {"doc", 32, {32, 32}},
            {"doc", 48, {48, 48}},         {"doc", 16, {16, 16}},       {"folderimage", 64, {64, 64}},
            {"unknownlink", 24, {24, 24}},   // no "32" variant: the plain one, scaled down
            {"check", 32, {12, 12}},         // own size whatever the icon size
            {"check", 64, {12, 12}},       {"YellowDot", 16, {10, 10}}, {"clockbits", 48, {256, 80}},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " at " + std::to_string(c.iconSize));
        iconSize(c.iconSize);
        auto image = TYImage::named(c.name)->image();
        ASSERT_TRUE(image);
        EXPECT_DOUBLE_EQ(image->size().width, c.expected.width);
        EXPECT_DOUBLE_EQ(image->size().height, c.expected.height);
    }
}

TEST_F(NamedImageTest, The32VariantServesIconSizesUpTo32Only) {
    auto doc32 = Image::named("doc32");
    auto doc = Image::named("doc");
    ASSERT_TRUE(doc32);
    ASSERT_TRUE(doc);
    // Different pixel widths show that the two names are two pictures, so the pointer comparisons
    // below really tell the variant from the plain one.
    ASSERT_NE(doc32->pixelsWide(), doc->pixelsWide());

    for (int size : {16, 32}) {
        iconSize(size);
        EXPECT_EQ(tyGetImageNamed("doc"), doc32) << size;
        EXPECT_EQ(TYImage::doc()->image(), doc32) << size;
    }
    // The change falls between 32 and 33: 32 still gets the variant and 33 is the first size with
    // the plain picture.
    for (int size : {33, 48}) {
        iconSize(size);
        EXPECT_EQ(tyGetImageNamed("doc"), doc) << size;
        EXPECT_EQ(TYImage::doc()->image(), doc) << size;
    }
    // A name without a variant gives the plain image at every size.
    iconSize(32);
    EXPECT_EQ(tyGetImageNamed("rtf"), Image::named("rtf"));
    // The free function returns null for an unknown name, while TYImage::named() returns a wrapper
    // without an image.
    EXPECT_FALSE(tyGetImageNamed("no such image"));
}

TEST_F(NamedImageTest, OneWrapperPerNameAndMissingNamesCachedEmpty) {
    auto first = TYImage::folderimage();
    EXPECT_EQ(TYImage::folderimage(), first);
    EXPECT_EQ(TYImage::named("folderimage"), first);
    EXPECT_EQ(TYImage::imageDictionary().at("folderimage"), first);
    EXPECT_NE(TYImage::homeFolder(), first);

    auto missing = TYImage::named("no such image");
    // Callers have to test image(), not the wrapper. The empty wrapper is kept like the others, so
    // a second request gives the same object.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->image());
    EXPECT_EQ(TYImage::named("no such image"), missing);
}

TEST_F(NamedImageTest, ResizeOnlyWhenTheWholeSizeDiffers) {
    iconSize(32);
    struct Case {
        Size before;
        double extraWidth, extraHeight;
        Size after;
    };
    // Sizes are compared without their fractions against icon size plus extra. 50.5 x 36.9 counts
    // as 50 x 36, which is 32 + 18 by 32 + 4, and stays. 31.9 counts as 31, differs from 32 and is
    // set to 32.
    const Case cases[] = {
        {{32.7, 32.2}, 0, 0, {32.7, 32.2}},   // whole numbers already match: untouched
        {{32, 32}, 0, 0, {32, 32}},          {{48, 48}, 0, 0, {32, 32}},  {{31.9, 32}, 0, 0, {32, 32}},
        {{50.5, 36.9}, 18, 4, {50.5, 36.9}}, {{32, 32}, 18, 4, {50, 36}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before.width) + " x " + std::to_string(c.before.height));
        auto image = std::make_shared<Image>(Size{48, 48});
        image->setSize(c.before);
        resizeImage(image, c.extraWidth, c.extraHeight);
        EXPECT_DOUBLE_EQ(image->size().width, c.after.width);
        EXPECT_DOUBLE_EQ(image->size().height, c.after.height);
        EXPECT_EQ(image->pixelsWide(), 48);   // the pixels stay; drawing scales them
    }
}

TEST_F(NamedImageTest, VariantsAreMadeOnceWithTheirLooks) {
    auto red = std::make_shared<Image>(Size{32, 32});
    // Only the left half, x from 0 to 16, is painted. Below, x = 4 samples the red half and x = 28
    // the clear one.
    red->draw([](platform::ui::GraphicsContext& c) { c.fillRect(Rect(0, 0, 16, 32), Color::red()); });
    auto wrapper = TYImage::newWithImage(red);
    // Blue shares no component with the red half, so blue in the opaque variant can only come from
    // the background.
    viewerGlobals().bckgdColor = Color::rgb(0, 0, 1);

    auto small = wrapper->smallImage();
    ASSERT_TRUE(small);
    EXPECT_DOUBLE_EQ(small->size().width, 16);
    EXPECT_DOUBLE_EQ(small->size().height, 16);
    EXPECT_EQ(wrapper->smallImage(), small);

    auto disabled = wrapper->disabledImage();
    ASSERT_TRUE(disabled);
    EXPECT_NEAR(disabled->colorAt(4, 4).alphaComponent(), 0.5, 0.02);
    EXPECT_DOUBLE_EQ(disabled->size().width, 32);
    EXPECT_EQ(wrapper->disabledImage(), disabled);
    auto disabledSmall = wrapper->disabledSmallImage();
    ASSERT_TRUE(disabledSmall);
    EXPECT_DOUBLE_EQ(disabledSmall->size().width, 16);
    // The point (2, 2) of the 16-point image matches (4, 4) of the original, so it still lies in
    // the painted half.
    EXPECT_NEAR(disabledSmall->colorAt(2, 2).alphaComponent(), 0.5, 0.02);

    // Over the background: the clear half takes the background colour.
    auto opaque = wrapper->opaqueImage();
    ASSERT_TRUE(opaque);
    EXPECT_NEAR(opaque->colorAt(4, 4).redComponent(), 1.0, 0.02);
    EXPECT_NEAR(opaque->colorAt(28, 4).blueComponent(), 1.0, 0.02);
    EXPECT_NEAR(opaque->colorAt(28, 4).alphaComponent(), 1.0, 0.02);
    EXPECT_EQ(wrapper->opaqueImage(), opaque);

    // Laid over itself: no background, the clear half stays clear.
    auto selected = wrapper->opaqueSelectedImage();
    ASSERT_TRUE(selected);
    EXPECT_NEAR(selected->colorAt(4, 4).redComponent(), 1.0, 0.02);
    EXPECT_NEAR(selected->colorAt(28, 4).alphaComponent(), 0.0, 0.02);
    EXPECT_EQ(wrapper->opaqueSelectedImage(), selected);
    // The original is not changed by any of them.
    EXPECT_NEAR(red->colorAt(28, 4).alphaComponent(), 0.0, 0.02);

    // A wrapper around no image answers null for its variants instead of failing.
    auto empty = TYImage::newWithImage(nullptr);
    EXPECT_FALSE(empty->smallImage());
    EXPECT_FALSE(empty->opaqueImage());
}

}   // namespace
}   // namespace tessaray

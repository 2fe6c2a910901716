/*
 * Draws small images and reads single pixels back to check the result. One test takes an image
 * through a PNG file and the lookup by name, the other checks where drawing lands. Coordinates
 * start at the lower left, with y growing upward.
 */
#include "UiTesting.h"

#include "platform/core/Bundle.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <filesystem>

using namespace platform;
using namespace platform::ui;

namespace {
class ImageTest : public uitest::UiTest {};
}   // namespace

TEST_F(ImageTest, NamedImagesComeFromTheResourcesAndAreShared) {
    auto root = std::filesystem::temp_directory_path() / ("res-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "prog" / "images");
    Image red(Size{8, 4});
    red.draw([](GraphicsContext& g) { g.fillRect(Rect(0, 0, 8, 4), Color::red()); });
    ASSERT_TRUE(red.writePNG((root / "prog" / "images" / "Kill_1.png").string()));
    setenv("TY_RESOURCES_DIR", root.c_str(), 1);
    Bundle::setUpMain("prog");

    auto a = Image::named("Kill_1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), (Size{8, 4}));
    // Compares pointers: a second lookup must return the same object, not an equal copy.
    EXPECT_EQ(Image::named("Kill_1"), a);
    EXPECT_EQ(a->name(), "Kill_1");
    EXPECT_FALSE(Image::named("Kill_9"));

    auto half = a->withAlpha(0.5);
    EXPECT_NEAR(half->colorAt(1, 1).alphaComponent(), 0.5, 0.01);
    EXPECT_NEAR(half->colorAt(1, 1).redComponent(), 1.0, 0.02);
    auto big = a->scaledTo(Size{16, 8});
    EXPECT_EQ(big->pixelsWide(), 16);

    // The named image, the variable and the main bundle outlive the test, so they are undone
    // before the directory goes.
    Image::setName("Kill_1", nullptr);
    unsetenv("TY_RESOURCES_DIR");
    Bundle::setUpMain("tessaray");
    std::filesystem::remove_all(root);
}

TEST_F(ImageTest, DrawingIsUprightInImageCoordinates) {
    Image img(Size{10, 10});
    img.draw([](GraphicsContext& g) {
        g.fillRect(Rect(0, 0, 10, 5), Color::blue());   // the lower half
        {
            GraphicsState s(g);
            g.clipToRect(Rect(0, 5, 5, 5));
            g.fillRect(Rect(0, 0, 10, 10), Color::green());   // only the upper left quarter
        }
    });
    EXPECT_EQ(img.colorAt(2, 2), Color::blue());
    EXPECT_EQ(img.colorAt(2, 7), Color::green());
    // Neither fill reached the upper right quarter, so it is still transparent.
    EXPECT_EQ(img.colorAt(7, 7).alphaComponent(), 0);

    // Compositing part of one image into another, with its lower left at a point.
    Image out(Size{10, 10});
    // The source's corner (0, 5) lands on (3, 3) and the piece covers 3 to 8 both ways; (4, 4)
    // shows source pixel (1, 6), which is green.
    out.draw([&](GraphicsContext& g) { g.compositeImage(img, Point{3, 3}, Rect(0, 5, 5, 5)); });
    EXPECT_EQ(out.colorAt(4, 4), Color::green());
    EXPECT_EQ(out.colorAt(1, 1).alphaComponent(), 0);
}

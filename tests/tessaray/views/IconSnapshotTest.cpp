// What a browser column draws, read back from its pixels: selected and open
// rows filled with the column's selection colour, only open rows outlined,
// invalid reps with the half-transparent icon; and a viewer-like window
// with a filled column saved as PNG.
#include "tessaray/views/IconFixture.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "support/WindowDrawn.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <tuple>

namespace viewertest {
namespace {

using platform::ui::Color;
using platform::ui::Image;

bool near(const Color& a, const Color& b) {
    return std::abs(a.redComponent() - b.redComponent()) < 0.04 &&
           std::abs(a.greenComponent() - b.greenComponent()) < 0.04 &&
           std::abs(a.blueComponent() - b.blueComponent()) < 0.04;
}
std::string show(const Color& c) {
    return "(" + std::to_string(c.redComponent()) + ", " + std::to_string(c.greenComponent()) + ", " +
           std::to_string(c.blueComponent()) + ")";
}

class IconSnapshotTest : public IconFixture {
protected:
    Ref<TYBrowserMatrix> column;
    Ref<platform::ui::ScrollView> scroll;

    void SetUp() override {
        IconFixture::SetUp();
        // Every icon is a solid red square, so its pixels can be told apart.
        auto red = std::make_shared<Image>(platform::ui::Size{32, 32});
        red->draw([](platform::ui::GraphicsContext& c) { c.fillRect(platform::ui::Rect(0, 0, 32, 32), Color::red()); });
        Image::setName("doc", red);
        Image::setName("doc32", red);   // the picture of icon sizes up to 32
        TYImage::flushCache();
        scroll = platform::make<platform::ui::ScrollView>(platform::ui::Rect(10, 10, 220, 280));
        scroll->setHasVerticalScroller(true);
        window->contentView()->addSubview(scroll);
        column = platform::make<TYBrowserMatrix>(platform::ui::Rect(0, 0, 200, 100));
        scroll->setDocumentView(column);
        column->setup();
        column->setFont(viewerApp->font());
        column->displayManager(manager);
        column->fileSystemRep(site);
        matrices.push_back(column);
    }
    void TearDown() override {
        Image::setName("doc", nullptr);
        Image::setName("doc32", nullptr);
        column.reset();
        scroll.reset();
        IconFixture::TearDown();
    }
    // The colour at x in the row, some points below its top edge.
    Color at(const Ref<Image>& image, double x, int row, double down) const {
        const double y = column->cellFrameAtRow(row, 0).origin.y + down;
        const double scale = image->pixelsWide() / column->frame().size.width;
        return image->colorAt(static_cast<int>(x * scale),
                              static_cast<int>((column->frame().size.height - y - 1) * scale));
    }
};

TEST_F(IconSnapshotTest, SelectedAndOpenRowsAreFilledOnlyOpenOnesOutlined) {
    file("a");
    file("b");
    file("c");
    auto gone = file("d");
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    gone->repStatus(TYRepStatus::Deleted);
    std::dynamic_pointer_cast<TYBrowserCell>(column->cellAtRow(0, 0))->selected(true);
    std::dynamic_pointer_cast<TYBrowserCell>(column->cellAtRow(1, 0))->isOpen(1);
    window->makeKeyAndOrderFront();
    auto image = column->snapshot();
    ASSERT_NE(image, nullptr);
    const Color fill = column->selectedCellColor();
    const Color outline = viewerGlobals().selectedCellOutlColor;
    const Color plain = viewerGlobals().ctlBckgdColor;
    const double h = column->cellSize().height;
    const double mid = 150;   // beyond the short names, before the arrow space

    EXPECT_TRUE(near(at(image, mid, 0, h / 2), fill)) << show(at(image, mid, 0, h / 2));
    EXPECT_TRUE(near(at(image, mid, 1, h / 2), fill)) << show(at(image, mid, 1, h / 2));
    EXPECT_TRUE(near(at(image, mid, 2, h / 2), plain)) << show(at(image, mid, 2, h / 2));
    // The outline runs along the open row's top edge, one point inside; the
    // selected row has none.
    const auto outlinedTop = [&](int row) {
        for (double down = -0.5; down < 3; down += 1)
            if (near(at(image, mid, row, down), outline)) return true;
        return false;
    };
    EXPECT_TRUE(outlinedTop(1));
    EXPECT_FALSE(outlinedTop(0));
    EXPECT_FALSE(outlinedTop(2));

    // Icons: full red for a valid rep, half-transparent over the background for an invalid one.
    const Color valid = at(image, 10, 2, h / 2);
    const Color invalid = at(image, 10, 3, h / 2);
    EXPECT_TRUE(near(valid, Color::red())) << show(valid);
    EXPECT_TRUE(near(invalid, Color::red().blended(0.5, plain))) << show(invalid);
}

TEST_F(IconSnapshotTest, WindowWithAFilledColumnIsSavedAsPng) {
    const std::string longName = "a-name-far-too-long-for-this-column-of-the-viewer.txt";
    file("Documents");
    dir("Pictures");
    file(longName);
    auto chosen = file("notes.txt");
    ASSERT_EQ(column->loadDirectoryFrom(folder, chosen), 1);
    ASSERT_EQ(column->selectedReps(), std::vector<Ref<TYFileRep>>{chosen});
    bool shortened = false;
    for (int i = 0; i <= column->lastRow(); ++i) {
        auto row = std::dynamic_pointer_cast<TYBrowserCell>(column->cellAtRow(i, 0));
        if (row->realStringValue() == longName) shortened = row->stringValue() != longName && row->toolTipTag() > 0;
    }
    EXPECT_TRUE(shortened);
    window->makeKeyAndOrderFront();
    const std::string path = ::testing::TempDir() + "/ty-browser-column.png";
    ASSERT_TRUE(window->writePNG(path));
    auto saved = Image::fromFile(path);
    ASSERT_NE(saved, nullptr);
    // Not blank: the icons, the selection and the text give many colours.
    EXPECT_GT(testsupport::distinctColours(*saved), 8u);
    std::filesystem::remove(path);
}

}   // namespace
}   // namespace viewertest

// Fonts: the default font is one object that cells share.
#include "platform/ui/BrowserCell.h"
#include "platform/ui/Font.h"

#include "UiTesting.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::ui;

// Every new cell starts with the system font; a font built for each of them
// made filling a list of many thousand rows slow. They share one object, and
// setting another font on one cell leaves the others as they were.
TEST(Font, NewCellsShareTheDefaultFont) {
    uitest::useOffscreen();
    Cell a;
    BrowserCell b("name");
    auto c = std::make_shared<BrowserCell>();
    EXPECT_EQ(&a.font().impl(), &b.font().impl());
    EXPECT_EQ(&a.font().impl(), &c->font().impl());
    EXPECT_EQ(&a.font().impl(), &Font::systemFont().impl());
    EXPECT_EQ(a.font().pointSize(), Font::systemFontSize());

    b.setFont(Font::systemFont(20));
    EXPECT_EQ(b.font().pointSize(), 20);
    EXPECT_EQ(a.font().pointSize(), Font::systemFontSize());
    EXPECT_EQ(Cell().font().pointSize(), Font::systemFontSize());
    EXPECT_TRUE(Font::boldSystemFont().isBold());
    EXPECT_FALSE(Font().isBold());
}

}   // namespace

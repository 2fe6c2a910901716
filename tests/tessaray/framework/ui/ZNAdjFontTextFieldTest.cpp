/*
 * Checks how a text field picks a font size from its table when its string is set. The attributes
 * give the smallest and largest index allowed, the alignment and the number of lines, so they are
 * set before the string. Expected widths are measured with the same font the field uses, not
 * written down as fixed numbers.
 */
#include "FrameworkTesting.h"

#include "tessaray/framework/ui/ZNAdjFontTextField.h"

using namespace tessaray;

using namespace platform;
using namespace platform::ui;

namespace {

class ZNAdjFontTextFieldTest : public fwtest::FrameworkTest {
protected:
    Ref<ZNAdjFontTextField> field(double width) {
        auto f = make<ZNAdjFontTextField>(Rect(0, 0, width, 80));
        f->fontString("Sans");
        return f;
    }
    static double widthAt(const std::string& text, int index) {
        return Font::named("Sans", ZNAdjFontTextField::sizeForIndex(index)).widthOfString(text);
    }
};

}   // namespace

TEST_F(ZNAdjFontTextFieldTest, TheSizeTable) {
    const double sizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 24, 36, 48, 64};
    for (int i = 0; i < ZNAdjFontTextField::kSizes; ++i) EXPECT_EQ(ZNAdjFontTextField::sizeForIndex(i), sizes[i]);
}

TEST_F(ZNAdjFontTextFieldTest, OneLineTakesTheLargestSizeThatFitsThenShortens) {
    auto f = field(300);
    EXPECT_FALSE(f->isEditable());
    f->setAttributes(0, 11, TextAlignment::Center, 1);
    f->setStringValue("Hi");
    EXPECT_EQ(f->curSize(), 11);
    EXPECT_EQ(f->font().pointSize(), 64);
    EXPECT_EQ(f->stringValue(), "Hi");

    std::string longer = "A rather long name of a file";
    f->setStringValue(longer);
    int chosen = f->curSize();
    EXPECT_LT(chosen, 11);
    EXPECT_GT(chosen, 0);
    EXPECT_LE(widthAt(longer, chosen), 300);
    // The bound is 296, not 300: a next size that measures slightly less than the field may be
    // refused too.
    EXPECT_GT(widthAt(longer, chosen + 1), 300 - 4);   // the next size does not fit
    EXPECT_EQ(f->stringValue(), longer);

    // This is too wide even at index 0, so the text itself is cut and stringValue answers the
    // shortened form.
    std::string huge(400, 'W');
    f->setStringValue(huge);
    EXPECT_EQ(f->curSize(), 0);
    EXPECT_NE(f->stringValue(), huge);
    EXPECT_NE(f->stringValue().find("\u2026"), std::string::npos);   // shortened in the middle
    EXPECT_LE(widthAt(f->stringValue(), 0), 300);
}

TEST_F(ZNAdjFontTextFieldTest, SeveralLinesStepDownButNeverBelowTheSmallestSize) {
    std::string text = "one two three four five six seven eight nine ten eleven twelve";
    auto f = field(200);
    f->setAttributes(0, 11, TextAlignment::Left, 2);
    f->setStringValue(text);
    int chosen = f->curSize();
    Size s = f->cell()->cellSizeForBounds(Rect(0, 0, 200, 36));
    // Height over point size, cut to an integer, gives the lines: 30 high at 12 points is 2.5, so
    // 2.
    EXPECT_LE(int(s.height / ZNAdjFontTextField::sizeForIndex(chosen)), 2);
    EXPECT_LT(chosen, 11);

    auto limited = field(200);
    // Index 9 is 36 points; the search stops there even though the text needs a smaller size.
    limited->setAttributes(9, 11, TextAlignment::Left, 2);
    limited->setStringValue(text);
    EXPECT_EQ(limited->curSize(), 9);
}

TEST_F(ZNAdjFontTextFieldTest, ALargestIndexOfZeroKeepsTheCurrentFont) {
    auto f = field(300);
    f->setFont(Font::named("Sans", 20));
    f->setAttributes(0, 0, TextAlignment::Left, 1);
    f->setStringValue("Hi");
    // 20 is not in the size table, so it can only be the font set above.
    EXPECT_EQ(f->font().pointSize(), 20);
}

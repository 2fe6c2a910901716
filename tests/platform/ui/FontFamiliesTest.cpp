// The installed font families and their numbers.
#include "platform/ui/FontFamilies.h"

#include "UiTesting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace platform::ui;

TEST(FontFamilies, SortedNumberedFromOne) {
    uitest::useOffscreen();
    const auto& families = installedFontFamilies();
    ASSERT_FALSE(families.empty());
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    ASSERT_TRUE(fontFamilyExists("DejaVu Sans")) << "fonts-dejavu-core is not installed";
    // Numbers count from one, so the last family has number families.size() and fontFamilyName
    // turns a number back into the name it came from.
    int n = fontFamilyNumber("DejaVu Sans");
    EXPECT_GE(n, 1);
    EXPECT_EQ(fontFamilyName(n), "DejaVu Sans");
    EXPECT_EQ(fontFamilyName(1), families.front());
    EXPECT_EQ(fontFamilyNumber(""), kUnknownFontFamily);
    EXPECT_EQ(fontFamilyNumber("No Such Family"), kUnknownFontFamily);
    EXPECT_FALSE(fontFamilyExists("No Such Family"));
    // Each of these lies outside 1 to families.size() and gives an empty name; size + 1 is the
    // first number past the end. The cast keeps the braced list to one type, int.
    for (int number : {kUnknownFontFamily, kSmallSystemFontFamily, int(families.size()) + 1})
        EXPECT_EQ(fontFamilyName(number), "") << number;
}

}   // namespace

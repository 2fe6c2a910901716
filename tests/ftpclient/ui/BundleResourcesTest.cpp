// Resources found by name and number: windows of interface files, numbered
// menus popped up with an item checked, texts of missing keys.
#include "WindowTesting.h"

#include "ftpclient/ui/CWindow.h"
#include "ftpclient/ui/MenuResources.h"

#include "ftpclient/engine/TextFromResource.h"

#include "platform/ui/FontFamilies.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace brimfile::test {

namespace {

// Adds nothing to the window fixture; it gives these tests their own suite name.
class BundleResourcesTest : public WindowTest {};

class Plain : public CWindow {};

TEST_F(BundleResourcesTest, NumberedMenus) {
    EXPECT_EQ(GetMenuResource(128), nullptr) << "not loaded yet";
    std::string error;
    // Loading the file is what makes its menus known by number: 128 gave null above and is found
    // below.
    auto file = platform::ui::InterfaceFile::loadFile(kTestWindows, nullptr, &error);
    ASSERT_TRUE(file) << error;
    auto menu = GetMenuResource(128);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->numberOfItems(), 3);

    Plain w;
    ASSERT_NE(w.Create("Dialog", nullptr, 0, kTestWindows.c_str()), nullptr);
    // The scripted choice stands in for the user's click and counts from 0, while the result
    // counts from 1, so choice 2 returns 3. The item to check also counts from 1: the 2 passed
    // below marks itemAtIndex(1).
    platform::ui::Menu::setScriptedChoice(2);
    int number = platform::ui::fontFamilyNumber("DejaVu Sans");
    EXPECT_EQ(PopUpMenuResource(128, w.GetWindowRef(), 10, 10, 2, static_cast<std::int16_t>(number), 10), 3);
    EXPECT_EQ(menu->itemAtIndex(1)->state(), platform::ui::OnState) << "the given item is checked";
    EXPECT_EQ(menu->itemAtIndex(0)->state(), platform::ui::OffState);
    platform::ui::Menu::setScriptedChoice(-1);
    EXPECT_EQ(PopUpMenuResource(128, w.GetWindowRef(), 10, 10, 1, -2, 10), 0) << "nothing chosen";
    EXPECT_EQ(PopUpMenuResource(999, w.GetWindowRef(), 10, 10, 1, 0, 0), 0) << "no such menu";
}

TEST_F(BundleResourcesTest, AMissingKeyShowsTheKey) {
    EXPECT_STREQ(TextFromResource("NoSuchKeyAnywhere"), "NoSuchKeyAnywhere");
    // A known key must not come back as itself, or the check above would pass even if no text were
    // ever found.
    EXPECT_STRNE(TextFromResource("FtpConnErr"), "FtpConnErr");
}

} // namespace

} // namespace brimfile::test

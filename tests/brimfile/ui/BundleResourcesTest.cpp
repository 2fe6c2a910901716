// Resources found by name and number: windows of interface files, numbered
// menus popped up with an item checked, texts of missing keys, the texts of
// the commands' status keys.
#include "WindowTesting.h"

#include "brimfile/ui/CWindow.h"
#include "brimfile/ui/LocalizedText.h"
#include "brimfile/ui/MenuResources.h"

#include "brimfile/engine/FtpCommand.h"
#include "brimfile/engine/TextFromResource.h"

#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/ui/FontFamilies.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>

namespace brimfile::test {

namespace {

class BundleResourcesTest : public WindowTest {};

class Plain : public CWindow {};

TEST_F(BundleResourcesTest, NumberedMenus) {
    EXPECT_EQ(GetMenuResource(128), nullptr) << "not loaded yet";
    std::string error;
    auto file = platform::ui::InterfaceFile::loadFile(kTestWindows, nullptr, &error);
    ASSERT_TRUE(file) << error;
    auto menu = GetMenuResource(128);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->numberOfItems(), 3);

    Plain w;
    ASSERT_NE(w.Create("Dialog", nullptr, 0, kTestWindows.c_str()), nullptr);
    platform::ui::Menu::setScriptedChoice(2);
    int number = platform::ui::fontFamilyNumber("DejaVu Sans");
    EXPECT_EQ(PopUpMenuResource(128, w.GetWindowRef(), 10, 10, 2, static_cast<std::int16_t>(number), 10), 3);
    EXPECT_EQ(menu->itemAtIndex(1)->state(), platform::ui::OnState) << "the given item is checked";
    EXPECT_EQ(menu->itemAtIndex(0)->state(), platform::ui::OffState);
    platform::ui::Menu::setScriptedChoice(-1);
    EXPECT_EQ(PopUpMenuResource(128, w.GetWindowRef(), 10, 10, 1, -2, 10), 0) << "nothing chosen";
    EXPECT_EQ(PopUpMenuResource(999, w.GetWindowRef(), 10, 10, 1, 0, 0), 0) << "no such menu";
}

// A button's key is one key: a default button answers Return.
TEST_F(BundleResourcesTest, KeyEquivalentsAreSingleKeys) {
    const std::string folder = platform::Bundle::findResourceFolder("brimfile");
    int defaults = 0;
    std::function<void(const platform::Value&, const std::string&)> walk = [&](const platform::Value& v,
                                                                               const std::string& where) {
        if (v.isArray()) {
            for (const auto& e : v.asArray()) walk(e, where);
        } else if (v.isDictionary()) {
            const platform::Dictionary& d = v.asDictionary();
            auto key = d.find("keyEquivalent");
            if (key != d.end()) {
                const std::string k = key->second.stringValue();
                auto title = d.find("title");
                // One character: a typed one, or a function or editing key's code.
                EXPECT_TRUE(!k.empty() && platform::ui::utf8(platform::ui::firstCharacter(k)) == k)
                    << where << ": the key of \"" << (title != d.end() ? title->second.stringValue() : "") << "\"";
                if (k == "\n" || k == "\r") ++defaults;
            }
            for (const auto& [name, e] : d) walk(e, where);
        }
    };
    for (const char* file : {"main", "others", "others2", "prefer"}) {
        std::string error;
        auto plist = platform::PropertyList::read(folder + "/" + file + ".interface", &error);
        ASSERT_TRUE(plist) << file << ": " << error;
        walk(*plist, file);
    }
    EXPECT_GT(defaults, 5);
}

TEST_F(BundleResourcesTest, AMissingKeyShowsTheKey) {
    EXPECT_STREQ(TextFromResource("NoSuchKeyAnywhere"), "NoSuchKeyAnywhere");
    EXPECT_STRNE(TextFromResource("FtpConnErr"), "FtpConnErr");
}

// The status line while a command runs is the text of the command's key:
// a key the string table lacks would show as the bare key.
TEST_F(BundleResourcesTest, EveryCommandsStatusKeyHasAText) {
    EXPECT_EQ(TraitsOf(cmdNONE).statusKey, nullptr);
    for (int code = cmdCONN; code <= cmdNOOP; ++code) {
        const char* key = TraitsOf(static_cast<ECommands>(code)).statusKey;
        ASSERT_NE(key, nullptr) << code;
        EXPECT_NE(Localized(key), key) << code;
    }
}

}   // namespace

}   // namespace brimfile::test

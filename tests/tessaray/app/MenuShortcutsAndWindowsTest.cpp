// The launched program's menus: the Delete item's shortcut comes from the
// registered defaults as a key, and the Window menu lists the viewer windows
// (not the panels) and brings the chosen one to the front.
#include "LaunchFixture.h"

#include "tessaray/app/TYMenuEditManager.h"
#include "tessaray/views/TYDisplayManager.h"

namespace launchtest {
namespace {

namespace ui = platform::ui;
using platform::Value;

class MenuShortcutsAndWindows : public LaunchFixture {};

TEST_F(MenuShortcutsAndWindows, TheDeleteItemsShortcutIsAKey) {
    setUserDefault("TYShowLocalBrowser", Value("NO"));
    setUserDefault("TYDisplayLoginAtStartup", Value("NO"));
    struct Case {
        std::optional<std::string> own;   // the user's own setting, if any
        std::string shown;
    } cases[] = {
        {std::nullopt, "Ctrl+Backspace"},   // the registered default: the Delete key
        {std::string("d"), "Ctrl+D"},
        {std::string("NO"), ""},   // not a key: no shortcut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own.value_or("(registered)"));
        if (c.own) setUserDefault("TYDestroyEquiv", Value(*c.own));
        launch();
        ASSERT_TRUE(controller);
        auto destroy = controller->menuEditManager()->destroyMenu();
        ASSERT_TRUE(destroy);
        EXPECT_EQ(destroy->keyEquivalentText(), c.shown);
        closeEverything();
        resetGlobals();
    }
}

TEST_F(MenuShortcutsAndWindows, TheWindowMenuListsTheViewersAndBringsOneToTheFront) {
    setUserDefault("TYShowLocalBrowser", Value("YES"));
    setUserDefault("TYDisplayLoginAtStartup", Value("YES"));
    launch();
    ASSERT_TRUE(controller);
    auto menu = ui::Application::shared().windowsMenu();
    ASSERT_TRUE(menu) << "the main interface file's Window menu";
    auto site = controller->localSite();
    ASSERT_TRUE(site && site->mainViewer());
    auto first = std::dynamic_pointer_cast<TYDisplayManager>(site->mainViewer());
    auto second = std::dynamic_pointer_cast<TYDisplayManager>(TYDisplayManager::duplicateViewer(first));
    ASSERT_TRUE(first && second);
    second->window()->setTitle(first->window()->title() + " (2)");
    second->window()->orderFront();
    ASSERT_TRUE(controller->loginPanel() && controller->loginPanel()->isVisible());
    first->window()->makeKeyAndOrderFront();

    menu->update();   // what opening the menu does
    std::vector<std::string> listed;
    bool afterSeparator = false;
    for (const auto& item : menu->items()) {
        if (item->isSeparatorItem())
            afterSeparator = true;
        else if (afterSeparator && item->action().name() == "makeKeyAndOrderFront:")
            listed.push_back(item->title());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{first->window()->title(), second->window()->title()}));
    EXPECT_EQ(menu->itemWithTitle(first->window()->title())->state(), ui::OnState);
    EXPECT_EQ(menu->indexOfItemWithTitle(controller->loginPanel()->title()), -1) << "panels are not listed";

    menu->performActionForItemAtIndex(menu->indexOfItemWithTitle(second->window()->title()));
    EXPECT_TRUE(second->window()->isKeyWindow());
    second->window()->orderOut();
}

}   // namespace
}   // namespace launchtest

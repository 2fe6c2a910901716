// The data browser: columns, items in one call, sorting by the owner's
// comparator in both orders, the selection options, in-place editing,
// drags between lists, and numbered menus.
#include "platform/ui/DataBrowser.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

#include "UiTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using platform::make;

class DataBrowserTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(0, 0, 300, 200));
        list = make<DataBrowser>(Rect(0, 0, 300, 200));
        list->addColumn(commandCode("name"), "Name", 200);
        list->addColumn(commandCode("numb"), "Number", 80);
        window->contentView()->addSubview(list);
        DataBrowser::Callbacks cb;
        cb.text = [this](DataBrowserItemID id, DataBrowserPropertyID p) {
            return p == commandCode("name") ? names[id] : std::to_string(id);
        };
        cb.compare = [this](DataBrowserItemID a, DataBrowserItemID b, DataBrowserPropertyID) {
            return names[a] < names[b];
        };
        cb.selectionChanged = [this] { ++selectionChanges; };
        cb.editEnded = [this](DataBrowserItemID id, DataBrowserPropertyID, const std::string& text) {
            names[id] = text;
            return true;
        };
        list->setCallbacks(cb);
    }
    void TearDown() override {
        window->close();
        UiTest::TearDown();
    }
    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (auto id : list->items()) out.push_back(names[id]);
        return out;
    }
    std::vector<std::string> names{"", "cherry", "apple", "banana"};
    int selectionChanges = 0;
    platform::Ref<Window> window;
    platform::Ref<DataBrowser> list;
};

TEST_F(DataBrowserTest, ItemsSortedBothWays) {
    list->addItems({1, 2, 3});
    EXPECT_EQ(order(), (std::vector<std::string>{"cherry", "apple", "banana"})) << "unsorted without a sort column";
    list->setSortProperty(commandCode("name"));
    EXPECT_EQ(order(), (std::vector<std::string>{"apple", "banana", "cherry"}));
    list->setSortOrder(DataBrowser::SortOrder::Decreasing);
    EXPECT_EQ(order(), (std::vector<std::string>{"cherry", "banana", "apple"}));
    list->removeItems({3});
    EXPECT_EQ(list->itemCount(), 2);
    list->removeItems();
    EXPECT_EQ(list->itemCount(), 0);
}

TEST_F(DataBrowserTest, SelectionOptions) {
    list->addItems({1, 2, 3});
    list->setSelectedItems({1}, DataBrowser::SelectionOption::Assign);
    list->setSelectedItems({2}, DataBrowser::SelectionOption::Add);
    EXPECT_EQ(list->items(DataBrowser::ItemState::Selected), (std::vector<DataBrowserItemID>{1, 2}));
    list->setSelectedItems({2, 3}, DataBrowser::SelectionOption::Toggle);
    EXPECT_EQ(list->items(DataBrowser::ItemState::Selected), (std::vector<DataBrowserItemID>{1, 3}));
    list->setSelectedItems({1}, DataBrowser::SelectionOption::Remove);
    EXPECT_EQ(list->items(DataBrowser::ItemState::Selected), std::vector<DataBrowserItemID>{3});
    list->setSelectedItems({2}, DataBrowser::SelectionOption::Assign);
    EXPECT_EQ(list->items(DataBrowser::ItemState::Selected), std::vector<DataBrowserItemID>{2});
    EXPECT_GT(selectionChanges, 0);
    list->setSortProperty(commandCode("name"));
    EXPECT_TRUE(list->isItemSelected(2)) << "the selection follows its items through a sort";
}

TEST_F(DataBrowserTest, EditingOneCell) {
    list->addItems({1, 2});
    window->makeKeyAndOrderFront();
    Application::shared().processEvents();
    EXPECT_FALSE(list->openEditSession(1, commandCode("name"))) << "not an editable column";
    list->setEditable(commandCode("name"), true);
    EXPECT_TRUE(list->openEditSession(1, commandCode("name")));
    EXPECT_TRUE(list->isEditing());
    EXPECT_FALSE(list->openEditSession(99, commandCode("name")));
}

TEST_F(DataBrowserTest, DragsBetweenLists) {
    auto target = make<DataBrowser>(Rect(0, 0, 100, 100));
    target->addColumn(commandCode("name"), "Name", 100);
    std::vector<std::string> events;
    DataBrowser::Callbacks source = list->callbacks();
    source.addDragItem = [&](DataBrowserDrag& d, DataBrowserItemID id) {
        if (id == 3) return false;
        d.addFlavor("test", {std::uint8_t(id)});
        return true;
    };
    source.dragEnded = [&](DataBrowserDrag& d, bool dropped) {
        events.push_back(std::string(dropped ? "dropped " : "cancelled ") + std::to_string(d.items().size()));
    };
    list->setCallbacks(source);
    list->addItems({1, 2, 3});
    DataBrowser::Callbacks t;
    t.acceptDrag = [&](const DataBrowserDrag& d, DataBrowserItemID over) {
        return d.source() == list.get() && d.items().front().flavors.count("test") && over != 7;
    };
    t.receiveDrag = [&](const DataBrowserDrag&, DataBrowserItemID) { return true; };
    target->setCallbacks(t);
    EXPECT_TRUE(list->dragItemsTo({1, 2, 3}, target.get(), 0));
    EXPECT_FALSE(list->dragItemsTo({1}, target.get(), 7)) << "refused by the target";
    EXPECT_FALSE(list->dragItemsTo({1}, target.get(), 0, false));
    EXPECT_FALSE(list->dragItemsTo({3}, target.get(), 0)) << "nothing to drag";
    EXPECT_EQ(events, (std::vector<std::string>{"dropped 2", "cancelled 1", "cancelled 1"}));
}

TEST(NumberedMenus, FoundByNumberWhileAlive) {
    uitest::useOffscreen();
    {
        auto menu = make<Menu>("m");
        menu->setNumber(4711);
        EXPECT_EQ(Menu::menuWithNumber(4711), menu);
    }
    EXPECT_EQ(Menu::menuWithNumber(4711), nullptr);
}

} // namespace

/*
 * Drives a pop-up button in a real window through selection by tag, a scripted menu choice, a
 * dismissed menu and the removal of items. The menu's answer is set before each mouse event, so
 * the result can be read as soon as sendEvent returns. The steps build on one another: the
 * selection and the action count left by one are the starting point of the next.
 */
#include "UiTesting.h"

#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Window.h"

using namespace platform;
using namespace platform::ui;

namespace {

class Receiver : public Object {
public:
    void changed(const Ref<Object>& s) { senders.push_back(s); }
    std::vector<Ref<Object>> senders;
};

class PopUpButtonTest : public uitest::UiTest {};

}   // namespace

TEST_F(PopUpButtonTest, ChoosingAnItemSelectsItAndSendsTheAction) {
    auto window = make<Window>(Rect(0, 0, 200, 100));
    auto popup = make<PopUpButton>(Rect(10, 10, 120, 24));
    window->contentView()->addSubview(popup);
    // The later "Date" displaces the earlier one, so Size moves up to index 1 and Date ends at
    // index 2.
    popup->addItemsWithTitles({"Name", "Date", "Size", "Date"});   // a title appears once
    EXPECT_EQ(popup->itemTitles(), (std::vector<std::string>{"Name", "Size", "Date"}));
    popup->itemAtIndex(1)->setTag(3);
    EXPECT_EQ(popup->indexOfSelectedItem(), 0);
    EXPECT_TRUE(popup->selectItemWithTag(3));
    EXPECT_EQ(popup->titleOfSelectedItem(), "Size");
    EXPECT_FALSE(popup->selectItemWithTag(9));

    auto receiver = make<Receiver>();
    popup->setTarget(receiver);
    popup->setAction(Selector::method<Receiver>("changed:", &Receiver::changed));
    Menu::setScriptedChoice(2);
    Point p = popup->convertPointToView(Point{5, 5}, nullptr);
    window->sendEvent(Event::mouse(EventType::LeftMouseDown, p, 0, 1, window.get()));
    EXPECT_EQ(popup->titleOfSelectedItem(), "Date");
    ASSERT_EQ(receiver->senders.size(), 1u);
    EXPECT_EQ(receiver->senders[0], popup);

    Menu::setScriptedChoice(-1);   // dismissed: nothing changes
    window->sendEvent(Event::mouse(EventType::LeftMouseDown, p, 0, 1, window.get()));
    EXPECT_EQ(popup->indexOfSelectedItem(), 2);
    EXPECT_EQ(receiver->senders.size(), 1u);

    // Date moves from index 2 to 1 here; the selection has to follow the item, not the number.
    popup->removeItemAtIndex(0);
    EXPECT_EQ(popup->titleOfSelectedItem(), "Date");
    popup->removeAllItems();
    EXPECT_EQ(popup->indexOfSelectedItem(), -1);
    window->close();
}

// Pop-up buttons: a button that shows a menu of items and keeps the chosen
// one as its selection; a pull-down button shows a fixed title instead.
#pragma once

#include "platform/ui/Control.h"

#include <vector>

namespace platform::ui {

class Menu;
class MenuItem;

class PopUpButton : public Control {
public:
    PopUpButton();
    explicit PopUpButton(const Rect& frame, bool pullsDown = false);

    // The menu of the items.
    Ref<Menu> itemMenu() const { return menu_; }
    void setItemMenu(const Ref<Menu>& menu);
    bool pullsDown() const { return pullsDown_; }
    void setPullsDown(bool flag);

    void addItemWithTitle(const std::string& title);
    void addItemsWithTitles(const std::vector<std::string>& titles);
    void insertItemWithTitle(const std::string& title, int index);
    void removeItemAtIndex(int index);
    void removeAllItems();
    int numberOfItems() const;
    Ref<MenuItem> itemAtIndex(int index) const;
    Ref<MenuItem> itemWithTitle(const std::string& title) const;
    Ref<MenuItem> lastItem() const;
    std::vector<std::string> itemTitles() const;
    int indexOfItemWithTitle(const std::string& title) const;
    int indexOfItemWithTag(int tag) const;
    int indexOfItemWithRepresentedObject(const Object* object) const;

    int indexOfSelectedItem() const;
    Ref<MenuItem> selectedItem() const;
    std::string titleOfSelectedItem() const;
    void selectItemAtIndex(int index);
    void selectItemWithTitle(const std::string& title);
    bool selectItemWithTag(int tag);
    void selectItem(const Ref<MenuItem>& item);
    // The range of positions (items counted from 1) the pop-up may show:
    // the items' own (1 to their number, 0 to 0 without items) until one is
    // set. An item outside a set range is neither selected nor chosen.
    int minimumValue() const;
    int maximumValue() const;
    void setValueRange(int minimum, int maximum);
    // The selected item's position from 1 (0 none); a new value is brought
    // into the range.
    int value() const { return selected_ + 1; }
    void setValue(int value);
    // The title shown by a pull-down button.
    void setTitle(const std::string& title);
    std::string title() const;

    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event&) override {}
    void mouseUp(const Event&) override {}
    void sizeToFit() override;

    // Chooses the item as the user would: selects it and sends the action.
    void chooseItemAtIndex(int index);

private:
    void itemsChanged();
    bool inRange(int index) const;

    Ref<Menu> menu_;
    int selected_ = -1;
    bool pullsDown_ = false;
    bool hasRange_ = false;
    int minimum_ = 0, maximum_ = 0;
    std::string pullDownTitle_;
};

}   // namespace platform::ui

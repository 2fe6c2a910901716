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

    Ref<Menu> menu_;
    int selected_ = -1;
    bool pullsDown_ = false;
    std::string pullDownTitle_;
};

} // namespace platform::ui

// Menus: the application's main menu, submenus, context menus and the
// menus of pop-up buttons. Items are enabled before display by asking the
// object their action would reach (MenuItemValidation).
#pragma once

#include "platform/core/Object.h"
#include "platform/ui/Font.h"
#include "platform/ui/MenuItem.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class Image;
class View;

class Menu : public Object {
public:
    explicit Menu(const std::string& title = "");
    ~Menu() override;

    std::string title() const { return title_; }
    void setTitle(const std::string& title);

    const std::vector<Ref<MenuItem>>& items() const { return items_; }
    int numberOfItems() const { return int(items_.size()); }
    Ref<MenuItem> addItem(const std::string& title, const Selector& action = Selector(),
                          const std::string& keyEquivalent = "");
    void addItem(const Ref<MenuItem>& item);
    void insertItem(const Ref<MenuItem>& item, int index);
    void removeItem(const Ref<MenuItem>& item);
    void removeItemAtIndex(int index);
    void removeAllItems();
    Ref<MenuItem> itemAtIndex(int index) const;
    Ref<MenuItem> itemWithTag(int tag) const;
    Ref<MenuItem> itemWithTitle(const std::string& title) const;
    // The first item with the command code, submenus included; nullptr when none.
    Ref<MenuItem> itemWithCommand(CommandCode code) const;
    // Enables or disables every item with the code, submenus included;
    // false when there is none.
    bool setCommandEnabled(CommandCode code, bool enabled);
    int indexOfItem(const MenuItem* item) const;
    int indexOfItemWithTag(int tag) const;
    int indexOfItemWithTitle(const std::string& title) const;
    int indexOfItemWithRepresentedObject(const Object* object) const;
    int indexOfItemWithSubmenu(const Menu* menu) const;
    // The menu whose item holds this one as submenu (not retained).
    Menu* supermenu() const { return supermenu_; }

    // Items are enabled by validation (on by default); otherwise their
    // enabled flag stays as set.
    bool autoenablesItems() const { return autoenables_; }
    void setAutoenablesItems(bool flag) { autoenables_ = flag; }
    // Validates every item now (done before the menu shows).
    void update();
    // Performs the item whose key equivalent the event is (validating it
    // first), looking into submenus; false when none.
    bool performKeyEquivalent(const Event& e);
    // Sends the item's action as if it had been chosen.
    void performActionForItemAtIndex(int index);

    // Shows the menu at the event's location in the view; the chosen item
    // sends its action. Returns when the menu closes.
    static void popUpContextMenu(const Ref<Menu>& menu, const Event& e, View* view);
    // Shows the menu with `selected` under the point (view coordinates) and
    // answers the chosen item (nullptr when none); sends no action.
    Ref<MenuItem> popUp(View* view, Point at, const MenuItem* selected);
    // Menus known by number (interface-file key "number", like the
    // numbered menu resources of the programs): the menu of that number
    // loaded last and still alive; nullptr when none.
    int number() const { return number_; }
    void setNumber(int number);
    static Ref<Menu> menuWithNumber(int number);
    // The font the menu is shown in (the toolkit's menu font when not set).
    void setFont(const Font& font);
    // The menu drawn as it would show now (its items validated first).
    Ref<Image> snapshot();

    // For tests: answers popUp() and popUpContextMenu() with the item at the
    // index (-1: none chosen) instead of showing the menu, once.
    static void setScriptedChoice(int index);

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    friend class MenuItem;
    void itemChanged(MenuItem& item);

    std::unique_ptr<Impl> impl_;
    std::string title_;
    std::vector<Ref<MenuItem>> items_;
    Menu* supermenu_ = nullptr;   // the supermenu holds this one through an item
    bool autoenables_ = true;
    int number_ = 0;
};

}   // namespace platform::ui

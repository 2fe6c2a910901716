/*
 * Keeps a list of menu items in step with a QMenu that shows them, in the same order. Before a
 * menu is shown or a key is matched, items are validated against the object that would receive
 * their action. Pop-ups either run the Qt menu or take a scripted choice set beforehand, which
 * stands for the user's pick and is used up by it. The scripted choice, the suppression count and
 * the table of numbered menus are shared by all menus.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/Image.h"
#include "platform/ui/qt/MenuSupport.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"

#include <QCursor>
#include <climits>
#include <map>

namespace platform::ui {

namespace {

// INT_MIN means that no choice is waiting; other values, -1 included, are used by the next pop-up.
int scriptedChoice = INT_MIN;
// A count, not a flag, so that a popUp started inside another doesn't end the suppression early.
int suppressDepth = 0;

// An item with a command keeps its own flag. Without an action, only a submenu makes it enabled.
// Otherwise a target must be found, and that target may still refuse through validateMenuItem.
bool itemIsEnabled(MenuItem& item) {
    if (item.command()) return item.isEnabled();
    if (!item.action()) return item.hasSubmenu();
    Object* target = Application::shared().targetForAction(item.action(), item.hasTarget() ? item.target() : nullptr);
    if (!target) return false;
    if (auto* v = dynamic_cast<MenuItemValidation*>(target)) return v->validateMenuItem(item);
    return true;
}

}   // namespace

namespace detail {
bool menuActionsSuppressed() { return suppressDepth > 0; }
}   // namespace detail

Menu::Menu(const std::string& title) : impl_(std::make_unique<Impl>()), title_(title) {
    // Qt needs its application object before any widget, and QMenu is a widget.
    detail::ensureApplication();
    impl_->menu = new QMenu();
    impl_->menu->setTitle(detail::qs(title));
    impl_->menu->setToolTipsVisible(true);
    // Items are validated just before Qt shows the menu. Deleting the QMenu in the destructor ends
    // the connection, so the captured this isn't used afterwards.
    QObject::connect(impl_->menu, &QMenu::aboutToShow, [this] { update(); });
}

Menu::~Menu() {
    // Items can outlive the menu through other references, so their actions are taken out and
    // their back pointers cleared before the QMenu goes.
    for (auto& item : items_) {
        impl_->menu->removeAction(item->impl().action);
        item->menu_ = nullptr;
    }
    delete impl_->menu;
}

void Menu::setTitle(const std::string& title) {
    title_ = title;
    impl_->menu->setTitle(detail::qs(title));
}

Ref<MenuItem> Menu::addItem(const std::string& title, const Selector& action, const std::string& keyEquivalent) {
    auto item = std::make_shared<MenuItem>(title, action, keyEquivalent);
    addItem(item);
    return item;
}

void Menu::addItem(const Ref<MenuItem>& item) { insertItem(item, numberOfItems()); }

void Menu::insertItem(const Ref<MenuItem>& item, int index) {
    if (!item) return;
    // An item belongs to one menu at a time, so it leaves its old one first.
    if (item->menu_) item->menu_->removeItem(item);
    // Clamped after the removal, which may have shortened this very menu: moving the first of 3
    // items to index 3 ends at index 2, the last place.
    index = std::clamp(index, 0, numberOfItems());
    // A null action makes Qt append at the end.
    QAction* before = index < numberOfItems() ? items_[std::size_t(index)]->impl().action : nullptr;
    impl_->menu->insertAction(before, item->impl().action);
    items_.insert(items_.begin() + index, item);
    item->menu_ = this;
    if (item->submenu_) item->submenu_->supermenu_ = this;
}

void Menu::removeItem(const Ref<MenuItem>& item) { removeItemAtIndex(indexOfItem(item.get())); }

void Menu::removeItemAtIndex(int index) {
    if (index < 0 || index >= numberOfItems()) return;
    // Keeps the item alive past the erase, so that its back pointer can still be cleared.
    Ref<MenuItem> item = items_[std::size_t(index)];
    impl_->menu->removeAction(item->impl().action);
    items_.erase(items_.begin() + index);
    item->menu_ = nullptr;
}

// Removes from the end, so no remaining item has to shift, and each one is detached by
// removeItemAtIndex.
void Menu::removeAllItems() {
    while (!items_.empty()) removeItemAtIndex(numberOfItems() - 1);
}

Ref<MenuItem> Menu::itemAtIndex(int index) const {
    return index >= 0 && index < numberOfItems() ? items_[std::size_t(index)] : nullptr;
}

// A failed search gives -1, which itemAtIndex turns into null.
Ref<MenuItem> Menu::itemWithTag(int tag) const { return itemAtIndex(indexOfItemWithTag(tag)); }
Ref<MenuItem> Menu::itemWithTitle(const std::string& title) const { return itemAtIndex(indexOfItemWithTitle(title)); }

int Menu::indexOfItem(const MenuItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return int(i);
    return -1;
}

int Menu::indexOfItemWithTag(int tag) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->tag() == tag) return int(i);
    return -1;
}

int Menu::indexOfItemWithTitle(const std::string& title) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->title() == title) return int(i);
    return -1;
}

// Compares by identity; null finds the first item without a represented object.
int Menu::indexOfItemWithRepresentedObject(const Object* object) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->representedObject().get() == object) return int(i);
    return -1;
}

int Menu::indexOfItemWithSubmenu(const Menu* menu) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->submenu().get() == menu) return int(i);
    return -1;
}

void Menu::update() {
    // Comes before the items are copied, as it may change them, and runs even when automatic
    // enabling is off.
    if (Application::shared().windowsMenu().get() == this) Application::shared().updateWindowsMenu();
    if (!autoenables_) return;
    // Validation calls into other objects, which could change the menu; the copy keeps the loop
    // and its items valid.
    auto items = items_;
    for (auto& item : items) {
        if (item->isSeparatorItem()) continue;
        bool on = itemIsEnabled(*item);
        // Both the item's flag and the Qt action are set, so that isEnabled and the displayed menu
        // agree.
        item->enabled_ = on;
        item->impl().action->setEnabled(on);
    }
}

bool Menu::performKeyEquivalent(const Event& e) {
    auto items = items_;
    for (auto& item : items) {
        // A submenu is tried before its own item's key, so the deepest match wins along that
        // branch.
        if (item->submenu() && item->submenu()->performKeyEquivalent(e)) return true;
        if (!item->matchesKeyEquivalent(e)) continue;
        // Items may share a key when only one of them is enabled at a time
        // (Move to Trash for local files, Delete for remote ones): a disabled
        // item leaves the key to the next.
        bool enabled = autoenables_ ? itemIsEnabled(*item) : item->isEnabled();
        if (!enabled) continue;
        item->perform();
        return true;
    }
    return false;
}

void Menu::performActionForItemAtIndex(int index) {
    Ref<MenuItem> item = itemAtIndex(index);
    if (item) item->perform();
}

// Searches depth first: each item is tested before its submenu, and the submenu before the next
// item.
Ref<MenuItem> Menu::itemWithCommand(CommandCode code) const {
    for (const auto& item : items_) {
        if (item->command() == code) return item;
        if (item->submenu())
            if (Ref<MenuItem> found = item->submenu()->itemWithCommand(code)) return found;
    }
    return nullptr;
}

// Goes on after a match, so all items sharing the code are changed, submenus included. A later
// update keeps the result, because itemIsEnabled returns the own flag of items with a command.
bool Menu::setCommandEnabled(CommandCode code, bool enabled) {
    bool found = false;
    for (const auto& item : items_) {
        if (item->command() == code) {
            item->setEnabled(enabled);
            found = true;
        }
        if (item->submenu() && item->submenu()->setCommandEnabled(code, enabled)) found = true;
    }
    return found;
}

// The next pop-up acts as if this item were picked, without showing the menu: 2 takes the third
// item, and -1 matches none, like a dismissed menu.
void Menu::setScriptedChoice(int index) { scriptedChoice = index; }

namespace {
// The entries are weak, so a number doesn't keep its menu alive, and looking up a menu that is
// gone gives null.
std::map<int, Weak<Menu>>& numberedMenus() {
    static std::map<int, Weak<Menu>> menus;
    return menus;
}
}   // namespace

void Menu::setNumber(int number) {
    number_ = number;
    // Zero means no number and isn't entered. A menu given a number already in use takes over its
    // entry.
    if (number) numberedMenus()[number] = selfAs<Menu>();
}

Ref<Menu> Menu::menuWithNumber(int number) {
    auto& menus = numberedMenus();
    auto it = menus.find(number);
    return it == menus.end() ? nullptr : it->second.lock();
}

void Menu::setFont(const Font& font) { impl_->menu->setFont(detail::qfont(font)); }

void Menu::itemChanged(MenuItem&) {}

void Menu::popUpContextMenu(const Ref<Menu>& menu, const Event& e, View* view) {
    if (!menu) return;
    Ref<Menu> keep = menu;
    // Brings the enabled flags up to date for the scripted branch, which doesn't go through Qt's
    // aboutToShow.
    menu->update();
    if (scriptedChoice != INT_MIN) {
        int choice = scriptedChoice;
        // Cleared before the item is performed, so a pop-up opened by its action doesn't take the
        // same choice.
        scriptedChoice = INT_MIN;
        Ref<MenuItem> item = menu->itemAtIndex(choice);
        if (item && item->isEnabled()) item->perform();
        return;
    }
    // The pointer position serves when there is no view or the view has no widget.
    QPoint global = QCursor::pos();
    if (view) {
        Point p = view->convertPointFromView(e.locationInWindow(), nullptr);
        Point q = detail::ViewAccess::pointToQt(*view, p);
        if (auto* w = detail::ViewAccess::widgetOf(*view)) global = w->mapToGlobal(QPoint(int(q.x), int(q.y)));
    }
    // Blocks until the menu closes. suppressDepth is left alone, unlike in popUp, where the caller
    // gets the chosen item.
    menu->impl().menu->exec(global);
}

Ref<Image> Menu::snapshot() {
    // Called directly because grabbing the image doesn't show the menu, so aboutToShow can't be
    // relied on.
    update();
    QMenu* menu = impl_->menu;
    // A menu that was never shown may have no final style or size yet, and both affect the image.
    menu->ensurePolished();
    menu->adjustSize();
    return detail::imageFromQImage(menu->grab().toImage());
}

Ref<MenuItem> Menu::popUp(View* view, Point at, const MenuItem* selected) {
    update();
    if (scriptedChoice != INT_MIN) {
        int choice = scriptedChoice;
        scriptedChoice = INT_MIN;
        // The item is returned without being performed, as with a real choice below.
        return itemAtIndex(choice);
    }
    QPoint global = QCursor::pos();
    if (view) {
        Point q = detail::ViewAccess::pointToQt(*view, at);
        if (auto* w = detail::ViewAccess::widgetOf(*view)) global = w->mapToGlobal(QPoint(int(q.x), int(q.y)));
    }
    // Raised while the menu is open, so menuActionsSuppressed reports true and the choice can be
    // handed back to the caller instead.
    ++suppressDepth;
    // Given an action, Qt places the menu so that this item lies at the position.
    QAction* chosen = impl_->menu->exec(global, selected ? selected->impl().action : nullptr);
    --suppressDepth;
    // Only this menu's own items are compared, so a dismissed menu or a pick inside a submenu
    // gives null.
    for (auto& item : items_)
        if (item->impl().action == chosen) return item;
    return nullptr;
}

}   // namespace platform::ui

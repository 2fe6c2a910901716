/*
 * Runs a button that offers the items of a Menu and remembers the chosen one as an index, -1 for
 * none. Adding, inserting or removing an item ends in itemsChanged, which brings that index back
 * in bounds. A press opens the menu and passes the choice to chooseItemAtIndex, which selects it
 * and sends an action; a pull-down button shows its own title and leaves the selection alone.
 */
#include "platform/ui/PopUpButton.h"

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace platform::ui {

PopUpButton::PopUpButton() : PopUpButton(Rect()) {}

PopUpButton::PopUpButton(const Rect& frame, bool pullsDown)
    : Control(frame), menu_(std::make_shared<Menu>()), pullsDown_(pullsDown) {
    menu_->setAutoenablesItems(false);
}

void PopUpButton::setItemMenu(const Ref<Menu>& menu) {
    // A null menu is replaced by an empty one, since the other methods use menu_ without a check.
    menu_ = menu ? menu : std::make_shared<Menu>();
    selected_ = menu_->numberOfItems() > 0 ? 0 : -1;
    setNeedsDisplay();
}

void PopUpButton::setPullsDown(bool flag) {
    pullsDown_ = flag;
    setNeedsDisplay();
}

// Call after a change to the menu's items. An index out of bounds falls back to the first item, so
// the first item added to an empty button becomes selected.
void PopUpButton::itemsChanged() {
    int n = menu_->numberOfItems();
    if (n == 0)
        selected_ = -1;
    else if (selected_ < 0 || selected_ >= n)
        selected_ = 0;
    setNeedsDisplay();
}

void PopUpButton::addItemWithTitle(const std::string& title) {
    int i = indexOfItemWithTitle(title);
    // Adding A to A, B removes the old A and appends a new item, giving B, A.
    if (i >= 0) menu_->removeItemAtIndex(i);
    menu_->addItem(title);
    itemsChanged();
}

void PopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
    for (const auto& t : titles) addItemWithTitle(t);
}

void PopUpButton::insertItemWithTitle(const std::string& title, int index) {
    int i = indexOfItemWithTitle(title);
    if (i >= 0) {
        menu_->removeItemAtIndex(i);
        // The removal moved the later items up by one. Inserting A at 2 into A, B, C becomes index
        // 1 of B, C and gives B, A, C, still before C.
        if (i < index) --index;
    }
    menu_->insertItem(std::make_shared<MenuItem>(title), index);
    if (selected_ >= index) ++selected_;
    itemsChanged();
}

void PopUpButton::removeItemAtIndex(int index) {
    menu_->removeItemAtIndex(index);
    // The selection follows its item when an earlier one goes. Removing the selected item keeps
    // the index, so the next item takes over, or the first if it was the last.
    if (index < selected_) --selected_;
    itemsChanged();
}

void PopUpButton::removeAllItems() {
    menu_->removeAllItems();
    selected_ = -1;
    setNeedsDisplay();
}

int PopUpButton::numberOfItems() const { return menu_->numberOfItems(); }
Ref<MenuItem> PopUpButton::itemAtIndex(int index) const { return menu_->itemAtIndex(index); }
Ref<MenuItem> PopUpButton::itemWithTitle(const std::string& title) const { return menu_->itemWithTitle(title); }
Ref<MenuItem> PopUpButton::lastItem() const { return menu_->itemAtIndex(numberOfItems() - 1); }

std::vector<std::string> PopUpButton::itemTitles() const {
    std::vector<std::string> out;
    for (const auto& i : menu_->items()) out.push_back(i->title());
    return out;
}

int PopUpButton::indexOfItemWithTitle(const std::string& t) const { return menu_->indexOfItemWithTitle(t); }
int PopUpButton::indexOfItemWithTag(int tag) const { return menu_->indexOfItemWithTag(tag); }
int PopUpButton::indexOfItemWithRepresentedObject(const Object* o) const {
    return menu_->indexOfItemWithRepresentedObject(o);
}

int PopUpButton::indexOfSelectedItem() const { return selected_; }
Ref<MenuItem> PopUpButton::selectedItem() const { return menu_->itemAtIndex(selected_); }

std::string PopUpButton::titleOfSelectedItem() const {
    Ref<MenuItem> i = selectedItem();
    return i ? i->title() : std::string();
}

int PopUpButton::minimumValue() const { return hasRange_ ? minimum_ : (numberOfItems() > 0 ? 1 : 0); }

int PopUpButton::maximumValue() const { return hasRange_ ? maximum_ : numberOfItems(); }

// Indexes count from 0 and values from 1, so a range of 2 to 4 admits indexes 1 to 3.
bool PopUpButton::inRange(int index) const { return !hasRange_ || (index + 1 >= minimum_ && index + 1 <= maximum_); }

void PopUpButton::setValueRange(int minimum, int maximum) {
    hasRange_ = true;
    minimum_ = minimum;
    // Keeps the minimum at or below the maximum, which std::clamp in setValue requires; 5 and 3
    // become 5 and 5.
    maximum_ = std::max(minimum, maximum);
    if (selected_ >= 0 && !inRange(selected_)) setValue(value());
}

void PopUpButton::setValue(int v) {
    // With three items and no range, 9 becomes 3 and selects index 2. On an empty menu without a
    // range, the result is 0 and index -1, no selection.
    v = std::clamp(v, minimumValue(), maximumValue());
    selectItemAtIndex(v - 1);
}

void PopUpButton::selectItemAtIndex(int index) {
    // An index outside a set value range leaves the selection as it was; otherwise a negative one
    // or one past the end clears it.
    if (index >= 0 && !inRange(index)) return;
    selected_ = index >= 0 && index < numberOfItems() ? index : -1;
    if (cell()) cell()->setStringValue(titleOfSelectedItem());
    setNeedsDisplay();
}

void PopUpButton::selectItemWithTitle(const std::string& title) { selectItemAtIndex(indexOfItemWithTitle(title)); }

bool PopUpButton::selectItemWithTag(int tag) {
    int i = indexOfItemWithTag(tag);
    // An unknown tag leaves the selection alone, whereas an unknown title clears it.
    if (i < 0) return false;
    selectItemAtIndex(i);
    return true;
}

void PopUpButton::selectItem(const Ref<MenuItem>& item) { selectItemAtIndex(menu_->indexOfItem(item.get())); }

void PopUpButton::setTitle(const std::string& title) {
    if (pullsDown_)
        pullDownTitle_ = title;
    else
        selectItemWithTitle(title);
    setNeedsDisplay();
}

std::string PopUpButton::title() const { return pullsDown_ ? pullDownTitle_ : titleOfSelectedItem(); }

void PopUpButton::chooseItemAtIndex(int index) {
    Ref<MenuItem> item = itemAtIndex(index);
    if (!item || !item->isEnabled() || !inRange(index)) return;
    // Holds the button through the call, since the action's receiver may release it.
    Ref<PopUpButton> keep = selfAs<PopUpButton>();
    // Selected before the action goes out, so the receiver already reads the new choice. An item's
    // own action is sent in place of the button's.
    if (!pullsDown_) selectItemAtIndex(index);
    if (item->action())
        Application::shared().sendAction(item->action(), item->target(), item);
    else
        sendAction();
}

void PopUpButton::mouseDown(const Event&) {
    if (!isEnabled() || numberOfItems() == 0) return;
    Ref<PopUpButton> keep = selfAs<PopUpButton>();
    Rect b = bounds();
    Ref<MenuItem> chosen = menu_->popUp(this, Point{b.minX(), pullsDown_ ? b.maxY() : b.minY()},
                                        pullsDown_ ? nullptr : selectedItem().get());
    if (chosen) chooseItemAtIndex(menu_->indexOfItem(chosen.get()));
}

void PopUpButton::sizeToFit() {
    QFontMetrics m(detail::qfont(font()));
    int w = 0;
    for (const auto& i : menu_->items()) w = std::max(w, m.horizontalAdvance(detail::qs(i->title())));
    // The pull-down title is not a menu item, so it is measured separately. The style then adds
    // room for the frame and arrow.
    if (pullsDown_) w = std::max(w, m.horizontalAdvance(detail::qs(pullDownTitle_)));
    QStyleOptionComboBox opt;
    opt.fontMetrics = m;
    QSize s = QApplication::style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(w, m.height()), nullptr);
    setFrameSize(Size{double(s.width()), double(s.height())});
}

void PopUpButton::drawRect(GraphicsContext& ctx, const Rect&) {
    QPainter* p = ctx.impl().painter;
    QStyleOptionComboBox opt;
    opt.rect = ctx.impl().map(bounds()).toRect();
    opt.palette = QApplication::palette();
    opt.state = QStyle::State_Raised;
    if (isEnabled()) opt.state |= QStyle::State_Enabled;
    opt.currentText = detail::qs(title());
    opt.editable = false;
    opt.frame = true;
    opt.fontMetrics = QFontMetrics(detail::qfont(font()));
    p->save();
    p->setFont(detail::qfont(font()));
    // The style draws the frame and arrow here and the text in the next call, so both are needed.
    QApplication::style()->drawComplexControl(QStyle::CC_ComboBox, &opt, p, nullptr);
    QApplication::style()->drawControl(QStyle::CE_ComboBoxLabel, &opt, p, nullptr);
    p->restore();
}

}   // namespace platform::ui

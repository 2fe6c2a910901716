/*
 * Keeps a list of strings and a selected index beside the text field, and draws the frame and
 * arrow with the Qt style. A click opens a menu built from the list, and the picked index goes
 * through chooseItemAtIndex, which updates the text, tells the delegate and sends the action. The
 * selectItem methods change the selection and text without those messages. Edits to the list
 * adjust the index so that it stays on the same item, or becomes -1 when that item goes.
 */
#include "platform/ui/ComboBox.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace platform::ui {

namespace {

// Shared by measuring and drawing, so the arrow is measured with the same font, text and enabled
// state it is drawn with.
QStyleOptionComboBox styleOption(const ComboBox& box, const QRect& rect) {
    QStyleOptionComboBox opt;
    opt.rect = rect;
    opt.palette = QApplication::palette();
    opt.state = QStyle::State_None;
    if (box.isEnabled()) opt.state |= QStyle::State_Enabled;
    opt.editable = true;
    opt.frame = true;
    opt.currentText = detail::qs(box.stringValue());
    opt.fontMetrics = QFontMetrics(detail::qfont(box.font()));
    return opt;
}

}   // namespace

ComboBox::ComboBox() : ComboBox(Rect()) {}

// A virtual call made while TextField's constructor runs cannot reach this class's editorFrame, so
// the editor is placed here, where the override applies.
ComboBox::ComboBox(const Rect& frame) : TextField(frame) { placeEditor(); }

void ComboBox::addItemWithObjectValue(const std::string& value) { items_.push_back(value); }

void ComboBox::addItemsWithObjectValues(const std::vector<std::string>& values) {
    items_.insert(items_.end(), values.begin(), values.end());
}

// An index outside the list is clamped, so a negative one inserts at the front and a large one
// appends. With item 2 selected, inserting at 2 or before moves the selection to 3; a selection of
// -1 is never moved, as the index is at least 0.
void ComboBox::insertItemWithObjectValue(const std::string& value, int index) {
    index = std::clamp(index, 0, numberOfItems());
    items_.insert(items_.begin() + index, value);
    if (selected_ >= index) ++selected_;
}

void ComboBox::removeItemWithObjectValue(const std::string& value) {
    // Removes all equal items, searching afresh each time because a removal shifts the later
    // indexes.
    for (int i = indexOfItemWithObjectValue(value); i >= 0; i = indexOfItemWithObjectValue(value)) removeItemAtIndex(i);
}

void ComboBox::removeItemAtIndex(int index) {
    if (index < 0 || index >= numberOfItems()) return;
    items_.erase(items_.begin() + index);
    if (selected_ == index)
        selected_ = -1;
    else if (selected_ > index)
        --selected_;
}

void ComboBox::removeAllItems() {
    items_.clear();
    selected_ = -1;
}

std::string ComboBox::itemObjectValueAtIndex(int index) const {
    return index >= 0 && index < numberOfItems() ? items_[std::size_t(index)] : std::string();
}

int ComboBox::indexOfItemWithObjectValue(const std::string& value) const {
    auto it = std::find(items_.begin(), items_.end(), value);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

std::string ComboBox::objectValueOfSelectedItem() const { return itemObjectValueAtIndex(selected_); }

void ComboBox::selectItemAtIndex(int index) {
    if (index < 0 || index >= numberOfItems()) {
        selected_ = -1;
        return;
    }
    selected_ = index;
    setStringValue(items_[std::size_t(index)]);
}

// A value not in the list gives -1, which clears the selection and leaves the text. Among
// duplicates the first is selected.
void ComboBox::selectItemWithObjectValue(const std::string& value) {
    selectItemAtIndex(indexOfItemWithObjectValue(value));
}

void ComboBox::deselectItemAtIndex(int index) {
    if (index == selected_) selected_ = -1;
}

void ComboBox::selectionChanged() {
    // A delegate that is not a ComboBoxDelegate is passed over.
    if (auto* d = dynamic_cast<ComboBoxDelegate*>(delegate().get())) d->comboBoxSelectionDidChange(*this);
}

void ComboBox::chooseItemAtIndex(int index) {
    if (index < 0 || index >= numberOfItems() || !isEnabled()) return;
    // The delegate or the action may drop the last outside reference to the box; this one keeps it
    // alive until both have run.
    Ref<ComboBox> keep = selfAs<ComboBox>();
    selectItemAtIndex(index);
    selectionChanged();
    if (action()) sendAction();
}

void ComboBox::setEnabled(bool flag) {
    TextField::setEnabled(flag);
    setNeedsDisplay();
}

Rect ComboBox::buttonFrame() const {
    const Rect b = bounds();
    QStyleOptionComboBox opt = styleOption(*this, QRect(0, 0, int(b.width()), int(b.height())));
    QRect arrow = QApplication::style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, nullptr);
    // Without a usable arrow rectangle the width is 20, or half of a box narrower than 40: a box
    // 30 wide gets 15.
    double width = arrow.isValid() && arrow.width() > 0 ? arrow.width() : std::min(20.0, b.width() / 2);
    width = std::min(width, b.width());
    return Rect(b.maxX() - width, b.minY(), width, b.height());
}

// The editor gets what the arrow leaves: a box 100 wide with an arrow of 20 gives 80. The width
// stops at 0 for very narrow boxes.
Rect ComboBox::editorFrame() const {
    const Rect b = Rect(0, 0, frame().width(), frame().height());
    return Rect(0, 0, std::max(0.0, b.width() - buttonFrame().width()), b.height());
}

void ComboBox::drawRect(GraphicsContext& ctx, const Rect&) {
    QPainter* p = ctx.impl().painter;
    QStyleOptionComboBox opt = styleOption(*this, ctx.impl().map(bounds()).toRect());
    p->save();
    p->setFont(detail::qfont(font()));
    QApplication::style()->drawComplexControl(QStyle::CC_ComboBox, &opt, p, nullptr);
    // Not editable: no line editor covers the text, so it is drawn here.
    if (!isEditable()) QApplication::style()->drawControl(QStyle::CE_ComboBoxLabel, &opt, p, nullptr);
    p->restore();
}

void ComboBox::mouseDown(const Event& e) {
    if (!isEnabled() || items_.empty()) return;
    Point p = convertPointFromView(e.locationInWindow(), nullptr);
    // In an editable box the list opens from the arrow alone; otherwise a click anywhere in the
    // box opens it.
    if (isEditable() && !buttonFrame().contains(p)) return;
    Ref<ComboBox> keep = selfAs<ComboBox>();
    auto menu = make<Menu>();
    menu->setAutoenablesItems(false);
    for (const auto& value : items_) menu->addItem(value);
    const Rect b = bounds();
    Ref<MenuItem> chosen = menu->popUp(this, Point{b.minX(), b.maxY()}, nullptr);
    // Items were added in list order, so the menu index is also the list index. chooseItemAtIndex
    // checks it again, in case the list shrank or the box was disabled while the menu was up.
    if (chosen) chooseItemAtIndex(menu->indexOfItem(chosen.get()));
}

}   // namespace platform::ui

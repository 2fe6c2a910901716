/*
 * Keeps one toolbar item's state and tells its toolbar when something shown changes; outside a
 * toolbar a setter only stores the value.
 */
#include "platform/ui/ToolbarItem.h"

#include "platform/ui/Application.h"
#include "platform/ui/Toolbar.h"

namespace platform::ui {

ToolbarItem::ToolbarItem(std::string identifier) : identifier_(std::move(identifier)) {}

void ToolbarItem::changed() {
    if (toolbar_) toolbar_->refreshItem(*this);
}

void ToolbarItem::setLabel(const std::string& label) {
    label_ = label;
    changed();
}

void ToolbarItem::setToolTip(const std::string& text) {
    toolTip_ = text;
    changed();
}

void ToolbarItem::setImage(const Ref<Image>& image) {
    image_ = image;
    changed();
}

void ToolbarItem::setEnabled(bool flag) {
    // Validation may run at every window update, so an unchanged answer must not cause a refresh.
    if (enabled_ == flag) return;
    enabled_ = flag;
    changed();
}

void ToolbarItem::setView(const Ref<View>& view) {
    view_ = view;
    changed();
}

void ToolbarItem::setMinSize(Size size) {
    minSize_ = size;
    changed();
}

void ToolbarItem::setMaxSize(Size size) {
    maxSize_ = size;
    changed();
}

void ToolbarItem::setMenuFormRepresentation(const Ref<MenuItem>& item) { menuForm_ = item; }

bool ToolbarItem::isStandardItem() const {
    return identifier_ == ToolbarSeparatorItemIdentifier || identifier_ == ToolbarSpaceItemIdentifier ||
           identifier_ == ToolbarFlexibleSpaceItemIdentifier;
}

void ToolbarItem::validate() {
    // View items keep their state, as do items whose target is gone or does not implement
    // ToolbarItemValidation.
    if (!action_ || view_) return;
    Ref<Object> t = target_.lock();
    if (auto* v = dynamic_cast<ToolbarItemValidation*>(t.get())) setEnabled(v->validateToolbarItem(*this));
}

bool ToolbarItem::performClick() {
    if (!enabled_ || !action_) return false;
    // Holds the item through the action, which may remove it from its toolbar and drop the last
    // other reference.
    Ref<Object> keep = self();
    return Application::shared().sendAction(action_, target_.lock(), keep);
}

}   // namespace platform::ui

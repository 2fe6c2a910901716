// One item of a toolbar: a button with label, tool tip and image that sends
// its action to its target, or a view (with its minimum and maximum size);
// either may carry a menu form used when the toolbar shows labels only.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Selector.h"
#include "platform/ui/Geometry.h"

#include <string>

namespace platform::ui {

class Image;
class MenuItem;
class Toolbar;
class ToolbarItem;
class View;

// Implemented by targets that decide whether an item of theirs is enabled.
class ToolbarItemValidation {
public:
    virtual ~ToolbarItemValidation() = default;
    virtual bool validateToolbarItem(ToolbarItem& item) = 0;
};

class ToolbarItem : public Object {
public:
    explicit ToolbarItem(std::string identifier);

    const std::string& itemIdentifier() const { return identifier_; }
    std::string label() const { return label_; }
    void setLabel(const std::string& label);
    // The label in the customisation sheet (the label until one is set).
    std::string paletteLabel() const { return paletteLabel_.empty() ? label_ : paletteLabel_; }
    void setPaletteLabel(const std::string& label) { paletteLabel_ = label; }
    std::string toolTip() const { return toolTip_; }
    void setToolTip(const std::string& text);
    Ref<Image> image() const { return image_; }
    void setImage(const Ref<Image>& image);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // The target is not retained; none sends the action up the responder chain.
    Ref<Object> target() const { return target_.lock(); }
    void setTarget(const Ref<Object>& target) { target_ = target; }
    const Selector& action() const { return action_; }
    void setAction(const Selector& action) { action_ = action; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool flag);

    // A view item shows the view (retained) in place of a button.
    Ref<View> view() const { return view_; }
    void setView(const Ref<View>& view);
    Size minSize() const { return minSize_; }
    void setMinSize(Size size);
    Size maxSize() const { return maxSize_; }
    void setMaxSize(Size size);

    // A drop on the Trash: a drag of the program's own items released over
    // the item ends with DragOperationDelete, which its source carries out
    // (drags of other programs pass the item by).
    bool isTrashDropTarget() const { return trashDropTarget_; }
    void setTrashDropTarget(bool flag) { trashDropTarget_ = flag; }

    // What the item shows when the toolbar shows labels only (retained).
    Ref<MenuItem> menuFormRepresentation() const { return menuForm_; }
    void setMenuFormRepresentation(const Ref<MenuItem>& item);

    // The toolbar holding the item (not retained; null until inserted).
    Toolbar* toolbar() const { return toolbar_; }

    // Asks the target's validateToolbarItem (items with an action only)
    // and enables the item by the answer.
    void validate();
    // Sends the action to the target with the item as sender, as a click
    // does; false when disabled or nobody took it.
    bool performClick();

    // The standard items (separator, space, flexible space) are made by
    // the toolbar.
    bool isStandardItem() const;

private:
    friend class Toolbar;
    void changed();

    std::string identifier_;
    std::string label_, paletteLabel_, toolTip_;
    Ref<Image> image_;
    int tag_ = 0;
    Weak<Object> target_;
    Selector action_;
    bool enabled_ = true;
    Ref<View> view_;
    Size minSize_, maxSize_;
    Ref<MenuItem> menuForm_;
    Toolbar* toolbar_ = nullptr;   // the toolbar holds the item
    bool trashDropTarget_ = false;
};

}   // namespace platform::ui

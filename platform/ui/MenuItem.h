// One item of a menu: title, key equivalent, tag, action and target, state,
// an optional submenu and a represented object.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Selector.h"
#include "platform/ui/CommandEvent.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"
#include "platform/ui/UiTypes.h"

#include <memory>
#include <string>

namespace platform::ui {

class Image;
class Menu;
class MenuItem;

// Implemented by targets that decide whether an item of theirs is enabled.
// Asked before a menu is shown and before a key equivalent is performed.
class MenuItemValidation {
public:
    virtual ~MenuItemValidation() = default;
    virtual bool validateMenuItem(MenuItem& item) = 0;
};

class MenuItem : public Object {
public:
    MenuItem();
    // A key equivalent "s" means Command-S; an upper-case letter adds Shift.
    MenuItem(const std::string& title, const Selector& action = Selector(), const std::string& keyEquivalent = "");
    ~MenuItem() override;
    static Ref<MenuItem> separatorItem();

    std::string title() const { return title_; }
    void setTitle(const std::string& title);
    std::string keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(const std::string& key);
    unsigned keyEquivalentModifierMask() const { return keyModifiers_; }
    void setKeyEquivalentModifierMask(unsigned mask);
    // The key equivalent as the menu shows it beside the title ("Ctrl+Q",
    // "Ctrl+Backspace"); "" for none.
    std::string keyEquivalentText() const;
    // An item with a command code sends a command event to the key window
    // (to the application when there is none) instead of its action, and
    // is enabled only by setEnabled().
    CommandCode command() const { return command_; }
    void setCommand(CommandCode code) { command_ = code; }
    // Sends the command or the action as if the item had been chosen.
    void perform();
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const Selector& action() const { return action_; }
    void setAction(const Selector& action) { action_ = action; }
    // The target is not retained; none sends the action up the responder chain.
    Ref<Object> target() const { return target_.lock(); }
    void setTarget(const Ref<Object>& target);
    bool hasTarget() const { return hasTarget_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool flag);
    int state() const { return state_; }
    void setState(int state);
    Ref<Menu> submenu() const { return submenu_; }
    void setSubmenu(const Ref<Menu>& menu);
    bool hasSubmenu() const { return submenu_ != nullptr; }
    Ref<Object> representedObject() const { return represented_; }
    void setRepresentedObject(const Ref<Object>& object) { represented_ = object; }
    Ref<Image> image() const { return image_; }
    void setImage(const Ref<Image>& image);
    // The font the item's title is shown in; without one, the menu's.
    void setFont(const Font& font);
    bool hasFont() const { return hasFont_; }
    Font font() const { return font_; }
    bool isSeparatorItem() const { return separator_; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool flag);
    // The menu holding the item (not retained).
    Menu* menu() const { return menu_; }

    // Whether the key event is this item's key equivalent.
    bool matchesKeyEquivalent(const Event& e) const;

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    friend class Menu;
    void refreshText();

    std::unique_ptr<Impl> impl_;
    std::string title_;
    std::string keyEquivalent_;
    unsigned keyModifiers_ = CommandKeyMask;
    int tag_ = 0;
    CommandCode command_ = 0;
    Selector action_;
    Weak<Object> target_;
    bool hasTarget_ = false;
    bool enabled_ = true;
    int state_ = OffState;
    Ref<Menu> submenu_;
    Ref<Object> represented_;
    Ref<Image> image_;
    Font font_;
    bool hasFont_ = false;
    bool separator_ = false;
    bool hidden_ = false;
    Menu* menu_ = nullptr;   // the menu holds the item
};

}   // namespace platform::ui

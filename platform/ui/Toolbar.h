// A window's toolbar: a row of items above the content, chosen by the
// user from the items its delegate allows and saved in the user defaults
// under a key made from the toolbar's identifier.
//
// The delegate makes the items by identifier and names the default and
// allowed sets; the three standard identifiers below (separator, space,
// flexible space) are made by the toolbar itself. Every toolbar with the
// same identifier in the process shares one configuration: a change to one
// (items, visibility, display mode) is saved and taken by the others.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/ui/ToolbarItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class Panel;
class Toolbar;
class Window;

extern const char* const ToolbarSeparatorItemIdentifier;
extern const char* const ToolbarSpaceItemIdentifier;
extern const char* const ToolbarFlexibleSpaceItemIdentifier;

// How items show: 0 the default (icon and label), 1 icon and label, 2 icon
// only, 3 label only (view items then show their menu form).
enum ToolbarDisplayMode : int {
    ToolbarDisplayModeDefault = 0,
    ToolbarDisplayModeIconAndLabel = 1,
    ToolbarDisplayModeIconOnly = 2,
    ToolbarDisplayModeLabelOnly = 3,
};

// Implemented by the toolbar's delegate (which is not retained).
class ToolbarDelegate {
public:
    virtual ~ToolbarDelegate() = default;
    // A new item for the identifier (null: none of the delegate's).
    virtual Ref<ToolbarItem> toolbar(Toolbar& toolbar, const std::string& identifier, bool willBeInserted) = 0;
    virtual std::vector<std::string> toolbarDefaultItemIdentifiers(Toolbar& toolbar) = 0;
    virtual std::vector<std::string> toolbarAllowedItemIdentifiers(Toolbar& toolbar) = 0;
};

class Toolbar : public Object {
public:
    explicit Toolbar(std::string identifier);
    ~Toolbar() override;
    Toolbar(const Toolbar&) = delete;
    Toolbar& operator=(const Toolbar&) = delete;

    const std::string& identifier() const { return identifier_; }
    // The user defaults key of the saved configuration.
    static std::string defaultsKey(const std::string& identifier);

    // The delegate must implement ToolbarDelegate; it is not retained.
    // Setting one builds the items: from the saved configuration when
    // configurations are saved automatically and one exists, else the
    // delegate's defaults.
    void setDelegate(const Ref<Object>& delegate);
    Ref<Object> delegate() const { return delegate_.lock(); }

    bool allowsUserCustomization() const { return allowsUserCustomization_; }
    void setAllowsUserCustomization(bool flag) { allowsUserCustomization_ = flag; }
    bool autosavesConfiguration() const { return autosaves_; }
    // Turning it on takes the saved configuration when there is one.
    void setAutosavesConfiguration(bool flag);

    bool isVisible() const { return visible_; }
    void setVisible(bool flag);
    int displayMode() const { return displayMode_; }
    void setDisplayMode(int mode);

    // --- items -----------------------------------------------------------------
    const std::vector<Ref<ToolbarItem>>& items() const { return items_; }
    std::vector<std::string> itemIdentifiers() const;
    // The items shown (all of them: the toolbar does not overflow).
    std::vector<Ref<ToolbarItem>> visibleItems() const { return items_; }
    // The item shown at the point of the window (window coordinates; the
    // bar lies above the content view), null over none; and the frame of an
    // item shown, in window coordinates (empty when it is not shown).
    Ref<ToolbarItem> itemAtWindowPoint(Point point) const;
    Rect frameOfItemInWindow(const ToolbarItem& item) const;
    // Inserts a new item made for the identifier (index clamped; nothing
    // when the identifier gives no item).
    void insertItemWithItemIdentifier(const std::string& identifier, int index);
    void removeItemAtIndex(int index);
    // Enables or disables the items with an action by their targets'
    // validateToolbarItem (the window does this at every update).
    void validateVisibleItems();

    // --- configuration -----------------------------------------------------------
    // The configuration: "IsShown" (boolean), "DisplayMode" (integer) and
    // "ItemIdentifiers" (array of strings).
    virtual Dictionary configurationDictionary() const;
    // Takes the entries present in the dictionary; saves when autosaving.
    void setConfigurationFromDictionary(const Dictionary& dict);
    // Called with the identifier each time a toolbar's configuration has
    // been saved in the user defaults (one call per change, whatever the
    // number of toolbars sharing it).
    using ConfigurationSavedHandler = std::function<void(const std::string& identifier)>;
    static void setConfigurationSavedHandler(ConfigurationSavedHandler handler);

    // --- customisation -------------------------------------------------------------
    // Shows the customisation sheet on the window: one switch per allowed
    // item (on when the item is in the toolbar; turning one on adds it at
    // the end, off removes it), "Use Default Set" and "Done". Nothing when
    // customisation is not allowed, there is no window or it already runs.
    void runCustomizationPalette(const Ref<Object>& sender = nullptr);
    bool customizationPaletteIsRunning() const { return palette_ != nullptr; }
    // The sheet while it runs (for tests and the window).
    Ref<Panel> customizationPalette() const { return palette_; }

    // The window showing the toolbar (set by Window::setToolbar; the window
    // outlives its toolbar's place in it).
    Window* window() const { return window_; }

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    friend class Window;
    friend class ToolbarItem;
    void attachToWindow(Window* window);
    // The height the toolbar takes in its window (0 when hidden) and its
    // place there (for the window).
    double barHeight() const;
    void placeBar(double y, double width);
    void refreshItem(ToolbarItem& item);
    ToolbarDelegate* toolbarDelegate() const;
    Ref<ToolbarItem> makeItem(const std::string& identifier, bool willBeInserted);
    void buildItems(const std::vector<std::string>& identifiers);
    void configurationChanged();
    static ConfigurationSavedHandler& configurationSavedHandler();
    void takeSavedConfiguration();
    void applyToOthers();
    void rebuildWidgets();
    void endPalette();
    void refreshPalette();

    std::unique_ptr<Impl> impl_;
    std::string identifier_;
    Weak<Object> delegate_;
    bool allowsUserCustomization_ = false;
    bool autosaves_ = false;
    bool visible_ = true;
    int displayMode_ = ToolbarDisplayModeDefault;
    std::vector<Ref<ToolbarItem>> items_;
    Window* window_ = nullptr;
    Ref<Panel> palette_;
    bool applying_ = false;
};

}   // namespace platform::ui

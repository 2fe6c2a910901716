// The inspector: one floating panel showing the current item of the front
// viewer (a file, a folder, a link or several items) with its owner, group,
// permissions and type and creator codes. Changes are collected in the
// panel and applied together by Set; Revert discards them. Panes:
// Attributes (0), Tools (1), Access/Type (2).
//
// Threads: main thread only.
#pragma once

#include "filetypes/TYPermissionMatrix.h"
#include "model/TYFileRep.h"
#include "platform/core/Object.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform::ui {
class Button;
class ComboBox;
class PopUpButton;
class TextField;
}

namespace tessaray {

class TYFileRep;
class TYFileSystemRep;

class TYInspectorController : public platform::Object {
public:
    enum Pane { Attributes = 0, Tools = 1, AccessType = 2 };

    TYInspectorController();
    // Builds the controls and the matrices and wires the matrices back here.
    void setup();

    // Where the current viewer's current item comes from.
    void currentItemProvider(std::function<platform::Ref<TYFileRep>()> provider) { provider_ = std::move(provider); }
    // Whether the panel is on screen; update does nothing otherwise.
    void visible(bool flag) { visible_ = flag; }

    void update();
    // 411 Attributes, 412 Tools, 413 Access/Type; any other tag leaves the pane.
    void setTabViewWithTag(int tag);
    // The user switched panes: pending changes are discarded.
    void selectPane(Pane pane);
    Pane selectedPane() const { return pane_; }
    void fsRepClosed(const platform::Ref<TYFileSystemRep>& site);
    void resetDisplays() { currentVersion_ = 0; }

    void dataChanged(const platform::Ref<platform::Object>& sender);
    void set(const platform::Ref<platform::Object>& sender);
    void revert(const platform::Ref<platform::Object>& sender);
    void clickedRecursive(const platform::Ref<platform::Object>& sender);

    // Tools pane, Add: binds a chosen application to the item's extension;
    // without an extension it explains where such documents open instead.
    void addApp(const platform::Ref<platform::Object>& sender);
    // Opens the global preferences on a tab (the application controller's).
    void showGlobalPrefsTab(std::function<void(int tab)> f) { showGlobalPrefsTab_ = std::move(f); }
    // The open panel of Add: the chosen file, "" when cancelled.
    void chooseApplication(std::function<std::string(const std::string& folder)> f) { chooseApplication_ = std::move(f); }
    // Refills the Tools pane and makes the displays redraw.
    void afterAppChoice(std::function<void()> f) { afterAppChoice_ = std::move(f); }

    // YES: the owner, NO: the group; an en dash where values differ or none.
    std::string stringForSel(bool owner) const;
    bool isDirectorySelected() const;

    platform::Ref<TYFileRep> currentRep() const { return currentRep_; }
    std::uint32_t currentVersion() const { return currentVersion_; }
    bool isEdited() const { return edited_; }
    // Which of the owner and group controls is placed.
    bool ownerComboPlaced() const { return ownerComboPlaced_; }
    bool groupsPopupPlaced() const { return groupsPopupPlaced_; }
    int currentGroupItemIndex() const { return currentGroupItemIndex_; }

    // Controls (kept while out of the panel).
    platform::Ref<platform::ui::ComboBox> ownerCombo;
    platform::Ref<platform::ui::TextField> ownerField, groupField, typeField, creatorField, fileNameField,
        filePathField, linkPathField, sizeField;
    platform::Ref<platform::ui::PopUpButton> groupsPopup;
    platform::Ref<platform::ui::Button> setButton, revertButton, recursiveButton, computeSizeButton;
    platform::Ref<TYPermissionMatrix> permissionMatrix, permissionMatrixA;
    // The date the clock view shows; none for several items.
    TYFileRep::Date clockDate;

private:
    void clearPanel();
    void updatePermissions();
    bool ownerChanged() const;
    bool groupChanged() const;
    std::string typeText() const;
    std::string creatorText() const;
    // Applies the code of one field; false stops set:.
    bool applyCode(const std::string& text, const std::string& current, bool isType);

    std::function<platform::Ref<TYFileRep>()> provider_;
    std::function<void(int)> showGlobalPrefsTab_;
    std::function<std::string(const std::string&)> chooseApplication_;
    std::function<void()> afterAppChoice_;
    platform::Ref<TYFileRep> currentRep_;
    std::uint32_t currentVersion_ = 0;
    int currentGroupItemIndex_ = -1;
    Pane pane_ = Attributes;
    bool visible_ = true;
    bool edited_ = false;
    bool ownerComboPlaced_ = false;
    bool groupsPopupPlaced_ = false;
    bool recursiveBoxPlaced_ = false;
};

} // namespace tessaray

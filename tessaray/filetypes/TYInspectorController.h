// The inspector: one floating panel showing the current item of the front
// viewer (a file, a folder, a link or several items) with its owner, group,
// permissions and type and creator codes, and the applications that open
// it. Changes are collected in the panel and applied together by Set;
// Revert discards them. Panes: Attributes (0), Tools (1), Access/Type (2).
//
// The panel comes from the interface file "InspectorPanel", which makes the
// controller; the application controller loads it on first use and sends
// setup. Controls the file does not give are made in code, so the
// controller also works without its panel.
//
// Threads: main thread only.
#pragma once

#include "tessaray/filetypes/TYPermissionMatrix.h"
#include "tessaray/model/TYFileRep.h"
#include "platform/core/Format.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class ComboBox;
class Matrix;
class Panel;
class PopUpButton;
class TextField;
class View;
class Window;
}   // namespace platform::ui

namespace tessaray {

class TYFileRep;
class TYFileSystemRep;
class ZNClockView;

class TYInspectorController : public platform::Object,
                              public platform::ui::InterfaceAwaking,
                              public platform::ui::TabViewDelegate,
                              public platform::ui::TextFieldDelegate {
public:
    enum Pane { Attributes = 0, Tools = 1, AccessType = 2 };

    TYInspectorController();
    // Registers the controller (and the matrix) for the interface file.
    static void registerClass();
    // Takes the panel's views from "InspectorPanel" and builds the tab view.
    void awakeFromInterface(platform::ui::InterfaceFile& file) override;
    // Finishes the panel: the fonts of the name and path fields, the
    // matrices' backdrops; makes in code what the file did not give.
    void setup();

    // Where the current viewer's current item comes from.
    void currentItemProvider(std::function<platform::Ref<TYFileRep>()> provider) { provider_ = std::move(provider); }
    // Without a panel: whether the inspector counts as on screen (update
    // does nothing otherwise). With a panel its visibility decides.
    void visible(bool flag) { visible_ = flag; }
    bool isVisible() const;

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
    void getSizeInfo(const platform::Ref<platform::Object>& sender);

    // ---- the Tools pane ----
    // Fills the list with the applications that open the item, or shows
    // the no-tools message for an item no application opens.
    void pickAppToOpen();
    // A click in the list: the path of the application; a choice other
    // than the first marks the panel edited.
    void showApp(const platform::Ref<platform::Object>& sender);
    // A double click: opens the item in the application.
    void appPicked(const platform::Ref<platform::Object>& sender);
    // Set Default: the selected application becomes the extension's choice.
    void setAppDefault(const platform::Ref<platform::Object>& sender);
    // Add: binds a chosen application to the item's extension; without an
    // extension it explains where such documents open instead.
    void addApp(const platform::Ref<platform::Object>& sender);
    // Refresh: the application search.
    void refreshAppList(const platform::Ref<platform::Object>& sender);

    // What the application controller provides.
    // Opens the global preferences on a tab.
    void showGlobalPrefsTab(std::function<void(int tab)> f) { showGlobalPrefsTab_ = std::move(f); }
    // The open panel of Add: the chosen file, "" when cancelled (the
    // platform's open panel when not set).
    void chooseApplication(std::function<std::string(const std::string& folder)> f) {
        chooseApplication_ = std::move(f);
    }
    // Makes the displays redraw after a choice of application (the
    // controller's resetDisplays); the pane is refilled after it.
    void afterAppChoice(std::function<void()> f) { afterAppChoice_ = std::move(f); }

    // YES: the owner, NO: the group; an en dash where values differ or none.
    std::string stringForSel(bool owner) const;
    bool isDirectorySelected() const;

    platform::Ref<TYFileRep> currentRep() const { return currentRep_; }
    std::uint32_t currentVersion() const { return currentVersion_; }
    const platform::Array& currentAppArray() const { return currentAppArray_; }
    bool isEdited() const { return edited_; }
    // Which of the owner and group controls is placed.
    bool ownerComboPlaced() const { return ownerComboPlaced_; }
    bool groupsPopupPlaced() const { return groupsPopupPlaced_; }
    // Whether the Tools pane shows the list (else the no-tools message).
    bool toolsBoxPlaced() const { return toolsBoxPlaced_; }
    int currentGroupItemIndex() const { return currentGroupItemIndex_; }
    platform::Ref<platform::ui::Panel> inspectorPanel() const { return inspectorPanel_; }

    // Controls (kept while out of the panel).
    platform::Ref<platform::ui::ComboBox> ownerCombo;
    platform::Ref<platform::ui::TextField> ownerField, groupField, typeField, creatorField, fileNameField,
        filePathField, linkPathField, sizeField, appMessageText, noToolsMessage;
    platform::Ref<platform::ui::PopUpButton> groupsPopup;
    platform::Ref<platform::ui::Button> setButton, revertButton, recursiveButton, computeSizeButton, setDefButton,
        fileIconButton;
    platform::Ref<TYPermissionMatrix> permissionMatrix, permissionMatrixA;
    platform::Ref<platform::ui::Matrix> appMatrix;
    platform::Ref<platform::ui::TabView> tabView;
    // The date the clock view shows; none for several items.
    TYFileRep::Date clockDate;

    // The tab view tells the controller of a pane switch.
    void tabViewDidSelect(platform::ui::TabView& view, platform::ui::TabViewItem& item) override;
    // Typing in the type and creator fields.
    void controlTextDidChange(platform::ui::TextField& field) override;

private:
    void clearPanel();
    void updatePermissions();
    bool ownerChanged() const;
    bool groupChanged() const;
    std::string typeText() const;
    std::string creatorText() const;
    // An alert of the inspector: title "Alert" and the texts through the
    // string table, as a sheet on the window (the controller's alert sheet;
    // a panel when the window is not shown). Answers 1, 0 or -1.
    int alert(const platform::Ref<platform::ui::Window>& window, const std::string& message,
              const std::vector<platform::FormatArg>& arguments, const std::string& defaultButton = "",
              const std::string& alternateButton = "");
    // Applies the code of one field; false stops set:.
    bool applyCode(const std::string& text, const std::string& current, bool isType);
    // After a choice of application: the displays redraw, the pane refills.
    void afterChoice();
    // Shows one view of a pair and hides the other (either may be missing).
    static void place(const platform::Ref<platform::ui::View>& shown, const platform::Ref<platform::ui::View>& hidden);
    // The entry of the selected application cell; false when none.
    bool selectedApp(int* index, platform::Dictionary* entry) const;
    void redraw();

    std::function<platform::Ref<TYFileRep>()> provider_;
    std::function<void(int)> showGlobalPrefsTab_;
    std::function<std::string(const std::string&)> chooseApplication_;
    std::function<void()> afterAppChoice_;
    platform::Ref<TYFileRep> currentRep_;
    platform::Array currentAppArray_;
    std::uint32_t currentVersion_ = 0;
    int currentGroupItemIndex_ = -1;
    Pane pane_ = Attributes;
    bool visible_ = true;
    bool edited_ = false;
    bool ownerComboPlaced_ = false;
    bool groupsPopupPlaced_ = false;
    bool recursiveBoxPlaced_ = false;
    bool toolsBoxPlaced_ = false;
    bool settingUp_ = false;

    // The panel's views.
    platform::Ref<platform::ui::Panel> inspectorPanel_;
    platform::Ref<platform::ui::View> containingBox_, noSelectionBox_, generalBox_, toolBox_, accessBox_, groupBox_,
        permBox_, accessPermBox_, permFakeView_, permFakeViewA_, recursiveBox_, toolsBox_;
    platform::Ref<ZNClockView> clockView_;
};

}   // namespace tessaray

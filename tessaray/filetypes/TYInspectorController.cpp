/*
 * Shows the item named by provider_ in a panel of three panes and writes the user's edits back to
 * it. After awakeFromInterface has taken the controls and setup has made the missing ones, update
 * fills the panel whenever the item or its version changes. Each edit goes through dataChanged,
 * which compares the controls with the item, switches the Set and Revert buttons and keeps the
 * result in edited_; while that is true, update leaves the same item's panel alone. set applies
 * the edits and revert drops them, and selectPane reverts what is pending before another pane is
 * filled. The Tools pane works apart from this, on currentAppArray_.
 */
#include "tessaray/filetypes/TYInspectorController.h"

#include "tessaray/filetypes/ImageServer.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/framework/ui/ZNAdjFontTextField.h"
#include "tessaray/framework/ui/ZNClockView.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/ButtonCell.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYImage.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

namespace tessaray {

namespace {

// Stands in the owner and group fields when the members of a selection differ or a single item has
// no name to show.
const std::string kEnDash = "\u2013";

}   // namespace

TYInspectorController::TYInspectorController() {
    using platform::Selector;
    using C = TYInspectorController;
    // The names must match those the interface uses; awakeFromInterface looks up "showApp:" and
    // "appPicked:" among them. The constructor runs for each controller, hence registerOnce.
    platform::ui::Actions::registerOnce<TYInspectorController>({
        Selector::method<C>("dataChanged:", &C::dataChanged),
        Selector::method<C>("set:", &C::set),
        Selector::method<C>("revert:", &C::revert),
        Selector::method<C>("clickedRecursive:", &C::clickedRecursive),
        Selector::method<C>("getSizeInfo:", &C::getSizeInfo),
        Selector::method<C>("showApp:", &C::showApp),
        Selector::method<C>("appPicked:", &C::appPicked),
        Selector::method<C>("setAppDefault:", &C::setAppDefault),
        Selector::method<C>("addApp:", &C::addApp),
        Selector::method<C>("refreshAppList:", &C::refreshAppList),
    });
}

void TYInspectorController::registerClass() {
    TYPermissionMatrix::registerClass();
    auto& registry = platform::ClassRegistry::shared();
    // Asking first lets this method be called again without a second registration.
    if (!registry.contains("TYInspectorController"))
        registry.registerClass<TYInspectorController>("TYInspectorController");
}

void TYInspectorController::awakeFromInterface(platform::ui::InterfaceFile& file) {
    using namespace platform::ui;
    // Binds one outlet of the interface file to a field. Boxes and views that stay null are tested
    // where they are used, while controls that stay null are made in setup.
    auto take = [&](auto& field, const char* name) { file.takeOutlet(field, name, this); };
    take(inspectorPanel_, "inspectorPanel");
    take(containingBox_, "containingBox");
    take(noSelectionBox_, "noSelectionBox");
    take(tabView, "tabView");
    take(generalBox_, "generalBox");
    take(toolBox_, "toolBox");
    take(accessBox_, "accessBox");
    take(fileIconButton, "fileIconButton");
    take(fileNameField, "fileNameField");
    take(filePathField, "filePathField");
    take(linkPathField, "linkPathField");
    take(sizeField, "sizeField");
    take(computeSizeButton, "computeSizeButton");
    take(clockView_, "clockView");
    take(groupBox_, "groupBox");
    take(ownerField, "ownerField");
    take(ownerCombo, "ownerCombo");
    take(groupField, "groupField");
    take(groupsPopup, "groupsPopup");
    take(permissionMatrix, "permissionMatrix");
    take(permissionMatrixA, "permissionMatrixA");
    take(permBox_, "permBox");
    take(accessPermBox_, "accessPermBox");
    take(permFakeView_, "permFakeView");
    take(permFakeViewA_, "permFakeViewA");
    take(recursiveBox_, "recursiveBox");
    take(recursiveButton, "recursiveButton");
    take(typeField, "typeField");
    take(creatorField, "creatorField");
    take(toolsBox_, "toolsBox");
    take(noToolsMessage, "noToolsMessage");
    take(appMatrix, "appMatrix");
    take(appMessageText, "appMessageText");
    take(setDefButton, "setDefButton");
    take(setButton, "setButton");
    take(revertButton, "revertButton");

    if (noToolsMessage) noToolsMessage->setEnabled(false);
    if (inspectorPanel_) inspectorPanel_->setFrameAutosaveName("TYInspectorPanelPos");
    // Nothing shown until there is an item.
    place(noSelectionBox_, containingBox_);
    for (const auto& field : {fileNameField, filePathField, linkPathField}) {
        if (!field) continue;
        field->setBackgroundColor(viewerGlobals().bckgdColor);
        field->setSelectable(true);
    }
    // The tab view holds the three panes, in this order.
    if (tabView) {
        static const char* const labels[] = {"Attributes", "Tools", "Access/Type"};
        const platform::Ref<View> panes[] = {generalBox_, toolBox_, accessBox_};
        // While this is true tabViewDidSelect ignores the tab view. Filling the tabs would
        // otherwise reach selectPane, which uses setButton before setup has made sure there is
        // one.
        settingUp_ = true;
        while (tabView->numberOfTabViewItems() > 0) tabView->removeTabViewItem(tabView->tabViewItemAtIndex(0));
        for (int i = 0; i < 3; ++i) {
            auto item = platform::make<TabViewItem>(labels[i]);
            item->setLabel(labels[i]);
            if (panes[i]) {
                // The interface file may have put the pane into another view; it has to leave that
                // one before the tab item takes it.
                panes[i]->removeFromSuperview();
                item->setView(panes[i]);
            }
            tabView->addTabViewItem(item);
        }
        tabView->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
        tabView->setDelegate(selfAs<TYInspectorController>());
        tabView->selectTabViewItemAtIndex(0);
        settingUp_ = false;
    }
    if (appMatrix) {
        appMatrix->setMode(MatrixMode::Radio);
        appMatrix->setAllowsEmptySelection(false);
        // pickAppToOpen strips title and border from button cells only, so the cells of this
        // matrix have to be of that class.
        appMatrix->setCellClass(Matrix::cellClassOf<ButtonCell>());
        appMatrix->setTarget(self());
        // A single click shows the application's path, a double click opens the item with it.
        appMatrix->setAction(Actions::named("showApp:"));
        appMatrix->setDoubleAction(Actions::named("appPicked:"));
    }
}

// Has to run after awakeFromInterface and before the panel is first filled or cleared: update,
// dataChanged, clearPanel and others use the controls made here without testing them for null.
void TYInspectorController::setup() {
    using namespace platform::ui;
    // Controls the interface file did not give.
    auto make = [](auto& field) {
        // Makes an object of the type the field points to, and only when the field is null, so a
        // control from the interface file is kept.
        if (!field) field = platform::make<typename std::remove_reference_t<decltype(field)>::element_type>();
    };
    make(ownerCombo);
    make(ownerField);
    make(groupField);
    make(typeField);
    make(creatorField);
    make(fileNameField);
    make(filePathField);
    make(linkPathField);
    make(sizeField);
    make(appMessageText);
    make(noToolsMessage);
    make(groupsPopup);
    make(setButton);
    make(revertButton);
    make(recursiveButton);
    make(computeSizeButton);
    make(setDefButton);
    make(fileIconButton);
    make(permissionMatrix);
    make(permissionMatrixA);
    if (!appMatrix) {
        appMatrix = platform::make<Matrix>(Rect(0, 0, 40, 40), MatrixMode::Radio);
        appMatrix->setAllowsEmptySelection(false);
        appMatrix->setCellClass(Matrix::cellClassOf<ButtonCell>());
    }
    // Both matrices get the same pair of buttons, as Set and Revert serve whichever pane is shown.
    for (auto& m : {permissionMatrix, permissionMatrixA}) {
        m->setButton(setButton);
        m->revertButton(revertButton);
        m->inspectorController(self());
    }
    // The name large and centred, the paths small on two lines.
    if (auto name = std::dynamic_pointer_cast<ZNAdjFontTextField>(fileNameField)) {
        // The cast fails for a plain text field, such as one made above, and that field keeps its
        // own font and layout.
        name->setFont(Font::systemFont());
        name->setAttributes(4, 8, TextAlignment::Center, 1);
    }
    for (const auto& field : {filePathField, linkPathField})
        if (auto path = std::dynamic_pointer_cast<ZNAdjFontTextField>(field)) {
            path->setFont(Font::systemFont());
            path->setAttributes(2, 4, TextAlignment::Left, 2);
        }
    // The backdrops frame the matrices.
    auto backdrop = [](const platform::Ref<View>& view, const platform::Ref<TYPermissionMatrix>& matrix, double wider) {
        if (!view || !matrix) return;
        const Rect f = matrix->frame();
        // With a matrix at (10, 20) of 100 by 50, the backdrop starts at (9, 19) and is 52 high;
        // it is 100 wide for the first matrix and 102 for the second.
        view->setFrame(Rect(f.minX() - 1, f.minY() - 1, f.width() + wider, f.height() + 2));
    };
    backdrop(permFakeView_, permissionMatrix, 0);
    backdrop(permFakeViewA_, permissionMatrixA, 2);
    setButton->setEnabled(false);
    revertButton->setEnabled(false);
    noToolsMessage->setEnabled(false);
    edited_ = false;
}

// Without a panel the visible_ flag answers instead, so update can still run.
bool TYInspectorController::isVisible() const { return inspectorPanel_ ? inspectorPanel_->isVisible() : visible_; }

void TYInspectorController::place(const platform::Ref<platform::ui::View>& shown,
                                  const platform::Ref<platform::ui::View>& hidden) {
    // Hides before it shows, and either view may be null. The pair shares one place in the panel,
    // so the two are switched together.
    if (hidden) hidden->setHidden(true);
    if (shown) shown->setHidden(false);
}

void TYInspectorController::redraw() {
    if (inspectorPanel_)
        if (auto content = inspectorPanel_->contentView()) content->setNeedsDisplay();
}

// Gives the owner or the group to show. For a selection the members have to agree: "anna", "anna"
// gives "anna", while "anna", "ben" gives the dash at the second member. Members that all have an
// empty name give an empty text, whereas a single item with an empty name gives the dash.
std::string TYInspectorController::stringForSel(bool owner) const {
    if (!currentRep_) return "";
    auto valueOf = [owner](const platform::Ref<TYFileRep>& r) { return owner ? r->fileOwner() : r->fileGroup(); };
    if (currentRep_->isMultiple()) {
        std::string common;
        bool first = true;
        for (const auto& member : currentRep_->selectedArray()) {
            std::string v = valueOf(member);
            // The first member has nothing to be compared with; without the flag it would be held
            // against the empty start value and a selection would nearly always give the dash.
            if (!first && v != common) return kEnDash;
            common = v;
            first = false;
        }
        return common;
    }
    std::string v = valueOf(currentRep_);
    return v.empty() ? kEnDash : v;
}

bool TYInspectorController::isDirectorySelected() const {
    if (!currentRep_) return false;
    const auto members = currentRep_->selectedArray();
    // One folder among the members is enough. The answer decides whether the recursive box is
    // shown and whether a size can be computed.
    return std::any_of(members.begin(), members.end(), [](const auto& r) { return r->isDirectory(); });
}

// Brings the panel in line with the current item. A hidden panel is left as it is, and no item at
// all clears it. A different item is always shown, even when edits of the former one are pending.
void TYInspectorController::update() {
    if (!isVisible()) return;
    auto rep = provider_ ? provider_() : nullptr;
    if (rep && rep == currentRep_) {
        // The same item is filled in again only when its version has risen above the one shown:
        // with 5 shown, 5 returns here and 6 goes on. A shown version of 0 means nothing has been
        // filled in yet and never stops the refill.
        if (rep->currentVersion() <= currentVersion_ && currentVersion_ != 0) return;
        // The item changed while the user has edits pending. Filling the controls now would wipe
        // them, so the panel waits until they are set or reverted.
        if (edited_) return;
    }
    currentRep_ = rep;
    if (!rep) {
        clearPanel();
        return;
    }
    place(containingBox_, noSelectionBox_);
    platform::log(4, className(), "update", "");
    auto site = rep->fsRep();
    if (fileIconButton)
        if (auto icon = TYImage::fromObject(rep->fileIcon())) fileIconButton->setImage(icon->image());
    fileNameField->setStringValue(rep->filename());
    linkPathField->setStringValue(rep->isLink() ? rep->linkTo() : "");
    // A selection has no path of its own, so the path of the folder that holds it is shown.
    auto target = rep->isMultiple() && rep->parent() ? rep->parent() : rep;
    filePathField->setStringValue(target->fullPath());
    sizeField->setStringValue(rep->sizeString());

    // Type and creator: local files only.
    const bool codes = !rep->isMultiple() && target->isLocal() && !target->isDirectory();
    typeField->setEnabled(codes);
    creatorField->setEnabled(codes);
    typeField->setStringValue(codes ? target->typeString() : "");
    creatorField->setStringValue(codes ? target->creatorString() : "");

    // Owner: a combo box only for the super-user of a site that sets owners.
    if (site && site->canSetOwner() && site->isRoot() && rep->parent()) {
        // ownerChanged and revert look at this flag to learn whether the combo box is in use, so
        // it has to change together with the views placed below.
        ownerComboPlaced_ = true;
        ownerCombo->removeAllItems();
        auto names = rep->ownerNames();
        if (!names.empty()) ownerCombo->addItemsWithObjectValues(names);
        auto owner = rep->fileOwner();
        if (!owner.empty()) {
            ownerCombo->selectItemWithObjectValue(owner);
            // The text is set besides the selection because ownerChanged reads the text first, and
            // because the item's owner may be missing from the list of names.
            ownerCombo->setStringValue(owner);
        } else {
            ownerCombo->setStringValue("");
        }
        place(ownerCombo, ownerField);
    } else {
        ownerComboPlaced_ = false;
        ownerField->setStringValue(stringForSel(true));
        ownerCombo->removeAllItems();
        ownerCombo->setStringValue("");
        place(ownerField, ownerCombo);
    }

    // A tick made for the former item must not carry over, or the next Set would reach into
    // folders the user did not mean.
    recursiveButton->setState(0);

    // Group: a pop-up for the super-user or the owner.
    auto groups = site ? site->namedGroups() : StringArray{};
    // A group list that is not empty also proves that there is a site, as it comes from nowhere
    // else. For a selection the user must own every member: with mixed owners stringForSel gives
    // the dash, which matches no user name.
    if (!groups.empty() && site->canSetGroups() && (site->isRoot() || site->remoteUserName() == stringForSel(true))) {
        std::string group = rep->fileGroup();
        if (group.empty()) group = groups.front();
        // The item's group may be unknown to the site's list. With the list "staff", "web" and the
        // group "ops", the pop-up gets "ops" as its third entry, and index 2 is remembered as the
        // unchanged choice.
        if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
        groupsPopupPlaced_ = true;
        groupsPopup->removeAllItems();
        groupsPopup->addItemsWithTitles(groups);
        groupsPopup->selectItemWithTitle(group);
        currentGroupItemIndex_ = groupsPopup->indexOfSelectedItem();
        place(groupsPopup, groupField);
    } else {
        groupsPopupPlaced_ = false;
        groupField->setStringValue(stringForSel(false));
        place(groupField, groupsPopup);
    }

    // A selection has no single modification date, so the clock gets an empty one.
    clockDate = rep->isMultiple() ? TYFileRep::Date{} : rep->modifyDate();
    if (clockView_) clockView_->setValue(clockDate);
    // Only the pane in view is filled; selectPane fills another one when the user turns to it.
    if (pane_ == Tools)
        pickAppToOpen();
    else
        updatePermissions();
    computeSizeButton->setEnabled(isDirectorySelected() && !rep->isLink());
    edited_ = false;
    // Compares the freshly filled controls with the item, which sets the buttons and edited_ to
    // match.
    dataChanged(nullptr);
    currentVersion_ = rep->currentVersion();
    redraw();
}

void TYInspectorController::updatePermissions() {
    // The Tools pane has no permission matrix, and without an item there is nothing to show.
    if (pane_ == Tools || !currentRep_) return;
    const bool dir = isDirectorySelected();
    // The tick is cleared when the box comes into view. When it was already in use, as on a switch
    // between panes for the same folder, the tick stays and displayPerms gets it below.
    if (dir && !recursiveBoxPlaced_) recursiveButton->setState(0);
    recursiveBoxPlaced_ = dir;
    if (recursiveBox_) recursiveBox_->setHidden(!dir);
    auto site = currentRep_->fsRep();
    const bool permissions = site && site->hasPermissions();
    auto& box = pane_ == AccessType ? accessPermBox_ : permBox_;
    // A site without permissions hides the whole box, and its matrix is then not filled.
    if (box) box->setHidden(!permissions);
    if (permissions) {
        auto& matrix = pane_ == AccessType ? permissionMatrixA : permissionMatrix;
        matrix->displayPerms(currentRep_, recursiveButton->state() != 0);
    }
}

void TYInspectorController::clickedRecursive(const platform::Ref<platform::Object>&) {
    auto& matrix = pane_ == AccessType ? permissionMatrixA : permissionMatrix;
    // A selection keeps its matrix as it is; only a single item's states are converted when the
    // box is ticked or unticked.
    if (!currentRep_ || currentRep_->isMultiple()) return;
    matrix->convertStates(recursiveButton->state() ? 3 : 2);
}

void TYInspectorController::getSizeInfo(const platform::Ref<platform::Object>&) {
    if (currentRep_) currentRep_->getSizeInfo();
}

std::string TYInspectorController::typeText() const { return typeField->stringValue(); }
std::string TYInspectorController::creatorText() const { return creatorField->stringValue(); }

// Tells whether the combo box names another owner than the item has. Typed text comes before the
// selected entry, and when both are empty that counts as no change. With the plain field in place
// there is nothing to change.
bool TYInspectorController::ownerChanged() const {
    if (!ownerComboPlaced_ || !currentRep_) return false;
    std::string text = ownerCombo->stringValue();
    if (text.empty()) text = ownerCombo->objectValueOfSelectedItem();
    return !text.empty() && text != currentRep_->fileOwner();
}

bool TYInspectorController::groupChanged() const {
    // Comparing positions is enough because update fills the pop-up and notes the item's position
    // in one go; whoever changes the list must renew currentGroupItemIndex_ too.
    return groupsPopupPlaced_ && groupsPopup->indexOfSelectedItem() != currentGroupItemIndex_;
}

// Works out from the controls whether anything waits to be set. It has to run after every change
// to them, whether by the user or by code, since the buttons, edited_ and through it the refreshes
// in update all depend on its result.
void TYInspectorController::dataChanged(const platform::Ref<platform::Object>&) {
    // Stays false without an item and on the Tools pane, where Set and Revert have nothing to act
    // on.
    bool pending = false;
    if (currentRep_) {
        if (pane_ == Attributes) {
            pending = ownerChanged() || permissionMatrix->isDirty() || groupChanged();
        } else if (pane_ == AccessType) {
            pending = permissionMatrixA->isDirty() || groupChanged() || typeText() != currentRep_->typeString() ||
                      creatorText() != currentRep_->creatorString();
        }
    }
    setButton->setEnabled(pending);
    revertButton->setEnabled(pending);
    edited_ = pending;
    recursiveButton->setEnabled(pane_ != Tools);
}

void TYInspectorController::controlTextDidChange(platform::ui::TextField&) { dataChanged(nullptr); }

int TYInspectorController::alert(const platform::Ref<platform::ui::Window>& window, const std::string& message,
                                 const std::vector<platform::FormatArg>& arguments, const std::string& defaultButton,
                                 const std::string& alternateButton) {
    // Texts are translated before the arguments go in, so a file name never becomes part of the
    // lookup. An empty text, such as that of a button left out, is passed on untranslated.
    const auto L = [](const std::string& text) { return text.empty() ? text : platform::localizedString(text); };
    if (auto controller = tyGlobals().appDelegate)
        return controller->runAlertSheetInWindow(window, L("Alert"), L(defaultButton), L(alternateButton), "", nullptr,
                                                 L(message), arguments);
    // Without an application delegate there is no sheet to be had, so a panel of its own asks
    // instead.
    return platform::ui::Alert::runPanel(L("Alert"), platform::formatList(L(message), arguments), L(defaultButton),
                                         L(alternateButton));
}

// Sets one code of the item and answers whether set may go on. With "TEXT" as the present code,
// "TEXT" changes nothing and gives true, "TEX" is refused with an alert and gives false, and an
// empty text clears the code. Empty over empty changes nothing either.
bool TYInspectorController::applyCode(const std::string& text, const std::string& current, bool isType) {
    if (!text.empty() && text != current) {
        // Codes are four bytes; a text of any other length is refused.
        if (text.size() != 4) {
            alert(inspectorPanel_,
                  isType ? "The Type must be four characters, \"%@\" is not valid!"
                         : "The Creator must be four characters, \"%@\" is not valid!",
                  {text});
            return false;
        }
    } else if (!(text.empty() && !current.empty())) {
        return true;
    }
    int result = isType ? currentRep_->setTypeCode(text) : currentRep_->setCreatorCode(text);
    if (result != 0) {
        // Clearing the type reports on the viewer window; everything else on the panel.
        platform::Ref<platform::ui::Window> window = inspectorPanel_;
        if (isType && text.empty())
            if (auto controller = tyGlobals().appDelegate) window = controller->currentViewerWindow();
        alert(window,
              isType ? "Failed to set the Type code for \"%@\":%@" : "Failed to set the Creator code for \"%@\":%@",
              {currentRep_->filename(), errorMessageForOSErr(result).value_or("")});
        // The user has been told by now; false makes set stop before the permissions.
        return false;
    }
    return true;
}

void TYInspectorController::set(const platform::Ref<platform::Object>&) {
    if (!currentRep_) return;
    const int recursive = recursiveButton->state() != 0;
    platform::Ref<TYPermissionMatrix> matrix;
    if (pane_ == Attributes) {
        // Decided before setGroup runs, so that nothing this call does to the item can affect the
        // comparison with its owner.
        const bool owner = ownerChanged();
        if (groupChanged()) currentRep_->setGroup(groupsPopup->titleOfSelectedItem(), recursive);
        if (owner) currentRep_->setOwner(ownerCombo->objectValueOfSelectedItem(), recursive);
        matrix = permissionMatrix;
    } else if (pane_ == AccessType) {
        // A refused code leaves set at once: the permissions are not sent, and the panel keeps the
        // user's entries for another try. The type goes first, so it may already be set when the
        // creator is refused.
        if (!applyCode(typeText(), currentRep_->typeString(), true)) return;
        if (!applyCode(creatorText(), currentRep_->creatorString(), false)) return;
        matrix = permissionMatrixA;
    }
    // An untouched matrix sends nothing, so setting only an owner or a code leaves the permissions
    // alone.
    if (matrix && matrix->isDirty()) currentRep_->setPerms(matrix->currentState(), recursive, matrix->noChange(), 1, 1);
    currentRep_->updateCurrentVersion(true);
    if (inspectorPanel_) inspectorPanel_->makeFirstResponder(nullptr);
    // Must come before update, which would otherwise take the edits for pending ones and keep the
    // panel as it is.
    edited_ = false;
    update();
    // update may return early, when the panel is hidden or the version has not risen, and the
    // buttons have to follow in that case too.
    dataChanged(nullptr);
    queueUpdateDisplays();
}

// Puts the item's own values back into the controls; nothing is sent to the site. selectPane also
// calls it to drop the edits of the pane being left.
void TYInspectorController::revert(const platform::Ref<platform::Object>&) {
    if (!currentRep_) return;
    updatePermissions();
    recursiveButton->setState(0);
    if (ownerComboPlaced_) {
        ownerCombo->selectItemWithObjectValue(currentRep_->fileOwner());
        ownerCombo->setStringValue(currentRep_->fileOwner());
    }
    // Goes back to the position update noted, which belongs to the list still in the pop-up.
    if (groupsPopupPlaced_) groupsPopup->selectItemAtIndex(currentGroupItemIndex_);
    // A disabled field belongs to an item whose codes are not shown, so it stays empty.
    creatorField->setStringValue(creatorField->isEnabled() ? currentRep_->creatorString() : "");
    typeField->setStringValue(typeField->isEnabled() ? currentRep_->typeString() : "");
    auto site = currentRep_->fsRep();
    if (site && site->hasPermissions()) {
        // updatePermissions filled the matrix of the present pane at most. When selectPane calls,
        // pane_ has already moved on, so the matrix with the edits may be the other one; both are
        // refilled, without recursion to match the cleared tick.
        permissionMatrix->displayPerms(currentRep_, false);
        permissionMatrixA->displayPerms(currentRep_, false);
    }
    if (inspectorPanel_) inspectorPanel_->makeFirstResponder(nullptr);
    dataChanged(nullptr);
    redraw();
}

// Switches the pane by a control's tag; an unknown tag changes nothing. The pane's value doubles
// as the tab's index, so the order of the tabs in awakeFromInterface has to follow the
// enumeration. With other than three tabs the pane is selected directly.
void TYInspectorController::setTabViewWithTag(int tag) {
    Pane pane;
    switch (tag) {
    case 411: pane = Attributes; break;
    case 412: pane = Tools; break;
    case 413: pane = AccessType; break;
    default: return;
    }
    // The tab view reports the switch back (tabViewDidSelect).
    if (tabView && tabView->numberOfTabViewItems() == 3)
        tabView->selectTabViewItemAtIndex(pane);
    else
        selectPane(pane);
}

void TYInspectorController::tabViewDidSelect(platform::ui::TabView& view, platform::ui::TabViewItem& item) {
    if (settingUp_) return;
    const int index = view.indexOfTabViewItem(&item);
    // An index outside the three panes is ignored, so the cast gives a valid pane.
    if (index >= Attributes && index <= AccessType) selectPane(static_cast<Pane>(index));
}

void TYInspectorController::selectPane(Pane pane) {
    if (pane == pane_) return;
    // Has to be read before the switch: the button still tells of the pane being left, and the
    // dataChanged calls below set it for the new one.
    const bool pending = setButton->isEnabled();
    // Changed before the filling, as updatePermissions and dataChanged choose their controls by
    // it.
    pane_ = pane;
    // Drawing waits until the pane is filled.
    if (inspectorPanel_) inspectorPanel_->disableFlushWindow();
    if (currentRep_) {
        if (pending) {
            // Edits do not outlive a change of pane. revert itself calls updatePermissions and
            // dataChanged, so this branch needs neither.
            revert(nullptr);
        } else {
            updatePermissions();
            dataChanged(nullptr);
        }
        // Comes last because showApp, at its end, sets edited_, which dataChanged would overwrite.
        if (pane_ == Tools) pickAppToOpen();
    }
    if (inspectorPanel_) {
        // Pairs with disableFlushWindow above. A return put between the two would leave the window
        // without drawing.
        inspectorPanel_->enableFlushWindow();
        inspectorPanel_->flushWindow();
    }
}

// ---- the Tools pane ------------------------------------------------------------------------

void TYInspectorController::pickAppToOpen() {
    if (!currentRep_) return;
    // An item that offers no list of applications is treated like one with an empty list.
    const platform::Array apps = currentRep_->appsToOpen().value_or(platform::Array{});
    // A default is kept for a claimed type or an extension, so an item with neither has nothing to
    // attach it to. setAppDefault tests the same.
    setDefButton->setEnabled(currentRep_->isClaimedType() || !currentRep_->filenameExtension().empty());
    // An application is run, not opened in another one, so it gets the message in place of the
    // choice.
    if (currentRep_->isOpenable() && !currentRep_->isApplication()) {
        toolsBoxPlaced_ = true;
        place(toolsBox_, noToolsMessage);
        // One row with one column for each application, in the order of the list.
        appMatrix->renewRows(1, static_cast<int>(apps.size()));
        for (std::size_t i = 0; i < apps.size(); ++i) {
            auto cell = appMatrix->cellAtRow(0, static_cast<int>(i));
            if (!cell) continue;
            const std::string path = apps[i]["TYIconEntryAppPath"].stringValue();
            platform::Ref<TYImage> icon =
                path.empty() ? TYImage::defaultUnknownIcon() : ImageServer::imageForApp(lastPathComponent(path), path);
            cell->setImage(icon ? icon->image() : nullptr);
            if (auto button = std::dynamic_pointer_cast<platform::ui::ButtonCell>(cell)) {
                button->setTitle("");
                button->setImagePosition(platform::ui::ImagePosition::ImageOnly);
                button->setBordered(false);
            }
            // The tag is the position in currentAppArray_; selectedApp finds the entry by it.
            cell->setTag(static_cast<int>(i));
        }
        if (!apps.empty()) appMatrix->selectCellWithTag(0);
        appMatrix->setIntercellSpacing(platform::ui::Size{0, 0});
        appMatrix->sizeToCells();
        // Must be stored before showApp, which reads the chosen entry from it.
        currentAppArray_ = apps;
        showApp(nullptr);
    } else {
        toolsBoxPlaced_ = false;
        place(noToolsMessage, toolsBox_);
        // With the list empty selectedApp answers false, so showApp, appPicked and setAppDefault
        // do nothing.
        currentAppArray_.clear();
    }
    redraw();
}

// Finds the entry behind the selected cell. index and entry are written only when the answer is
// true; an entry that is no dictionary comes back as an empty one.
bool TYInspectorController::selectedApp(int* index, platform::Dictionary* entry) const {
    if (currentAppArray_.empty() || !appMatrix) return false;
    auto cell = appMatrix->selectedCell();
    if (!cell) return false;
    const int i = cell->tag();
    // Refuses a tag that does not fit the list: with three applications only 0, 1 and 2 pass.
    if (i < 0 || static_cast<std::size_t>(i) >= currentAppArray_.size()) return false;
    *index = i;
    *entry = currentAppArray_[static_cast<std::size_t>(i)].isDictionary()
                 ? currentAppArray_[static_cast<std::size_t>(i)].asDictionary()
                 : platform::Dictionary{};
    return true;
}

void TYInspectorController::showApp(const platform::Ref<platform::Object>&) {
    int i = 0;
    platform::Dictionary entry;
    // Without a usable choice both the message and edited_ stay as they were.
    if (!selectedApp(&i, &entry)) return;
    auto path = entry.find("TYIconEntryAppPath");
    appMessageText->setStringValue(path == entry.end() ? "" : path->second.stringValue());
    // Another choice than the first keeps refreshes of the item away.
    edited_ = i != 0;
}

void TYInspectorController::appPicked(const platform::Ref<platform::Object>&) {
    int i = 0;
    platform::Dictionary entry;
    if (!selectedApp(&i, &entry)) return;
    auto found = entry.find("TYIconEntryAppPath");
    const std::string path = found == entry.end() ? "" : found->second.stringValue();
    // An entry without a path names no application to open the item with.
    if (path.empty()) return;
    // The front viewer's identity is handed to the controller before the opening starts.
    if (auto controller = viewerAppController())
        if (auto viewer = controller->currentDisplayManager()) controller->currentDisplayID(viewer->displayID());
    (void)currentRep_->openDocumentInApp(path);
}

void TYInspectorController::setAppDefault(const platform::Ref<platform::Object>&) {
    if (!currentRep_) return;
    const std::string extension = currentRep_->filenameExtension();
    // The button is disabled for such an item, but the test holds for a direct call as well.
    if (!currentRep_->isClaimedType() && extension.empty()) return;
    int i = 0;
    platform::Dictionary entry;
    if (!selectedApp(&i, &entry)) return;
    ImageServer::setDefaultDict(entry, "", extension);
    afterChoice();
}

// The callback goes first, so that the list built afterwards already reflects what it did.
void TYInspectorController::afterChoice() {
    if (afterAppChoice_) afterAppChoice_();
    pickAppToOpen();
}

void TYInspectorController::refreshAppList(const platform::Ref<platform::Object>&) {
    ImageServer::rebuildSuffixMappings();
}

void TYInspectorController::addApp(const platform::Ref<platform::Object>&) {
    // Three cases follow: an item with an extension gets an application chosen for it, one without
    // extension but with a type code gets an explanation, and the rest are pointed to the
    // Preferences.
    if (!currentRep_) return;
    const std::string name = currentRep_->filename();
    const std::string extension = currentRep_->filenameExtension();
    if (!extension.empty()) {
        // The applications folder of the desktop's entries.
        const std::string folder = "/usr/share/applications";
        std::string chosen;
        // A chooser set from outside replaces the file panel; it gets the same folder and answers
        // with a path, or an empty text for no choice.
        if (chooseApplication_) {
            chosen = chooseApplication_(folder);
        } else {
            platform::ui::OpenPanel panel;
            panel.setCanChooseFiles(true);
            panel.setCanChooseDirectories(false);
            panel.setAllowsMultipleSelection(false);
            if (panel.runModal(folder) == platform::ui::OpenPanel::OK && panel.filenames().size() == 1)
                chosen = panel.filenames().front();
        }
        // A cancelled panel leaves the path empty and the default as it was; the list is still
        // built again.
        if (!chosen.empty()) ImageServer::setDefaultApp(chosen, extension);
        afterChoice();
        return;
    }
    if (!currentRep_->typeString().empty()) {
        alert(inspectorPanel_,
              "\"%@\" has type and creator, and it is claimed by a Classic or Carbon app. Please use the Finder to "
              "reset the app in which documents of this type are opened.",
              {name});
        return;
    }
    const int answer = alert(inspectorPanel_,
                             "\"%@\" is not claimed by any application. Such documents are opened by the Default Open "
                             "Application which is defined in the Preferences under the Tools tab.",
                             {name}, "OK", "Show Preferences");
    // Only the second button leads on, and only when a handler for the Preferences was set.
    if (answer == platform::ui::Alert::AlternateReturn && showGlobalPrefsTab_) showGlobalPrefsTab_(2);
}

void TYInspectorController::fsRepClosed(const platform::Ref<TYFileSystemRep>& site) {
    // Lets go of an item whose site is closing; an item of another site stays on show.
    if (currentRep_ && currentRep_->fsRep() == site) clearPanel();
}

// Returns the panel to its state without an item. Item and application list go together, which is
// why an entry found by selectedApp implies that there is an item.
void TYInspectorController::clearPanel() {
    currentAppArray_.clear();
    currentRep_ = nullptr;
    // Zero marks that nothing is shown, so the version test in update cannot hold back the next
    // filling.
    currentVersion_ = 0;
    place(noSelectionBox_, containingBox_);
    for (auto& f : {fileNameField, filePathField, ownerField, sizeField, linkPathField}) f->setStringValue("");
    permissionMatrix->clearPerms();
    computeSizeButton->setEnabled(false);
    ownerCombo->removeAllItems();
    ownerCombo->setStringValue("");
    // With both flags false ownerChanged and groupChanged answer false, so the emptied lists do
    // not count as edits.
    ownerComboPlaced_ = false;
    place(ownerField, ownerCombo);
    groupsPopup->removeAllItems();
    groupsPopupPlaced_ = false;
    edited_ = false;
    setButton->setEnabled(false);
    revertButton->setEnabled(false);
    redraw();
}

}   // namespace tessaray

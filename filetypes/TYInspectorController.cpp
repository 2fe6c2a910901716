/*
 * Fills the inspector's controls from the current item and carries the user's edits back to it.
 * update asks the provider for the item, fills the controls and notes the item's version, which
 * later calls use to tell whether a redraw is due. dataChanged compares the controls with the item
 * to switch Set and Revert and to keep edited_, and edited_ in turn stops update from overwriting
 * pending edits. set applies the edits of the selected pane and refreshes; revert puts the item's
 * own values back. setup has to run first, as the other methods use the controls without a null
 * check.
 */
#include "filetypes/TYInspectorController.h"

#include "filetypes/ImageServer.h"
#include "foundation/TYFunctions.h"
#include "model/TYFileSystemRep.h"
#include "model/TYMultipleRep.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cstdio>

namespace tessaray {

namespace {

const std::string kEnDash = "\u2013";

// Replaces the first "%@" only; a pattern without one comes back unchanged. The inserted text is
// not searched again, so a file name that itself holds "%@" is shown as it is.
std::string format1(const std::string& pattern, const std::string& a) {
    std::string out = pattern;
    auto at = out.find("%@");
    if (at != std::string::npos) out.replace(at, 2, a);
    return out;
}

// Null or an item of another class gives an empty array, so a loop over the result does not run.
TYFileRep::RepArray membersOf(const platform::Ref<TYFileRep>& rep) {
    if (auto multiple = std::dynamic_pointer_cast<TYMultipleRep>(rep)) return multiple->selectedArray();
    return {};
}

// Null answers false, the same as a single item, so callers check for null themselves before they
// use the item.
bool isMultiple(const platform::Ref<TYFileRep>& rep) { return rep && rep->fileType() == TYFileType::Multiple; }

} // namespace

TYInspectorController::TYInspectorController() = default;

void TYInspectorController::setup() {
    using namespace platform::ui;
    using platform::Selector;
    Actions::registerOnce<TYInspectorController>({
        Selector::method<TYInspectorController>("dataChanged:", &TYInspectorController::dataChanged),
        Selector::method<TYInspectorController>("set:", &TYInspectorController::set),
        Selector::method<TYInspectorController>("revert:", &TYInspectorController::revert),
        Selector::method<TYInspectorController>("clickedRecursive:", &TYInspectorController::clickedRecursive),
    });
    ownerCombo = platform::make<ComboBox>();
    ownerField = platform::make<TextField>();
    groupField = platform::make<TextField>();
    typeField = platform::make<TextField>();
    creatorField = platform::make<TextField>();
    fileNameField = platform::make<TextField>();
    filePathField = platform::make<TextField>();
    linkPathField = platform::make<TextField>();
    sizeField = platform::make<TextField>();
    groupsPopup = platform::make<PopUpButton>();
    setButton = platform::make<Button>();
    revertButton = platform::make<Button>();
    recursiveButton = platform::make<Button>();
    computeSizeButton = platform::make<Button>();
    permissionMatrix = platform::make<TYPermissionMatrix>();
    permissionMatrixA = platform::make<TYPermissionMatrix>();
    // The list copies the references, not the matrices, so the loop wires the two members
    // themselves. Both share the one Set and the one Revert button.
    for (auto& m : {permissionMatrix, permissionMatrixA}) {
        m->setButton(setButton);
        m->revertButton(revertButton);
        m->inspectorController(self());
    }
    setButton->setEnabled(false);
    revertButton->setEnabled(false);
    edited_ = false;
}

// Several items give a value only when all members agree: "root", "root" gives "root", while
// "root", "www" gives the dash at the second member. Members that all lack a value give "",
// whereas a single item without one gives the dash.
std::string TYInspectorController::stringForSel(bool owner) const {
    if (!currentRep_) return "";
    auto valueOf = [owner](const platform::Ref<TYFileRep>& r) { return owner ? r->fileOwner() : r->fileGroup(); };
    if (isMultiple(currentRep_)) {
        std::string common;
        bool first = true;
        for (const auto& member : membersOf(currentRep_)) {
            std::string v = valueOf(member);
            // The first flag keeps the first member from being compared with the still empty
            // common value.
            if (!first && v != common) return kEnDash;
            common = v;
            first = false;
        }
        return common;
    }
    std::string v = valueOf(currentRep_);
    return v.empty() ? kEnDash : v;
}

// For several items one folder among them is enough.
bool TYInspectorController::isDirectorySelected() const {
    if (!currentRep_) return false;
    if (isMultiple(currentRep_)) {
        auto members = membersOf(currentRep_);
        return std::any_of(members.begin(), members.end(), [](const auto& r) { return r->isDirectory(); });
    }
    return currentRep_->isDirectory();
}

void TYInspectorController::update() {
    if (!visible_) return;
    auto rep = provider_ ? provider_() : nullptr;
    if (rep && rep == currentRep_) {
        // The same item is filled in again only when its version has passed the one shown: with 5
        // shown, 5 returns and 6 goes on. A shown version of 0, as resetDisplays leaves it, gets
        // past this test.
        if (rep->currentVersion() <= currentVersion_ && currentVersion_ != 0) return;
        // Pending edits win over a newer version of the same item. A different item skips both
        // tests, and filling it in drops the edits.
        if (edited_) return;
    }
    currentRep_ = rep;
    if (!rep) {
        clearPanel();
        return;
    }
    auto site = rep->fsRep();
    fileNameField->setStringValue(rep->filename());
    linkPathField->setStringValue(rep->isLink() ? rep->linkTo() : "");
    // For several items the path shown is that of their parent, when there is one.
    auto target = isMultiple(rep) && rep->parent() ? rep->parent() : rep;
    filePathField->setStringValue(target->fullPath());
    sizeField->setStringValue(rep->sizeString());

    // Type and creator: local files only.
    const bool codes = !isMultiple(rep) && target->isLocal() && !target->isDirectory();
    // revert goes by this enabled state too, when it chooses between the item's code and an empty
    // text.
    typeField->setEnabled(codes);
    creatorField->setEnabled(codes);
    typeField->setStringValue(codes ? target->typeString() : "");
    creatorField->setStringValue(codes ? target->creatorString() : "");

    // Owner: a combo box only for the super-user of a site that sets owners.
    if (site && site->canSetOwner() && site->isRoot() && rep->parent()) {
        // ownerChanged and revert read the combo box only while this flag is set.
        ownerComboPlaced_ = true;
        ownerCombo->removeAllItems();
        auto names = rep->ownerNames();
        if (!names.empty()) ownerCombo->addItemsWithObjectValues(names);
        auto owner = rep->fileOwner();
        if (!owner.empty()) {
            // ownerChanged reads the text and falls back on the selection, so both are set to the
            // owner.
            ownerCombo->selectItemWithObjectValue(owner);
            ownerCombo->setStringValue(owner);
        } else {
            ownerCombo->setStringValue("");
        }
    } else {
        ownerComboPlaced_ = false;
        ownerField->setStringValue(stringForSel(true));
        ownerCombo->removeAllItems();
        ownerCombo->setStringValue("");
    }

    recursiveButton->setState(0);

    // Group: a pop-up for the super-user or the owner.
    auto groups = site ? site->namedGroups() : StringArray{};
    // Without a site the groups are empty, so the test ends before site is used. For several items
    // the log-in name must equal the owner they all share; where owners differ, stringForSel gives
    // the dash instead of a name.
    if (!groups.empty() && site->canSetGroups() && (site->isRoot() || site->remoteUserName() == stringForSel(true))) {
        std::string group = rep->fileGroup();
        if (group.empty()) group = groups.front();
        // A group the site does not list is added to this local copy, so that the pop-up has an
        // entry to select. With "staff" and "www" listed and an item in "ftp", the pop-up gets
        // three entries.
        if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
        groupsPopupPlaced_ = true;
        groupsPopup->removeAllItems();
        groupsPopup->addItemsWithTitles(groups);
        groupsPopup->selectItemWithTitle(group);
        // The mark that groupChanged compares with and revert returns to.
        currentGroupItemIndex_ = groupsPopup->indexOfSelectedItem();
    } else {
        groupsPopupPlaced_ = false;
        groupField->setStringValue(stringForSel(false));
    }

    clockDate = isMultiple(rep) ? TYFileRep::Date{} : rep->modifyDate();
    if (pane_ != Tools) updatePermissions();
    computeSizeButton->setEnabled(isDirectorySelected() && !rep->isLink());
    edited_ = false;
    dataChanged(nullptr);
    currentVersion_ = rep->currentVersion();
}

void TYInspectorController::updatePermissions() {
    if (pane_ == Tools || !currentRep_) return;
    const bool dir = isDirectorySelected();
    // The tick is cleared when a folder follows something that was not one. Switching between
    // Attributes and Access/Type on the same folder, with nothing pending, keeps it.
    if (dir && !recursiveBoxPlaced_) recursiveButton->setState(0);
    recursiveBoxPlaced_ = dir;
    auto site = currentRep_->fsRep();
    if (site && site->hasPermissions()) {
        // Only the selected pane's matrix is filled; the other gets its turn when selectPane
        // brings its pane up.
        auto& matrix = pane_ == AccessType ? permissionMatrixA : permissionMatrix;
        matrix->displayPerms(currentRep_, recursiveButton->state() != 0);
    }
}

void TYInspectorController::clickedRecursive(const platform::Ref<platform::Object>&) {
    auto& matrix = pane_ == AccessType ? permissionMatrixA : permissionMatrix;
    // For several items the tick does not change the matrix's states; it still reaches the item
    // through set.
    if (isMultiple(currentRep_)) return;
    matrix->convertStates(recursiveButton->state() ? 3 : 2);
}

std::string TYInspectorController::typeText() const { return typeField->stringValue(); }
std::string TYInspectorController::creatorText() const { return creatorField->stringValue(); }

// The combo's text counts before its selected entry. If both are empty the answer is false, so an
// emptied combo never asks for a new owner.
bool TYInspectorController::ownerChanged() const {
    if (!ownerComboPlaced_ || !currentRep_) return false;
    std::string text = ownerCombo->stringValue();
    if (text.empty()) text = ownerCombo->objectValueOfSelectedItem();
    return !text.empty() && text != currentRep_->fileOwner();
}

// Compares positions, not titles: choosing the entry that update selected counts as no change.
bool TYInspectorController::groupChanged() const {
    return groupsPopupPlaced_ && groupsPopup->indexOfSelectedItem() != currentGroupItemIndex_;
}

// Works the pending state out afresh on each call, so typing the old code back in can disable Set
// and Revert again. The sender is not used, which is why other methods may pass null.
void TYInspectorController::dataChanged(const platform::Ref<platform::Object>&) {
    bool pending = false;
    if (currentRep_) {
        if (pane_ == Attributes) {
            pending = ownerChanged() || permissionMatrix->isDirty() || groupChanged();
        } else if (pane_ == AccessType) {
            // The owner is left out here, as set changes it only under Attributes.
            pending = permissionMatrixA->isDirty() || groupChanged() ||
                      typeText() != currentRep_->typeString() || creatorText() != currentRep_->creatorString();
        }
    }
    setButton->setEnabled(pending);
    revertButton->setEnabled(pending);
    edited_ = pending;
    recursiveButton->setEnabled(pane_ != Tools);
}

bool TYInspectorController::applyCode(const std::string& text, const std::string& current, bool isType) {
    const std::string what = isType ? "Type" : "Creator";
    // With "TEXT" as the current code, "TEXT" returns true without a write, "TXT" is refused, and
    // an empty text goes on to be written, which asks for the code to be removed.
    if (!text.empty() && text != current) {
        // Codes are four bytes; a text of any other length is refused.
        if (text.size() != 4) {
            platform::ui::Alert::runPanel("Alert", format1("The " + what + " must be four characters, \"%@\" is not valid!", text));
            return false;
        }
    } else if (!(text.empty() && !current.empty())) {
        return true;
    }
    int result = isType ? currentRep_->setTypeCode(text) : currentRep_->setCreatorCode(text);
    if (result != 0) {
        std::string message = "Failed to set the " + what + " code for \"" + currentRep_->filename() + "\":" +
                              errorMessageForOSErr(result).value_or("");
        platform::ui::Alert::runPanel("Alert", message);
        return false;
    }
    return true;
}

void TYInspectorController::set(const platform::Ref<platform::Object>&) {
    if (!currentRep_) return;
    const int recursive = recursiveButton->state() != 0;
    platform::Ref<TYPermissionMatrix> matrix;
    if (pane_ == Attributes) {
        // Asked before setGroup runs, so the answer rests on the item as the panel showed it.
        const bool owner = ownerChanged();
        if (groupChanged()) currentRep_->setGroup(groupsPopup->titleOfSelectedItem(), recursive);
        if (owner) currentRep_->setOwner(ownerCombo->objectValueOfSelectedItem(), recursive);
        matrix = permissionMatrix;
    } else if (pane_ == AccessType) {
        // A refused or failed code ends set before the permissions are written and leaves the
        // edits in the panel. A type already written stays written when the creator then fails.
        if (!applyCode(typeText(), currentRep_->typeString(), true)) return;
        if (!applyCode(creatorText(), currentRep_->creatorString(), false)) return;
        matrix = permissionMatrixA;
    }
    // Under Tools no matrix was chosen, and an untouched matrix writes nothing.
    if (matrix && matrix->isDirty())
        currentRep_->setPerms(matrix->currentState(), recursive, matrix->noChange(), 1, 1);
    currentRep_->updateCurrentVersion(true);
    // update leaves an item with pending edits alone, so the flag must go down first or the
    // applied values would not be read back.
    edited_ = false;
    update();
    // update may return early, for instance while the panel is hidden, so the buttons are brought
    // up to date here as well.
    dataChanged(nullptr);
}

void TYInspectorController::revert(const platform::Ref<platform::Object>&) {
    if (!currentRep_) return;
    updatePermissions();
    recursiveButton->setState(0);
    if (ownerComboPlaced_) {
        ownerCombo->selectItemWithObjectValue(currentRep_->fileOwner());
        ownerCombo->setStringValue(currentRep_->fileOwner());
    }
    if (groupsPopupPlaced_) groupsPopup->selectItemAtIndex(currentGroupItemIndex_);
    creatorField->setStringValue(creatorField->isEnabled() ? currentRep_->creatorString() : "");
    typeField->setStringValue(typeField->isEnabled() ? currentRep_->typeString() : "");
    auto site = currentRep_->fsRep();
    if (site && site->hasPermissions()) {
        // selectPane calls revert with pane_ already changed, so the edited matrix belongs to the
        // pane just left. Filling both reaches it; false matches the recursive box cleared above.
        permissionMatrix->displayPerms(currentRep_, false);
        permissionMatrixA->displayPerms(currentRep_, false);
    }
    dataChanged(nullptr);
}

void TYInspectorController::setTabViewWithTag(int tag) {
    switch (tag) {
    case 411: selectPane(Attributes); break;
    case 412: selectPane(Tools); break;
    case 413: selectPane(AccessType); break;
    default: break;
    }
}

void TYInspectorController::selectPane(Pane pane) {
    // Choosing the pane already selected does nothing, so it does not discard edits.
    if (pane == pane_) return;
    // Read before pane_ changes and dataChanged runs, as that would judge the button by the new
    // pane.
    const bool pending = setButton->isEnabled();
    pane_ = pane;
    if (!currentRep_) return;
    if (pending) {
        revert(nullptr);
    } else {
        updatePermissions();
        dataChanged(nullptr);
    }
}

void TYInspectorController::addApp(const platform::Ref<platform::Object>&) {
    if (!currentRep_) return;
    const std::string name = currentRep_->filename();
    const auto dot = name.rfind('.');
    // "a.tar.gz" gives "gz". A name whose only dot leads, such as ".profile", and a name ending in
    // a dot both count as having no extension.
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
    if (!extension.empty()) {
        const std::string chosen = chooseApplication_ ? chooseApplication_("/usr/share/applications") : "";
        if (!chosen.empty()) ImageServer::setDefaultApp(chosen, extension);
        // Runs after a cancelled choice too; only the binding above depends on a chosen file.
        if (afterAppChoice_) afterAppChoice_();
        return;
    }
    if (!currentRep_->typeString().empty()) {
        platform::ui::Alert::runPanel(
            "Alert", format1("\"%@\" has type and creator, and it is claimed by a Classic or Carbon app. Please use the "
                             "Finder to reset the app in which documents of this type are opened.",
                             name));
        return;
    }
    const int answer = platform::ui::Alert::runPanel(
        "Alert",
        format1("\"%@\" is not claimed by any application. Such documents are opened by the Default Open Application "
                "which is defined in the Preferences under the Tools tab.",
                name),
        "OK", "Show Preferences");
    if (answer == platform::ui::Alert::AlternateReturn && showGlobalPrefsTab_) showGlobalPrefsTab_(2);
}

// Lets go of the item when its site closes; currentRep_ would otherwise keep a reference to it
// until a later update.
void TYInspectorController::fsRepClosed(const platform::Ref<TYFileSystemRep>& site) {
    if (currentRep_ && currentRep_->fsRep() == site) clearPanel();
}

// With both placed flags down, ownerChanged, groupChanged and revert no longer read the emptied
// controls, so the old group index may stay. The buttons are disabled directly, as update returns
// after this call without reaching dataChanged.
void TYInspectorController::clearPanel() {
    currentRep_ = nullptr;
    currentVersion_ = 0;
    for (auto& f : {fileNameField, filePathField, ownerField, sizeField, linkPathField}) f->setStringValue("");
    permissionMatrix->clearPerms();
    computeSizeButton->setEnabled(false);
    ownerCombo->removeAllItems();
    ownerCombo->setStringValue("");
    ownerComboPlaced_ = false;
    groupsPopup->removeAllItems();
    groupsPopupPlaced_ = false;
    edited_ = false;
    setButton->setEnabled(false);
    revertButton->setEnabled(false);
}

} // namespace tessaray

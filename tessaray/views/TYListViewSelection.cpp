// The list's selection and navigation: clicks and double clicks of the
// outline view, selection by rep, select all, name navigation, type-select,
// the left and right arrows, and the selection hooks of the outline view's
// delegate. What is selected becomes the viewer's current rep.
#include "tessaray/views/TYListView.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/ui/Event.h"
#include "platform/ui/TableColumn.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYListColumns.h"
#include "tessaray/views/TYViewerAppController.h"

#include <algorithm>

namespace tessaray {

using platform::Ref;
namespace ui = platform::ui;

namespace {

// A multiple rep of the site's selection class holding the reps.
Ref<TYFileRep> multipleRepOf(const TYFileRep::RepArray& reps, const Ref<TYFileSystemRep>& site) {
    // The site chooses the class of the multiple rep. Without a site, or when its class yields no
    // object, a plain TYMultipleRep takes over.
    if (!site) return TYMultipleRep::newWithReps<TYMultipleRep>(reps, site);
    auto rep = TYMultipleRep::newWithReps(site->multipleRepClass(), reps, site);
    return rep ? rep : TYMultipleRep::newWithReps<TYMultipleRep>(reps, site);
}

}   // namespace

// --- clicks ------------------------------------------------------------------------------

TYListView::RepRef TYListView::cellClicked(const Ref<platform::Object>&) {
    // Turns a click into the current rep. A click on a row goes on to the overload below with all
    // selected reps, so a click that extends a selection yields a multiple rep. Both overloads
    // clear the marks of the last edit.
    if (hasTerminated()) return nullptr;
    justEdited_ = 0;
    hasError_ = 0;
    if (tableView_ && tableView_->clickedRow() < 0) {
        // On the header, or below the rows.
        if (tableView_->clickedColumn() >= 0) {
            headerClicked(tableView_->clickedColumn());
        } else if (auto manager = displayManager()) {
            // With neither a row nor a column under the click, the shown folder becomes the
            // current rep.
            manager->currentFileRep(directoryRep());
        }
        return nullptr;
    }
    return cellClicked(selectedReps());
}

// Maps a list of reps to one current rep: none gives the shown folder, one gives itself, and
// several give a multiple rep whose parent is the shown folder. writeItems calls it as well, so
// starting a drag has the same effect as a click.
TYListView::RepRef TYListView::cellClicked(const std::vector<RepRef>& reps) {
    if (hasTerminated()) return nullptr;
    justEdited_ = 0;
    hasError_ = 0;
    auto folder = directoryRep();
    RepRef current;
    if (reps.empty()) {
        current = folder;
    } else if (reps.size() == 1) {
        current = reps.front();
        // A local folder and those below it are read again when next shown.
        if (current->isDirectory() && current->isLocal()) current->recursiveStatus(TYRepStatus::NotLoaded);
    } else {
        auto site = fileSystemRep();
        // The shown folder's own site stands in when the list has none, so the multiple rep can
        // still get the class that fits the site.
        if (!site && folder) site = folder->fsRep();
        current = multipleRepOf(reps, site);
        if (current) current->parent(folder);
    }
    if (auto manager = displayManager()) manager->currentFileRep(current);
    return current;
}

Ref<platform::Object> TYListView::cellDoubleClicked(const Ref<platform::Object>& sender) {
    // A double click on the header or below the rows must not open what happens to be selected, so
    // the clicked row is tested before the action runs.
    if (!tableView_ || tableView_->clickedRow() < 0) return nullptr;
    return cellDoubleClickedAction(sender);
}

// Opens the selection without testing where the click fell; it needs a selected row and a display
// manager. The controller is told which display is acting before anything is opened or loaded.
Ref<platform::Object> TYListView::cellDoubleClickedAction(const Ref<platform::Object>&) {
    if (hasTerminated() || !tableView_ || tableView_->numberOfSelectedRows() == 0) return nullptr;
    auto manager = displayManager();
    if (!manager) return nullptr;
    if (auto controller = viewerAppController()) controller->currentDisplayID(manager->displayID());
    const auto reps = selectedReps();
    // A single rep is taken from the clicked row. The order of the tests matters: an unknown link
    // stops here, an openable rep goes to its application, and only the rest is loaded into the
    // viewer.
    if (reps.size() <= 1) {
        auto r = rep(tableView_->itemAtRow(tableView_->clickedRow()));
        if (!r || r->isUnknownLink()) return nullptr;   // a link does nothing
        if (r->isOpenable()) {
            r->openDocumentInApp("");
            return nullptr;
        }
        // A local folder is told to load always before cleanLoadRep shows it.
        if (auto local = std::dynamic_pointer_cast<TYLocalDirRep>(r)) local->loadAlways(1);
        manager->cleanLoadRep(r);
        return nullptr;
    }
    // In a mixed selection only the openable reps count, and they open together through one
    // multiple rep. With two documents and one plain folder selected, the two documents open and
    // the folder is left alone.
    TYFileRep::RepArray openable;
    for (const auto& r : reps)
        if (r->isOpenable()) openable.push_back(r);
    if (!openable.empty()) {
        auto site = fileSystemRep();
        if (!site) site = openable.front()->fsRep();
        if (auto together = multipleRepOf(openable, site)) together->openDocumentInApp("");
        return nullptr;
    }
    if (reps.front()->isUnknownLink()) manager->cleanLoadRep(reps.front());
    return nullptr;
}

// --- what is shown and selected ---------------------------------------------------------------

std::vector<TYListView::RepRef> TYListView::displayedReps() {
    std::vector<RepRef> folders;
    if (!tableView_) return folders;
    // Walks the rows at all levels, so folders inside expanded folders are included. Each folder
    // is listed once, in the order of its first row.
    for (int row = 0; row < tableView_->numberOfRows(); ++row) {
        auto r = rep(tableView_->itemAtRow(row));
        if (r && r->isDirectory() && std::find(folders.begin(), folders.end(), r) == folders.end())
            folders.push_back(r);
    }
    return folders;
}

bool TYListView::hasVisibleSelection() { return tableView_ && tableView_->numberOfSelectedRows() > 0; }

bool TYListView::hasLinkTarget() {
    auto site = fileSystemRep();
    return site && site->hasSymbolicLinks() && hasVisibleSelection();
}

std::vector<TYListView::RepRef> TYListView::selectedReps() {
    std::vector<RepRef> reps;
    if (!tableView_) return reps;
    // Rows whose item is not a rep are dropped, so the result can be shorter than the table's
    // count of selected rows.
    for (int row : tableView_->selectedRowIndexes())
        if (auto r = rep(tableView_->itemAtRow(row))) reps.push_back(r);
    return reps;
}

// Moves the table's selection to match a rep. A null rep clears the selection; a single rep
// without a row leaves it as it was.
void TYListView::selectRep(const RepRef& r) {
    if (hasTerminated() || !tableView_) return;
    if (!r) {
        tableView_->deselectAll();
        return;
    }
    if (r->isMultiple()) {
        // The old selection is cleared once, and then each member's row is added to the new one.
        // Members without a row are passed over.
        tableView_->deselectAll();
        int last = -1;
        for (const auto& member : r->selectedArray()) {
            last = tableView_->rowForItem(member);
            if (last >= 0) tableView_->selectRow(last, true);
        }
        if (last >= 0) tableView_->scrollRowToVisible(last);
        return;
    }
    const int row = tableView_->rowForItem(r);
    if (row < 0) return;
    tableView_->selectRow(row, false);
    tableView_->scrollRowToVisible(row);
}

void TYListView::deselectAll() {
    if (tableView_) tableView_->deselectAll();
}

// Only the rows shown at the top level: hidden and filtered children of the
// folder are never taken, so an operation right after cannot reach files
// the user did not see.
void TYListView::selectAll(const Ref<platform::Object>&) {
    if (hasTerminated() || !tableView_) return;
    auto manager = displayManager();
    tableView_->deselectAll();
    std::vector<RepRef> top;
    for (int row = 0; row < tableView_->numberOfRows(); ++row) {
        // Rows of expanded folders have a level above 0 and are skipped. If a folder showing three
        // children is one of two top-level rows, two reps are selected, not five.
        if (tableView_->levelForRow(row) != 0) continue;
        tableView_->selectRow(row, true);
        if (auto r = rep(tableView_->itemAtRow(row))) top.push_back(r);
    }
    auto folder = directoryRep();
    RepRef current;
    // The same mapping as in cellClicked, but from the rows just collected: a multiple rep for
    // several, the rep itself for one, and the shown folder when the list is empty.
    if (top.size() > 1) {
        current = TYMultipleRep::newWithReps<TYMultipleRep>(top, folder ? folder->fsRep() : fileSystemRep());
        if (current) current->parent(folder);
    } else if (top.size() == 1) {
        current = top.front();
    } else {
        current = folder;
    }
    if (manager) manager->currentFileRep(current);
}

// --- navigation ----------------------------------------------------------------------------

namespace {

// The neighbour of the current rep among the children sorted by name:
// step -1 the previous, +1 the next, wrapping; the far end when the
// current rep is not among them.
Ref<TYFileRep> neighbourByName(TYFileRep::RepArray children, const Ref<TYFileRep>& current, int step) {
    // The children come in by value, so sorting them leaves the list's cache in its own order. The
    // stable sort keeps names that compare equal in their cached order, which makes stepping
    // repeatable.
    if (children.empty()) return nullptr;
    std::stable_sort(children.begin(), children.end(),
                     [](const Ref<TYFileRep>& a, const Ref<TYFileRep>& b) { return compareItem(*a, *b, 1) < 0; });
    const auto it = std::find(children.begin(), children.end(), current);
    const int n = static_cast<int>(children.size());
    if (it == children.end()) return step < 0 ? children.back() : children.front();
    const int at = static_cast<int>(it - children.begin());
    // In C++ the remainder of a negative number is negative, hence the added n. With 5 children,
    // stepping back from index 0 gives (-1 + 5) % 5 = 4, and stepping forward from 4 gives 0.
    return children[static_cast<std::size_t>(((at + step) % n + n) % n)];
}

}   // namespace

// Only returns the neighbour; selecting it is left to the caller. The children come from the cache
// of the shown folder, and a folder that is not cached gives null instead of being read here.
TYListView::RepRef TYListView::previousSelectionByName() {
    auto manager = displayManager();
    auto folder = directoryRep();
    if (!manager || !folder) return nullptr;
    const auto* children = cachedFiles(folderKey(folder));
    if (!children) return nullptr;
    auto current = manager->currentFileRep();
    // A multiple rep is not among the folder's children, so its first member serves as the
    // starting point. An empty one leads to the last child by name.
    if (current && current->isMultiple()) {
        auto members = current->selectedArray();
        current = members.empty() ? nullptr : members.front();
    }
    return neighbourByName(*children, current, -1);
}

TYListView::RepRef TYListView::nextSelectionByName() {
    auto manager = displayManager();
    auto folder = directoryRep();
    if (!manager || !folder) return nullptr;
    const auto* children = cachedFiles(folderKey(folder));
    if (!children) return nullptr;
    auto current = manager->currentFileRep();
    // Stepping forward also starts from the first member of a multiple rep, not from its last.
    if (current && current->isMultiple()) {
        auto members = current->selectedArray();
        current = members.empty() ? nullptr : members.front();
    }
    return neighbourByName(*children, current, 1);
}

TYListView::RepRef TYListView::repWithNameApprox(const std::string& text) { return repWithNameApprox(text, nullptr); }

// Type-select: returns the first row, from the top, whose name begins with the text regardless of
// case. Typing "re" finds "README" before "report" if it stands higher in the list. The index is
// -1 whenever null is returned, and may be passed as null.
TYListView::RepRef TYListView::repWithNameApprox(const std::string& text, int* index) {
    if (index) *index = -1;
    if (hasTerminated() || text.empty() || !tableView_) return nullptr;
    const std::string wanted = lowercaseString(text);
    for (int row = 0; row < tableView_->numberOfRows(); ++row) {
        auto r = rep(tableView_->itemAtRow(row));
        if (!r) continue;
        const std::string name = r->filename();
        // A name shorter than the text cannot match, and the prefix cut below relies on the name
        // being long enough.
        if (name.size() < text.size()) continue;
        if (lowercaseString(name.substr(0, text.size())) == wanted) {
            if (index) *index = row;
            return r;
        }
    }
    return nullptr;
}

void TYListView::arrowKeyDown(const ui::Event& event) {
    auto site = fileSystemRep();
    // While a name is edited the arrows belong to the text, and after a refused edit they wait for
    // the next click.
    if (hasTerminated() || hasError_ || (site && site->isEditing()) || !tableView_) return;
    const char32_t key = ui::firstCharacter(event.charactersIgnoringModifiers());
    if (key != ui::keys::LeftArrow && key != ui::keys::RightArrow) return;
    const int row = tableView_->selectedRow();
    if (row < 0) return;
    auto item = tableView_->itemAtRow(row);
    if (!item || !tableView_->isExpandable(item)) return;
    const bool expanded = tableView_->isItemExpanded(item);
    // Left only collapses and Right only expands; an arrow that asks for the state the item
    // already has does nothing.
    if (key == ui::keys::LeftArrow && expanded)
        tableView_->collapseItem(item);
    else if (key == ui::keys::RightArrow && !expanded)
        tableView_->expandItem(item);
}

// --- the outline view's delegate -------------------------------------------------------------

void TYListView::itemWillExpand(ui::OutlineView&, const Ref<platform::Object>&) {
    // Expanding and collapsing raise the same flag, and only while a local directory update is
    // needed.
    if (needLocalDirectoryUpdate_) isExpanding_ = 1;
}

void TYListView::itemWillCollapse(ui::OutlineView&, const Ref<platform::Object>&) {
    if (needLocalDirectoryUpdate_) isExpanding_ = 1;
}

// Works with setObjectValue, which sets justEdited_: the selection change that follows a finished
// edit is refused, so the edited row stays selected. A click that reaches cellClicked first clears
// the mark, and then no change is refused.
bool TYListView::selectionShouldChange(ui::OutlineView&) {
    if (!justEdited_) return true;
    justEdited_ = 0;   // exactly one change is refused after an edit
    return false;
}

bool TYListView::shouldSelectTableColumn(ui::OutlineView&, ui::TableColumn* column) {
    // Only the icon column is refused; a null column passes.
    return !(column && column->identifier() == listColumnInfo(TYListColumn::Icon).identifier);
}

// Has a side effect: being asked about a rep already makes it the viewer's current rep, before the
// table has selected the row.
bool TYListView::shouldSelectItem(ui::OutlineView&, const Ref<platform::Object>& item) {
    auto r = rep(item);
    if (!r) return false;
    if (auto manager = displayManager()) manager->currentFileRep(r);
    return true;
}

}   // namespace tessaray

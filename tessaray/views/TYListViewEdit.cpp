// In-place editing of the list: who may edit which cell, and what an
// edited Name, Owner, Group or Permissions cell starts.
#include "tessaray/views/TYListView.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/ShownText.h"
#include "platform/ui/Window.h"
#include "platform/workspace/UserGroups.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYListColumns.h"

#include <optional>

namespace tessaray {

using platform::Ref;
namespace ui = platform::ui;

namespace {

// The named column (none for a column the table does not have).
std::optional<TYListColumn> columnOf(const ui::TableColumn& column) {
    // An unknown identifier gives no column. Both callers turn that into Filler, which ends in
    // their default branch, so such a column is neither editable nor acted upon.
    const TYListColumnInfo* info = listColumnWithIdentifier(column.identifier());
    if (!info) return std::nullopt;
    return info->column;
}

// The name the site knows the user by: the login name on the local disk.
std::string userNameOn(const TYFileSystemRep& site) {
    return site.isLocal() ? platform::currentUserName() : site.remoteUserName();
}

}   // namespace

// Besides answering, this raises the site's isEditing flag for a cell that may be edited.
// arrowKeyDown and startEditRepName hold back while the flag is set, and setObjectValue clears it.
// Nothing is editable while a folder is loading or on a read-only rep.
bool TYListView::shouldEditTableColumn(ui::OutlineView&, ui::TableColumn& column, const Ref<platform::Object>& item) {
    auto r = rep(item);
    if (isLoadDir_ || !r || r->isReadOnly()) return false;
    auto site = r->fsRep();
    if (!site) return false;
    switch (columnOf(column).value_or(TYListColumn::Filler)) {
    case TYListColumn::Name: site->isEditing(1); return true;
    case TYListColumn::Owner: return site->isRoot() != 0;
    case TYListColumn::Group:
    case TYListColumn::Permissions: {
        // Group and permissions may be changed only by the file's owner, so the owner is compared
        // with the user name that this site knows, not always with the local login.
        const bool owner = r->fileOwner() == userNameOn(*site);
        site->isEditing(owner ? 1 : 0);
        return owner;
    }
    default: return false;
    }
}

void TYListView::setObjectValue(ui::OutlineView&, const ui::ObjectValue& value, ui::TableColumn& column,
                                const Ref<platform::Object>& item) {
    auto r = rep(item);
    // justEdited_ lets one edit through and ignores further values until cellClicked or
    // selectionShouldChange clears it.
    if (isLoadDir_ || justEdited_ || !r) return;
    justEdited_ = 1;
    hasError_ = 0;
    auto site = r->fsRep();
    if (site) site->isEditing(0);
    const std::string v = value.stringValue();
    // hasError_ is set even when there is no app delegate to show the sheet. It keeps arrowKeyDown
    // from acting until the next click resets it.
    auto alert = [&](const std::string& message, const std::vector<platform::FormatArg>& arguments) {
        hasError_ = 1;
        auto app = tyGlobals().appDelegate;
        if (!app) return;
        Ref<ui::Window> sheetWindow;
        if (auto manager = displayManager()) sheetWindow = manager->window();
        app->runAlertSheetInWindow(sheetWindow, platform::localizedString("Alert"), "", "", "", nullptr,
                                   platform::localizedString(message), arguments);
    };
    switch (columnOf(column).value_or(TYListColumn::Filler)) {
    case TYListColumn::Name: {
        // Bytes of the name that are not UTF-8 were edited as their shown form.
        const std::string name = platform::bytesForShownText(r->filename(), v);
        // An empty or unchanged name starts no rename, and the justEdited members keep their
        // former values.
        if (name.empty() || name == r->filename()) return;
        r->changeNameTo(name);
        justEditedItem_ = r;
        justEditedName_ = name;
        hasJustEditedName_ = true;
        return;
    }
    case TYListColumn::Owner:
        if (v != r->fileOwner()) r->setOwner(v, 0);
        return;
    case TYListColumn::Group: {
        if (v == r->fileGroup()) return;
        // The group is checked with the site before setGroup. A refused name brings up the valid
        // ones joined by commas, such as "staff, admin".
        if (site && site->verifyGroupByName(v)) {
            r->setGroup(v, 1);
            return;
        }
        std::string groups;
        if (site)
            for (const auto& g : site->groups()) groups += (groups.empty() ? "" : ", ") + g.stringValue();
        alert("%@ is not a valid group for %@ (valid groups: %@)", {v, r->fullPath(), groups});
        return;
    }
    case TYListColumn::Permissions: {
        // The letters may come with the type letter in front ("-rwxr-xr-x").
        const std::string letters = v.size() == 10 ? v.substr(1) : v;
        const int mode = permsFromString(letters.c_str(), 0);
        if (mode == r->permissions()) return;
        // A negative mode stands for text that could not be parsed and must not reach setPerms.
        if (mode < 0) {
            alert("%@ is not a valid permission string", {v});
            return;
        }
        r->setPerms(mode, 0, 0, 1, 1);
        return;
    }
    default: return;
    }
}

// Starts a rename from code instead of a click. The displays are updated first so that the row
// looked up belongs to the current content. If an edit is already running, nothing is selected or
// changed.
void TYListView::startEditRepName(const RepRef& r) {
    if (hasTerminated() || !r || r->isReadOnly() || !tableView_) return;
    auto keep = selfAs<TYListView>();
    updateDisplays();
    const int row = tableView_->rowForItem(r);
    auto site = fileSystemRep();
    if (site && site->isEditing()) return;
    if (auto manager = displayManager()) manager->currentFileRep(r);
    // The rep has become the current one even if it has no row; only the selection and the cell
    // editor need a row.
    if (row < 0) return;
    const int column = tableView_->columnWithIdentifier(listColumnInfo(TYListColumn::Name).identifier);
    tableView_->deselectAll();
    // The qualified name calls the base class version directly, bypassing any override in the
    // table's own class.
    tableView_->OutlineView::selectRow(row, false);
    tableView_->scrollRowToVisible(row);
    tableView_->editColumn(column, row, nullptr, true);
    if (site) site->isEditing(1);
}

}   // namespace tessaray

/*
 * Feeds the outline from three caches: the children of a folder, the change counter a sub-folder
 * had when it was read, and the text of drawn cells. The data source methods answer from the child
 * cache and at most ask for a load; loadRep and updateDisplays fill that cache and then make the
 * outline ask again. Whether a folder is read again depends on its currentVersion() being higher
 * than the stored counter, so setting the stored one to 0 brings a fresh read of a folder whose
 * counter is above 0. The outline has to be set before setup() is called, and loading and
 * refreshing stop early once hasTerminated is set.
 */
#include "tessaray/views/TYListView.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/CalendarDate.h"
#include "platform/core/DateFormat.h"
#include "platform/core/Log.h"
#include "platform/core/ShownText.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCell.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYImage.h"
#include "tessaray/views/TYListColumns.h"
#include "tessaray/views/TYTableHeaderView.h"
#include "tessaray/views/TYViewerAppController.h"

#include <cstdio>

namespace tessaray {

using platform::Ref;
namespace ui = platform::ui;

namespace {

// Added to a folder key to form its key in versionCache_: "img" becomes
// "img__TYRepCurrentVersion".
constexpr const char* kVersionSuffix = "__TYRepCurrentVersion";
// The filter value that stands for an unfiltered list; with another value loadRep and
// updateDisplays collapse the outline.
constexpr int kAllFiles = 1;

// One image for all list views, empty until the first setup() loads it.
Ref<ui::Image>& upArrowImage() {
    static Ref<ui::Image> image;
    return image;
}
Ref<ui::Image>& downArrowImage() {
    static Ref<ui::Image> image;
    return image;
}

// The column's number in the interface file (-1 for none).
int identifierOf(const ui::TableColumn& column) {
    // std::stoi throws for a text that does not start with a number and for one out of range; both
    // end as -1.
    try {
        return std::stoi(column.identifier());
    } catch (...) {
        return -1;
    }
}

const TYListColumnInfo* columnInfoOf(const ui::TableColumn& column) {
    return listColumnWithIdentifier(column.identifier());
}

// Window flushing off while the rows are rebuilt.
class FlushPause {
public:
    // The window may be null, and the pause then does nothing. It is not owned, so it must outlive
    // the pause.
    explicit FlushPause(ui::Window* w) : w_(w) {
        if (w_) w_->disableFlushWindow();
    }
    ~FlushPause() {
        if (w_) w_->enableFlushWindow();
    }
    // A copy would turn flushing on a second time for a single turning off.
    FlushPause(const FlushPause&) = delete;
    FlushPause& operator=(const FlushPause&) = delete;

private:
    ui::Window* w_;
};

}   // namespace

TYListView::TYListView() : TYListView(ui::Rect(0, 0, 100, 100)) {}

TYListView::TYListView(const ui::Rect& frame) : TYFSView(frame) {
    if (auto controller = viewerAppController()) {
        normalFont_ = controller->font();
        italicFont_ = controller->italicFont();
    } else {
        // Without a controller links look like other names, since both fonts are the same.
        normalFont_ = italicFont_ = ui::Font::systemFont();
    }
    dateFormat_ = platform::shortTimeDateFormatString();
}

TYListView::~TYListView() {
    fileCache_.clear();
    versionCache_.clear();
    cellCache_.clear();
}

Ref<ui::Image> TYListView::upArrow() { return upArrowImage(); }
Ref<ui::Image> TYListView::downArrow() { return downArrowImage(); }

void TYListView::tableView(const Ref<TYOutlineView>& view) { tableView_ = view; }

// Can be called again: the arrows are loaded once, and without an outline the rest is skipped.
void TYListView::setup() {
    if (!upArrowImage()) upArrowImage() = ui::Image::named("UpArrow");
    if (!downArrowImage()) downArrowImage() = ui::Image::named("DownArrow");
    auto table = tableView_;
    if (!table) return;
    auto old = table->headerView();
    // The new header takes over the old one's frame; without an old one it is as wide as this view
    // and 17 high.
    table->setHeaderView(platform::make<TYTableHeaderView>(old ? old->frame() : ui::Rect(0, 0, frame().width(), 17)));
    auto me = self();
    table->setDataSource(me);
    table->setDelegate(me);
    table->setTarget(me);
    table->setAction(
        platform::Selector("cellClicked:", [](platform::Object* target, const Ref<platform::Object>& sender) {
            if (auto* list = dynamic_cast<TYListView*>(target)) list->cellClicked(sender);
        }));
    table->setDoubleAction(
        platform::Selector("cellDoubleClicked:", [](platform::Object* target, const Ref<platform::Object>& sender) {
            if (auto* list = dynamic_cast<TYListView*>(target)) list->cellDoubleClicked(sender);
        }));
    if (auto manager = displayManager()) table->setAutosaveName(manager->displayID());
    table->setAutosaveTableColumns(true);
    table->setBackgroundColor(ui::Color::whiteColor());
    table->setAllowsEmptySelection(true);
    table->setAllowsMultipleSelection(true);
    table->setGridStyleMask(0);
    table->registerForDraggedTypes({ui::FilenamesPboardType, ui::FileURLPboardType, ui::StringPboardType});
    // The icon column needs an image cell because its value is empty; willDisplayCell supplies the
    // picture.
    if (auto icon = table->tableColumnWithIdentifier(listColumnInfo(TYListColumn::Icon).identifier)) {
        auto cell = platform::make<ui::ImageCell>();
        cell->setImageAlignment(ui::ImageAlignment::Center);
        cell->setImageScaling(ui::ImageScaling::ProportionallyDown);
        icon->setDataCell(cell);
    }
    // Marks the name column for a start; loadRep and resetDisplays later mark the column of the
    // manager's sort tag.
    selectSortColumn(TYSortByName);
}

// --- caches -----------------------------------------------------------------------------

std::string TYListView::folderKey(const RepRef& folder) const {
    // The shown folder is keyed by its file name and a folder below it by its path relative to the
    // shown one. The keys thus hold only while the shown folder stays the same, which is why
    // loadRep clears the caches when it changes.
    auto shown = directoryRep();
    if (!folder || !shown) return {};
    if (folder == shown) return shown->filename();
    return shown->relativePathOf(folder, true);
}

const TYFileRep::RepArray* TYListView::cachedFiles(const std::string& key) const {
    // The pointer is good until the entry is erased or the cache is cleared; adding other folders
    // to a std::map does not move it.
    auto it = fileCache_.find(key);
    return it == fileCache_.end() ? nullptr : &it->second;
}

void TYListView::cacheFolder(const RepRef& folder, const std::string& key, int filter, const std::string& extension) {
    auto manager = displayManager();
    const int sortKey = manager ? manager->currentSortTag() : TYSortByName;
    auto files = folder->filteredFiles(filter, extension, sortKey);
    // An empty result leaves no entry, so to cachedFiles an empty folder looks the same as one not
    // read yet.
    if (!files.empty())
        fileCache_[key] = std::move(files);
    else
        fileCache_.erase(key);
    // The shown folder has no entry here, because updateDisplays keeps its counter in
    // currentVersion().
    if (folder != directoryRep()) versionCache_[key + kVersionSuffix] = folder->currentVersion();
}

// Both entries go together: with the children gone but the counter left, updateDisplays would take
// the folder as up to date and not read it again.
void TYListView::dropFolder(const std::string& key) {
    fileCache_.erase(key);
    versionCache_.erase(key + kVersionSuffix);
}

std::optional<std::string> TYListView::stringValueForKey(const std::string& key) {
    // The keys are made by willDisplayCell from row and column identifier, such as "3:1" for the
    // name in row 3. A cell not drawn since the cache was last cleared has no text here.
    auto it = cellCache_.find(key);
    if (it == cellCache_.end()) return std::nullopt;
    return it->second;
}

// --- outline data source ---------------------------------------------------------------------

Ref<platform::Object> TYListView::child(ui::OutlineView&, int index, const Ref<platform::Object>& item) {
    // A null item stands for the root, which is the shown folder.
    const std::string key = item ? folderKey(rep(item)) : folderKey(directoryRep());
    const auto* files = cachedFiles(key);
    if (!files) {
        if (item) std::printf("ERROR: no array in cache for item %s\n", rep(item)->fullPath().c_str());
        return nullptr;
    }
    if (index < 0 || index >= int(files->size())) return nullptr;
    return (*files)[std::size_t(index)];
}

bool TYListView::isItemExpandable(ui::OutlineView&, const Ref<platform::Object>& item) {
    auto r = rep(item);
    return r && !r->shouldDisplayAsFile();
}

// Never reads a folder itself: with nothing cached it answers 0 and at most starts a load, whose
// children appear after a later refresh.
int TYListView::numberOfChildrenOfItem(ui::OutlineView&, const Ref<platform::Object>& item) {
    RepRef folder = item ? rep(item) : directoryRep();
    if (!folder) return 0;
    if (const auto* files = cachedFiles(folderKey(folder))) return int(files->size());
    // Nothing is requested for the root, as reading the shown folder is left to updateDisplays.
    if (!item) return 0;
    // Not read yet: the refresh's sub-folder pass brings the children.
    if (folder->isLocal()) {
        if (needLocalDirectoryUpdate_) {
            // The weak reference lets the queued call do nothing if the rep is gone by the time it
            // runs.
            platform::Weak<TYFileRep> weak = folder;
            queueSelector(*folder, platform::Selector::function("reloadSelf", [weak] {
                if (auto f = weak.lock()) f->reloadSelf();
            }));
        }
    } else if (folder->repStatus() == TYRepStatus::NotLoaded) {
        folder->validateRep();
    }
    return 0;
}

ui::ObjectValue TYListView::objectValueForTableColumn(ui::OutlineView&, ui::TableColumn& column,
                                                      const Ref<platform::Object>& item) {
    auto r = rep(item);
    if (!r) return {};
    const TYListColumnInfo* info = columnInfoOf(column);
    if (!info) {
        platform::log(0, className(), "outlineView:objectValueForTableColumn:byItem:", "No Record for tableView???");
        return {};
    }
    if (info->column == TYListColumn::Name) {
        // A name just edited shows as typed until the site has renamed the entry.
        if (auto edited = justEditedItem_.lock(); edited && edited == r && hasJustEditedName_) {
            // The typed name is given out once. The reset makes the next request for a name find
            // no edited item, which clears the text and the flag below and shows the rep's own
            // name again.
            justEditedItem_.reset();
            return platform::shownText(justEditedName_);
        }
        if (hasJustEditedName_ && !justEditedItem_.lock()) {
            justEditedName_.clear();
            hasJustEditedName_ = false;
        }
    }
    return info->value(*r, dateFormat_);
}

void TYListView::willDisplayCell(ui::OutlineView& outline, ui::Cell& cell, ui::TableColumn& column,
                                 const Ref<platform::Object>& item) {
    auto r = rep(item);
    if (!r) return;
    // Stored before the column is looked up, so the text of a column unknown to the table is kept
    // as well. The row is the one at the time of drawing.
    cellCache_[std::to_string(outline.rowForItem(item)) + ":" + column.identifier()] = cell.stringValue();
    const TYListColumnInfo* info = columnInfoOf(column);
    if (!info) {
        std::printf("BAD INDEX in TableView:%d\n", identifierOf(column));
        return;
    }
    switch (info->column) {
    case TYListColumn::Name: cell.setFont(r->isLink() ? italicFont_ : normalFont_); break;
    case TYListColumn::Icon:
        // A picture already on the cell is kept. A rep that is not valid gets the disabled form of
        // its icon, and an icon that is no TYImage leaves the cell without one.
        if (!cell.image()) {
            auto icon = std::dynamic_pointer_cast<TYImage>(r->fileIcon());
            if (icon) cell.setImage(r->isValid() ? icon->smallImage() : icon->disabledSmallImage());
        }
        break;
    default: break;
    }
}

void TYListView::itemDidExpand(ui::OutlineView&, const Ref<platform::Object>&) {
    if (auto manager = displayManager()) manager->setNeedsDisplay(1);
    if (tableView_) tableView_->_resizeOutlineColumn();
}

void TYListView::itemDidCollapse(ui::OutlineView& outline, const Ref<platform::Object>& item) {
    if (auto manager = displayManager()) manager->setNeedsDisplay(1);
    if (tableView_) tableView_->_resizeOutlineColumn();
    (void)item;
    // A collapse by the user's click: the selection becomes the current rep.
    if (!needLocalDirectoryUpdate_) return;
    auto manager = displayManager();
    auto folder = directoryRep();
    if (!manager) return;
    // None selected makes the shown folder current, one makes that rep current, and several are
    // wrapped in a multiple rep, which needs the shown folder for its site.
    auto reps = selectedReps();
    (void)outline;
    if (reps.empty())
        manager->currentFileRep(folder);
    else if (reps.size() == 1)
        manager->currentFileRep(reps.front());
    else if (folder)
        manager->currentFileRep(TYMultipleRep::newWithReps<TYMultipleRep>(reps, folder->fsRep()));
}

// --- columns and sorting ----------------------------------------------------------------------

int TYListView::columnIDAtIndex(int index) const {
    auto column = tableView_ ? tableView_->columnAtIndex(index) : nullptr;
    return column ? identifierOf(*column) : -1;
}

int TYListView::selectTableColumnwithID(int identifier) { return selectTableColumn(std::to_string(identifier)); }

// The loop does not stop at the match, because the other columns have to lose their arrows. An
// identifier that matches no column removes them all and returns 0, but leaves the highlight where
// it was.
int TYListView::selectTableColumn(std::string_view identifier) {
    if (!tableView_) return 0;
    int found = 0;
    for (const auto& column : tableView_->tableColumns()) {
        if (column->identifier() == identifier) {
            tableView_->setHighlightedTableColumn(column);
            // Only the sign of the flip counts: above 0 gives the down arrow, otherwise the up
            // arrow.
            tableView_->setIndicatorImage(_globalSortFlip > 0 ? downArrowImage() : upArrowImage(), column);
            found = 1;
        } else {
            tableView_->setIndicatorImage(nullptr, column);
        }
    }
    if (auto header = tableView_->headerView()) header->setNeedsDisplay();
    return found;
}

int TYListView::selectSortColumn(TYSortKey key) {
    const TYListColumnInfo* info = listColumnForSortKey(key);
    return selectTableColumn(info ? info->identifier : "");
}

void TYListView::headerClicked(int columnIndex) {
    if (!tableView_) return;
    auto highlighted = tableView_->highlightedTableColumn();
    auto clicked = tableView_->columnAtIndex(columnIndex);
    const TYListColumnInfo* info = clicked ? columnInfoOf(*clicked) : nullptr;
    // Only the columns that stand for a sort key sort.
    if (!info || info->sortKey == 0) return;
    // A click on the column already highlighted turns the direction round, 1 to -1 and back; a
    // click on another column keeps it. This comes before selectSortColumn, which picks the arrow
    // by the new sign.
    if (highlighted && columnInfoOf(*highlighted) == info) _globalSortFlip = -_globalSortFlip;
    selectSortColumn(info->sortKey);
    if (auto manager = displayManager()) {
        // The tag has to be set before resetDisplays, which marks the column by it and reads the
        // files in its order.
        manager->currentSortTag(info->sortKey);
        manager->updateInspector();
    }
    resetDisplays();
}

// --- loading ----------------------------------------------------------------------------------

std::vector<TYListView::RepRef> TYListView::loadPath(const std::vector<RepRef>&) { return {}; }

// Shows a rep in one of two ways: within the present tree, reading just the folder that holds it,
// or by making its folder the shown one. The result is the rep itself, the shown folder, an
// undeleted ancestor for a rep that no longer exists, or null when there is nothing to show.
TYListView::RepRef TYListView::loadRep(const RepRef& r) {
    if (!r) return nullptr;
    RepRef a = r->directoryAncestor();
    int filter = kAllFiles;
    if (hasTerminated()) return nullptr;
    auto manager = displayManager();
    if (r->repStatus() < TYRepStatus::NotLoaded) {
        auto dict = r->fileDict();
        auto parent = r->parent();
        // The rep counts as gone only if it has no file dictionary and its parent does not list it
        // either. The view is left as it is.
        if ((!dict || dict->empty()) && !(parent && parent->hasFileRep(r))) return r->undeletedAncestor();
    }
    RepRef shown = directoryRep();
    // In place: a rep inside the shown folder's tree.
    if (wantsCleanLoad() != 1 && r != shown && shown && shown->isAncestorOf(r)) {
        // The rep lies directly in the shown folder: dropping the cache and setting the counter to
        // 0 make updateDisplays read that folder again before the rep is selected.
        if (a == shown) {
            dropFolder(folderKey(shown));
            currentVersion(0);
            updateDisplays();
            selectRep(r);
            return r;
        }
        std::string key = folderKey(a);
        bool inPlace = !key.empty();
        // A folder without a row cannot be reloaded in place, so the rep's parent is tried. If
        // that has no row either, the full load below goes on with the parent as the folder to
        // show.
        if (inPlace && tableView_ && tableView_->rowForItem(a) < 0) {
            a = r->parent();
            key = folderKey(a);
            inPlace = a && !key.empty() && tableView_->rowForItem(a) >= 0;
        }
        if (inPlace) {
            dropFolder(key);
            if (a->repStatus() == TYRepStatus::Valid) {
                isLoadDir_ = 1;
                std::string extension;
                filter = manager ? manager->filterTagAndExtension(&extension) : kAllFiles;
                // The cache is filled before reloadItem, because the outline then asks for the
                // children and gets them from there.
                cacheFolder(a, key, filter, extension);
                if (tableView_) tableView_->reloadItem(a, true);
                isLoadDir_ = 0;
            }
            selectRep(r);
            if (filter == kAllFiles) {
                if (tableView_) tableView_->expandItem(a);
            } else {
                collapseAll();
            }
            return r;
        }
    }
    // A full load.
    wantsCleanLoad(0);
    if (manager) selectSortColumn(manager->currentSortTag());
    if (tableView_) tableView_->setNeedsDisplay();
    if (!a) {
        unload();
        return nullptr;
    }
    // Asking for the folder already shown just clears the selection; its rows and caches stay.
    if (r == shown) {
        deselectAll();
        return shown;
    }
    // Done while the rows still belong to the old folder; afterwards the caches must be empty and
    // the counter 0, or updateDisplays could keep old children.
    collapseAll();
    directoryRep(a);
    fileCache_.clear();
    versionCache_.clear();
    cellCache_.clear();
    currentVersion(0);
    updateDisplays();
    // Comes last, since updateDisplays clears the selection and restores the one the manager
    // knows.
    selectRep(r);
    return r;
}

void TYListView::resetDisplays() {
    if (hasTerminated()) return;
    if (auto manager = displayManager()) selectSortColumn(manager->currentSortTag());
    currentVersion(0);
    updateDisplays();
}

// Runs in three steps: the shown folder is read again if its counter grew, then the sub-folders
// among the rows, and at last the selection is rebuilt from the manager's current rep. The order
// matters, as a reload changes the row numbers that the selection relies on.
void TYListView::updateDisplays() {
    auto manager = displayManager();
    if (!manager || hasTerminated() || !tableView_) return;
    const int sortKey = manager->currentSortTag();
    (void)sortKey;
    auto site = fileSystemRep();
    // Rows must not change under a drag or an edit. The stored counters stay untouched, so a later
    // call catches up with what was passed over.
    if (tableView_->isDragging() || !tableView_->superview() || (site && site->isEditing())) return;
    std::string extension;
    const int filter = manager->filterTagAndExtension(&extension);
    // Keeps this view alive to the end of the method, even if a call made from here gives up the
    // last other reference.
    auto keep = selfAs<TYListView>();
    RepRef folder = directoryRep();
    // With 4 stored and 5 on the folder it is read again; with 5 and 5 its rows stay.
    if (folder && folder->currentVersion() > currentVersion()) {
        if (folder->isDeleted()) {
            // A deleted folder gives way to its parent, whose load is queued instead of run from
            // within this refresh. The parent is held until then, the manager only weakly.
            if (auto parent = folder->parent()) {
                parent->invalidateStatus();
                platform::Weak<TYDisplayManager> weak = manager;
                queueSelector(*manager, platform::Selector::function("loadRep:", [weak, parent] {
                    if (auto m = weak.lock()) m->loadRep(parent);
                }));
            }
            return;
        }
        if (folder->repStatus() <= TYRepStatus::Unreadable || folder->filePackage() == TYFilePackageKind::Package) {
            // This sets the stored counter back to 0, so the next refresh looks at the folder
            // again.
            unloadFiles();
        } else {
            isLoadDir_ = 1;
            cacheFolder(folder, folderKey(folder), filter, extension);
            {
                // The inner block ends the pause as soon as the rows are rebuilt and the counter
                // is stored.
                FlushPause pause(tableView_->window());
                tableView_->reloadData();
                currentVersion(folder->currentVersion());
            }
            isLoadDir_ = 0;
        }
    }
    // Sub-folders whose counter grew since they were cached.
    const int rows = tableView_->numberOfRows();
    // Both limits are needed, as a reload inside the loop can add or remove rows. If 10 rows
    // shrink to 6 the loop ends at 6; if they grow to 15 it still ends at 10.
    for (int row = 0; row < rows && row < tableView_->numberOfRows(); ++row) {
        auto r = rep(tableView_->itemAtRow(row));
        if (!r) continue;
        if (r->repStatus() != TYRepStatus::Valid && r->isLocal()) {
            r->reloadSelf();
            continue;
        }
        if (!r->isDirectory() || r->repStatus() != TYRepStatus::Valid) continue;
        const std::string key = folderKey(r);
        if (key.empty()) continue;
        auto cached = versionCache_.find(key + kVersionSuffix);
        // A folder never cached counts as 0, so it is read once its own counter reaches 1.
        const std::uint32_t had = cached == versionCache_.end() ? 0 : cached->second;
        if (had >= r->currentVersion()) continue;
        isLoadDir_ = 1;
        dropFolder(key);
        cacheFolder(r, key, filter, extension);
        tableView_->reloadItem(r, tableView_->isItemExpanded(r));
        // Stored again after the reload, so a rise of the counter during the reload does not cause
        // another read.
        versionCache_[key + kVersionSuffix] = r->currentVersion();
        isLoadDir_ = 0;
    }
    // The flag is 1 only while the outline takes the keyboard focus, so code called by that change
    // can tell it apart.
    justEdited_ = 1;
    if (ui::Window* w = tableView_->window(); w && w->firstResponder() != tableView_.get())
        w->makeFirstResponder(tableView_.get());
    justEdited_ = 0;
    if (filter != kAllFiles) collapseAll();
    deselectAll();
    RepRef current = manager->currentFileRep();
    if (!current || current == folder) return;
    TYFileRep::RepArray members = current->isMultiple() ? current->selectedArray() : TYFileRep::RepArray{current};
    // Without rows no member could be found, and the loop would queue a clean load for an empty
    // list.
    if (tableView_->numberOfRows() == 0) return;
    for (const auto& m : members) {
        const int row = tableView_->rowForItem(m);
        // A member without a row means the rows do not match the current rep: the folder is loaded
        // afresh and the remaining members are left unselected.
        if (row < 0) {
            platform::Weak<TYDisplayManager> weak = manager;
            RepRef shownFolder = folder;
            queueSelector(*manager, platform::Selector::function("cleanLoadRep:", [weak, shownFolder] {
                if (auto m2 = weak.lock()) m2->cleanLoadRep(shownFolder);
            }));
            return;
        }
        // Calls the base class directly, past any override in TYOutlineView. The true extends the
        // selection, so several members add up.
        tableView_->OutlineView::selectRow(row, true);
    }
}

void TYListView::collapseAll() {
    if (hasTerminated() || !tableView_) return;
    const int rows = tableView_->numberOfRows();
    for (int row = 0; row < rows && row < tableView_->numberOfRows(); ++row) {
        // Only top-level rows are closed, and their sub-folders with them. The row count is read
        // anew on each pass because closing a folder takes its rows away: after row 0 closes, row
        // 1 is the next top-level item.
        if (tableView_->levelForRow(row) != 0) continue;
        auto item = tableView_->itemAtRow(row);
        if (!tableView_->isItemExpanded(item)) continue;
        tableView_->deselectRow(row);
        tableView_->collapseItem(item, true);
    }
    tableView_->setNeedsDisplay();
}

void TYListView::hasTerminated(int flag) {
    TYFSView::hasTerminated(flag);
    // Done after the base class has taken the flag; later calls then find no manager and skip
    // their work.
    if (flag) displayManager(nullptr);
}

void TYListView::unload() {
    // The folder is taken away before the reload in unloadFiles, so the outline is told of 0 rows
    // at the root.
    directoryRep(nullptr);
    unloadFiles();
}

void TYListView::unloadFiles() {
    // The caches have to be empty before reloadData: the root then counts 0 children even though
    // the shown folder is still set.
    fileCache_.clear();
    versionCache_.clear();
    cellCache_.clear();
    if (tableView_) tableView_->reloadData();
    currentVersion(0);
}

void TYListView::displayNow() {
    if (tableView_) tableView_->display();
}

void TYListView::sizeToFit() {
    if (!tableView_) return;
    tableView_->tile();
    tableView_->sizeLastColumnToFit();
}

// Counts the rows of opened sub-folders too, not just the entries of the shown folder.
int TYListView::numberOfItems() { return tableView_ ? tableView_->numberOfRows() : 0; }

}   // namespace tessaray

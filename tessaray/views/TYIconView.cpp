/*
 * Fills an icon grid from a folder's files and turns clicks, arrow keys and name edits into the
 * window's current rep. Loading runs from the folder through filteredFiles into fileArray_ and on
 * into the matrix; selecting runs the other way, from the matrix to the display manager. The
 * view's currentVersion() is compared with the folder's to decide on a refill, and setting it to 0
 * asks for one. repToBeSelected_ carries the wanted selection across a refill. Work put off until
 * later is queued with weak references, so it does nothing once its object is gone.
 */
#include "tessaray/views/TYIconView.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYIconCell.h"
#include "tessaray/views/TYIconViewMatrix.h"
#include "tessaray/views/TYViewerAppController.h"

#include <algorithm>
#include <cctype>

namespace tessaray {

using platform::Ref;
namespace ui = platform::ui;

namespace {

// An empty list gives null. The site chooses the class of the combined rep; the plain
// TYMultipleRep stands in when there is no site or when the site's class produces nothing.
Ref<TYFileRep> multipleRepOf(const TYFileRep::RepArray& reps, const Ref<TYFileSystemRep>& site) {
    if (reps.empty()) return nullptr;
    if (!site) return TYMultipleRep::newWithReps<TYMultipleRep>(reps, site);
    auto rep = TYMultipleRep::newWithReps(site->multipleRepClass(), reps, site);
    return rep ? rep : TYMultipleRep::newWithReps<TYMultipleRep>(reps, site);
}

TYIconViewMatrix::Selection selectionFor(const Ref<TYFileRep>& rep) {
    return rep ? TYIconViewMatrix::Selection(rep) : TYIconViewMatrix::Selection();
}

}   // namespace

// The matrix fills the view in the view's own coordinates, hence the origin 0, 0 whatever the
// frame's origin is. It has no target or actions until displayManager is called.
TYIconView::TYIconView(const ui::Rect& frame) : TYFSView(frame) {
    internalMatrix_ = platform::make<TYIconViewMatrix>(ui::Rect(0, 0, frame.size.width, frame.size.height));
}

TYIconView::~TYIconView() {
    // The matrix is shared through internalMatrix() and can outlive the view, so it is taken out
    // of the view tree here.
    if (internalMatrix_) internalMatrix_->removeFromSuperview();
}

void TYIconView::displayManager(const Ref<TYDisplayManager>& manager) {
    if (internalMatrix_) {
        internalMatrix_->displayManager(manager);
        // The matrix reaches the view through its parent view, its target
        // and its two actions; the view lives as long as its manager keeps it.
        auto me = std::static_pointer_cast<TYIconView>(self());
        internalMatrix_->parentView(me);
        internalMatrix_->setTarget(me);
        // The actions hold the view weakly. A strong capture would close a ring of view, matrix,
        // action and view, and none of them would be freed.
        platform::Weak<TYIconView> weak = me;
        internalMatrix_->setAction(platform::Selector::function("cellClicked:", [weak](const Ref<platform::Object>& s) {
            if (auto view = weak.lock()) view->cellClicked(s);
        }));
        internalMatrix_->setDoubleAction(
            platform::Selector::function("cellDoubleClicked:", [weak](const Ref<platform::Object>& s) {
                if (auto view = weak.lock()) view->cellDoubleClicked(s);
            }));
    }
    TYFSView::displayManager(manager);
}

void TYIconView::fileSystemRep(const Ref<TYFileSystemRep>& site) {
    if (internalMatrix_) internalMatrix_->fileSystemRep(site);
    TYFSView::fileSystemRep(site);
}

// --- questions -------------------------------------------------------------------------------

std::vector<TYIconView::RepRef> TYIconView::selectedReps() const {
    return internalMatrix_ ? internalMatrix_->selectedReps() : std::vector<RepRef>{};
}

int TYIconView::numberOfItems() { return internalMatrix_ ? static_cast<int>(internalMatrix_->cells().size()) : 0; }

bool TYIconView::hasVisibleSelection() { return internalMatrix_ && internalMatrix_->selectedIconCell() != nullptr; }

void TYIconView::display() {
    if (internalMatrix_) internalMatrix_->setNeedsDisplay();
}

std::vector<TYIconView::RepRef> TYIconView::displayedReps() {
    if (auto folder = directoryRep()) return {folder};
    return {};
}

bool TYIconView::hasLinkTarget() {
    auto site = fileSystemRep();
    // Any visible selection will do on a site that has symbolic links; the selected item itself is
    // not examined.
    return site && site->hasSymbolicLinks() && hasVisibleSelection();
}

void TYIconView::deselectAll() {
    if (internalMatrix_) internalMatrix_->deselectAllCells();
}

TYIconView::RepRef TYIconView::previousSelectionByName() {
    return internalMatrix_ ? internalMatrix_->previousSelectionByName() : nullptr;
}

TYIconView::RepRef TYIconView::nextSelectionByName() {
    return internalMatrix_ ? internalMatrix_->nextSelectionByName() : nullptr;
}

void TYIconView::hasTerminated(int flag) {
    TYFSView::hasTerminated(flag);
    if (flag) {
        // The base setter is called by name because this class's own override would wire the
        // matrix's target and actions to the view again.
        TYFSView::displayManager(nullptr);
        if (internalMatrix_) {
            internalMatrix_->displayManager(nullptr);
            internalMatrix_->hasTerminated(1);
        }
    }
}

// --- helpers -----------------------------------------------------------------------------------

void TYIconView::setCurrentFileRep(const RepRef& rep) {
    if (auto manager = displayManager()) manager->currentFileRep(rep);
}

// Puts the load off instead of running it inside loadRep or updateDisplays. The queued selector
// keeps the rep alive until it runs, but not the manager.
void TYIconView::queueManagerLoad(const RepRef& rep) {
    auto manager = displayManager();
    if (!manager || !rep) return;
    platform::Weak<TYDisplayManager> weak = manager;
    queueSelector(*manager, platform::Selector::function("loadRep:", [weak, rep] {
        if (auto m = weak.lock()) m->loadRep(rep);
    }));
}

bool TYIconView::isEditingName() const {
    if (!internalMatrix_) return false;
    const auto cells = internalMatrix_->cells();
    return std::any_of(cells.begin(), cells.end(), [](const Ref<ui::Cell>& cell) {
        auto* icon = dynamic_cast<TYIconCell*>(cell.get());
        return icon && icon->fEditor();
    });
}

// --- clicks ---------------------------------------------------------------------------------------

void TYIconView::cellDoubleClicked(const Ref<platform::Object>&) {
    if (hasTerminated()) return;
    auto manager = displayManager();
    if (auto controller = viewerAppController(); controller && manager)
        controller->currentDisplayID(manager->displayID());
    for (auto& rep : selectedReps()) rep->openDocumentInApp("");
}

// Makes the clicked selection the window's current rep: one rep as it is, several as a combined
// rep. The order is to prepare the rep, let the manager load its folder, and only then select it
// and make it current.
TYIconView::RepRef TYIconView::cellClicked(const Ref<platform::Object>&) {
    const auto reps = selectedReps();
    if (hasTerminated() || reps.empty()) return nullptr;
    RepRef result;
    if (reps.size() == 1) {
        result = reps.front();
        // A clicked folder is prepared by kind: a local directory rep gets loadAlways(1), and a
        // folder that is not local has its status set back to NotLoaded. Files are left alone.
        if (result->isDirectory()) {
            if (auto local = std::dynamic_pointer_cast<TYLocalDirRep>(result))
                local->loadAlways(1);
            else if (!result->isLocal())
                result->recursiveStatus(TYRepStatus::NotLoaded);
        }
    } else {
        result = multipleRepOf(reps, fileSystemRep());
        // The combined rep is newly made, so it is placed under the shown folder before
        // directoryAncestor() is asked of it below.
        if (result) result->parent(directoryRep());
    }
    if (!result) return nullptr;
    auto manager = displayManager();
    if (manager) manager->loadRepAnswer(result->directoryAncestor());
    // Tested again because the manager's load ran in between and may have ended this view.
    if (hasTerminated() || !internalMatrix_) return result;
    internalMatrix_->selectRep(selectionFor(result), fileArray_);
    setCurrentFileRep(result);
    return result;
}

void TYIconView::selectAll(const Ref<platform::Object>&) {
    if (hasTerminated() || !internalMatrix_) return;
    // Only the shown files: the grid's empty cells and the folder's hidden
    // or filtered entries are never taken.
    std::vector<RepRef> taken;
    for (const auto& cell : internalMatrix_->cells()) {
        auto* icon = iconCellOf(cell);
        auto rep = icon ? icon->fileRep() : nullptr;
        if (!rep || std::find(fileArray_.begin(), fileArray_.end(), rep) == fileArray_.end()) continue;
        internalMatrix_->addToSelections(cell);
        taken.push_back(rep);
    }
    RepRef current;
    // Three shown files give a combined rep of three, a single file is taken as itself, and with
    // no files the folder becomes the current rep.
    if (taken.size() > 1) {
        current = TYMultipleRep::newWithReps<TYMultipleRep>(taken, fileSystemRep());
        if (current) current->parent(directoryRep());
    } else if (taken.size() == 1) {
        current = taken.front();
    } else {
        current = directoryRep();
    }
    internalMatrix_->setNeedsDisplay();
    setCurrentFileRep(current);
}

// --- loading -----------------------------------------------------------------------------------------

TYIconView::RepRef TYIconView::loadRep(const RepRef& rep) {
    auto manager = displayManager();
    if (hasTerminated() || !rep || !internalMatrix_) return nullptr;
    RepRef folder = rep->directoryAncestor();
    // A rep with a status below NotLoaded, no file data and a parent that no longer lists it is
    // treated as gone. The grid stays untouched and the caller gets an ancestor to go on with. All
    // the conditions must hold, so a rep without a parent passes on.
    if (rep->repStatus() < TYRepStatus::NotLoaded) {
        auto dict = rep->fileDict();
        auto parent = rep->parent();
        if ((!dict || dict->empty()) && parent && !parent->hasFileRep(rep)) return rep->undeletedAncestor();
    }
    if (!folder) {
        unload();
        return directoryRep();
    }
    // Loading a folder keeps the icon selected so far as the wanted selection. If that folder is
    // already shown, the load means only "select nothing" and returns before the version test, so
    // it never refills the grid.
    if (rep == folder) {
        auto* icon = iconCellOf(internalMatrix_->selectedIconCell());
        repToBeSelected_ = icon ? icon->fileRep() : nullptr;
        if (folder == directoryRep()) {
            internalMatrix_->deselectAllCells();
            repToBeSelected_.reset();
            return directoryRep();
        }
    } else {
        repToBeSelected_ = rep;
    }

    RepRef shown = directoryRep();
    auto* win = window();
    // Refills when nothing is shown, when another folder is wanted or when the shown folder has
    // changed since the last fill. Otherwise the file list still holds and only the selection
    // moves.
    if (!shown || folder != shown || currentVersion() < shown->currentVersion()) {
        fileArray_.clear();
        directoryRep(folder);
        // Flushing stays off until the matching call after the fill, so the emptied grid does not
        // reach the screen. A return added in between would leave it off.
        if (win) win->disableFlushWindow();
        if (folder->repStatus() > TYRepStatus::Created) {
            std::string extension;
            const int filter = manager ? manager->filterTagAndExtension(&extension) : 1;
            const int sortKey = manager ? manager->currentSortTag() : 1;
            fileArray_ = folder->filteredFiles(filter, extension, sortKey);
        }
        internalMatrix_->unload();
        if (!fileArray_.empty()) {
            const RepRef selection = rep->isMultiple() ? rep : repToBeSelected_;
            RepRef chosen = internalMatrix_->loadFromArray(fileArray_, selectionFor(selection));
            // Null here means the grid could not select the wanted rep. If there was one, the
            // manager is asked to load the folder itself instead.
            if (chosen)
                setCurrentFileRep(chosen);
            else if (repToBeSelected_)
                queueManagerLoad(folder);
        } else {
            internalMatrix_->realignSelfForCount(0);
        }
        currentVersion(folder->currentVersion());
        if (win) win->enableFlushWindow();
    } else {
        RepRef chosen = internalMatrix_->selectRep(selectionFor(rep), fileArray_);
        if (chosen)
            setCurrentFileRep(chosen);
        else
            queueManagerLoad(shown);
    }
    repToBeSelected_.reset();
    return rep;
}

// Refills from the folder only if its version is ahead of the view's. It neither checks nor sets
// directoryRep(), so the caller must pass the folder that is shown, as updateDisplays does.
int TYIconView::loadDirectoryFrom(const RepRef& folder) {
    if (hasTerminated() || !folder || !internalMatrix_) return 0;
    auto manager = displayManager();
    if (currentVersion() < folder->currentVersion()) {
        std::string extension;
        const int filter = manager ? manager->filterTagAndExtension(&extension) : 1;
        const int sortKey = manager ? manager->currentSortTag() : 1;
        fileArray_ = folder->filteredFiles(filter, extension, sortKey);
        internalMatrix_->deselectAllCells();
        if (!fileArray_.empty())
            internalMatrix_->loadFromArray(fileArray_, selectionFor(folder->isMultiple() ? folder : repToBeSelected_));
        else
            unloadFiles();
        repToBeSelected_.reset();
        // Must follow unloadFiles, which sets the version to 0. The other way round, an empty
        // folder would be filtered again at every refresh.
        currentVersion(folder->currentVersion());
    }
    internalMatrix_->setNeedsDisplay();
    return 1;
}

int TYIconView::loadDirectoryFrom(const RepRef& folder, const RepRef&) {
    if (hasTerminated()) return 0;
    return loadDirectoryFrom(folder);
}

void TYIconView::resetDisplays() {
    if (hasTerminated()) return;
    // With 0 stored, a folder whose version is 5 counts as changed, and updateDisplays reads its
    // list again with the present filter and sort key.
    currentVersion(0);
    updateDisplays();
}

void TYIconView::updateDisplays() {
    if (hasTerminated() || !internalMatrix_ || !internalMatrix_->superview()) return;
    RepRef folder = directoryRep();
    if (!folder) return;
    // A refill would unload the cell that holds the name's editor. Each queued try makes this test
    // again, so the refresh is put off for as long as the edit lasts.
    if (isEditingName()) {
        // The grid is refilled once the name's edit has ended.
        platform::Weak<TYIconView> weak = selfAs<TYIconView>();
        queueSelector(*this, platform::Selector::function("updateDisplays", [weak] {
            if (auto view = weak.lock()) view->updateDisplays();
        }));
        return;
    }
    auto manager = displayManager();
    if (folder->repStatus() > TYRepStatus::Unreadable) {
        if (!folder->shouldDisplayAsFile()) {
            repToBeSelected_ = manager ? manager->currentFileRep() : nullptr;
            // The current rep of the window may be the folder itself.
            if (repToBeSelected_ == folder) repToBeSelected_.reset();
            loadDirectoryFrom(folder);
        } else {
            unloadFiles();
        }
        internalMatrix_->updateDisplays();
        setNeedsDisplay();
        return;
    }
    unloadFiles();
    // The grid is already empty at this point; the parent's status is invalidated before its load
    // is queued, so that the load does not rely on the old status.
    if (folder->isDeleted()) {
        if (auto parent = folder->parent()) {
            parent->invalidateStatus();
            queueManagerLoad(parent);
        }
    }
}

void TYIconView::startEditRepName(const RepRef& rep) {
    if (hasTerminated() || !rep || rep->isReadOnly() || !internalMatrix_) return;
    updateDisplays();
    if (hasTerminated()) return;
    // The cell is looked up only after updateDisplays, since a refill can replace the cells. The
    // strong reference keeps it alive through the selection calls before editing starts.
    Ref<ui::Cell> found;
    for (const auto& cell : internalMatrix_->cells()) {
        auto* icon = iconCellOf(cell);
        if (icon && icon->fileRep() == rep) {
            found = cell;
            break;
        }
    }
    auto* icon = dynamic_cast<TYIconCell*>(found.get());
    if (!icon) return;
    deselectAll();
    setCurrentFileRep(rep);
    selectRep(rep);
    internalMatrix_->setNeedsDisplay();
    icon->startEditing(nullptr);
    // The next refresh reads the folder again, with the new name.
    currentVersion(0);
}

void TYIconView::selectRep(const RepRef& rep) {
    if (hasTerminated() || !internalMatrix_) return;
    internalMatrix_->selectRep(selectionFor(rep), fileArray_);
    // Remembered so that a refill through loadDirectoryFrom can select it again; updateDisplays
    // first replaces it with the manager's current rep.
    repToBeSelected_ = rep;
}

// --- keys ------------------------------------------------------------------------------------------

void TYIconView::arrowKeyUp(const ui::Event& event) {
    if (hasTerminated() || !internalMatrix_) return;
    const int r = internalMatrix_->selectedRow();
    const int c = internalMatrix_->selectedColumn();
    const int n = static_cast<int>(fileArray_.size());
    const char32_t key = ui::firstCharacter(event.charactersIgnoringModifiers());
    const int cols = std::max(1, internalMatrix_->numberOfColumns());
    // Nothing selected: the column is -1, so Right and Left both reach the first file.
    int i = r < 0 ? c : r * cols + c;
    // With 10 files in 4 columns, row 1 and column 2 give index 6: Up reaches 2, and Down reaches
    // 10, which is clamped to 9. Down with nothing selected goes from -1 to 3.
    switch (key) {
    case ui::keys::UpArrow: i -= cols; break;
    case ui::keys::DownArrow: i += cols; break;
    case ui::keys::LeftArrow: i -= 1; break;
    case ui::keys::RightArrow: i += 1; break;
    default: return;
    }
    // Must come before the clamp, whose upper bound would be -1 for an empty list and so lie below
    // the lower one.
    if (n == 0) return;
    i = std::clamp(i, 0, n - 1);
    const RepRef rep = fileArray_[static_cast<size_t>(i)];
    internalMatrix_->selectRep(selectionFor(rep), fileArray_);
    setCurrentFileRep(rep);
}

TYIconView::RepRef TYIconView::repWithNameApprox(const std::string& text) {
    if (text.empty()) return nullptr;
    // Taking an unsigned char matters: std::tolower is undefined for negative values, which bytes
    // above 127 have where char is signed. The comparison goes byte by byte, so it does not fold
    // letters encoded in several bytes.
    auto lower = [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); };
    for (const auto& rep : fileArray_) {
        const std::string name = rep->filename();
        // Shorter names cannot match, and skipping them keeps name[k] within bounds. The first
        // match in the shown order wins.
        if (name.size() < text.size()) continue;
        bool same = true;
        for (size_t k = 0; k < text.size() && same; ++k) same = lower(name[k]) == lower(text[k]);
        if (same) return rep;
    }
    return nullptr;
}

// --- lifecycle ------------------------------------------------------------------------------------------

void TYIconView::unload() {
    directoryRep(nullptr);
    unloadFiles();
}

// Empties the grid but keeps directoryRep(), unlike unload. The version of 0 lets the next
// updateDisplays fill the grid again for the same folder.
void TYIconView::unloadFiles() {
    if (internalMatrix_) internalMatrix_->unload();
    fileArray_.clear();
    repToBeSelected_.reset();
    currentVersion(0);
}

void TYIconView::windowDidResize() {
    if (internalMatrix_) internalMatrix_->windowDidResize(nullptr);
}

void TYIconView::sizeToFit() {
    if (internalMatrix_) internalMatrix_->realignSelfForCount(0);
}

}   // namespace tessaray

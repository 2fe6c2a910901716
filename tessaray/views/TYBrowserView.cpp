/*
 * Shows a folder path as a row of columns, one path element per column, and turns clicks and arrow
 * keys into loads of a new path. matrixArray_ and scrollArray_ run in parallel, and currentMatrix_
 * points at the column that selections and keys start from. Clicks and keys hand a rep to the
 * display manager; loadRep expands a rep into its path, and loadPath fills the columns from left
 * to right and then sets currentMatrix_. A column can also hold the inspector box instead of rows,
 * which inspectorScroll_ records. Columns have to be added with makeColumnFor in index order
 * before a path can show.
 */
#include "tessaray/views/TYBrowserView.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/ui/Box.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYBrowserScrollView.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYFSScrollView.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <algorithm>
#include <cmath>

namespace tessaray {

namespace ui = platform::ui;
using platform::Ref;
using ui::Rect;
using ui::Size;

namespace {

constexpr const char* kClass = "TYBrowserView";

// Window flushing off while the columns are refilled.
class FlushPause {
public:
    // Takes a null window, so callers need not check whether the view is in one. The destructor
    // turns flushing back on, also when the block is left early.
    explicit FlushPause(ui::Window* window) : window_(window) {
        if (window_) window_->disableFlushWindow();
    }
    ~FlushPause() {
        if (window_) window_->enableFlushWindow();
    }
    // A copy would enable flushing a second time for a single disable.
    FlushPause(const FlushPause&) = delete;
    FlushPause& operator=(const FlushPause&) = delete;

private:
    ui::Window* window_;
};

}   // namespace

TYBrowserView::TYBrowserView(const Rect& frame) : TYFSView(frame) {
    setAutoresizingMask(ui::ViewHeightSizable);
    setAutoresizesSubviews(false);
}

TYBrowserView::~TYBrowserView() {
    if (platform::logEnabled(4)) platform::log(4, kClass, "dealloc", "");
    // The columns are told while the arrays still hold them.
    for (const auto& column : matrixArray_) column->aboutToClose();
}

// Compares pointers; -1 means the column does not belong to this view.
int TYBrowserView::indexOfColumn(const TYBrowserMatrix* column) const {
    for (std::size_t i = 0; i < matrixArray_.size(); ++i)
        if (matrixArray_[i].get() == column) return static_cast<int>(i);
    return -1;
}

// Null when the row does not exist or its cell is of another type, so callers test the result.
TYBrowserCell* TYBrowserView::rowOf(const TYBrowserMatrix& column, int row) {
    return dynamic_cast<TYBrowserCell*>(column.cellAtRow(row, 0).get());
}

// Moves the highlight only and loads nothing. The selection is kept twice, by the matrix and by
// the cell's own selected flag, and both are set here.
void TYBrowserView::selectRow(TYBrowserMatrix& column, int row) {
    column.deselectAllCells();
    column.selectCellAtRow(row, 0);
    if (auto* cell = rowOf(column, row)) cell->selected(true);
    column.scrollVisible(row);
    column.setNeedsDisplay();
}

// ---- the viewer's operations --------------------------------------------------------------------------------

int TYBrowserView::numberOfItems() { return currentMatrix_ ? currentMatrix_->numberOfRows() : 0; }

void TYBrowserView::resetDisplays() {
    auto site = fileSystemRep();
    // This can run from the queue after the window was resized, when the manager or the site may
    // already be gone.
    if (!displayManager() || !site || site->hasTerminated()) return;
    for (const auto& column : matrixArray_) column->resetDisplays();
}

void TYBrowserView::windowWillResize() {
    for (const auto& column : matrixArray_) column->sizeToCells();
}

void TYBrowserView::windowDidResize() {
    // The queued call holds the view weakly, so it neither keeps a closed view alive nor touches
    // one that is gone.
    platform::Weak<TYBrowserView> weak = std::static_pointer_cast<TYBrowserView>(self());
    queueSelector(*this, platform::Selector::function("resetDisplays", [weak] {
        if (auto view = weak.lock()) view->resetDisplays();
    }));
}

// Takes the height from the enclosing scroll view and gives it to this view and its columns;
// widths and horizontal positions stay. A height of 0 or less is ignored, so the columns do not
// collapse.
void TYBrowserView::sizeToFit() {
    auto manager = displayManager();
    auto scroll = manager ? manager->boundingScroll() : nullptr;
    if (!scroll) return;
    const double height = scroll->contentSize().height;
    if (height <= 0) return;
    // Frames are set only where they differ, which avoids needless layout work.
    if (frame().size.height != height) setFrameSize(Size{frame().size.width, height});
    for (const auto& column : scrollArray_) {
        const Rect f = column->frame();
        if (f.size.height != height || f.origin.y != 0) column->setFrame(Rect(f.origin.x, 0, f.size.width, height));
    }
}

void TYBrowserView::releaseInspector() {
    auto manager = displayManager();
    auto box = manager ? manager->inspectorBox() : nullptr;
    if (!inspectorScroll_ || !box || !box->superview()) return;
    box->removeFromSuperview();
    // The column was sized to the box in updateInspector, so it has to be fitted again once the
    // box is out.
    if (auto* column = inspectorScroll_->column()) column->sizeToFit();
    inspectorScroll_ = nullptr;
}

// While the inspector shows, its column counts as the last loaded one, although currentMatrix_ is
// the column with the selected file.
int TYBrowserView::currentLoadedColumn() {
    if (inspectorScroll_)
        for (std::size_t i = 0; i < scrollArray_.size(); ++i)
            if (scrollArray_[i].get() == inspectorScroll_) return static_cast<int>(i);
    return currentIndex();
}

// Puts the inspector box into the column at index, or takes it away when the selection does not
// call for it. Without a rep it uses the manager's current one and the column to the right of the
// current one, and ignores the index passed in.
void TYBrowserView::updateInspector(const RepRef& given, int index) {
    auto manager = displayManager();
    if (!manager) return;
    RepRef rep = given;
    if (!rep) {
        rep = manager->currentFileRep();
        index = currentIndex() + 1;
    }
    // A given rep with index 0 changes nothing, not even an inspector already on show.
    if (index == 0) return;
    auto site = fileSystemRep();
    auto box = manager->inspectorBox();
    const int count = columns();
    // The inspector is for exactly one selected row; several rows or none release it.
    bool show = rep && box && currentMatrix_ && currentMatrix_->selectedReps().size() == 1;
    if (show) {
        auto folder = currentMatrix_->directoryRep();
        // The rep must lie in the current column's folder, display as a file and not be the site's
        // root. The index must name an existing column other than the first: with 3 columns and
        // the current one at 2, index is 3, 3 < 3 fails, and the inspector is released.
        show = folder && folder->hasFileRep(rep) && !(site && rep == site->rootRep()) && rep->shouldDisplayAsFile() &&
               index > 0 && index < count;
    }
    if (!show) {
        releaseInspector();
        return;
    }
    auto& scroll = scrollArray_[static_cast<std::size_t>(index)];
    // The box is already in this column, so moving it would only cause flicker.
    if (scroll.get() == inspectorScroll_) return;
    ui::Window* win = window();
    {
        FlushPause pause(win);
        box->removeFromSuperview();
        inspectorScroll_ = scroll.get();
        auto& column = matrixArray_[static_cast<std::size_t>(index)];
        column->unload();
        column->addSubview(box);
        // With no folder set, displayedReps ends its list at the inspector's column.
        column->directoryRep(nullptr);
        const double width = scroll->contentSize().width;
        const double height = box->frame().size.height;
        box->setFrame(Rect(0, 0, width, height));
        // The column becomes as tall as the box, so the scroll view scrolls over the inspector and
        // not over the former rows.
        column->setFrameSize(Size{width, height});
        box->setNeedsDisplay();
    }
    // Comes after the block, because flushing is still off while pause exists.
    if (win) win->flushWindow();
}

void TYBrowserView::updateDisplays() {
    if (!displayManager()) return;
    for (const auto& column : matrixArray_) column->updateDisplays();
    updateInspector(nullptr, 0);
    auto site = fileSystemRep();
    // During a name edit the first responder stays as it is; changing it would end the edit.
    if (!(site && site->isEditing())) resetFirstResponder();
}

void TYBrowserView::selectRep(const RepRef& rep) {
    if (auto manager = displayManager()) manager->loadRep(rep);
}

// Loads the path leading to rep and returns the rep that is really shown, which can lie higher up
// if the path could not be followed to its end. Null stands for the home directory on a home-only
// site and for the root elsewhere.
TYFSView::RepRef TYBrowserView::loadRep(const RepRef& rep) {
    auto manager = displayManager();
    if (!manager || hasTerminated()) return nullptr;
    auto site = fileSystemRep();
    const auto reached = loadPath(rep ? rep->pathElements() : std::vector<RepRef>{});
    RepRef result = reached.empty() ? rep : reached.back();
    // A remote selection with a member that went: show its folder instead.
    if (rep && site && !site->isLocal() && result && result->isMultiple())
        for (const auto& member : result->selectedArray())
            if (member && member->repStatus() <= -3) result = member->parent();
    if (!result && site) result = site->homeOnly() ? site->homeDirectoryRep() : site->rootRep();
    return result;
}

// Walks path and columns together and returns the elements reached. The last one may be a file or
// a multiple selection, which is reported but gets no column. Afterwards it sets currentMatrix_,
// clears the columns past the path, and adjusts width, scrolling and first responder.
std::vector<TYFSView::RepRef> TYBrowserView::loadPath(const std::vector<RepRef>& path) {
    std::vector<RepRef> result;
    auto manager = displayManager();
    if (!manager) return result;
    auto site = fileSystemRep();
    int n = static_cast<int>(path.size());
    // These values are read before the walk, since they describe the scroll position the user had,
    // which is compared with the new one at the end.
    const int visible = manager->numVisibleCols();
    const int lastVisible = manager->lastVisibleCol();
    const bool scrolledOut = lastVisible < manager->currentCol();
    if (platform::logEnabled(4)) platform::log(4, kClass, "loadPath:", platform::format("%d elements", n));
    if (!site) {
        std::string shown;
        for (const auto& rep : path) shown += (shown.empty() ? "" : ", ") + (rep ? rep->fullPath() : std::string());
        platform::log(0, kClass, "loadPath:", platform::format("NO FileSystemRep, cannot load %@", shown));
    }
    auto home = site ? site->homeDirectoryRep() : nullptr;

    int i = 0;
    // Index of the last column that keeps its element; i is where the walk stopped. For root,
    // folder, file the walk stops at i = 2, the file gives its column back, and last returns to 1,
    // the column in which the file's row is selected.
    int last = -1;
    {
        FlushPause pause(window());
        const int count = columns();
        for (i = 0; i < count; ++i) {
            auto& column = *matrixArray_[static_cast<std::size_t>(i)];
            const RepRef cur = i < n ? path[static_cast<std::size_t>(i)] : nullptr;
            RepRef next = i + 1 < n ? path[static_cast<std::size_t>(i) + 1] : nullptr;
            if (!cur) {
                // Nothing to show in this column.
                column.directoryRep(nullptr);
                column.unload();
                manager->makeColumnCurrent(i);
                break;
            }
            ++last;
            const bool isLast = i == n - 1;
            // Works out the package state afresh for folders past the first column, unless the
            // user's path has already opened them as folders.
            if (i >= 1 && cur->isDirectory() && cur->filePackage() != TYFilePackageKind::OpenedAsFolder)
                cur->resetFilePackage();
            // The path goes on inside the package, so it has to list its contents like a folder.
            if (cur->filePackage() == TYFilePackageKind::Package && next)
                cur->filePackage(TYFilePackageKind::OpenedAsFolder);
            // Added before the element is examined, so an element refused a column is still
            // returned as reached.
            result.push_back(cur);

            enum class Step { Next, Abort, Stop, End };
            Step step = Step::Next;
            bool load = false;
            if (cur->isLoading()) {
                // The listing fills the column when it arrives.
                column.repToBeSelected(next);
                column.directoryRep(cur);
            } else if (cur->repStatus() == TYRepStatus::Valid) {
                load = true;
            } else if (cur->repStatus() == TYRepStatus::LoadedWithError) {
                // Folders leading to the home directory keep their column despite the error, and
                // the walk goes on towards home.
                const bool onHomePath = home && (cur == home || cur->isAncestorOf(home));
                if (!onHomePath) column.unload();
            } else if (isLast && cur->shouldDisplayAsFile()) {
                // A file at the end of the path needs no listing, so nothing is read for it.
                step = Step::Abort;
            } else {
                // Three outcomes: -1 ends the walk with this column still counted, 0 fills the
                // column at once without the checks below, and other values go through the load
                // step.
                const int validity = TYLocalDirRep::loadForViewer(cur);
                if (validity == -1) {
                    step = Step::End;
                } else {
                    column.repToBeSelected(next);
                    column.directoryRep(cur);
                    if (validity == 0)
                        column.loadDirectoryFrom(cur, next);
                    else
                        load = true;
                }
            }
            if (load) {
                cur->willLoad();
                if (shouldAbortLoad(cur, isLast)) {
                    step = Step::Abort;
                } else {
                    // next has a further element after it, so it is treated as a folder and not as
                    // a package. With n = 4 this applies at i = 0 and 1; at i = 2 next is the last
                    // element and keeps its own kind.
                    if (n >= 3 && i < n - 2 && next && next->filePackage() != TYFilePackageKind::OpenedAsFolder)
                        next->filePackage(TYFilePackageKind::NotPackage);
                    // A column that already shows this folder and is up to date keeps its rows,
                    // and only its selection moves.
                    const bool onlySelect =
                        column.directoryRep() == cur && !column.needsUpdate() && (!next || column.selectedRow() >= 0);
                    // A load that returns 0, or a next element with no row to select, stops the
                    // walk at this folder.
                    if (!onlySelect && column.loadDirectoryFrom(cur, next) == 0) step = Step::Stop;
                    if (step == Step::Next && next && !column.selectBrowserCellWithRep(next)) step = Step::Stop;
                }
            }
            if (step == Step::End) break;
            if (step == Step::Abort) {
                // The element gets no column of its own.
                column.directoryRep(nullptr);
                column.unload();
                // When the last element is refused, the manager's current rep is left alone; in
                // the middle of a path the refused element becomes current.
                if (!isLast) {
                    manager->makeColumnCurrent(i);
                    manager->currentFileRep(cur);
                }
                --last;
                break;
            }
            if (step == Step::Stop) {
                manager->makeColumnCurrent(i);
                manager->currentFileRep(cur);
                // The stopped column is not counted, so currentMatrix_ becomes the one to its
                // left, if there is one.
                --last;
                break;
            }
            if (isLast) next.reset();
            if (!next) {
                manager->makeColumnCurrent(i);
                manager->currentFileRep(cur);
                break;
            }
        }
    }
    // last can be -1, when the first column had nothing to show; the clamp then selects column 0.
    if (!matrixArray_.empty())
        currentMatrix_ = matrixArray_[static_cast<std::size_t>(std::clamp(last, 0, columns() - 1))].get();
    // Columns beyond the path may still show an earlier, deeper one. With n = 3 and 5 columns,
    // columns 3 and 4 are emptied.
    unloadStartingAt(n);

    // Column arithmetic: a selection of several has no column of its own.
    auto current = manager->currentFileRep();
    // For root, folder, selection the counts go from n = 3 and i = 2 to n = 2 and i = 1.
    if (current && current->isMultiple()) {
        --n;
        --i;
    }
    // The view is never laid out for fewer columns than are visible.
    n = std::max(n, visible);
    manager->currentCol(i);
    n = std::max(n, visible);

    const int width = static_cast<int>(manager->columnWidth());
    // Whole columns that fit the present frame: a frame of 600 with columns of 200 gives 3. If n
    // is 4, the view is widened and column 3 becomes the last one shown.
    const int fit = width > 0 ? static_cast<int>(frame().size.width) / width : 0;
    if (wantsCleanLoad() != TYLoadNormal || fit < n) {
        readjustWidthFor(n);
        manager->setLastColumn(n - 1);
    } else if (scrolledOut) {
        // Says how far the new end lies past the last visible column. With lastVisible 2 and i =
        // 4, d is 2: the width is set for 5 columns and column 4 becomes the last. With i = 1 the
        // width is set for 3 columns and the scroll position stays.
        const int d = i - lastVisible;
        readjustWidthFor(d < 1 ? lastVisible + 1 : i + 1);
        if (d >= 1) manager->setLastColumn(i);
    }
    // Depends on the new currentMatrix_ and selections, so it has to follow the walk.
    resetFirstResponder();
    setNeedsDisplay();
    return result;
}

void TYBrowserView::resetFirstResponder() {
    if (!displayManager() || !currentMatrix_) return;
    ui::Window* win = window();
    if (!win) return;
    // Goes left from the current column to the nearest one with a selected row, so that keys act
    // on the visible selection. If none has one, the current column gets the focus.
    for (int k = currentIndex(); k >= 0; --k) {
        auto& column = matrixArray_[static_cast<std::size_t>(k)];
        if (column->selectedRow() >= 0) {
            win->makeFirstResponder(column.get());
            return;
        }
    }
    win->makeFirstResponder(currentMatrix_);
}

TYFSView::RepRef TYBrowserView::directoryRep() const {
    return currentMatrix_ ? currentMatrix_->directoryRep() : nullptr;
}

// True means the element gets no column. Folders are refused only when they are packages at the
// end of the path; other reps are refused unless they are unknown links with more path after them.
bool TYBrowserView::shouldAbortLoad(const RepRef& rep, bool isLastColumn) const {
    if (!rep) return true;
    if (rep->isMultiple()) return true;
    if (rep->isDirectory()) return isLastColumn && rep->filePackage() == TYFilePackageKind::Package;
    return !(rep->isUnknownLink() && !isLastColumn);
}

void TYBrowserView::startEditRepName(const RepRef& rep) {
    if (!displayManager()) return;
    // Remembered before selectRep, because a load can make another column current while the row to
    // edit is in this one.
    auto* column = currentMatrix_;
    selectRep(rep);
    if (column) column->startEditRepName(rep);
}

void TYBrowserView::deselectAll() {
    if (!currentMatrix_) return;
    currentMatrix_->deselectAllCells();
    currentMatrix_->setNeedsDisplay();
}

void TYBrowserView::readjustWidthFor(int count) {
    auto manager = displayManager();
    if (!manager) return;
    double width = count * manager->columnWidth();
    // If the columns fit the visible area, the view fills it less 1: a content width of 640 gives
    // 639. Otherwise the width is the sum of the columns, so 5 columns of 200 give 1000.
    if (count <= manager->numVisibleCols())
        if (auto scroll = manager->boundingScroll()) width = scroll->contentSize().width - 1;
    setFrameSize(Size{width, frame().size.height});
}

void TYBrowserView::selectAll(const Ref<platform::Object>& sender) {
    if (!displayManager() || !currentMatrix_) return;
    currentMatrix_->tySelectAll(sender);
    // Handled like a click, so the selected rows are loaded in the same way.
    cellClicked(currentMatrix_->self());
}

// Ends the path at this column: it keeps its folder but loses its selection, and the columns to
// its right are emptied. An index out of range is logged and changes nothing. currentMatrix_ is
// not touched here.
void TYBrowserView::makeColumnCurrent(int index) {
    if (index < 0 || index >= columns()) {
        platform::log(0, kClass,
                      "makeColumnCurrent:", platform::format("Matrix error, column %d does not exist", index));
        return;
    }
    unloadStartingAt(index + 1);
    auto& column = matrixArray_[static_cast<std::size_t>(index)];
    column->repToBeSelected(nullptr);
    column->deselectAllCells();
    column->setNeedsDisplay();
    setNeedsDisplay();
}

// Turns the selected rows of the sending column into one rep, loads it and returns it. It returns
// null if the sender is not a column of this view or has no selection.
TYFSView::RepRef TYBrowserView::cellClicked(const Ref<platform::Object>& sender) {
    auto manager = displayManager();
    auto* column = dynamic_cast<TYBrowserMatrix*>(sender.get());
    if (!manager || !column) return nullptr;
    const int k = indexOfColumn(column);
    if (k < 0) return nullptr;
    auto site = fileSystemRep();
    const auto reps = column->selectedReps();
    // With nothing selected, the column's own folder becomes the current rep.
    if (reps.empty()) {
        manager->makeColumnCurrent(k);
        manager->currentFileRep(column->directoryRep());
        return nullptr;
    }
    // With the inspector already up, choosing another single file in the same column only
    // refreshes it; no path is loaded.
    if (column == currentMatrix_ && inspectorScroll_) {
        if (auto* win = window()) win->endEditingFor(nullptr);
        if (reps.size() == 1 && reps.front()->shouldDisplayAsFile()) {
            manager->currentFileRep(reps.front());
            updateInspector(nullptr, 0);
            return reps.front();
        }
    }
    // The next column loses only its highlight, as the load will refill it; those after it are
    // emptied. A click in column 1 of 5 deselects column 2 and clears 3 and 4.
    if (k + 1 < columns()) {
        auto& right = matrixArray_[static_cast<std::size_t>(k) + 1];
        right->deselectAllCells();
        for (const auto& cell : right->cells())
            if (auto* row = dynamic_cast<TYBrowserCell*>(cell.get())) row->selected(false);
    }
    unloadStartingAt(k + 2);

    RepRef rep;
    if (reps.size() == 1) {
        rep = reps.front();
        if (rep->isDirectory()) {
            if (site && site->isLocal()) {
                // Read it even when the user keeps it from being scanned.
                if (auto local = std::dynamic_pointer_cast<TYLocalDirRep>(rep)) local->loadAlways(1);
            } else if (column->lastModifiers() & ui::ControlKeyMask) {
                // Control-click lists a remote folder again.
                rep->recursiveStatus(TYRepStatus::NotLoaded);
            }
        }
    } else {
        // Several rows are loaded as one combined rep whose parent is this column's folder. If
        // none can be made, nothing is loaded and null is returned.
        rep = TYMultipleRep::newWithReps(site ? site->multipleRepClass() : "TYMultipleRep", reps, site);
        if (rep) rep->parent(column->directoryRep());
    }
    // Has to be set before loadRep: for a click in the first column, a value other than
    // TYLoadNormal makes loadPath recompute the width even if the columns already fit.
    wantsCleanLoad(k == 0 ? TYLoadClean : TYLoadNormal);
    if (rep) manager->loadRep(rep);
    return rep;
}

Size TYBrowserView::matrixSize() const {
    if (scrollArray_.empty()) return Size{0, 0};
    Size size = ui::ScrollView::contentSizeForFrameSize(scrollArray_.front()->frame().size, false, false,
                                                        ui::BorderType::BezelBorder);
    // The same reduction makeColumnFor applies when it works out matrixWidth_.
    size.width -= 16;
    return size;
}

std::vector<TYFSView::RepRef> TYBrowserView::displayedReps() {
    std::vector<RepRef> reps;
    for (const auto& column : matrixArray_) {
        auto folder = column->directoryRep();
        // Columns are filled from the left, so the first one without a folder ends the list.
        if (!folder) break;
        if (std::find(reps.begin(), reps.end(), folder) == reps.end()) reps.push_back(folder);
    }
    return reps;
}

void TYBrowserView::unloadStartingAt(int index) {
    // A negative index clears from the first column on; one past the end does nothing.
    for (int k = std::max(index, 0); k < columns(); ++k) {
        auto& column = matrixArray_[static_cast<std::size_t>(k)];
        column->directoryRep(nullptr);
        column->unload();
    }
}

// The root does not count as a selection.
bool TYBrowserView::hasVisibleSelection() {
    auto manager = displayManager();
    auto site = fileSystemRep();
    return manager && manager->currentFileRep() && !(site && manager->currentFileRep() == site->rootRep());
}

bool TYBrowserView::hasLinkTarget() {
    auto site = fileSystemRep();
    return site && site->hasSymbolicLinks() && hasVisibleSelection();
}

TYFSView::RepRef TYBrowserView::repForColumn(int index) {
    if (index < 0 || index >= columns()) return nullptr;
    auto& column = matrixArray_[static_cast<std::size_t>(index)];
    // A column without rows gives null even if it has a folder.
    if (column->numberOfRows() == 0) return nullptr;
    return column->directoryRep();
}

TYFSView::RepRef TYBrowserView::repWithNameApprox(const std::string& text) {
    ui::Window* win = window();
    // The search prefers the column with the keyboard focus, if it is one of this view's, and
    // falls back to the current column.
    if (auto* column = win ? dynamic_cast<TYBrowserMatrix*>(win->firstResponder()) : nullptr)
        if (indexOfColumn(column) >= 0) return column->repWithNameApprox(text);
    return currentMatrix_ ? currentMatrix_->repWithNameApprox(text) : nullptr;
}

TYFSView::RepRef TYBrowserView::previousSelectionByName() {
    return currentMatrix_ ? currentMatrix_->previousSelectionByName() : nullptr;
}

TYFSView::RepRef TYBrowserView::nextSelectionByName() {
    return currentMatrix_ ? currentMatrix_->nextSelectionByName() : nullptr;
}

// Appends one column. The index must equal the present count, because it also serves as array
// position, tag and horizontal place: index 3 with a width of 200 puts the column at 600.
void TYBrowserView::makeColumnFor(int index) {
    auto manager = displayManager();
    if (!manager || index != columns()) return;
    const double w = manager->columnWidth();
    auto controller = viewerAppController();
    const ui::Font font = controller ? controller->font() : ui::Font::systemFont(12);
    matrixWidth_ =
        ui::ScrollView::contentSizeForFrameSize(Size{w, 100}, false, false, ui::BorderType::BezelBorder).width - 16;

    auto column = platform::make<TYBrowserMatrix>(Rect(0, 0, matrixWidth_, 0));
    column->setTag(index);
    // The action is stored in the column itself, so a strong reference in it would keep the column
    // alive for good.
    platform::Weak<TYBrowserMatrix> weak = column;
    column->setTarget(column);
    column->setAction(platform::Selector::function("cellClicked:", [weak](const Ref<platform::Object>& sender) {
        if (auto c = weak.lock()) c->cellClicked(sender);
    }));
    column->browserView(std::static_pointer_cast<TYFSView>(self()));
    column->displayManager(manager);
    column->fileSystemRep(fileSystemRep());
    column->setAutoresizesSubviews(false);
    matrixArray_.push_back(column);

    auto scroll = platform::make<TYBrowserScrollView>(Rect(index * w, 0, w, bounds().size.height));
    scrollArray_.push_back(scroll);
    scroll->setDocumentView(column);
    // Replaces the line border that the scroll view's constructor sets.
    scroll->setBorderType(ui::BorderType::NoBorder);
    column->setup();
    addSubview(scroll);
    column->setFont(font);
    // The cell height is read only after the font has been set.
    column->setCellSize(Size{matrixWidth_, column->cellHeight()});
    // The first column made becomes current, so the methods that need a current column work before
    // the first load.
    if (!currentMatrix_) currentMatrix_ = column.get();
}

// A zero flag is only passed to the base class. Otherwise the manager is dropped first, so that
// calls such as loadPath return at once, and then the columns are shut down.
void TYBrowserView::hasTerminated(int flag) {
    TYFSView::hasTerminated(flag);
    if (!flag) return;
    displayManager(nullptr);
    for (const auto& column : matrixArray_) column->terminate();
}

void TYBrowserView::unload() {
    // The columns stay in place; the next loadPath chooses a current one again.
    currentMatrix_ = nullptr;
    for (const auto& column : matrixArray_) column->unload();
}

// ---- arrow keys ---------------------------------------------------------------------------------------------

void TYBrowserView::arrowKeyDown(const ui::Event& event) {
    // Up and down only move the highlight here, so a held key runs through the rows without
    // loading each one; arrowKeyUp loads the final row. Left and right load at once.
    auto manager = displayManager();
    if (!manager || !currentMatrix_ || event.charactersIgnoringModifiers().empty()) return;
    const char32_t key = ui::firstCharacter(event.charactersIgnoringModifiers());
    const int k = currentIndex();
    TYBrowserMatrix* column = currentMatrix_;
    int row = column->selectedRow();
    switch (key) {
    case ui::keys::UpArrow:
        // Without a selected row in the current column, the selection being moved is in the column
        // to its left. In the first column it starts past the end: with 10 rows, row is 10 and row
        // 9 gets selected.
        if (row < 0) {
            if (k > 0) {
                column = matrixArray_[static_cast<std::size_t>(k) - 1].get();
                if (column->numberOfRows() == 0) return;
                row = column->selectedRow();
            } else {
                row = column->numberOfRows();
            }
        }
        if (row <= 0) return;
        selectRow(*column, row - 1);
        return;
    case ui::keys::DownArrow:
        if (row < 0) {
            if (k == 0) {
                if (column->numberOfRows() > 0) selectRow(*column, 0);
                return;
            }
            column = matrixArray_[static_cast<std::size_t>(k) - 1].get();
            if (column->numberOfRows() == 0) return;
            row = column->selectedRow();
        }
        // Stops at the last row. If the left column has no selection, row is -1 and the first row
        // is chosen.
        if (row + 1 >= column->numberOfRows()) return;
        selectRow(*column, row + 1);
        return;
    case ui::keys::LeftArrow:
        // With a row selected, the column's own folder is loaded, which drops the selection.
        // Without one, the folder of the column to the left is loaded, one level up.
        if (row >= 0)
            manager->cleanLoadRep(column->directoryRep());
        else if (k > 0)
            manager->cleanLoadRep(matrixArray_[static_cast<std::size_t>(k) - 1]->directoryRep());
        return;
    case ui::keys::RightArrow:
        // Steps into the current column by loading its first row; when a row is already selected,
        // the key does nothing.
        if (row < 0 && column->numberOfRows() > 0)
            if (auto* cell = rowOf(*column, 0); cell && cell->fileRep()) manager->cleanLoadRep(cell->fileRep());
        return;
    default: return;
    }
}

// Loads the row that arrowKeyDown left highlighted, looking in the current column first and then
// in the one to its left, as that method does.
void TYBrowserView::arrowKeyUp(const ui::Event& event) {
    if (event.charactersIgnoringModifiers().empty()) return;
    const char32_t key = ui::firstCharacter(event.charactersIgnoringModifiers());
    if (key != ui::keys::UpArrow && key != ui::keys::DownArrow) return;
    auto manager = displayManager();
    if (!manager || !currentMatrix_) return;
    const int k = currentIndex();
    TYBrowserMatrix* target = currentMatrix_;
    int row = target->selectedRow();
    if (row < 0 && k > 0) {
        target = matrixArray_[static_cast<std::size_t>(k) - 1].get();
        row = target->selectedRow();
    }
    if (row < 0) {
        const int rows = currentMatrix_->numberOfRows();
        if (rows == 0) return;
        row = key == ui::keys::UpArrow ? rows - 1 : 0;
    }
    // Ends a text edit in the window before the load replaces what is shown.
    if (auto* win = window()) win->endEditingFor(nullptr);
    auto* cell = rowOf(*target, row);
    RepRef rep = cell ? cell->fileRep() : nullptr;
    // The inspector is already showing a file from this column, so it is refreshed without loading
    // the path again.
    if (target == currentMatrix_ && inspectorScroll_ && rep && rep->shouldDisplayAsFile()) {
        selectRow(*target, row);
        manager->currentFileRep(rep);
        updateInspector(nullptr, 0);
        return;
    }
    if (rep) manager->cleanLoadRep(rep);
}

}   // namespace tessaray

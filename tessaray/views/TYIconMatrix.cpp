/*
 * Runs a grid of icon cells that stand for file reps: it numbers the cells, tracks which are
 * selected, maps points to cells and delays clicks and drops. A selection lives in three places
 * that have to move together: the flag on the icon cell, the weak selectedCell_, and the platform
 * matrix's own selection, reached by tag. The flags carry multiple selections, and selectedReps
 * reads them back, so a method must set or clear a flag before it calls selectedReps. One selected
 * rep is passed on as itself, several are wrapped in a TYMultipleRep.
 */
#include "tessaray/views/TYIconMatrix.h"

#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/Log.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <algorithm>
#include <cmath>

namespace tessaray {

using platform::Ref;
using platform::ui::Cell;
using platform::ui::Point;
using platform::ui::Rect;

namespace {
constexpr const char* kClass = "TYIconMatrix";
}   // namespace

platform::ui::Color TYIconMatrix::selectedMatrixBckgdColor() {
    // The blend runs once, at the first call; later calls return the same colour.
    static const platform::ui::Color color = [] {
        // The text background darkened by level 0.05.
        return platform::ui::Color::textBackgroundColor().blended(0.05, platform::ui::Color::black());
    }();
    return color;
}

TYIconMatrix::TYIconMatrix(const Rect& frame) : Matrix(frame, platform::ui::MatrixMode::Radio) {
    setIntercellSpacing(platform::ui::Size{0, 0});
    // Radio mode would otherwise insist on a selected cell, while deselectAllCells and
    // deselectSelectedCell below need to leave none.
    setAllowsEmptySelection(true);
    setAction(platform::Selector::method<TYIconMatrix>("handleSingleClick:", &TYIconMatrix::handleSingleClick));
    setAutoscroll(false);
    setDrawsBackground(true);
    setBackgroundColor(viewerGlobals().bckgdColor);
    registerForDraggedTypes({platform::ui::FilenamesPboardType, platform::ui::StringPboardType});
    lastVisitedCell_ = -1;
}

TYIconMatrix::~TYIconMatrix() {
    // The callbacks hold the matrix weakly and would do nothing after this, but a timer left
    // running would keep its captured cell, or source and target, until it fired.
    for (const auto& timer : pending_) timer->invalidate();
}

// ---- cells ------------------------------------------------------------------------------------------------

Ref<Cell> TYIconMatrix::makeCellAtRow(int row, int column) {
    auto cell = Matrix::makeCellAtRow(row, column);
    if (auto* icon = iconCellOf(cell)) {
        icon->parentMatrix(me());
        // The index is row-major: with 4 columns, row 2, column 1 gets 2 * 4 + 1 = 9.
        icon->setCellAttributes(cellFrameAtRow(row, column), me(), row * numberOfColumns() + column);
    }
    return cell;
}

// Frames and indexes depend on the grid's shape, so they are written again once the base has
// resized it. Going from 3 to 4 columns, for example, moves the index of row 1, column 0 from 3 to
// 4.
void TYIconMatrix::renewRows(int rows, int columns) {
    Matrix::renewRows(rows, columns);
    auto self = me();
    for (int r = 0; r < numberOfRows(); ++r)
        for (int c = 0; c < numberOfColumns(); ++c)
            if (auto* icon = iconCellOf(cellAtRow(r, c)))
                icon->setCellAttributes(cellFrameAtRow(r, c), self, r * numberOfColumns() + c);
}

void TYIconMatrix::unload() {
    for (const auto& cell : cells())
        if (auto* icon = iconCellOf(cell)) icon->unloadFileRep();
    // Comes after the loop because the cells have to be reached while cells() still lists them.
    renewRows(0, 0);
    setNeedsDisplay();
}

std::vector<TYIconMatrix::RepRef> TYIconMatrix::displayedReps() const {
    std::vector<RepRef> reps;
    for (const auto& cell : cells()) {
        auto* icon = iconCellOf(cell);
        auto rep = icon ? icon->fileRep() : nullptr;
        // A rep shown by several cells is listed once, at its first cell. The linear search makes
        // the cost grow with the square of the number of reps.
        if (rep && std::find(reps.begin(), reps.end(), rep) == reps.end()) reps.push_back(rep);
    }
    return reps;
}

// Finds the neighbour without selecting it. With A, B, C shown, B gives A, and A wraps round to C.
TYIconMatrix::RepRef TYIconMatrix::previousSelectionByName() const {
    auto selected = selectedIconCell();
    auto* icon = iconCellOf(selected);
    const RepRef current = icon ? icon->fileRep() : nullptr;
    const auto reps = repsSortedByName(displayedReps());
    if (reps.empty()) return nullptr;
    auto it = current ? std::find(reps.begin(), reps.end(), current) : reps.end();
    // Also taken when nothing is selected or the selected rep is not displayed, so stepping back
    // then starts at the last name.
    if (it == reps.end() || it == reps.begin()) return reps.back();
    return *(it - 1);
}

TYIconMatrix::RepRef TYIconMatrix::nextSelectionByName() const {
    auto selected = selectedIconCell();
    auto* icon = iconCellOf(selected);
    const RepRef current = icon ? icon->fileRep() : nullptr;
    const auto reps = repsSortedByName(displayedReps());
    if (reps.empty()) return nullptr;
    if (!current) return reps.front();
    auto it = std::find(reps.begin(), reps.end(), current);
    // Wraps from the last name to the first; a selected rep that is no longer displayed restarts
    // at the first as well.
    if (it == reps.end() || it + 1 == reps.end()) return reps.front();
    return *(it + 1);
}

void TYIconMatrix::invalidateReps() {
    for (const auto& cell : cells())
        if (auto* icon = iconCellOf(cell)) icon->invalidateRep();
}

void TYIconMatrix::updateDisplays() {
    for (const auto& cell : cells())
        if (auto* icon = iconCellOf(cell)) icon->updateDisplays();
    setNeedsDisplay();
}

void TYIconMatrix::resetDisplays() {
    for (const auto& cell : cells())
        if (auto* icon = iconCellOf(cell)) icon->resetDisplays();
    setNeedsDisplay();
}

void TYIconMatrix::drawRect(platform::ui::GraphicsContext& context, const Rect& dirty) {
    Matrix::drawRect(context, dirty);
    // Runs after the base has drawn, so anything an override paints here lies on top of the cells.
    reflectOpenState();
}

void TYIconMatrix::handleDoubleClick(const Ref<Cell>& cell) {
    platform::log(4, kClass, "handleDoubleClick:", "");
    auto manager = displayManager();
    auto controller = viewerAppController();
    // Set before the rep is looked up, so a double click on a cell without a rep still makes this
    // display the current one.
    if (controller && manager) controller->currentDisplayID(manager->displayID());
    auto* icon = iconCellOf(cell);
    auto rep = icon ? icon->fileRep() : nullptr;
    if (!rep) return;
    // An openable rep goes to an application; another is loaded into this viewer, and without a
    // manager nothing happens.
    if (rep->isOpenable())
        rep->openDocumentInApp("");
    else if (manager)
        manager->loadRep(rep);
}

std::vector<TYIconMatrix::RepRef> TYIconMatrix::selectedReps() const {
    std::vector<RepRef> reps;
    for (const auto& cell : cells()) {
        auto* icon = iconCellOf(cell);
        // Goes by the flags and not by selectedCell_, which can name just one cell.
        if (icon && icon->fileRep() && icon->selected()) reps.push_back(icon->fileRep());
    }
    return reps;
}

Ref<platform::ui::Menu> TYIconMatrix::menuForEvent(const platform::ui::Event& event) {
    const Point at = convertPointFromView(event.locationInWindow(), nullptr);
    auto cell = cellHitAtLocation(at, nullptr, nullptr, true);
    auto* icon = iconCellOf(cell);
    auto rep = icon ? icon->fileRep() : nullptr;
    auto controller = viewerAppController();
    if (!rep || !controller) return nullptr;
    auto manager = displayManager();
    auto current = manager ? manager->currentFileRep() : nullptr;
    auto selection = std::dynamic_pointer_cast<TYMultipleRep>(current);
    // A click on a member of the current multiple selection gets the menu for the whole selection;
    // a click on another item gets a menu for that item alone.
    if (selection && selection->includesRep(rep)) rep = current;
    return controller->menuForRep(rep, manager, std::static_pointer_cast<platform::ui::View>(self()));
}

// ---- selection ----------------------------------------------------------------------------------------

void TYIconMatrix::selectByTag(const Ref<Cell>& cell) {
    // A null cell leaves the platform's selection as it is; clearing it is up to the caller.
    if (cell) selectCellWithTag(cell->tag());
}

// With deselect the cell replaces the previous one. Without it the previous cell keeps its flag,
// which is how addToSelections and selectCellsInRect build up several. A null cell with deselect
// leaves selectedCell_ empty.
void TYIconMatrix::selectedCell(const Ref<Cell>& cell, bool deselect) {
    if (deselect) deselectAllCells();
    auto old = selectedCell_.lock();
    if (cell != old) {
        if (deselect)
            if (auto* icon = iconCellOf(old)) icon->selected(false);
        if (auto* icon = iconCellOf(cell)) icon->selected(true);
        selectedCell_ = cell;
    }
    selectByTag(cell);
    setNeedsDisplay();
}

TYIconMatrix::RepRef TYIconMatrix::addToSelections(const Ref<Cell>& cell) {
    auto* icon = iconCellOf(cell);
    if (!icon) return nullptr;
    // The flag must be set before selectedReps runs, or the new cell would be missing from the
    // result.
    icon->selected(true);
    selectByTag(cell);
    selectedCell(cell, false);
    auto reps = selectedReps();
    if (reps.size() < 2) return icon->fileRep();
    // Reached with two or more reps. The result is only returned; unlike selectCellsInRect, this
    // method does not hand it to the manager.
    auto site = fileSystemRep();
    return TYMultipleRep::newWithReps(site ? site->multipleRepClass() : "TYMultipleRep", reps, site);
}

TYIconMatrix::RepRef TYIconMatrix::removeToSelections(const Ref<Cell>& cell) {
    auto* icon = iconCellOf(cell);
    if (!icon) return nullptr;
    // Selecting first makes this cell the platform's selected one, so that deselectSelectedCell
    // acts on it and not on another.
    selectByTag(cell);
    if (cell) deselectSelectedCell();
    icon->selected(false);
    auto reps = selectedReps();
    // What remains decides the result: from three selected, removing one leaves a multiple rep of
    // two, removing another leaves the plain rep, and removing the last gives defaultDropTarget.
    if (reps.size() == 1) return reps.front();
    if (reps.empty()) return defaultDropTarget();
    auto site = fileSystemRep();
    return TYMultipleRep::newWithReps(site ? site->multipleRepClass() : "TYMultipleRep", reps, site);
}

Ref<Cell> TYIconMatrix::selectCellWithRep(const RepRef& rep) {
    if (!rep) return nullptr;
    for (const auto& cell : cells()) {
        auto* icon = iconCellOf(cell);
        // Reps are matched by identity, so a different object for the same file is not found.
        if (!icon || icon->fileRep() != rep) continue;
        icon->selected(true);
        selectByTag(cell);
        selectedCell(cell, false);
        // Makes this the cell whose name cellHitAtLocation tests ahead of its neighbour's.
        currentCell_ = cell;
        return cell;
    }
    return nullptr;
}

std::vector<TYIconMatrix::RepRef> TYIconMatrix::selectCellsInRect(const Rect& rect) {
    for (const auto& cell : cells())
        if (auto* icon = iconCellOf(cell)) icon->selected(false);
    const double side = viewerGlobals().tyImageSize;
    std::vector<RepRef> reps;
    for (const auto& cell : cells()) {
        auto* icon = iconCellOf(cell);
        if (!icon || !icon->fileRep()) continue;
        const Point origin = icon->iconOrigin();
        // The view is flipped and the icon's origin is its bottom edge, so the square reaches
        // upwards: with side 48 and origin y 60 it covers y 12 to 60. The name below does not
        // count.
        const Rect square(origin.x, origin.y - side, icon->iconRect().size.width, side);
        if (square.intersection(rect).size.width > 0) {
            icon->selected(true);
            selectByTag(cell);
            selectedCell(cell, false);
            reps.push_back(icon->fileRep());
        }
    }
    auto manager = displayManager();
    if (manager) {
        // When the band touches nothing, the flags are cleared but the manager keeps its current
        // rep.
        if (reps.size() > 1) {
            auto site = fileSystemRep();
            manager->currentFileRep(
                TYMultipleRep::newWithReps(site ? site->multipleRepClass() : "TYMultipleRep", reps, site));
        } else if (reps.size() == 1) {
            manager->currentFileRep(reps.front());
        }
    }
    return reps;
}

// ---- hit tests ---------------------------------------------------------------------------------------------

Ref<Cell> TYIconMatrix::cellHitWithEvent(const platform::ui::Event& event, int* row, int* col, Point* loc) {
    const Point at = convertPointFromView(event.locationInWindow(), nullptr);
    if (loc) *loc = at;
    platform::log(5, kClass, "cellHitWithEvent:row:col:loc:", "");
    return cellHitAtLocation(at, row, col, true);
}

// The icon counts first, then, if includeText is set, the names. row and col come from cellAtPoint
// and may be filled in even when null is returned.
Ref<Cell> TYIconMatrix::cellHitAtLocation(Point point, int* row, int* col, bool includeText) {
    auto cell = cellAtPoint(point, row, col);
    auto* icon = iconCellOf(cell);
    if (!icon) return nullptr;
    if (mouseInRect(point, icon->iconRectFlipped(isFlipped()))) return cell;
    if (!includeText) return nullptr;
    // The current cell's name may reach into a neighbour's area and wins there over the
    // neighbour's own name. row and col then still give the neighbour's place.
    if (auto* current = iconCellOf(currentCell_))
        if (mouseInRect(point, current->currentTextRect())) return currentCell_;
    if (mouseInRect(point, icon->currentTextRect())) return cell;
    return nullptr;
}

Ref<Cell> TYIconMatrix::cellAtPoint(Point point, int* row, int* col) const {
    const double width = std::floor(cellSize().width);
    const double height = std::floor(cellSize().height + intercellSpacing().height);
    // Negative points are turned away here because the casts below cut towards zero: -5 / 80 would
    // become row 0. row and col stay untouched on this path, so callers should preset them.
    if (width <= 0 || height <= 0 || point.x < 0 || point.y < 0) return nullptr;
    const int c = static_cast<int>(point.x / width);
    const int r = static_cast<int>(point.y / height);
    // Written before the lookup, so they may name a place outside the grid. With steps of 100 by
    // 80, the point (250, 170) gives column 2, row 2.
    if (row) *row = r;
    if (col) *col = c;
    return cellAtRow(r, c);
}

Ref<Cell> TYIconMatrix::cellForTag(int tag) const {
    // lastVisitedCell_ is -1 when no cell is being visited.
    if (tag < 0) return nullptr;
    for (const auto& cell : cells())
        if (cell && cell->tag() == tag) return cell;
    return nullptr;
}

void TYIconMatrix::aboutToClose() {
    for (const auto& cell : cells())
        if (auto* icon = iconCellOf(cell)) {
            // Cleared first, so the cell has no parent matrix left when its own aboutToClose runs.
            icon->parentMatrix(nullptr);
            icon->aboutToClose();
        }
}

// ---- work after a click or a drop --------------------------------------------------------------------------

void TYIconMatrix::performDelayedClick(const Ref<Cell>& cell, std::function<void(const Ref<Cell>&)> action,
                                       double delay) {
    // A strong reference would form a cycle through pending_ and keep the destructor from running
    // while the timer waits.
    platform::Weak<TYIconMatrix> weak = me();
    auto timer = platform::Timer::schedule(delay, false, [weak, cell, action](platform::Timer&) {
        auto matrix = weak.lock();
        if (!matrix || !cell) return;
        const auto& current = matrix->cells();
        // A reload replaced the cells: the click is for a row that is gone.
        if (std::find(current.begin(), current.end(), cell) == current.end()) return;
        action(cell);
    });
    // Drops timers that have already fired, or the list would grow with each click. Those still
    // waiting stay, so several clicks can be pending at once.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](const auto& t) { return !t->isValid(); }),
                   pending_.end());
    pending_.push_back(timer);
}

void TYIconMatrix::performDeferredDrop(const Ref<platform::Object>& source, const RepRef& target,
                                       std::function<void(const Ref<platform::Object>&, const RepRef&)> drop,
                                       double delay) {
    platform::Weak<TYIconMatrix> weak = me();
    auto timer = platform::Timer::schedule(delay, false, [weak, source, target, drop](platform::Timer&) {
        auto matrix = weak.lock();
        // Checked when the timer fires, so a termination during the delay cancels the drop. A
        // reload does not, as the target is a rep and not a cell.
        if (!matrix || matrix->hasTerminated()) return;
        drop(source, target);
    });
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](const auto& t) { return !t->isValid(); }),
                   pending_.end());
    pending_.push_back(timer);
}

}   // namespace tessaray

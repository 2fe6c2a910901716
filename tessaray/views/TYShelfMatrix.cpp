/*
 * Lays out the shelf's grid of slots and carries clicks, drops and saved state to them. The grid
 * may show fewer rows than the shelf has ever had: maxRows_ remembers the larger number, and
 * slotsWithin reaches the hidden slots by growing the grid for a moment. Saving, dropping and
 * unloading go through it, while tool tips and reloading touch only the present grid. A single
 * click selects a slot, tries a drag, and otherwise queues loadPathWithRep, which a double click
 * arriving first turns into a mere deselection.
 */
#include "tessaray/views/TYShelfMatrix.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "platform/core/Log.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYShelfCell.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tessaray {

using platform::Ref;
using platform::ui::Cell;
using platform::ui::Point;
using platform::ui::Rect;

namespace {
constexpr const char* kClass = "TYShelfMatrix";

// Null for an empty reference or a cell of another class, so callers test the result before use.
TYShelfCell* shelfCellOf(const Ref<Cell>& cell) { return dynamic_cast<TYShelfCell*>(cell.get()); }

// The folder a slot's rep is listed in: the rep itself, or its parent.
Ref<TYFileRep> folderOf(const Ref<TYFileRep>& rep) {
    if (!rep) return nullptr;
    return rep->isDirectory() ? rep : rep->parent();
}
}   // namespace

// The cell class is set here so that the slots the grid makes later are shelf cells, which
// shelfCellOf relies on.
TYShelfMatrix::TYShelfMatrix(const Rect& frame) : TYIconMatrix(frame) {
    setCellClass(cellClassOf<TYShelfCell>());
    // Follows the superview's width; the split view places it at the top.
    setAutoresizingMask(platform::ui::ViewWidthSizable);
}

TYShelfMatrix::~TYShelfMatrix() { platform::log(4, kClass, "dealloc", ""); }

// ---- the grid, hidden rows included -----------------------------------------------------------------

std::vector<TYShelfMatrix::CellRef> TYShelfMatrix::slotsWithin(int rows, int cols) {
    const int shownRows = numberOfRows(), shownCols = numberOfColumns();
    // Rows already on screen can be read directly, but only when the column count matches. With 1
    // of 3 rows shown and 4 columns, a request for 3 rows takes the longer way below and answers
    // 12 slots, row by row.
    if (rows <= shownRows && cols == shownCols) {
        std::vector<CellRef> slots;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) slots.push_back(cellAtRow(r, c));
        return slots;
    }
    // The matrix keeps the cells of hidden rows; growing the grid brings
    // them back in order. Shrink it again and restore the selection.
    auto selected = selectedIconCell();
    renewRows(rows, cols);
    std::vector<CellRef> slots = cells();
    renewRows(shownRows, shownCols);
    if (selected) selectByTag(selected);
    return slots;
}

// ---- hooks -----------------------------------------------------------------------------------------------

TYShelfMatrix::RepRef TYShelfMatrix::draggedFileRep() {
    // The drag takes its item from the selection, which is why mouseDown selects the cell before
    // it calls doDrag.
    auto* icon = iconCellOf(selectedIconCell());
    return icon ? icon->fileRep() : nullptr;
}

// Does nothing but log, since mouseDown itself queues the loading of a clicked item.
void TYShelfMatrix::handleSingleClick(const Ref<platform::Object>&) {
    platform::log(4, kClass, "handleSingleClick:", "");
}

void TYShelfMatrix::handleDoubleClick(const CellRef& cell) {
    TYIconMatrix::handleDoubleClick(cell);
    selectedCell(nullptr);
}

TYShelfMatrix::CellRef TYShelfMatrix::cellHitAtLocation(Point point, int* row, int* col, bool /*includeText*/) {
    int r = -1, c = -1;
    auto cell = cellAtPoint(point, &r, &c);
    // Row and column are reported even when the answer is null because the point lies beside the
    // icon.
    if (row) *row = r;
    if (col) *col = c;
    auto* icon = iconCellOf(cell);
    if (!icon) return nullptr;
    Rect area;
    if (icon->fileRep()) {
        // The icon square only; the name never counts.
        const double side = viewerGlobals().tyImageSize;
        const Point origin = icon->iconOrigin();
        // The origin is the lower edge of the icon. With side 48 and origin y 70, heights from 22
        // to 70 count as a hit.
        area = Rect(origin.x, origin.y - side, icon->iconRect().size.width, side);
    } else {
        // An empty slot has no icon to aim at, so its whole frame counts.
        area = cellFrameAtRow(r, c);
    }
    return mouseInRect(point, area) ? cell : nullptr;
}

// ---- slots ---------------------------------------------------------------------------------------------------

void TYShelfMatrix::dropRepInAvailableCell(const RepRef& rep) {
    if (!rep) return;
    const auto slots = slotsWithin(maxRows_, shelfCols_);
    // The whole shelf, hidden rows included, is searched for the rep before a free slot is sought.
    // Otherwise a rep held in slot 5 would be added again to an empty slot 2.
    for (const auto& slot : slots) {
        auto* icon = iconCellOf(slot);
        if (icon && icon->fileRep() == rep) return;
    }
    for (const auto& slot : slots) {
        auto* icon = iconCellOf(slot);
        if (icon && !icon->fileRep()) {
            // Going through the slot's drop, rather than setting the rep, also saves the site's
            // state and updates the tool tip. With no free slot the rep is silently not added.
            icon->iconDropped(rep);
            return;
        }
    }
}

void TYShelfMatrix::resetToolTips() {
    // Must come first, because the slots only add rectangles and old ones would pile up.
    removeAllToolTips();
    for (const auto& cell : cells())
        if (auto* slot = shelfCellOf(cell)) slot->resetToolTip();
}

void TYShelfMatrix::reloadCells() {
    for (const auto& cell : cells()) {
        auto* icon = iconCellOf(cell);
        if (auto folder = folderOf(icon ? icon->fileRep() : nullptr)) folder->validateRep();
    }
    setNeedsDisplay();
}

void TYShelfMatrix::unloadRep(const RepRef& rep) {
    // There is no stop at the first match, so a rep held by several slots leaves them all. Each
    // slot waits its own second, and wired slots keep theirs.
    for (const auto& slot : slotsWithin(maxRows_, shelfCols_)) {
        auto* icon = iconCellOf(slot);
        if (icon && rep && icon->fileRep() == rep) icon->unloadFileRep();
    }
    setNeedsDisplay();
}

// Unlike unloadRep this is immediate and forced, so the wired slots let go of their reps too. The
// hidden slots are emptied before the grid shrinks to nothing, as they would otherwise keep their
// reps.
void TYShelfMatrix::unload() {
    for (const auto& slot : slotsWithin(std::max(maxRows_, numberOfRows()), numberOfColumns()))
        if (auto* cell = shelfCellOf(slot)) cell->reallyUnloadFileRep(true);
    renewRows(0, 0);
    setNeedsDisplay();
}

void TYShelfMatrix::invalidateReps() {
    // Marking comes before reloading, so that the validation in reloadCells finds the status
    // already stale.
    for (const auto& cell : cells())
        if (auto* icon = iconCellOf(cell)) icon->invalidateRep();
    reloadCells();
}

// ---- fitting and the fixed slots ---------------------------------------------------------------------------

void TYShelfMatrix::realignSelf() {
    const int side = static_cast<int>(viewerGlobals().tyImageSize);
    const int rowHeight = side + 26;
    const auto frameSize = frame().size;
    // Rounds to the nearest whole row. With an icon size of 48 a row is 74 high, so a height of
    // 120 gives (120 + 37) / 74, or 2 rows, and the frame becomes 150 high. Fitting again at 150
    // still gives 2 rows, so the height settles.
    const int rows = static_cast<int>((frameSize.height + rowHeight / 2) / rowHeight);
    const int cellWidth = static_cast<int>(cellSize().width);
    // Columns are cut, not rounded, and counted from the width before the frame is resized: 500
    // with cells 90 wide gives 5.
    const int cols = cellWidth > 0 ? static_cast<int>(frameSize.width / cellWidth) : 0;
    const double height = rows > 0 ? double(rows) * rowHeight + 2 : 0;
    double width = frameSize.width;
    if (auto manager = displayManager()) width = double(manager->numVisibleCols()) * manager->columnWidth();
    setFrameSize(platform::ui::Size{width, height});
    renewRows(rows, cols);
    // Only ever raised here, so a shelf made shorter still knows how many rows of slots it must
    // look after.
    if (rows > maxRows_) maxRows_ = rows;
    shelfRows_ = rows;
    shelfCols_ = cols;
}

void TYShelfMatrix::setupWithFSRep(const Ref<TYFileSystemRep>& site) {
    setNeedsDisplay();
    if (!site) return;
    auto root = site->rootRep();
    auto home = site->homeDirectoryRep();
    if (auto* first = shelfCellOf(cellAtRow(0, 0))) {
        // Uses whichever folder is there: a site limited to home takes the home, or the root if no
        // home is known; other sites take the root first. The second slot is fixed only when home
        // is a different rep, as in the cell's loadFromDict.
        first->fileRep(site->homeOnly() && home ? home : (root ? root : home));
        first->isWiredDown(1);
    }
    if (!site->homeOnly() && home && home != root)
        if (auto* second = shelfCellOf(cellAtRow(0, 1))) {
            second->fileRep(home);
            second->isWiredDown(1);
        }
}

// ---- clicks ------------------------------------------------------------------------------------------------------

void TYShelfMatrix::mouseDown(const platform::ui::Event& event) {
    if (hasTerminated_) return;
    if (auto* win = window()) win->endEditingFor(this);
    // Holds the matrix for the rest of the method, since the drag or a load may lead to its
    // release.
    auto keep = me();
    int row = -1, col = -1;
    auto cell = cellHitWithEvent(event, &row, &col, nullptr);
    auto* icon = iconCellOf(cell);
    auto rep = icon ? icon->fileRep() : nullptr;
    if (event.clickCount() == 2) {
        if (!rep || !rep->isLoadable()) return;
        handleDoubleClick(cell);
        // The first click of the pair may have left a loadPathWithRep in the queue; this flag
        // makes it skip its load.
        didDoubleClick_ = 1;
        return;
    }
    didDoubleClick_ = 0;
    if (event.clickCount() != 1) return;
    selectedCell(cell);
    if (doDrag(event, nullptr)) return;
    if (rep && rep->isLoadable()) {
        // A control-click marks the folder's status stale before the load is queued.
        if ((event.modifierFlags() & platform::ui::ControlKeyMask) && rep->isDirectory()) rep->invalidateStatus();
        queueSelector(
            *this,
            platform::Selector::method<TYShelfMatrix, TYFileRep>("loadPathWithRep:", &TYShelfMatrix::loadPathWithRep),
            rep);
    } else {
        selectedCell(nullptr);
        setNeedsDisplay();
    }
}

void TYShelfMatrix::loadPathWithRep(const RepRef& rep) {
    if (!didDoubleClick_) {
        auto* win = window();
        // Holds back window flushing while the columns change, so that half-built states are not
        // shown; the calls must stay paired.
        if (win) win->disableFlushWindow();
        if (auto manager = displayManager()) manager->cleanLoadRep(rep);
        if (win) win->enableFlushWindow();
    }
    selectedCell(nullptr);
}

// ---- state ----------------------------------------------------------------------------------------------------------

void TYShelfMatrix::copyCellsFrom(const Ref<TYShelfMatrix>& other) {
    if (!other) return;
    const int m = other->maxRows_;
    const int r = other->numberOfRows(), c = other->numberOfColumns();
    // Both grids are grown to the other shelf's full row count, so that reps in its hidden rows
    // are copied as well, and both then return to the size the other one showed.
    other->renewRows(m, c);
    renewRows(m, c);
    for (int row = 0; row < m; ++row)
        for (int col = 0; col < c; ++col) {
            auto* from = iconCellOf(other->cellAtRow(row, col));
            auto* to = iconCellOf(cellAtRow(row, col));
            if (from && to) to->fileRep(from->fileRep());
        }
    shelfRows_ = r;
    shelfCols_ = c;
    renewRows(r, c);
    other->renewRows(r, c);
}

platform::Dictionary TYShelfMatrix::stateDict() const {
    platform::Dictionary dict;
    dict["TYViewerShelfMaxRows"] = platform::Value(std::to_string(maxRows_));
    dict["TYViewerShelfRows"] = platform::Value(std::to_string(shelfRows_));
    dict["TYViewerShelfMaxCols"] = platform::Value(std::to_string(shelfCols_));
    // Slots of rows kept hidden are saved too, so that a shelf shown shorter
    // for a while does not lose them with the next save.
    auto* self = const_cast<TYShelfMatrix*>(this);
    // The const_cast is needed because slotsWithin may grow the grid, though it puts the size
    // back. Each filled slot is stored under its tag, so slot 5 becomes the key "5" beside the
    // three counts.
    for (const auto& slot : self->slotsWithin(std::max(maxRows_, numberOfRows()), numberOfColumns())) {
        auto* cell = shelfCellOf(slot);
        auto rep = cell ? cell->fileRep() : nullptr;
        // A multiple selection is left out, as a slot's state has room for a single path.
        if (!rep || rep->isMultiple()) continue;
        dict[std::to_string(cell->tag())] = platform::Value(cell->stateDict());
    }
    return dict;
}

bool TYShelfMatrix::loadFromDict(const platform::Dictionary* dict) {
    auto number = [dict](const char* key) {
        if (!dict) return 0;
        auto it = dict->find(key);
        return it == dict->end() ? 0 : it->second.intValue();
    };
    maxRows_ = number("TYViewerShelfMaxRows");
    shelfRows_ = number("TYViewerShelfRows");
    shelfCols_ = number("TYViewerShelfMaxCols");
    // A state without the maximum falls back to the shown rows. With no state at all the counts
    // are 0 and the grid ends up empty.
    if (maxRows_ == 0) maxRows_ = shelfRows_;
    renewRows(maxRows_, shelfCols_);
    for (int row = 0; row < maxRows_; ++row)
        for (int col = 0; col < shelfCols_; ++col) {
            auto cell = cellAtRow(row, col);
            auto* slot = shelfCellOf(cell);
            if (!slot) continue;
            const platform::Dictionary* saved = nullptr;
            if (dict) {
                auto it = dict->find(std::to_string(cell->tag()));
                if (it != dict->end() && it->second.isDictionary()) saved = &it->second.asDictionary();
            }
            // The first two slots are visited even without saved state, because loadFromDict may
            // give them the root and home. Other slots without an entry are passed over.
            if (!saved && !(row == 0 && col <= 1)) continue;
            slot->loadFromDict(saved);
            if (needsValidation())
                if (auto folder = folderOf(slot->fileRep())) folder->validateRep();
        }
    // Comes after the loop, since the tips depend on the names the slots have just received.
    resetToolTips();
    setNeedsDisplay();
    return true;
}

}   // namespace tessaray

/*
 * Lays out icon cells, fills them from a list of files and turns presses and drops into
 * selections, renames, opens and copies. loadFromArray drives the display: realignSelfForCount
 * sets the rows and columns, each icon cell gets its index as tag and a file or nothing, then
 * selectRep marks the selection. windowDidResize reads the files back through those tags and loads
 * them again. A drop passes from performDragOperation, which notes source and target, to
 * _reallyDroppedItem, which carries it out later.
 */
#include "tessaray/views/TYIconViewMatrix.h"

#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYIconViewCell.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <algorithm>
#include <map>

namespace tessaray {

using platform::Ref;
using platform::ui::Cell;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;

namespace {
constexpr const char* kClass = "TYIconViewMatrix";

Ref<TYFileRep> asRep(const Ref<platform::Object>& object) { return std::dynamic_pointer_cast<TYFileRep>(object); }
}   // namespace

TYIconViewMatrix::TYIconViewMatrix(const Rect& frame) : TYIconMatrix(frame) {
    setCellClass(cellClassOf<TYIconViewCell>());
    const double width = static_cast<double>(platform::UserDefaults::standard().integer("TYShelfCellWidth"));
    setCellSize(Size{width, static_cast<double>(viewerGlobals().tyImageSize) + 28});
    setAutoresizingMask(platform::ui::ViewWidthSizable | platform::ui::ViewMinYMargin);
    setMode(platform::ui::MatrixMode::List);
    // The background shows only while a drag hovers over the matrix.
    setDrawsBackground(false);
    setBackgroundColor(selectedMatrixBckgdColor());
    setAutoscroll(true);
}

TYIconViewMatrix::~TYIconViewMatrix() { platform::log(4, kClass, "dealloc", ""); }

// The view is held weakly, so this is null both when no parent view was set and when it has gone;
// callers must accept null.
TYIconViewMatrix::RepRef TYIconViewMatrix::parentDirectoryRep() const {
    auto view = parentView();
    return view ? view->directoryRep() : nullptr;
}

TYIconViewMatrix::RepRef TYIconViewMatrix::defaultDropTarget() { return parentDirectoryRep(); }

// ---- the grid ---------------------------------------------------------------------------------------------

void TYIconViewMatrix::realignSelfForCount(int count) {
    // A count of 0 leaves rows and columns as they are and only sizes the frame, with the present
    // cell count standing in for the files.
    const bool keepGrid = count == 0;
    const Size cell = cellSize();
    auto manager = displayManager();
    const Size area = manager ? manager->fsViewSize() : frame().size;
    if (count <= 0) count = static_cast<int>(cells().size());
    // An area narrower than one cell still gets one column.
    int cols = cell.width > 0 ? static_cast<int>(area.width / cell.width) : 1;
    if (cols < 1) cols = 1;
    // Rounds up so that a partly filled last row counts: 12 files in an area 500 wide with cells
    // 100 wide give 5 columns and 2 + 1 = 3 rows.
    const int rows = count / cols + (count % cols ? 1 : 0);
    double height = double(rows) * cell.height + 50;
    const double width = area.width + 15;
    const bool resizing = manager && (manager->windowResizing() || manager->splitViewResizing());
    // Outside a live resize a short grid is stretched to 10 points less than the area: rows
    // needing 290 in an area of 600 give 590.
    if (!resizing && height < area.height) height = area.height - 10;
    if (!keepGrid) {
        // Cells are renewed only when the shape changes; otherwise the present ones are reused,
        // which is why loadFromArray resets the selection and file of every icon cell.
        if (numberOfRows() != rows || numberOfColumns() != cols) renewRows(rows, cols);
        iconRows_ = rows;
        iconCols_ = cols;
    }
    setFrameSize(Size{width, height});
}

TYIconViewMatrix::RepRef TYIconViewMatrix::loadFromArray(const std::vector<RepRef>& files, const Selection& selection) {
    const int count = static_cast<int>(files.size());
    auto* win = window();
    // Holds back window flushing during the refill; enableFlushWindow below must balance this, so
    // no return may come in between.
    if (win) win->disableFlushWindow();
    // For an empty list the grid keeps its shape, and the loop below then empties its icon cells.
    realignSelfForCount(count);
    removeAllToolTips();
    int index = 0;
    for (int row = 0; row < iconRows_; ++row)
        for (int col = 0; col < iconCols_; ++col, ++index) {
            auto cell = cellAtRow(row, col);
            auto* icon = iconCellOf(cell);
            if (!icon) continue;
            // The tag is the position in the list, counted row by row; windowDidResize relies on
            // it to recover the file order.
            cell->setTag(index);
            icon->selected(false);
            if (index < count)
                icon->fileRep(files[static_cast<std::size_t>(index)]);
            else
                icon->unloadFileRep();
        }
    // Must follow the fill, because cells are selected by the rep they show.
    auto answer = selectRep(selection, files);
    if (win) win->enableFlushWindow();
    return answer;
}

TYIconViewMatrix::RepRef TYIconViewMatrix::selectRep(const Selection& selection, const std::vector<RepRef>&) {
    deselectAllCells();
    if (selection.isArray) {
        for (const auto& rep : selection.reps) selectCellWithRep(rep);
        setNeedsDisplay();
        return nullptr;
    }
    if (!selection.rep) return nullptr;
    if (auto multiple = std::dynamic_pointer_cast<TYMultipleRep>(selection.rep)) {
        for (const auto& member : multiple->selectedArray()) selectCellWithRep(member);
        setNeedsDisplay();
        return selection.rep;
    }
    // The rep is answered also when no cell shows it: the view then asks the
    // manager to read the folder again.
    selectCellWithRep(selection.rep);
    setNeedsDisplay();
    return selection.rep;
}

void TYIconViewMatrix::windowDidResize(const Ref<platform::Object>&) {
    // Cell i shows file i of the view's list: the files shown, in order, are
    // the list the view loaded the grid from.
    std::map<int, RepRef> byTag;
    // The map sorts by tag, so the order of cells() does not matter; cells without a file are left
    // out.
    for (const auto& cell : cells())
        if (auto* icon = iconCellOf(cell); icon && icon->fileRep()) byTag[cell->tag()] = icon->fileRep();
    std::vector<RepRef> files;
    for (const auto& [tag, rep] : byTag) files.push_back(rep);
    // The selected reps are gathered before the call, since loading clears the selection of the
    // cells.
    loadFromArray(files, Selection(selectedReps()));
}

void TYIconViewMatrix::drawRect(platform::ui::GraphicsContext& context, const Rect& dirty) {
    TYIconMatrix::drawRect(context, dirty);
    // A long name of the only selected icon is drawn once more, over its
    // neighbours.
    TYIconCell* only = nullptr;
    int selectedCount = 0;
    for (const auto& cell : cells()) {
        auto* icon = dynamic_cast<TYIconCell*>(cell.get());
        if (icon && icon->fileRep() && icon->selected()) {
            ++selectedCount;
            only = icon;
        }
    }
    // A count of 1 guarantees that the pointer is set. This comes after the base drawing, or
    // neighbouring cells would cover the name; it is skipped while the icon has an editor.
    if (selectedCount == 1 && only->textCell() && !only->fEditor())
        only->textCell()->drawWithFrame(context, only->currentTextRect(), *this);
}

void TYIconViewMatrix::resetDisplays() { TYIconMatrix::resetDisplays(); }

void TYIconViewMatrix::updateDisplays() { TYIconMatrix::updateDisplays(); }

// ---- selection and clicks ------------------------------------------------------------------------------------

void TYIconViewMatrix::deselectAllCells() {
    for (const auto& cell : cells())
        if (auto* icon = iconCellOf(cell)) icon->selected(false);
    selectedCell_.reset();
    Matrix::deselectAllCells();
}

// Runs from the delayed click set up in mouseDown. A double click that opened the selection has
// set didDoubleClick_, which is used up here so that the selection survives; otherwise it shrinks
// to this cell.
void TYIconViewMatrix::multipleSelectionHit(const CellRef& cell) {
    if (didDoubleClick_) {
        didDoubleClick_ = 0;
        return;
    }
    if (!cell) return;
    deselectAllCells();
    selectedCell(cell, true);
    sendAction();
}

void TYIconViewMatrix::handleDoubleClick(const CellRef& cell) {
    platform::log(4, kClass, "handleDoubleClick:", "");
    TYIconMatrix::handleDoubleClick(cell);
}

void TYIconViewMatrix::loadPathWithRep(const RepRef&) { platform::log(4, kClass, "loadPathWithRep:", ""); }

void TYIconViewMatrix::mouseDown(const platform::ui::Event& event) {
    const unsigned flags = event.modifierFlags();
    const bool shift = (flags & platform::ui::ShiftKeyMask) != 0;
    const bool command = (flags & platform::ui::CommandKeyMask) != 0;
    const int clicks = event.clickCount();
    if (hasTerminated_) return;
    // Holds a reference until return, so that loading another folder from here cannot destroy the
    // matrix midway.
    auto keep = me();
    if (auto* win = window()) win->endEditingFor(this);

    Point at;
    int row = -1, col = -1;
    auto cell = cellHitWithEvent(event, &row, &col, &at);
    auto* icon = dynamic_cast<TYIconCell*>(cell.get());
    auto rep = icon ? icon->fileRep() : nullptr;
    auto manager = displayManager();

    // Statuses below -2 make the icon ignore presses: -3 returns here, -2 goes on.
    if (rep && static_cast<int>(rep->repStatus()) < -2) return;
    if (!cell && (shift || command)) return;

    // A plain click on one icon of a multiple selection: a drag of the
    // selection, or, unless a double click follows, that icon alone.
    if (flags == 0 && clicks == 1 && manager && manager->hasMultipleSelection() && icon && icon->selected()) {
        if (doDrag(event, cell)) return;
        // Weak, so that the waiting click does not keep the file alive; if it has gone, lock()
        // gives null, which cannot equal the non-null rep tested first.
        platform::Weak<TYFileRep> clicked = rep;
        performDelayedClick(cell, [this, clicked](const CellRef& c) {
            // Cells are reused by a reload: only the icon still showing the
            // clicked file is selected.
            auto* still = iconCellOf(c);
            if (!still || !still->fileRep() || still->fileRep() != clicked.lock()) return;
            multipleSelectionHit(c);
        });
        return;
    }

    didDoubleClick_ = 0;

    // A click on the name of the selected icon renames it.
    if (clicks == 1 && icon && icon->selected() && mouseInRect(at, icon->currentTextRect())) {
        if (!rep || rep->isReadOnly()) return;
        deselectAllCells();
        selectedCell(cell, true);
        display();
        icon->startEditing(&event);
        return;
    }
    // Reached only for an icon whose own selected flag is off, since the branch above returns in
    // every case.
    if (clicks == 1 && cell && cell == selectedIconCell() && icon && mouseInRect(at, icon->currentTextRect())) {
        icon->startEditing(&event);
        return;
    }

    // Empty place: the shown folder becomes current, and a press and drag
    // selects with a rubber band.
    if (!rep) {
        if (!shift) deselectAllCells();
        if (manager) manager->currentFileRep(parentDirectoryRep());
        doDrag(event, nullptr);
        if (isDrag_) selectCellsInRect(draggingRect_);
        return;
    }

    if (clicks > 1) {
        if (!rep->isLoadable()) return;
        auto site = fileSystemRep();
        // With nothing selected there is no selection to open: the folder
        // case follows.
        auto selection =
            TYMultipleRep::newWithReps(site ? site->multipleRepClass() : "TYMultipleRep", selectedReps(), site);
        if (selection && selection->isOpenable()) {
            selection->openDocumentInApp("");
            // Tells a delayed click still waiting from the first press to leave the selection
            // alone.
            didDoubleClick_ = 1;
        } else if (rep->isDirectory()) {
            if (manager) manager->cleanLoadRep(rep);
        }
        display();
        return;
    }
    if (clicks != 1) return;

    if (icon->selected()) {
        // Command on a selected icon takes it out, and the rep answered by removeToSelections
        // becomes current. Without Command the other selected icons are not deselected here, so
        // that the drag below can take them along.
        if (command) {
            auto current = removeToSelections(cell);
            if (manager) manager->currentFileRep(current);
        } else {
            selectedCell(cell, false);
        }
    } else if (shift || command) {
        auto current = addToSelections(cell);
        if (manager) manager->currentFileRep(current);
    } else {
        deselectAllCells();
        selectedCell(cell, true);
        if (manager) manager->currentFileRep(rep);
    }
    display();

    // A press on the icon itself may start a drag of the selection.
    const double side = viewerGlobals().tyImageSize;
    // The square ends at the icon rect's y origin and reaches one icon size back from it: origin y
    // 60 and size 48 give y from 12 to 60.
    const Rect square(icon->iconRect().origin.x, icon->iconRect().origin.y - side, icon->iconRect().size.width, side);
    if (mouseInRect(at, square)) {
        doDrag(event, nullptr);
        // After a drag the selection stays as dragged; the steps below would reduce or clear it.
        if (isDrag_) return;
    }

    if (rep->isLoadable()) {
        if ((flags & platform::ui::ControlKeyMask) && rep->isDirectory()) rep->invalidateStatus();
        // An extended selection must stop here, or the lines below would cut it to one icon.
        if (shift || command) return;
        deselectAllCells();
        selectedCell(cell, true);
        if (manager) manager->currentFileRep(rep);
    } else {
        deselectAllCells();
        selectedCell(nullptr);
        setNeedsDisplay();
    }
}

// ---- drops ---------------------------------------------------------------------------------------------------------

void TYIconViewMatrix::reflectOpenState() {
    // _drawnState remembers the isOpen_ value last applied, so repeated calls during a hover cost
    // no redraw.
    if (isOpen_ == _drawnState) return;
    _drawnState = isOpen_;
    setBackgroundColor(isOpen_ ? selectedMatrixBckgdColor() : platform::ui::Color::whiteColor());
    setDrawsBackground(isOpen_ != 0);
    setNeedsDisplay();
}

unsigned TYIconViewMatrix::draggingEntered(const TYDragFacts& info) {
    if (auto controller = viewerAppController()) controller->globalDragTarget(nullptr);
    isOpen_ = 0;
    reflectOpenState();
    // -1 matches neither open nor closed, so the next reflectOpenState applies its colours
    // whichever of the two isOpen_ is.
    _drawnState = -1;
    return TYIconMatrix::draggingEntered(info);
}

void TYIconViewMatrix::draggingExited(const TYDragFacts* info) {
    TYIconMatrix::draggingExited(info);
    isOpen_ = 0;
    reflectOpenState();
    _drawnState = -1;
    if (auto controller = viewerAppController()) controller->globalDragTarget(nullptr);
}

// Falls back to the shown folder when the controller has no target, and answers true before the
// drop is done, so the caller does not learn of a later failure.
bool TYIconViewMatrix::performDragOperation(const TYDragFacts&) {
    auto controller = viewerAppController();
    auto source = controller ? asRep(controller->globalDragSource()) : nullptr;
    auto target = controller ? asRep(controller->globalDragTarget()) : nullptr;
    if (!target) target = parentDirectoryRep();
    _dragSource = source;
    _dragTarget = target;
    viewerGlobals().tyDragRef.reset();
    // The drop is carried out after a short pause, so that the drag's end
    // has been dealt with first; nothing happens once the matrix is gone or
    // its site has terminated.
    performDeferredDrop(source, target, [this](const Ref<platform::Object>& s, const RepRef& t) {
        _dragSource = asRep(s);
        _dragTarget = t;
        _reallyDroppedItem();
    });
    return true;
}

// First closes the open look of the matrix and of the last visited cell. Then paths without a
// source rep are copied by the target, while a source rep goes through the cell or the manager.
void TYIconViewMatrix::_reallyDroppedItem() {
    auto keep = me();
    auto cell = cellForTag(lastVisitedCell_);
    auto* icon = iconCellOf(cell);
    isOpen_ = 0;
    reflectOpenState();
    _drawnState = -1;
    if (icon) {
        icon->isOpen(0);
        if (auto* drawn = dynamic_cast<TYIconCell*>(cell.get())) drawn->currentVersion(0);
    }
    auto controller = viewerAppController();
    const RepRef source = _dragSource, target = _dragTarget;
    const auto paths = controller ? controller->externalDraggedPaths() : std::vector<std::string>{};
    if (!source && !paths.empty()) {
        // Files from another program: moved within one volume of the local
        // site (the operation agreed while hovering), else copied.
        if (target)
            target->copyLocalPath(paths, target->isLocal() ? static_cast<int>(currentOp_)
                                                           : static_cast<int>(TYOpCode::LocalToRemotePrepare));
    } else if (target && target->isDirectory() && target->canAcceptFileDrop(source, false, nullptr)) {
        // The last visited cell takes the drop when there is one; otherwise the manager is given
        // source, target and operation.
        if (icon)
            icon->iconDropped(source);
        else if (auto manager = displayManager())
            manager->iconDropped(source, target, currentOp_);
    }
    isOpen_ = 0;
    // Paths left behind would make a later drop without a source look like one from another
    // program.
    if (controller) controller->clearDragPaths();
    _dragSource.reset();
    _dragTarget.reset();
}

}   // namespace tessaray

/*
 * Turns presses, delayed clicks and drags over the list into selections, edits and opened items.
 * mouseDown sorts each press: outside text it goes to doDrag and selectRowsInRect, otherwise to
 * the platform's handler or to one of two delayed actions. clickedRow_, clickedSelection_,
 * didDoubleClick_ and presses_ carry the state from a press to its delayed action, which looks its
 * rep up again because rows may have been renumbered. Selection results go to the display manager
 * or to the list view's cellClicked. The drag methods keep the application's drag state current,
 * and expandItem consults it before opening a folder.
 */
#include "tessaray/views/TYOutlineView.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/ui/Application.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYIconCell.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <cmath>
#include <cstdlib>

namespace tessaray {

using platform::Ref;
using platform::ui::Event;
using platform::ui::EventType;
using platform::ui::Point;
using platform::ui::Rect;

unsigned _dragMask = 0;

namespace {
// Both delayed actions use this delay, so a second click has the same time to turn either of them
// into a double click.
constexpr double kSingleClickDelay = 0.6;
constexpr double kOutlineLevelWidth = 22;
constexpr double kOutlineBaseWidth = 45;
}   // namespace

TYOutlineView::TYOutlineView() = default;

TYOutlineView::TYOutlineView(const Rect& frame) : OutlineView(frame) {}

// The same delegate is seen through two interfaces, here and in listView(). Either cast gives null
// for a delegate of another kind, and mouseDown then leaves the press to the platform.
TYOutlineDelegate* TYOutlineView::owner() const { return dynamic_cast<TYOutlineDelegate*>(delegate().get()); }

TYFSView* TYOutlineView::listView() const { return dynamic_cast<TYFSView*>(delegate().get()); }

Ref<TYDisplayManager> TYOutlineView::manager() const {
    auto* list = listView();
    return list ? list->displayManager() : nullptr;
}

TYOutlineView::RepRef TYOutlineView::repAtRow(int row) const {
    return std::dynamic_pointer_cast<TYFileRep>(itemAtRow(row));
}

void TYOutlineView::autoExpandItem(const Ref<platform::Object>&) {}

void TYOutlineView::expandItem(const Ref<platform::Object>& item, bool expandChildren) {
    // Besides this view's own drag, a drag source registered with the controller or recorded
    // external paths also block opening, so rows do not shift under the pointer during a drop.
    if (isDragging_) return;
    if (auto controller = viewerAppController()) {
        if (controller->globalDragSource() || !controller->externalDraggedPaths().empty()) return;
    }
    OutlineView::expandItem(item, expandChildren);
}

void TYOutlineView::selectAll(const Ref<platform::Object>& sender) {
    // The delegate is held for the length of the call. The platform's selectAll is not used: the
    // list view decides what selecting everything means, and without one nothing happens.
    auto keep = delegate();
    if (auto* list = listView()) list->selectAll(sender);
}

void TYOutlineView::_resizeOutlineColumn() {
    int deepest = 0;
    for (int r = 0; r < numberOfRows(); ++r) deepest = std::max(deepest, levelForRow(r));
    auto column = outlineTableColumn();
    if (!column) return;
    // The minimum is lowered to at most 45, the smallest width computed below, so it cannot exceed
    // the new width. With a deepest level of 2 the column becomes 22 * 2 + 45 = 89 wide; with no
    // rows it is 45.
    if (column->minWidth() > kOutlineBaseWidth) column->setMinWidth(kOutlineBaseWidth);
    column->setWidth(kOutlineLevelWidth * deepest + kOutlineBaseWidth);
}

// The row remembered by this class wins, because a delayed action runs when the platform's own
// click is already over and cellClicked still has to learn which row was meant.
int TYOutlineView::clickedRow() const { return clickedRow_ >= 0 ? clickedRow_ : OutlineView::clickedRow(); }

void TYOutlineView::deselectAll(const Ref<platform::Object>& sender) { OutlineView::deselectAll(sender); }

void TYOutlineView::selectRow(int row, bool extend) {
    auto* o = owner();
    // While clickedSelection_ is set, the platform's click handling cannot reduce a multiple
    // selection, so the whole selection can still be dragged. Code here that must select
    // regardless calls OutlineView::selectRow directly.
    if ((o && o->isExpanding()) || clickedSelection_) return;
    OutlineView::selectRow(row, extend);
}

void TYOutlineView::reloadData() {
    OutlineView::reloadData();
    // The remembered number may name another row after a reload. The reps kept for the delayed
    // actions survive, and are looked up again when those fire.
    clickedRow_ = -1;
}

// --- clicks -----------------------------------------------------------------------------

int TYOutlineView::isTextAtLocation(Point p, int row, int column) {
    auto k = columnAtIndex(column);
    if (k && k == outlineTableColumn()) return 2;
    std::optional<std::string> s;
    // The key joins row and column identifier, so row 3 of a column "size" is asked for as
    // "3:size". A cell whose text is not known or is empty counts as blank space.
    if (k && owner()) s = owner()->stringValueForKey(std::to_string(row) + ":" + k->identifier());
    if (!s || s->empty()) return 0;
    auto controller = viewerAppController();
    const auto font = controller ? controller->font() : platform::ui::Font::systemFont();
    // Only the drawn width of the text counts, not the cell: with a text 40 wide in a cell
    // starting at 200, x = 239 is on the text and x = 240 is not.
    return p.x - frameOfCellAtColumn(column, row).minX() < font.widthOfString(*s) ? 1 : 0;
}

void TYOutlineView::selectRowsInRect(const Rect& q) {
    auto keep = selfAs<TYOutlineView>();
    auto range = rowsInRect(q);
    // The old selection is dropped first, so the result is exactly the rows in the rectangle. The
    // reps are collected in row order along the way.
    OutlineView::deselectAll();
    TYFileRep::RepArray reps;
    for (int r = range.location; r < range.end(); ++r) {
        OutlineView::selectRow(r, true);   // the platform's selection, not the guarded one
        if (auto rep = repAtRow(r)) reps.push_back(rep);
    }
    auto m = manager();
    auto* list = listView();
    if (!m || !list) return;
    // Even a single row is wrapped in a TYMultipleRep. When no row gave a rep, the shown folder
    // itself becomes the current rep.
    if (!reps.empty())
        m->currentFileRep(TYMultipleRep::newWithReps<TYMultipleRep>(reps, list->fileSystemRep()));
    else
        m->currentFileRep(list->directoryRep());
}

int TYOutlineView::doDrag(const Event& down) {
    auto keep = selfAs<TYOutlineView>();
    auto& app = platform::ui::Application::shared();
    platform::ui::Window* win = window();
    const Point s = convertPointFromView(down.locationInWindow(), nullptr);
    int moved = 0;
    Rect q(0, 0, 0, 0);
    const unsigned mask =
        platform::ui::eventMask(EventType::LeftMouseUp) | platform::ui::eventMask(EventType::LeftMouseDragged);
    // This nested loop takes release and drag events straight from the application until the
    // button comes up, so mouseDown does not continue before the gesture is over.
    while (auto next = app.nextEvent(mask, platform::ui::Application::DistantFuture, true)) {
        const Event& e = *next;
        if (e.type() == EventType::LeftMouseDragged) {
            moved = 1;
            const Point p = convertPointFromView(e.locationInWindow(), nullptr);
            const int dx = int(p.x) - int(s.x);
            const int dy = int(p.y) - int(s.y);
            // A move of one point or less in both directions leaves the band unchanged, although
            // it already counts as moved.
            if (std::abs(dx) <= 1 && std::abs(dy) <= 1) continue;
            // The band needs a positive size whichever way the mouse goes: from x = 100 to x = 60,
            // dx is -40, giving origin 60 and width 40. The vertical part works likewise.
            if (dx < 0)
                q.origin.x = s.x + dx, q.size.width = -dx;
            else
                q.origin.x = s.x, q.size.width = dx;
            if (dy < 0)
                q.origin.y = p.y, q.size.height = -dy;
            else
                q.origin.y = s.y, q.size.height = dy;
            // A purely horizontal or vertical drag would give an empty rectangle; one point of
            // thickness lets it still be drawn and cover rows.
            if (q.size.width == 0) q.size.width = 1;
            if (q.size.height == 0) q.size.height = 1;
            if (!win) continue;
            // The order matters: the pixels under the previous band go back first, then the list
            // may scroll, then the pixels under the new band are saved before it is stroked.
            // Scrolling earlier would restore old pixels over moved rows.
            if (win->hasCachedImage()) win->restoreCachedImage();
            if (!visibleRect().contains(Rect(p.x, p.y, 1, 1))) scrollRowToVisible(rowAtPoint(p));
            const Rect inWindow = convertRectToView(q, nullptr);
            win->cacheImageInRect(inWindow);
            win->drawInOverlay([inWindow](platform::ui::GraphicsContext& context) {
                context.strokeRect(inWindow, platform::ui::Color::black());
            });
        } else {
            // After a band its release ends here with what came before it;
            // a press that did not move gives the release back to the platform.
            if (moved)
                app.discardEvents(platform::ui::Application::AnyEventMask, e);
            else
                app.postEvent(e, true);
            break;
        }
    }
    if (win && win->hasCachedImage()) win->discardCachedImage();
    if (moved) setNeedsDisplay();
    selectRowsInRect(q);
    return moved;
}

void TYOutlineView::mouseDown(const Event& e) {
    // Handlers called below may drop the view or its delegate, so both are held until the press
    // has been dealt with.
    auto keep = selfAs<TYOutlineView>();
    auto keepOwner = delegate();
    auto* o = owner();
    auto* list = listView();
    if (!o || !list) {
        OutlineView::mouseDown(e);
        return;
    }
    const Point p = convertPointFromView(e.locationInWindow(), nullptr);
    const int c = columnAtPoint(p);
    const unsigned f = e.modifierFlags() & platform::ui::DeviceIndependentModifierFlagsMask;
    const bool shift = (f & platform::ui::ShiftKeyMask) != 0;
    const bool commandOnly = f == platform::ui::CommandKeyMask;
    const bool single = e.clickCount() == 1;

    clickedRow_ = rowAtPoint(p);
    const int t = isTextAtLocation(p, clickedRow_, c);
    // The row needs its own test, since a point in the outline column yields 2 even below the last
    // row.
    if (t <= 0 || clickedRow_ < 0) {
        if (window()) window()->endEditingFor(this);
        OutlineView::deselectAll();
        // Until the band selects something, the current rep falls back to the folder of the
        // current viewer, or to the list's folder when there is no viewer.
        if (auto m = manager()) {
            auto viewer = m->currentViewer();
            m->currentFileRep(viewer ? viewer->directoryRep() : list->directoryRep());
        }
        clickedRow_ = -1;
        doDrag(e);
        return;
    }

    // A double click on the selected row while its name is being edited
    // opens the rep.
    auto site = list->fileSystemRep();
    // If the rep cannot be opened, the editing has still ended and the press continues below as an
    // ordinary double click.
    if (e.clickCount() == 2 && site && site->isEditing() && isRowSelected(clickedRow_)) {
        auto rep = repAtRow(clickedRow_);
        if (window()) window()->endEditingFor(nullptr);
        if (rep && rep->isOpenable()) {
            setNeedsDisplay();
            rep->openDocumentInApp("");
            return;
        }
    }

    // The modifiers must be exactly Command, so Command with Shift takes the ordinary path. The
    // selection is changed past the guard in selectRow, and clickedRow_ is cleared only after
    // cellClicked has had the chance to read it.
    if (commandOnly && single) {
        if (window()) window()->endEditingFor(nullptr);
        if (isRowSelected(clickedRow_))
            OutlineView::deselectRow(clickedRow_);
        else
            OutlineView::selectRow(clickedRow_, true);
        setNeedsDisplay();
        list->cellClicked(self());
        clickedRow_ = -1;
        return;
    }

    ++presses_;
    // A plain click on the one selected row may be the slow second click
    // that renames it; a double click opens instead.
    const bool onSoleSelection = f == 0 && single && isRowSelected(clickedRow_) && numberOfSelectedRows() == 1;
    // This is set for a single selected row as well as for several. It closes the guard in
    // selectRow before the platform's handler runs.
    clickedSelection_ = (f == 0 && single && isRowSelected(clickedRow_)) ? 1 : 0;
    didDoubleClick_ = e.clickCount() == 2 ? 1 : 0;
    // On a multiple selection the double click acts on all of it. didDoubleClick_ stays set, which
    // makes the action still waiting from the first click give up.
    if (didDoubleClick_ && isRowSelected(clickedRow_)) {
        auto m = manager();
        if (m && m->hasMultipleSelection()) {
            o->cellDoubleClickedAction(self());
            return;
        }
    }

    // The flag is raised only around the platform's handling. Whether the list expanded a folder
    // meanwhile is read afterwards and then cleared, because a set isExpanding would keep
    // selectRow blocked.
    o->needLocalDirectoryUpdate(1);
    OutlineView::mouseDown(e);
    o->needLocalDirectoryUpdate(0);
    const int expanding = o->isExpanding();
    o->isExpanding(0);

    // draggingSourceOperationMaskForLocal set this during the platform's handling, so the press
    // became a drag: the selection stays, and clearing the flag lets folders open again.
    if (isDragging_) {
        isDragging_ = 0;
    } else if (!shift && single && !expanding && o->selectedReps().size() == 1 && clickedRow_ >= 0) {
        // The direct call is needed because clickedSelection_ may still block selectRow.
        OutlineView::selectRow(clickedRow_, false);
        auto rep = repAtRow(clickedRow_);
        if (auto m = manager(); m && rep) m->currentFileRep(rep);
        // The name is edited once no second click has made this a double
        // click; whether it may be edited is asked then (the question marks
        // the site as editing).
        if (onSoleSelection && rep && columnAtIndex(c) && !rep->isReadOnly()) {
            // The rep and the press number are saved instead of the row, so slowClickHit can find
            // the row after a reload and notice a later press.
            slowClickRep_ = rep;
            slowClickColumn_ = c;
            slowClickPress_ = presses_;
            perform(*this, platform::Selector::method<TYOutlineView>("slowClickHit:", &TYOutlineView::slowClickHit),
                    nullptr, kSingleClickDelay, true);
        }
    } else if (clickedSelection_) {
        // Returning here leaves clickedRow_ and clickedSelection_ set, so selectRow stays blocked
        // until multipleSelectionHit clears them.
        clickedRep_ = repAtRow(clickedRow_);
        perform(
            *this,
            platform::Selector::method<TYOutlineView>("multipleSelectionHit:", &TYOutlineView::multipleSelectionHit),
            nullptr, kSingleClickDelay, false);
        return;
    }
    clickedRow_ = -1;
    clickedSelection_ = 0;
}

void TYOutlineView::multipleSelectionHit(const Ref<platform::Object>&) {
    auto keep = selfAs<TYOutlineView>();
    // The guard is lifted before any early return; otherwise later selections would stay blocked.
    clickedSelection_ = 0;
    RepRef rep = std::move(clickedRep_);
    clickedRep_.reset();
    if (didDoubleClick_) {
        didDoubleClick_ = 0;
        return;
    }
    // The rep, not the row number: a reload in between renumbers the rows.
    const int row = rep ? rowForItem(rep) : -1;
    if (row < 0) {
        clickedRow_ = -1;
        return;
    }
    OutlineView::selectRow(row, false);
    setNeedsDisplay();
    // cellClicked can ask for the clicked row, so it is set for just that call.
    clickedRow_ = row;
    auto keepOwner = delegate();
    if (auto* list = listView()) list->cellClicked(self());
    clickedRow_ = -1;
}

void TYOutlineView::slowClickHit(const Ref<platform::Object>&) {
    auto keep = selfAs<TYOutlineView>();
    RepRef rep = std::move(slowClickRep_);
    slowClickRep_.reset();
    // Another press since (a double click, a click elsewhere) or a changed
    // selection: nothing is edited.
    if (!rep || presses_ != slowClickPress_ || numberOfSelectedRows() != 1) return;
    // The row must still exist and be selected: the single selected row may by now be another one.
    const int row = rowForItem(rep);
    if (row < 0 || !isRowSelected(row)) return;
    auto column = columnAtIndex(slowClickColumn_);
    auto* d = dynamic_cast<platform::ui::OutlineViewDelegate*>(delegate().get());
    // The delegate is asked last because its answer has the side effect of marking the site as
    // editing, which must not happen when an earlier test fails.
    if (!column || rep->isReadOnly() || !d || !d->shouldEditTableColumn(*this, *column, rep)) return;
    editColumn(slowClickColumn_, row, nullptr, true);
}

Ref<platform::ui::Menu> TYOutlineView::menuForEvent(const Event& event) {
    const Point p = convertPointFromView(event.locationInWindow(), nullptr);
    RepRef rep = repAtRow(rowAtPoint(p));
    if (!rep) return nullptr;
    auto m = manager();
    if (m) {
        // A row inside the current multiple selection gets the menu for the whole selection; a row
        // outside it gets the menu for its own rep, and the selection is left alone.
        auto current = m->currentFileRep();
        if (auto multiple = std::dynamic_pointer_cast<TYMultipleRep>(current); multiple && multiple->includesRep(rep))
            rep = multiple;
    }
    auto controller = viewerAppController();
    return controller ? controller->menuForRep(rep, m, selfAs<platform::ui::View>()) : nullptr;
}

// --- drags ------------------------------------------------------------------------------

void TYOutlineView::draggedImage_endedAt_operation(const Ref<platform::ui::Image>& image, Point screenPoint,
                                                   int operation) {
    // The end of the drag is passed on only when the data source is itself a view; otherwise it is
    // dropped here.
    auto source = dataSource();
    if (auto* view = dynamic_cast<platform::ui::View*>(source.get()))
        view->draggedImage_endedAt_operation(image, screenPoint, operation);
}

bool TYOutlineView::performDragOperation(platform::ui::DraggingInfo& info) {
    auto keep = selfAs<TYOutlineView>();
    // The platform's result is not used: the drop is reported as accepted, and the drag token kept
    // by draggingEntered is released.
    OutlineView::performDragOperation(info);
    viewerGlobals().tyDragRef.reset();
    return true;
}

int TYOutlineView::draggingEntered(platform::ui::DraggingInfo& info) {
    auto keep = selfAs<TYOutlineView>();
    const platform::Value list = info.draggingPasteboard().propertyListForType(platform::ui::FilenamesPboardType);
    std::vector<std::string> paths;
    // The pasteboard may hold one path as a string or several as an array; any other type leaves
    // the list empty.
    if (list.isString()) paths.push_back(list.stringValue());
    for (std::size_t i = 0; i < list.count() && list.type() == platform::Value::Type::Array; ++i)
        paths.push_back(list.at(i).stringValue());
    auto controller = viewerAppController();
    auto* view = listView();
    auto site = view ? view->fileSystemRep() : nullptr;
    // The drag token is kept only for a drag from within the program over a site that is not
    // local.
    if (controller && site && !site->isLocal() && controller->globalDragSource()) {
        if (auto token = platform::ui::currentDragToken())
            viewerGlobals().tyDragRef = platform::make<TYDragTokenObject>(token);
    }
    if (controller) {
        controller->globalDragTarget(nullptr);
        // Without a source in the program the drag comes from outside. It is refused when it
        // carries no file names; otherwise its paths are recorded, which also makes expandItem
        // refuse.
        if (!controller->globalDragSource()) {
            if (paths.empty()) return 0;
            controller->externalDraggedPaths(paths);
        }
    }
    OutlineView::draggingEntered(info);
    currentOp_ = platform::ui::DragOperationGeneric;
    return platform::ui::DragOperationGeneric;
}

int TYOutlineView::draggingUpdated(platform::ui::DraggingInfo& info) {
    auto keep = selfAs<TYOutlineView>();
    // The mask is written before the base class runs, so a drop validation made during that call
    // reads the value of this update.
    _dragMask = unsigned(info.draggingSourceOperationMask());
    currentOp_ = unsigned(OutlineView::draggingUpdated(info));
    return int(currentOp_);
}

int TYOutlineView::draggingSourceOperationMaskForLocal(bool local) {
    // Being asked for the mask is taken as the sign that a drag has begun from this view;
    // mouseDown reads the flag after the platform's handler returns.
    isDragging_ = 1;
    return local ? platform::ui::DragOperationEvery : platform::ui::DragOperationGeneric;
}

}   // namespace tessaray

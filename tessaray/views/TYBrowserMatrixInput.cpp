// The interactive side of a browser column: clicks that select, load, open
// and start renaming; the deferred click on a member of a multiple
// selection; renaming in place with the window's field editor; the drag
// and drop answers that differ from the icon matrix's.
#include "tessaray/views/TYBrowserMatrix.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/Log.h"
#include "platform/core/ShownText.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYBrowserScrollView.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYImage.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <cmath>

namespace tessaray {

namespace ui = platform::ui;
using platform::Ref;
using ui::Cell;
using ui::Event;
using ui::EventType;
using ui::Point;
using ui::Rect;
using ui::Size;

namespace {

constexpr const char* kClass = "TYBrowserMatrix";
// Only these four keys change what a click does. Other flag bits, such as caps lock, are masked
// off, so a press with caps lock on still counts as a plain click.
constexpr unsigned kModifierKeys = ui::ShiftKeyMask | ui::ControlKeyMask | ui::AlternateKeyMask | ui::CommandKeyMask;

void logCall(const char* operation) {
    if (platform::logEnabled(3)) platform::log(3, kClass, operation, "");
}

// Accepts a null site, so callers can pass fileSystemRep() unchecked. The flag becomes 1 only at
// the end of startingEditingInCell's set-up, and goes back to 0 on a press, on a missing editor or
// when the edit ends.
void markEditing(const Ref<TYFileSystemRep>& site, int flag) {
    if (site) site->isEditing(flag);
}

}   // namespace

// ---- mouse and keys ----------------------------------------------------------------------------------------

void TYBrowserMatrix::mouseDown(const Event& event) {
    // Read before editedCell_ is cleared below. The double-click branch needs it to know that the
    // press before this one had opened a name for editing.
    const bool wasEditing = editedCell_ != nullptr;
    auto manager = displayManager();
    if (!manager) return;
    auto keep = me();

    Point at = convertPointFromView(event.locationInWindow(), nullptr);
    const double width = std::trunc(bounds().size.width);
    // A point right of the truncated width is moved left by one width before the row is looked up:
    // with a width of 200, x = 230 becomes 30. The icon and text tests below use the moved point
    // too.
    if (at.x > width) at.x -= width;
    int row = -1, col = -1;
    const bool onRow = getRowColumnForPoint(at, &row, &col);
    CellRef cell = onRow ? cellAtRow(row, col) : nullptr;
    auto* browserCell = dynamic_cast<TYBrowserCell*>(cell.get());
    // A row that carries no rep is treated as no cell, yet onRow stays true. A plain press there
    // still goes to trackClick and does not count as a press below the last row.
    if (!browserCell || !browserCell->fileRep()) cell.reset(), browserCell = nullptr;
    const unsigned modifiers = event.modifierFlags() & kModifierKeys;

    // Leaves before anything is touched: a press with a modifier that hits no item keeps the
    // selection, the running edit and pressedRep_ as they were.
    if (modifiers && !cell) return;
    // A press on no item stores null, which makes draggedFileRep fall back to the selection
    // instead of using the item of an earlier press.
    pressedRep_ = browserCell ? browserCell->fileRep() : RepRef();

    auto controller = viewerAppController();
    if (controller) controller->currentDisplayID(manager->displayID());
    auto site = fileSystemRep();
    markEditing(site, 0);

    // A click on a selected member of a multiple selection waits: it may
    // become a drag, or a double click may follow.
    if (!modifiers && event.clickCount() == 1 && manager->hasMultipleSelection() && browserCell &&
        browserCell->selected()) {
        // Tried while the whole selection still stands, so that a drag from one member can carry
        // all of them. Only when no drag came of it is the click put off.
        if (doDrag(event, cell)) return;
        // Nothing when the rows were refilled meanwhile (their cells are reused).
        platform::Weak<TYBrowserMatrix> weak = std::static_pointer_cast<TYBrowserMatrix>(self());
        const auto reloads = reloads_;
        performDelayedClick(cell, [weak, reloads](const CellRef& hit) {
            auto column = weak.lock();
            if (column && column->reloads_ == reloads) column->multipleSelectionHit(hit);
        });
        return;
    }

    editedCell_.reset();
    // cellClicked passes the column to the browser view only while this is nonzero, so it has to
    // be set before trackClick sends the action.
    canLoad_ = 1;
    ui::Window* win = window();
    if (win) win->endEditingFor(nullptr);
    // This only queues the refill. The cell, row and column found above therefore stay usable for
    // the rest of this press.
    refillHeldRows();
    lastModifiers_ = event.modifierFlags();

    if (event.clickCount() >= 2) {
        if (modifiers) return;
        if (cell) {
            if (auto rep = selectionAsRep(); rep && rep->isOpenable()) rep->openDocumentInApp("");
        }
        // Tells a deferred click to give up. Example: press one on a selected member schedules
        // multipleSelectionHit; press two has click count 2, opens the whole selection and sets
        // the flag; the deferred hit then finds it and leaves the selection alone.
        didDoubleClick_ = 1;
        if (wasEditing && browserCell) loadDirectoryFrom(directoryRep_, browserCell->fileRep());
        if (win) {
            win->endEditingFor(nullptr);
            win->makeFirstResponder(this);
        }
        return;
    }
    didDoubleClick_ = 0;

    if (browserCell) {
        const Rect frame = cellFrameAtRow(row, col);
        const double h = frame.size.height;
        // The row is split at its height. For a row 18 high and 200 wide at x = 0, the icon square
        // covers 0 to 18 and the text area starts at 18 and is 180 wide, with 2 points left free
        // at the right.
        const Rect iconSquare(frame.origin.x, frame.origin.y, h, h);
        const Rect textArea(frame.origin.x + h, frame.origin.y, frame.size.width - h - 2, h);
        const unsigned held = lastModifiers_ & kModifierKeys;
        // The icon starts a drag with no modifier or with Command alone; Shift, Control or Option
        // leave the press to the selection code. When doDrag answers false, the press goes on as
        // an ordinary click.
        if ((held == ui::CommandKeyMask || held == 0) && iconSquare.contains(at)) {
            if (doDrag(event, cell)) return;
        }
        auto rep = browserCell->fileRep();
        // Renaming starts only on the item that is already current, so one click selects and a
        // later one edits. A read-only item ends the press here, with nothing reselected or
        // reloaded.
        if (!modifiers && textArea.contains(at) && rep == manager->currentFileRep()) {
            if (rep->isReadOnly()) return;
            // Only the drawn name counts, not the blank part after it. With the text area at 18
            // and a name 60 wide, x = 70 starts the edit, while x = 90 goes on to trackClick.
            if (at.x <= textArea.origin.x + font().widthOfString(browserCell->stringValue())) {
                startEditingInCell(cell, &event);
                return;
            }
        }
    }

    if (cell || modifiers || onRow) {
        // Both hold the masked flag bit, not 0 or 1, and are set only for the duration of
        // trackClick, where the selecting and the action take place. A plain click empties the
        // selection first; Shift or Command keeps it to be extended.
        shiftKeyDown_ = lastModifiers_ & ui::ShiftKeyMask;
        commandKeyDown_ = lastModifiers_ & ui::CommandKeyMask;
        if (!shiftKeyDown_ && !commandKeyDown_) deselectAllCells();
        lastPosition_ = clipOriginY();
        trackClick(event);
        shiftKeyDown_ = 0;
        commandKeyDown_ = 0;
        return;
    }

    // Below the last row: the column's folder becomes current.
    if (!modifiers && win && win->isMainWindow() && win->isKeyWindow() && directoryRep_)
        manager->loadRep(directoryRep_);
}

// Runs its own event loop until the button is released. The calls name Matrix explicitly because
// the column's own mouseDragged does nothing, and both ways out send a mouseUp, so the tracking
// begun by mouseDown is closed.
void TYBrowserMatrix::trackClick(const Event& event) {
    Matrix::mouseDown(event);
    auto& app = ui::Application::shared();
    const unsigned mask = ui::eventMask(EventType::LeftMouseUp) | ui::eventMask(EventType::LeftMouseDragged);
    for (;;) {
        auto next = app.nextEvent(mask, ui::Application::DistantFuture, true);
        if (!next) {
            // The button is up and its release already went: end the click here.
            Event up = Event::mouse(EventType::LeftMouseUp, event.locationInWindow(), event.modifierFlags(),
                                    event.clickCount(), window());
            Matrix::mouseUp(up);
            return;
        }
        if (next->type() == EventType::LeftMouseDragged) {
            Matrix::mouseDragged(*next);
            continue;
        }
        Matrix::mouseUp(*next);
        return;
    }
}

// Narrows a multiple selection to the row that was hit and loads it through cellClicked. If a
// double click came in between, it only uses up the flag.
void TYBrowserMatrix::multipleSelectionHit(const CellRef& cell) {
    if (didDoubleClick_) {
        didDoubleClick_ = 0;
        return;
    }
    deselectAllCells();
    selectCell(cell);
    if (cell) cell->setHighlighted(true);
    cellClicked(self());
}

// The sender is ignored. What the browser view answers becomes the rep to be selected, and since
// that is held weakly, the result is null when there is none or it has gone.
TYBrowserMatrix::RepRef TYBrowserMatrix::cellClicked(const Ref<platform::Object>&) {
    if (canLoad_) {
        if (auto view = browserView()) repToBeSelected(view->cellClicked(self()));
    }
    setNeedsDisplay();
    return repToBeSelected();
}

void TYBrowserMatrix::keyDown(const Event& event) {
    if (auto* win = window()) win->keyDown(event);
}

void TYBrowserMatrix::keyUp(const Event& event) {
    if (auto* win = window()) win->keyUp(event);
}

TYBrowserMatrix::RepRef TYBrowserMatrix::selectionAsRep() const {
    const auto reps = selectedReps();
    if (reps.empty()) return nullptr;
    if (reps.size() == 1) return reps.front();
    auto site = fileSystemRep();
    auto multiple = TYMultipleRep::newWithReps(site ? site->multipleRepClass() : "TYMultipleRep", reps, site);
    if (multiple && directoryRep_) multiple->parent(directoryRep_);
    return multiple;
}

// ---- renaming in place ------------------------------------------------------------------------------------

void TYBrowserMatrix::startEditRepName(const RepRef& rep) {
    // Brings the rows up to date before the search, since the rep may be newer than they are. A
    // rep that has no row after this is ignored without a message.
    updateDisplays();
    for (int i = 0; i < numberOfRows(); ++i) {
        auto* cell = rowCell(i);
        if (!cell || cell->fileRep() != rep) continue;
        deselectAllCells();
        selectCellAtRow(i, 0);
        if (cell) cell->selected(true);
        scrollVisible(i - 1);
        setNeedsDisplay();
        startEditingInCell(cellAtRow(i, 0), nullptr);
        return;
    }
}

void TYBrowserMatrix::startEditingInCell(const CellRef& cell, const Event* event) {
    auto* row = dynamic_cast<TYBrowserCell*>(cell.get());
    if (!displayManager() || !row) return;
    int r = -1, c = -1;
    // Also the guard against a cell that is no longer part of the matrix: without a row and column
    // there is no frame to edit in.
    if (!getRowColumnOfCell(cell.get(), &r, &c)) return;
    auto site = fileSystemRep();

    const Rect frame = cellFrameAtRow(r, c);
    const double h = frame.size.height;
    const Point origin{frame.origin.x + h, frame.origin.y};
    const double available = bounds().size.width - h - 2;

    ui::Window* win = window();
    ui::FieldEditor* editor = win ? win->fieldEditor(true, this) : nullptr;
    if (!editor) {
        platform::logLine(0, "ERROR: Could not get window text editor");
        markEditing(site, 0);
        return;
    }
    // Set only once an editor was obtained, so a failure above leaves no edit pending.
    // textDidEndEditing finds the row through it and undoes the four settings below.
    editedCell_ = cell;
    row->setSelectable(true);
    row->setEditable(true);
    row->setWraps(true);
    row->setScrollable(false);
    // The row may show a name shortened to fit the column; the edit has to start from the whole
    // one, or the shortened text would become the new name.
    row->setStringValue(row->realStringValue());

    Rect narrowed = bounds();
    narrowed.size.width = available;
    const Size needed = row->cellSizeForBounds(narrowed);
    // With 180 points available, a name needing 120 gets an editor 182 wide, and one needing 180
    // or more gets exactly what it needs.
    const double editWidth = needed.width < available ? available + 2 : needed.width;
    const double editHeight = needed.height;
    const Rect editFrame(origin.x, origin.y, editWidth, editHeight);
    auto delegate = self();
    if (event)
        row->editWithFrame(editFrame, *this, editor, delegate, event);
    else
        row->selectWithFrame(editFrame, *this, editor, delegate, 0, static_cast<int>(row->realStringValue().size()));

    editor->setHorizontallyResizable(false);
    editor->setVerticallyResizable(true);
    editor->setDrawsBackground(true);
    if (needed.height > cellSize().height + 5)
        editor->setBackgroundColor(ui::Color::white(0.9, 1.0));
    else
        editor->setBackgroundColor(viewerGlobals().ctlBckgdColor);
    editor->setMinSize(Size{editWidth, editHeight});
    editor->setMaxSize(Size{available, bounds().size.height});
    editor->setAllowsUndo(true);
    editor->setConstrainedFrameSize(Size{editWidth, editHeight});
    editor->setHeightTracksTextView(true);
    editor->setWidthTracksTextView(false);
    editor->selectAll();
    markEditing(site, 1);
}

void TYBrowserMatrix::textDidChange(ui::FieldEditor& editor) {
    // A taller text grows the column downwards, the editor grey once the
    // name needs more than the row height + 5 points.
    if (editor.textSize(editor.frame().size.width).height > cellSize().height + 5)
        editor.setBackgroundColor(ui::Color::white(0.9, 1.0));
    // The editor's lower edge: at y = 180 with a height of 40 the column needs 220, so one 200
    // high grows to 220. It is not made smaller here.
    const double needed = editor.frame().origin.y + editor.frame().size.height;
    if (needed > frame().size.height) setFrameSize(Size{frame().size.width, needed});
}

void TYBrowserMatrix::textDidEndEditing(ui::FieldEditor& editor) {
    const std::string edited = editor.string();
    auto* row = dynamic_cast<TYBrowserCell*>(editedCell_.get());
    if (!directoryRep_ || !row) return;
    markEditing(fileSystemRep(), 0);
    row->setSelectable(false);
    row->setEditable(false);
    row->setScrollable(false);
    row->setWraps(false);
    auto rep = row->fileRep();
    if (!rep) {
        editedCell_.reset();
        refillHeldRows();
        return;
    }
    // Bytes of the name that are not UTF-8 were edited as their shown form.
    const std::string newName = platform::bytesForShownText(rep->filename(), edited);
    // The tests run in this order so that an empty or unchanged name never reaches changeNameTo.
    // If the change is refused, the row goes back to the old name.
    const bool renamed = !newName.empty() && newName != rep->filename() && rep->changeNameTo(newName);
    // The new name shows until the rename changes the listing.
    const std::string shown = renamed ? newName : rep->filename();
    // The cell displays the readable form, while the real value keeps the name's own bytes, from
    // which the next edit starts.
    row->setStringValue(platform::shownText(shown));
    row->realStringValue(shown);
    repToBeSelected(rep);
    setNeedsDisplay();
    editedCell_.reset();
    currentVersion_ = 0;
    editor.setHeightTracksTextView(false);
    editor.setWidthTracksTextView(false);
    // Loops over a copy, since removing a view changes the column's own list. A view left behind
    // would also make draggingEntered and draggingUpdated turn down drags.
    const auto views = subviews();
    for (const auto& view : views) view->removeFromSuperview();
    // A rename refills the rows when its listing comes; without one, a
    // refill that waited for the edit comes now.
    if (renamed)
        refillHeld_ = false;
    else
        refillHeldRows();
}

void TYBrowserMatrix::refillHeldRows() {
    if (!refillHeld_) return;
    // Cleared before queueing, so that a second call does not queue another update. The update is
    // queued because callers may still be working with the present cells, and the weak reference
    // lets the column go away first.
    refillHeld_ = false;
    currentVersion_ = 0;
    platform::Weak<TYBrowserMatrix> weak = std::static_pointer_cast<TYBrowserMatrix>(self());
    queueSelector(*this, platform::Selector::function("updateDisplays", [weak] {
        if (auto column = weak.lock()) column->updateDisplays();
    }));
}

// ---- drag and drop ------------------------------------------------------------------------------------------

TYBrowserMatrix::CellRef TYBrowserMatrix::cellHitAtLocation(Point point, int* row, int* col, bool) {
    int r = -1, c = -1;
    if (!getRowColumnForPoint(point, &r, &c)) return nullptr;
    // Row and column are written even when the point turns out to lie in the blank part and the
    // answer is null.
    if (row) *row = r;
    if (col) *col = c;
    auto cell = cellAtRow(r, c);
    auto* browserCell = dynamic_cast<TYBrowserCell*>(cell.get());
    if (!browserCell) return nullptr;
    const Rect frame = cellFrameAtRow(r, c);
    // For a row 18 high and a name 60 wide the reach is 18 + 60 + 3 = 81 points: 81 from the left
    // edge still hits the cell, 82 does not.
    const double reach = frame.size.height + browserCell->font().widthOfString(browserCell->stringValue()) + 3;
    return point.x - frame.origin.x <= reach ? cell : nullptr;
}

TYBrowserMatrix::RepRef TYBrowserMatrix::draggedFileRep() {
    // Drops the picture of the previous drag; if none is found below, selectedImage falls back to
    // the icon matrix's own.
    draggedImage_.reset();
    if (!displayManager()) return nullptr;
    // The item pressed, unless it is one of the selection: then the selection.
    const auto selected = selectedReps();
    if (auto rep = pressedRep_.lock(); rep && std::find(selected.begin(), selected.end(), rep) == selected.end()) {
        if (auto icon = TYImage::fromObject(rep->fileIcon())) draggedImage_ = icon->image();
        return rep;
    }
    auto rep = selectionAsRep();
    if (rep) {
        auto icon = TYImage::fromObject(rep->fileIcon());
        if (!icon) icon = TYImage::doc();
        if (icon && icon->image()) draggedImage_ = icon->image()->scaledTo(Size{16, 16});
    }
    return rep;
}

Ref<ui::Image> TYBrowserMatrix::selectedImage() {
    if (draggedImage_) return draggedImage_;
    return TYIconMatrix::selectedImage();
}

unsigned TYBrowserMatrix::draggingEntered(const TYDragFacts& info) {
    logCall("draggingEntered:");
    // The field editor sits in the column as a subview, so a drag is turned down while a name is
    // being edited.
    if (!displayManager() || !directoryRep_ || !subviews().empty()) return TYDragOperationNone;
    return TYIconMatrix::draggingEntered(info);
}

unsigned TYBrowserMatrix::draggingUpdated(const TYDragFacts& info) {
    logCall("draggingUpdated:");
    if (!displayManager() || !directoryRep_ || !subviews().empty()) return TYDragOperationNone;
    return TYIconMatrix::draggingUpdated(info);
}

bool TYBrowserMatrix::performDragOperation(const TYDragFacts& info) {
    logCall("performDragOperation:");
    // The drag reference and the open mark are cleared before the checks, so they go even when the
    // drop is refused.
    viewerGlobals().tyDragRef.reset();
    isOpen_ = 0;
    auto controller = viewerAppController();
    if (!displayManager() || !controller || !controller->globalDragTarget()) return false;
    for (const auto& cell : cells())
        if (auto* icon = dynamic_cast<TYIconCellInterface*>(cell.get())) icon->isOpen(0);
    setNeedsDisplay();
    // The scroll view carries out the drop. Without one of this type the drop is answered with
    // false.
    auto* scroll = dynamic_cast<TYBrowserScrollView*>(scrollView_);
    return scroll ? scroll->performDrop(info) : false;
}

void TYBrowserMatrix::reflectOpenState() {
    logCall("reflectOpenState");
    if (auto* scroll = dynamic_cast<TYBrowserScrollView*>(scrollView_)) scroll->reflectOpenState();
}

}   // namespace tessaray

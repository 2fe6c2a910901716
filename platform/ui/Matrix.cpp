/*
 * Keeps a grid of equal-sized cells in one row-major vector and turns mouse and key events into
 * selection changes and actions. What is selected lives in the cells themselves, as highlight or
 * state depending on the mode, while selRow_ and selCol_ name the one cell whose action is sent
 * and anchor_ holds the flat index that ranges grow from. A press starts tracking, drags update
 * the selection or highlight, and the release sends the action. Edits to the grid have to move or
 * clear these three positions along with the cells.
 */
#include "platform/ui/Matrix.h"

#include "platform/ui/ButtonCell.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

Matrix::Matrix() : Matrix(Rect()) {}

Matrix::Matrix(const Rect& frame, MatrixMode mode, int rows, int columns)
    : Control(frame), mode_(mode), background_(Color::controlBackgroundColor()),
      cellBackground_(Color::controlBackgroundColor()) {
    setCell(nullptr);
    // Virtual calls made during construction stay in this class, so a subclass's makeCellAtRow is
    // not used for these cells. No prototype or factory is set yet either, so they are plain
    // action cells. If either count is zero or less, the grid stays 0 by 0.
    if (rows > 0 && columns > 0) renewRows(rows, columns);
}

void Matrix::setMode(MatrixMode mode) {
    // The cells' highlight and state are left as they are, so the new mode reads the selection
    // from whichever of the two it uses.
    mode_ = mode;
    setNeedsDisplay();
}

Ref<Cell> Matrix::cellAtRow(int row, int column) const {
    // Null for a place outside the grid is what makes selectedCell return null while selRow_ or
    // selCol_ is -1.
    return valid(row, column) ? cells_[std::size_t(indexOf(row, column))] : nullptr;
}

Ref<Cell> Matrix::cellWithTag(int tag) const {
    for (const auto& c : cells_)
        if (c && c->tag() == tag) return c;
    return nullptr;
}

bool Matrix::getRowColumnOfCell(const Cell* cell, int* row, int* column) const {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        // The second test keeps a null argument from matching. With 3 columns, index 5 gives row
        // 1, column 2.
        if (cells_[i].get() == cell && cell) {
            if (row) *row = int(i) / cols_;
            if (column) *column = int(i) % cols_;
            return true;
        }
    }
    return false;
}

Ref<Cell> Matrix::makeCellAtRow(int, int) {
    Ref<Cell> c;
    if (prototype_)
        c = prototype_->copy();
    else if (factory_)
        c = factory_();
    // Also catches a prototype copy or a factory that gave null, so callers can use the result
    // without a test.
    if (!c) c = std::make_shared<ActionCell>();
    c->setControlView(this);
    return c;
}

Ref<Cell> Matrix::takeSpareOrMake(int row, int column) { return makeCellAtRow(row, column); }

// Refills the grid from one flat pool of the old cells, so cells keep their order but not their
// place when the column count changes. Going from 2 by 3 to 2 by 2, the cell at row 1, column 0
// has index 3 and moves to row 1, column 1, while the cells with indexes 4 and 5 become spares.
void Matrix::renewRows(int rows, int columns) {
    rows = std::max(0, rows);
    columns = std::max(0, columns);
    std::vector<Ref<Cell>> pool;
    pool.reserve(cells_.size() + spare_.size());
    // Grid cells go ahead of the spares, so growing back after a shrink puts each one at its
    // former index.
    pool.insert(pool.end(), cells_.begin(), cells_.end());
    pool.insert(pool.end(), spare_.begin(), spare_.end());
    cells_.clear();
    spare_.clear();
    // The new size is set before new cells are made, so an override of makeCellAtRow sees it.
    rows_ = rows;
    cols_ = columns;
    std::size_t need = std::size_t(rows) * std::size_t(columns);
    for (std::size_t i = 0; i < need; ++i) {
        if (i < pool.size())
            cells_.push_back(pool[i]);
        else
            cells_.push_back(makeCellAtRow(int(i) / columns, int(i) % columns));
    }
    if (pool.size() > need) spare_.assign(pool.begin() + long(need), pool.end());
    for (auto& c : cells_) {
        c->setControlView(this);
        if (mode_ == MatrixMode::List) c->setHighlighted(false);
    }
    // Cells may have moved to other rows and columns, so the old positions no longer name the same
    // cells.
    selRow_ = selCol_ = -1;
    anchor_ = -1;
    setNeedsDisplay();
}

void Matrix::removeAllCells() {
    cells_.clear();
    spare_.clear();
    // The column count is kept, so a row added later is as wide as before.
    rows_ = 0;
    selRow_ = selCol_ = -1;
    anchor_ = -1;
    setNeedsDisplay();
}

void Matrix::addRow() { insertRow(rows_); }

// Adds a row of newly made cells; the spares are not drawn on here. The index is clamped, so a row
// past the end is appended.
void Matrix::insertRow(int row) {
    row = std::clamp(row, 0, rows_);
    // A grid without columns gets one, since the new row would otherwise hold no cells.
    if (cols_ == 0) cols_ = 1;
    std::vector<Ref<Cell>> fresh;
    for (int c = 0; c < cols_; ++c) fresh.push_back(makeCellAtRow(row, c));
    cells_.insert(cells_.begin() + indexOf(row, 0), fresh.begin(), fresh.end());
    ++rows_;
    // The selection stays with its cell when that cell moves down; -1 is below any row and stays.
    if (selRow_ >= row) ++selRow_;
    // The anchor is a flat index, so it moves by a whole row: with 3 columns and a row inserted at
    // 1, anchor 4 becomes 7.
    if (anchor_ >= indexOf(row, 0)) anchor_ += cols_;
    setNeedsDisplay();
}

void Matrix::removeRow(int row) {
    if (row < 0 || row >= rows_) return;
    // These cells are dropped, not kept as spares as in renewRows.
    cells_.erase(cells_.begin() + indexOf(row, 0), cells_.begin() + indexOf(row, 0) + cols_);
    --rows_;
    if (selRow_ == row)
        selRow_ = selCol_ = -1;
    else if (selRow_ > row)
        --selRow_;
    // With no anchor, the next Shift click acts as a plain click and sets a new one.
    anchor_ = -1;
    setNeedsDisplay();
}

void Matrix::addColumn() { insertColumn(cols_); }

// A new column shifts the index of cells in the rows below it, so the whole vector is rebuilt row
// by row.
void Matrix::insertColumn(int column) {
    column = std::clamp(column, 0, cols_);
    // A grid without rows gets one, so that the column has a place to hold a cell.
    if (rows_ == 0) rows_ = 1;
    std::vector<Ref<Cell>> next;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c <= cols_; ++c) {
            if (c == column)
                next.push_back(makeCellAtRow(r, c));
            else {
                // Cells right of the new column come from one place further left in the old grid:
                // with a column inserted at 1, new column 2 takes old column 1.
                int from = c < column ? c : c - 1;
                // cols_ is still the old width here, as the old vector requires; it grows only
                // after the swap.
                std::size_t i = std::size_t(r * cols_ + from);
                // The old vector is too short when the row was only just added above, for instance
                // after removeAllCells, and the whole row is then made new.
                next.push_back(i < cells_.size() ? cells_[i] : makeCellAtRow(r, c));
            }
        }
    }
    cells_ = std::move(next);
    ++cols_;
    if (selCol_ >= column) ++selCol_;
    anchor_ = -1;
    setNeedsDisplay();
}

void Matrix::removeColumn(int column) {
    if (column < 0 || column >= cols_) return;
    std::vector<Ref<Cell>> next;
    // The loops read with the old width, so cols_ may only be lowered once the copy is done.
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c)
            if (c != column) next.push_back(cells_[std::size_t(indexOf(r, c))]);
    cells_ = std::move(next);
    --cols_;
    if (selCol_ == column)
        selRow_ = selCol_ = -1;
    else if (selCol_ > column)
        --selCol_;
    anchor_ = -1;
    setNeedsDisplay();
}

void Matrix::putCell(const Ref<Cell>& cell, int row, int column) {
    // Refusing null keeps the slot filled, which matters because drawing and selection use the
    // grid's cells without a test.
    if (!valid(row, column) || !cell) return;
    cells_[std::size_t(indexOf(row, column))] = cell;
    cell->setControlView(this);
    setNeedsDisplayInRect(cellFrameAtRow(row, column));
}

void Matrix::setCellSize(Size size) {
    cellSize_ = size;
    setNeedsDisplay();
}

void Matrix::setIntercellSpacing(Size size) {
    spacing_ = size;
    setNeedsDisplay();
}

// Places the cell by its pitch, size plus spacing. With the initial 100 by 17 cells and spacing of
// 1, row 2, column 1 starts at x 101, y 36.
Rect Matrix::cellFrameAtRow(int row, int column) const {
    return Rect(column * (cellSize_.width + spacing_.width), row * (cellSize_.height + spacing_.height),
                cellSize_.width, cellSize_.height);
}

// Divides by the pitch to find the candidate, then checks its frame. On false, row and column are
// not written.
bool Matrix::getRowColumnForPoint(Point p, int* row, int* column) const {
    double w = cellSize_.width + spacing_.width, h = cellSize_.height + spacing_.height;
    // A pitch of zero or less can't be divided by, and negative coordinates lie outside the grid.
    if (w <= 0 || h <= 0 || p.x < 0 || p.y < 0) return false;
    int c = int(std::floor(p.x / w)), r = int(std::floor(p.y / h));
    if (!valid(r, c)) return false;
    // The pitch includes the gap after the cell: with 100 wide cells and spacing of 1, x 100.5
    // gives column 0 but lies outside its frame.
    if (!cellFrameAtRow(r, c).contains(p)) return false;
    if (row) *row = r;
    if (column) *column = c;
    return true;
}

void Matrix::sizeToCells() {
    // Spacing counts only between cells, so 3 columns of 100 with spacing of 1 take 302. The max
    // stops an empty grid from coming out at minus one gap.
    double w = cols_ * cellSize_.width + std::max(0, cols_ - 1) * spacing_.width;
    double h = rows_ * cellSize_.height + std::max(0, rows_ - 1) * spacing_.height;
    setFrameSize(Size{w, h});
}

void Matrix::sizeToFit() {
    Size s;
    for (const auto& c : cells_) {
        Size cs = c->cellSize();
        s.width = std::max(s.width, cs.width);
        s.height = std::max(s.height, cs.height);
    }
    // An empty grid has nothing to measure and keeps its cell size.
    if (!cells_.empty()) setCellSize(s);
    sizeToCells();
}

void Matrix::scrollCellToVisibleAtRow(int row, int column) {
    if (valid(row, column)) scrollRectToVisible(cellFrameAtRow(row, column));
}

// --- selection --------------------------------------------------------------

bool Matrix::isCellSelected(const Cell& cell) const {
    // List mode reads the highlight, radio and highlight mode the state, where anything but
    // OnState counts as not selected.
    switch (mode_) {
    case MatrixMode::List: return cell.isHighlighted();
    case MatrixMode::Radio:
    case MatrixMode::Highlight: return cell.state() == OnState;
    case MatrixMode::Track: return false;
    }
    return false;
}

// Writes the same property that isCellSelected reads for the mode. It neither moves selRow_ and
// selCol_ nor asks for a redraw; callers do that.
void Matrix::setCellSelected(Cell& cell, bool on) {
    switch (mode_) {
    case MatrixMode::List: cell.setHighlighted(on); break;
    case MatrixMode::Radio:
    case MatrixMode::Highlight: cell.setState(on ? OnState : OffState); break;
    case MatrixMode::Track: break;
    }
}

// Asks each cell, not selRow_ and selCol_, so it can return several cells where selectedCell gives
// one.
std::vector<Ref<Cell>> Matrix::selectedCells() const {
    std::vector<Ref<Cell>> out;
    for (const auto& c : cells_)
        if (isCellSelected(*c)) out.push_back(c);
    return out;
}

void Matrix::deselectAllCells() {
    // Radio mode must keep a cell on unless an empty selection is allowed, so the request is
    // ignored.
    if (mode_ == MatrixMode::Radio && !allowsEmpty_) return;
    for (auto& c : cells_) setCellSelected(*c, false);
    selRow_ = selCol_ = -1;
    anchor_ = -1;
    setNeedsDisplay();
}

// Turns off one cell only; in list mode the other highlighted cells stay selected, and the anchor
// is kept.
void Matrix::deselectSelectedCell() {
    if (mode_ == MatrixMode::Radio && !allowsEmpty_) return;
    if (Ref<Cell> c = selectedCell()) setCellSelected(*c, false);
    selRow_ = selCol_ = -1;
    setNeedsDisplay();
}

void Matrix::selectCellAtRow(int row, int column) {
    if (!valid(row, column)) {
        deselectAllCells();
        return;
    }
    Ref<Cell> cell = cellAtRow(row, column);
    // Only these modes replace the selection; in highlight mode the other cells keep their state.
    if (mode_ == MatrixMode::Radio || mode_ == MatrixMode::List) {
        for (auto& c : cells_)
            if (c != cell) setCellSelected(*c, false);
    }
    setCellSelected(*cell, true);
    selRow_ = row;
    selCol_ = column;
    anchor_ = indexOf(row, column);
    setNeedsDisplay();
}

// Looks the cell up by identity; null or a cell outside the grid changes nothing.
void Matrix::selectCell(const Ref<Cell>& cell) {
    if (!cell) return;
    int r, c;
    if (getRowColumnOfCell(cell.get(), &r, &c)) selectCellAtRow(r, c);
}

bool Matrix::selectCellWithTag(int tag) {
    Ref<Cell> c = cellWithTag(tag);
    if (!c) return false;
    selectCell(c);
    return true;
}

void Matrix::selectAll(const Ref<Object>&) {
    if (mode_ != MatrixMode::List && mode_ != MatrixMode::Highlight) return;
    for (auto& c : cells_) setCellSelected(*c, true);
    // Gives sendAction a cell to work from when none was current.
    if (!cells_.empty() && selRow_ < 0) selRow_ = selCol_ = 0;
    setNeedsDisplay();
}

// Accepts the ends in either order and skips indexes outside the grid. It only turns cells on, so
// a caller wanting just this range clears the others first.
void Matrix::selectRange(int from, int to) {
    int lo = std::min(from, to), hi = std::max(from, to);
    for (int i = lo; i <= hi && i < int(cells_.size()); ++i)
        if (i >= 0) setCellSelected(*cells_[std::size_t(i)], true);
}

void Matrix::setSelectionFrom(int start, int end, int anchor, bool highlight) {
    int lo = std::min(start, end), hi = std::max(start, end);
    for (int i = std::max(0, lo); i <= hi && i < int(cells_.size()); ++i)
        setCellSelected(*cells_[std::size_t(i)], highlight);
    anchor_ = anchor;
    // The end of the range becomes the current cell: with 4 columns, end 6 is row 1, column 2.
    if (highlight && end >= 0 && end < int(cells_.size()) && cols_ > 0) {
        selRow_ = end / cols_;
        selCol_ = end % cols_;
    } else if (!highlight) {
        // The current cell is given up only if it is no longer selected after the change.
        Ref<Cell> sel = selectedCell();
        if (sel && !isCellSelected(*sel)) selRow_ = selCol_ = -1;
    }
    setNeedsDisplay();
}

// --- actions ----------------------------------------------------------------

bool Matrix::sendAction() {
    // A cell with its own action sends that to its own target; otherwise the control's action is
    // used.
    Ref<Cell> c = selectedCell();
    if (c && c->action()) return Control::sendAction(c->action(), c->target());
    return Control::sendAction();
}

bool Matrix::sendDoubleAction() {
    if (!doubleAction_) return sendAction();
    return Control::sendAction(doubleAction_, target());
}

void Matrix::drawCellAtRow(int row, int column) {
    if (valid(row, column)) setNeedsDisplayInRect(cellFrameAtRow(row, column));
}

void Matrix::drawRect(GraphicsContext& ctx, const Rect& dirty) {
    if (drawsBackground_) ctx.fillRect(dirty, background_);
    // Only the rows and columns the dirty rect reaches.
    int firstRow = 0, lastRow = rows_ - 1, firstCol = 0, lastCol = cols_ - 1;
    const double h = cellSize_.height + spacing_.height, w = cellSize_.width + spacing_.width;
    // Division by the pitch narrows the loop: at a pitch of 18, a dirty rect from y 20 to 50
    // reaches rows 1 and 2. With a pitch of zero or less, all rows are tried.
    if (h > 0) {
        firstRow = std::max(0, int(std::floor(dirty.minY() / h)));
        lastRow = std::min(rows_ - 1, int(std::floor(dirty.maxY() / h)));
    }
    if (w > 0) {
        firstCol = std::max(0, int(std::floor(dirty.minX() / w)));
        lastCol = std::min(cols_ - 1, int(std::floor(dirty.maxX() / w)));
    }
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstCol; c <= lastCol; ++c) {
            Rect f = cellFrameAtRow(r, c);
            // The division counts the gap as part of a cell, so a dirty rect lying in the spacing
            // is dropped here.
            if (!f.intersects(dirty)) continue;
            if (drawsCellBackground_) ctx.fillRect(f, cellBackground_);
            cells_[std::size_t(indexOf(r, c))]->drawWithFrame(ctx, f, *this);
        }
    }
}

// --- mouse and keys -----------------------------------------------------------

void Matrix::mouseDown(const Event& e) {
    // Holds the matrix until the method returns, in case code run on the way lets go of the last
    // other reference.
    Ref<Matrix> keep = selfAs<Matrix>();
    Point p = convertPointFromView(e.locationInWindow(), nullptr);
    int r = -1, c = -1;
    clickCount_ = e.clickCount();
    // Stays false unless an enabled cell is hit, and mouseDragged and mouseUp then ignore the rest
    // of the click.
    tracking_ = false;
    if (!getRowColumnForPoint(p, &r, &c)) {
        clickedRow_ = clickedCol_ = -1;
        if (mode_ == MatrixMode::List && allowsEmpty_ && !(e.modifierFlags() & (ShiftKeyMask | CommandKeyMask)))
            deselectAllCells();
        return;
    }
    // Recorded before the enabled test, so a click on a disabled cell is reported too.
    clickedRow_ = r;
    clickedCol_ = c;
    Ref<Cell> cell = cellAtRow(r, c);
    if (!isEnabled() || !cell->isEnabled()) return;
    tracking_ = true;
    trackRow_ = r;
    trackCol_ = c;
    int idx = indexOf(r, c);
    switch (mode_) {
    case MatrixMode::Radio:
        selectCellAtRow(r, c);
        cell->highlight(true, cellFrameAtRow(r, c), *this);
        break;
    case MatrixMode::Highlight:
    case MatrixMode::Track:
        // The cell becomes current at once, but its state changes only if the button is released
        // over it.
        selRow_ = r;
        selCol_ = c;
        cell->highlight(true, cellFrameAtRow(r, c), *this);
        break;
    case MatrixMode::List: {
        // Holds the selection a drag adds to. A plain click leaves it empty, so dragging then
        // selects the range alone.
        selectionAtDown_.clear();
        unsigned mods = e.modifierFlags();
        if (mods & CommandKeyMask) {
            // Taken before the toggle below, so a drag builds on the selection as it was before
            // the press.
            for (auto& x : cells_) selectionAtDown_.push_back(isCellSelected(*x));
            bool on = !isCellSelected(*cell);
            setCellSelected(*cell, on);
            anchor_ = idx;
            if (on)
                selRow_ = r, selCol_ = c;
            else if (selRow_ == r && selCol_ == c)
                selRow_ = selCol_ = -1;
        } else if ((mods & ShiftKeyMask) && anchor_ >= 0) {
            // The existing selection stays and the range is added: with anchor 2, a click on index
            // 5 turns on 2 to 5. The anchor doesn't move, so further Shift clicks extend from the
            // same cell.
            for (auto& x : cells_) selectionAtDown_.push_back(isCellSelected(*x));
            selectRange(anchor_, idx);
            selRow_ = r;
            selCol_ = c;
        } else {
            for (auto& x : cells_) setCellSelected(*x, false);
            setCellSelected(*cell, true);
            anchor_ = idx;
            selRow_ = r;
            selCol_ = c;
        }
        setNeedsDisplay();
        break;
    }
    }
}

void Matrix::mouseDragged(const Event& e) {
    if (!tracking_) return;
    Point p = convertPointFromView(e.locationInWindow(), nullptr);
    if (autoscroll_) scrollRectToVisible(Rect(p.x, p.y, 1, 1));
    int r = -1, c = -1;
    bool in = getRowColumnForPoint(p, &r, &c);
    switch (mode_) {
    case MatrixMode::Radio:
        if (in && (r != selRow_ || c != selCol_) && cellAtRow(r, c)->isEnabled()) {
            // The old highlight has to go first, since selectCellAtRow changes the row and column
            // used for its frame.
            if (Ref<Cell> old = selectedCell()) old->highlight(false, cellFrameAtRow(selRow_, selCol_), *this);
            selectCellAtRow(r, c);
            cellAtRow(r, c)->highlight(true, cellFrameAtRow(r, c), *this);
        }
        break;
    case MatrixMode::Highlight:
    case MatrixMode::Track: {
        // Only the pressed cell responds: its highlight goes off when the pointer leaves and
        // returns when it comes back.
        Ref<Cell> cell = cellAtRow(trackRow_, trackCol_);
        bool inside = in && r == trackRow_ && c == trackCol_;
        if (cell) cell->highlight(inside, cellFrameAtRow(trackRow_, trackCol_), *this);
        break;
    }
    case MatrixMode::List: {
        if (!in || anchor_ < 0) break;
        int idx = indexOf(r, c);
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            bool base = i < selectionAtDown_.size() && selectionAtDown_[i];
            int lo = std::min(anchor_, idx), hi = std::max(anchor_, idx);
            // Each cell is worked out afresh from the selection at the press and the current
            // range. If a drag from 2 to 6 goes back to 4, cells 5 and 6 return to what they were.
            bool on = base || (int(i) >= lo && int(i) <= hi);
            setCellSelected(*cells_[i], on);
        }
        selRow_ = r;
        selCol_ = c;
        setNeedsDisplay();
        break;
    }
    }
}

void Matrix::mouseUp(const Event& e) {
    if (!tracking_) return;
    tracking_ = false;
    // The action sent below may drop the last other reference to the matrix.
    Ref<Matrix> keep = selfAs<Matrix>();
    Point p = convertPointFromView(e.locationInWindow(), nullptr);
    int r = -1, c = -1;
    bool in = getRowColumnForPoint(p, &r, &c);
    switch (mode_) {
    case MatrixMode::Radio:
        // The selection already changed during the press, so the action follows wherever the
        // button is released.
        if (Ref<Cell> cell = selectedCell()) cell->highlight(false, cellFrameAtRow(selRow_, selCol_), *this);
        break;
    case MatrixMode::Highlight:
    case MatrixMode::Track: {
        Ref<Cell> cell = cellAtRow(trackRow_, trackCol_);
        if (cell) cell->highlight(false, cellFrameAtRow(trackRow_, trackCol_), *this);
        // Releasing away from the pressed cell cancels the click: no state change and no action.
        if (!(in && r == trackRow_ && c == trackCol_)) return;
        if (cell && mode_ == MatrixMode::Highlight) {
            cell->setNextState();
        } else if (auto* b = dynamic_cast<ButtonCell*>(cell.get()); b && b->changesState()) {
            // A button cell tracked on its own behaves like a button.
            if (b->buttonType() == ButtonType::Radio)
                b->setState(OnState);
            else
                b->setNextState();
        }
        // Set again before sending, because sendAction takes the action from the current cell.
        selRow_ = trackRow_;
        selCol_ = trackCol_;
        break;
    }
    case MatrixMode::List: break;
    }
    selectionAtDown_.clear();
    // The first click of a double click was released with a count of 1 and sent the plain action
    // then; this release sends the double action instead.
    if (clickCount_ >= 2 && doubleAction_)
        sendDoubleAction();
    else
        sendAction();
}

void Matrix::keyDown(const Event& e) {
    char32_t k = e.character();
    int dr = 0, dc = 0;
    if (k == keys::UpArrow)
        dr = -1;
    else if (k == keys::DownArrow)
        dr = 1;
    else if (k == keys::LeftArrow)
        dc = -1;
    else if (k == keys::RightArrow)
        dc = 1;
    if ((dr || dc) && rows_ > 0 && cols_ > 0 && (mode_ == MatrixMode::List || mode_ == MatrixMode::Radio)) {
        Ref<Matrix> keep = selfAs<Matrix>();
        // Without a selection, Up and Left start in the last row, Down and Right in the first, at
        // column 0. Otherwise the move stops at the edges and doesn't wrap.
        int r = selRow_ < 0 ? (dr < 0 || dc < 0 ? rows_ - 1 : 0) : std::clamp(selRow_ + dr, 0, rows_ - 1);
        int c = selCol_ < 0 ? 0 : std::clamp(selCol_ + dc, 0, cols_ - 1);
        if (mode_ == MatrixMode::List && (e.modifierFlags() & ShiftKeyMask) && anchor_ >= 0) {
            int a = anchor_;
            // Clearing first lets the range shrink as well as grow when the arrow moves back
            // toward the anchor.
            for (auto& x : cells_) setCellSelected(*x, false);
            selectRange(a, indexOf(r, c));
            anchor_ = a;
            selRow_ = r;
            selCol_ = c;
            setNeedsDisplay();
        } else {
            selectCellAtRow(r, c);
        }
        scrollCellToVisibleAtRow(r, c);
        // Sent even when the edge kept the selection in place.
        sendAction();
        return;
    }
    Control::keyDown(e);
}

bool Matrix::performKeyEquivalent(const Event& e) {
    if (!isEnabled()) return false;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        Cell& cell = *cells_[i];
        std::string key = cell.keyEquivalent();
        // Cells without a key are passed over, and the first match in row-major order takes the
        // event.
        if (key.empty() || key != e.charactersIgnoringModifiers()) continue;
        int r = int(i) / cols_, c = int(i) % cols_;
        if (mode_ == MatrixMode::Radio || mode_ == MatrixMode::List)
            selectCellAtRow(r, c);
        else if (mode_ == MatrixMode::Highlight)
            cell.setNextState();
        // Highlight and track mode haven't set the current cell yet, and sendAction needs it to
        // find this cell's action.
        selRow_ = r;
        selCol_ = c;
        sendAction();
        return true;
    }
    return false;
}

}   // namespace platform::ui

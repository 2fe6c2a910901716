/*
 * Shows rows of values in columns, taking the values from a weakly held data source and letting a
 * weakly held delegate veto or adjust what happens. reloadData caches the row count, and geometry,
 * drawing and selection work from that cached count rather than asking again. Mouse and key
 * handling put the question to the delegate first, then change the selection through the virtual
 * selectRow and deselectRow, which ask nothing themselves. SelectionBatch folds several such
 * changes into one selectionDidChange. Changes to columns, row height or spacing end in tile,
 * which fits the frame and header to the content.
 */
#include "platform/ui/TableView.h"

#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableHeaderView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace platform::ui {

// Several selection changes announced as one.
class SelectionBatch {
public:
    // Batches nest through the counter: only the outermost one takes the snapshot, so an inner
    // batch, such as the one in selectAll, cannot replace the state the outer one compares with.
    explicit SelectionBatch(TableView& t) : t_(t) {
        if (t_.batch_++ == 0) t_.batchBefore_ = t_.selection_;
    }
    // The counter goes down before noteSelectionChange is called, because that method stays silent
    // while a batch is open. A row selected and deselected again within the batch leaves equal
    // sets, and nothing is announced.
    ~SelectionBatch() {
        if (--t_.batch_ == 0) t_.noteSelectionChange(t_.batchBefore_);
    }
    // A copy would lower the counter a second time without having raised it.
    SelectionBatch(const SelectionBatch&) = delete;
    SelectionBatch& operator=(const SelectionBatch&) = delete;

private:
    TableView& t_;
};

namespace {
constexpr double kDragThreshold = 3;
// Part of the stored key: with another prefix, column layouts already saved would no longer be
// found.
const char* const kAutosavePrefix = "TableView Columns ";
constexpr unsigned kTrackMask = eventMask(EventType::LeftMouseUp) | eventMask(EventType::LeftMouseDragged);
}   // namespace

TableView::TableView() : TableView(Rect(0, 0, 100, 100)) {}

TableView::TableView(const Rect& frame) : Control(frame), background_(Color::controlBackgroundColor()) {}

TableView::~TableView() = default;

// The locked reference ends with this statement, so the pointer does not keep the source alive.
// Callers therefore hold their own locked reference, keep, for as long as they use it. The result
// is null when no source is set, when it is gone, or when it does not implement
// TableViewDataSource.
TableViewDataSource* TableView::tableDataSource() const {
    return dynamic_cast<TableViewDataSource*>(dataSource_.lock().get());
}

TableViewDelegate* TableView::tableDelegate() const { return dynamic_cast<TableViewDelegate*>(delegate_.lock().get()); }

void TableView::setDataSource(const Ref<Object>& source) {
    dataSource_ = source;
    reloadData();
}

void TableView::setDelegate(const Ref<Object>& delegate) { delegate_ = delegate; }

// --- columns -------------------------------------------------------------------

void TableView::addTableColumn(const Ref<TableColumn>& column) {
    if (!column) return;
    // A column has one owner: it leaves its former table first, so that two tables do not both
    // list it while its back pointer names only one.
    if (column->tableView() && column->tableView() != this) column->tableView()->removeTableColumn(column);
    columns_.push_back(column);
    column->setTableView(this);
    tile();
}

void TableView::removeTableColumn(const Ref<TableColumn>& column) {
    auto it = std::find(columns_.begin(), columns_.end(), column);
    // A column that is not in this table is left alone, its back pointer included.
    if (it == columns_.end()) return;
    (*it)->setTableView(nullptr);
    columns_.erase(it);
    tile();
}

// The target index counts in the list after the removal. With columns A, B, C, moving 0 to 2
// leaves B, C and then inserts at 2, giving B, C, A. An index out of range, or a move to the same
// place, does nothing and saves nothing.
void TableView::moveColumn(int from, int to) {
    const int n = numberOfColumns();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    Ref<TableColumn> c = columns_[std::size_t(from)];
    columns_.erase(columns_.begin() + from);
    columns_.insert(columns_.begin() + to, c);
    tile();
    if (autosaveColumns_) saveColumns();
}

int TableView::columnWithIdentifier(const std::string& identifier) const {
    for (int i = 0; i < numberOfColumns(); ++i)
        if (columns_[std::size_t(i)]->identifier() == identifier) return i;
    return -1;
}

Ref<TableColumn> TableView::tableColumnWithIdentifier(const std::string& identifier) const {
    return tableColumnAt(columnWithIdentifier(identifier));
}

Ref<TableColumn> TableView::tableColumnAt(int index) const {
    if (index < 0 || index >= numberOfColumns()) return nullptr;
    return columns_[std::size_t(index)];
}

void TableView::setHeaderView(const Ref<TableHeaderView>& header) {
    // The local reference keeps the old header alive after headerView_ is reassigned, since its
    // frame, mask and superview are still needed below.
    Ref<TableHeaderView> old = headerView_;
    if (old == header) return;
    headerView_ = header;
    if (old && old->superview()) {
        if (header) {
            header->setFrame(old->frame());
            header->setAutoresizingMask(old->autoresizingMask());
            old->superview()->replaceSubview(old.get(), header);
        } else {
            old->removeFromSuperview();
        }
    }
    // The old header is detached only if it still names this table; one that has since been given
    // to another table keeps that link.
    if (old && old->tableView().get() == this) old->setTableView(nullptr);
    if (header) header->setTableView(selfAs<TableView>());
    tile();
    if (ScrollView* sv = enclosingScrollView()) sv->tile();
}

void TableView::setIndicatorImage(const Ref<Image>& image, const Ref<TableColumn>& column) {
    if (!column) return;
    // The column's previous entry goes, and with it the entries whose columns no longer exist, so
    // the list does not gather dead columns. A null image thus simply removes the indicator.
    indicators_.erase(std::remove_if(indicators_.begin(), indicators_.end(),
                                     [&](const auto& e) {
                                         auto c = e.first.lock();
                                         return !c || c == column;
                                     }),
                      indicators_.end());
    if (image) indicators_.emplace_back(column, image);
    if (headerView_) headerView_->setNeedsDisplay();
}

Ref<Image> TableView::indicatorImage(const Ref<TableColumn>& column) const {
    // The test for a null column matters: an entry whose column is gone locks to null and would
    // otherwise match a null argument.
    for (const auto& e : indicators_)
        if (column && e.first.lock() == column) return e.second;
    return nullptr;
}

void TableView::setHighlightedTableColumn(const Ref<TableColumn>& column) {
    highlighted_ = column;
    if (headerView_) headerView_->setNeedsDisplay();
    setNeedsDisplay();
}

// --- rows ----------------------------------------------------------------------

int TableView::rowCountFromDataSource() {
    auto keep = dataSource_.lock();
    auto* ds = tableDataSource();
    // A negative count is taken as 0, and so is a missing data source, so the cached row count is
    // not negative.
    return ds ? std::max(0, ds->numberOfRowsInTableView(*this)) : 0;
}

ObjectValue TableView::objectValueAt(TableColumn& column, int row) {
    auto keep = dataSource_.lock();
    auto* ds = tableDataSource();
    return ds ? ds->objectValueForTableColumn(*this, column, row) : ObjectValue();
}

void TableView::setObjectValueAt(const ObjectValue& value, TableColumn& column, int row) {
    auto keep = dataSource_.lock();
    if (auto* ds = tableDataSource()) ds->setObjectValue(*this, value, column, row);
}

void TableView::willDisplayCellAt(Cell& cell, TableColumn& column, int row) {
    auto keep = delegate_.lock();
    if (auto* d = tableDelegate()) d->willDisplayCell(*this, cell, column, row);
}

bool TableView::shouldEditAt(TableColumn& column, int row) {
    auto keep = delegate_.lock();
    if (auto* d = tableDelegate()) return d->shouldEditTableColumn(*this, column, row);
    return column.isEditable();
}

bool TableView::selectionShouldChangeHook() {
    auto keep = delegate_.lock();
    auto* d = tableDelegate();
    // Without a delegate the change is allowed; the two shouldSelect hooks below answer the same
    // way.
    return !d || d->selectionShouldChange(*this);
}

bool TableView::shouldSelectRowHook(int row) {
    auto keep = delegate_.lock();
    auto* d = tableDelegate();
    return !d || d->shouldSelectRow(*this, row);
}

bool TableView::shouldSelectColumnHook(TableColumn* column) {
    auto keep = delegate_.lock();
    auto* d = tableDelegate();
    return !d || d->shouldSelectTableColumn(*this, column);
}

void TableView::selectionDidChangeHook() {
    auto keep = delegate_.lock();
    if (auto* d = tableDelegate()) d->selectionDidChange(*this);
}

bool TableView::writeRowsToPasteboard(const std::vector<int>& rows, Pasteboard& pasteboard) {
    auto keep = dataSource_.lock();
    auto* ds = tableDataSource();
    return ds && ds->writeRows(*this, rows, pasteboard);
}

int TableView::validateDropAt(DraggingInfo& info, int row, TableDropOperation op) {
    auto keep = dataSource_.lock();
    auto* ds = tableDataSource();
    return ds ? ds->validateDrop(*this, info, row, op) : 0;
}

bool TableView::acceptDropAt(DraggingInfo& info, int row, TableDropOperation op) {
    auto keep = dataSource_.lock();
    auto* ds = tableDataSource();
    return ds && ds->acceptDrop(*this, info, row, op);
}

void TableView::reloadData() {
    // The new count is stored before the selection is trimmed, so a delegate told of the change
    // already sees the new number of rows.
    const int n = rowCountFromDataSource();
    numberOfRows_ = n;
    {
        // Rows past the new end leave the selection and are announced together when this block
        // closes. With rows 1, 4 and 8 selected and 5 rows left, 1 and 4 stay, and selectedRow
        // becomes 4 if it was 8. The anchor is dropped if its row is gone.
        SelectionBatch batch(*this);
        for (auto it = selection_.begin(); it != selection_.end();) {
            if (*it >= n)
                it = selection_.erase(it);
            else
                ++it;
        }
        if (lastSelected_ >= n) lastSelected_ = selection_.empty() ? -1 : *selection_.rbegin();
        if (anchor_ >= n) anchor_ = -1;
    }
    tile();
    setNeedsDisplay();
}

void TableView::noteNumberOfRowsChanged() { reloadData(); }

void TableView::setRowHeight(double h) {
    // A height of at least 1 keeps the row stride above zero for any spacing that is not negative;
    // rowAtPoint and rowsInRect divide by it.
    rowHeight_ = std::max(1.0, h);
    tile();
}

void TableView::setIntercellSpacing(Size s) {
    spacing_ = s;
    tile();
}

// --- geometry ----------------------------------------------------------------------

Rect TableView::rectOfRow(int row) const {
    if (row < 0 || row >= numberOfRows_) return Rect();
    const double stride = rowHeight_ + spacing_.height;
    return Rect(0, row * stride, std::max(bounds().width(), rectOfColumn(numberOfColumns() - 1).maxX()), stride);
}

// The horizontal spacing is counted into the column. Widths 100 and 50 with spacing 3 put column 1
// at x 103, and it is 53 wide.
Rect TableView::rectOfColumn(int column) const {
    if (column < 0 || column >= numberOfColumns()) return Rect();
    double x = 0;
    for (int i = 0; i < column; ++i) x += columns_[std::size_t(i)]->width() + spacing_.width;
    return Rect(x, 0, columns_[std::size_t(column)]->width() + spacing_.width,
                numberOfRows_ * (rowHeight_ + spacing_.height));
}

Rect TableView::frameOfCellAtColumn(int column, int row) const {
    if (column < 0 || column >= numberOfColumns() || row < 0) return Rect();
    Rect c = rectOfColumn(column);
    const double stride = rowHeight_ + spacing_.height;
    // The cell is set in by half the spacing, rounded down: with spacing 3 by 2 that is 1 point
    // each way. Column 1 of the example above, in row 3, gives x 104, y 58, width 50 and height
    // 17.
    return Rect(c.minX() + std::floor(spacing_.width / 2), row * stride + std::floor(spacing_.height / 2),
                columns_[std::size_t(column)]->width(), rowHeight_);
}

// Only y counts, so a point to the right of the last column is still on its row. With stride 19, y
// 56.9 is row 2 and y 57 is row 3.
int TableView::rowAtPoint(Point p) const {
    if (p.y < 0) return -1;
    const int r = int(std::floor(p.y / (rowHeight_ + spacing_.height)));
    return r < numberOfRows_ ? r : -1;
}

int TableView::columnAtPoint(Point p) const {
    double x = 0;
    for (int i = 0; i < numberOfColumns(); ++i) {
        const double w = columns_[std::size_t(i)]->width() + spacing_.width;
        // The left edge belongs to the column and the right edge to the next one, so a point on a
        // boundary hits exactly one of them.
        if (p.x >= x && p.x < x + w) return i;
        x += w;
    }
    return -1;
}

// A row merely touched at its edge is left out. With stride 19 a rectangle from y 19 to 57 gives
// first 1 and last 3 - 1 = 2, so the range is rows 1 and 2. A rectangle below the last row gives
// length 0.
IndexRange TableView::rowsInRect(const Rect& r) const {
    if (numberOfRows_ == 0 || r.height() <= 0) return {};
    const double stride = rowHeight_ + spacing_.height;
    const int first = std::max(0, int(std::floor(r.minY() / stride)));
    const int last = std::min(numberOfRows_ - 1, int(std::ceil(r.maxY() / stride)) - 1);
    if (last < first) return {std::min(first, numberOfRows_), 0};
    return {first, last - first + 1};
}

IndexRange TableView::columnsInRect(const Rect& r) const {
    // Location -1 marks that no column has been met yet; it becomes 0 before returning, so an
    // empty result is a valid range of length 0.
    IndexRange out{-1, 0};
    for (int i = 0; i < numberOfColumns(); ++i) {
        Rect c = rectOfColumn(i);
        if (r.maxX() > c.minX() && r.minX() < c.maxX()) {
            if (out.location < 0) out.location = i;
            out.length = i - out.location + 1;
        }
    }
    if (out.location < 0) out.location = 0;
    return out;
}

void TableView::tile() {
    double width = numberOfColumns() ? rectOfColumn(numberOfColumns() - 1).maxX() : 0;
    double height = numberOfRows_ * (rowHeight_ + spacing_.height);
    // Inside a clip view the frame is the larger of the content and the clip, so it can shrink as
    // well as grow. Columns 400 wide in a clip of 300 give 400; columns 200 wide give 300, which
    // leaves no bare strip beside the table.
    if (auto* clip = dynamic_cast<ClipView*>(superview())) {
        width = std::max(width, clip->bounds().width());
        height = std::max(height, clip->bounds().height());
        if (Size(frame().size) != Size{width, height}) setFrameSize(Size{width, height});
    } else if (superview() == nullptr || frame().height() < height || frame().width() < width) {
        // Outside a clip view the frame only grows to hold the content, so a larger size set by
        // the program is kept.
        setFrameSize(Size{std::max(width, frame().width()), std::max(height, frame().height())});
    }
    if (headerView_) {
        Rect h = headerView_->frame();
        // The header is widened to match but not narrowed, and its height stays its own.
        if (h.width() < width) headerView_->setFrameSize(Size{width, h.height()});
        headerView_->setNeedsDisplay();
    }
    setNeedsDisplay();
}

void TableView::sizeLastColumnToFit() {
    if (columns_.empty()) return;
    double avail = bounds().width();
    if (auto* clip = dynamic_cast<ClipView*>(superview())) avail = clip->bounds().width();
    const int last = numberOfColumns() - 1;
    const double left = rectOfColumn(last).minX();
    // The spacing is taken off because rectOfColumn adds it to the width. With 300 available, one
    // column of 200 before it and spacing 3, the last starts at 203 and is asked to be 94, ending
    // at 300.
    columns_.back()->setWidth(avail - left - spacing_.width);
    tile();
}

void TableView::scrollRowToVisible(int row) {
    Rect r = rectOfRow(row);
    // A strip one point wide at the current left edge makes the scroll vertical only. A row out of
    // range has an empty rectangle and scrolls nothing.
    if (!r.isEmpty()) scrollRectToVisible(Rect(visibleRect().minX(), r.minY(), 1, r.height()));
}

void TableView::viewDidMoveToSuperview() {
    // The size depends on whether the superview is a clip view and how large that is, so it is
    // worked out again after a move.
    tile();
    if (ScrollView* sv = enclosingScrollView()) sv->tile();
}

// --- selection -----------------------------------------------------------------------

void TableView::noteSelectionChange(const std::set<int>& before) {
    if (batch_ > 0 || before == selection_) return;
    setNeedsDisplay();
    // The delegate may drop the last reference to the table while it handles the change; this one
    // holds the table until the hook returns. The comparison with the earlier selection is already
    // done, so a batch opened by the delegate may overwrite the snapshot.
    Ref<Object> keep = self();
    selectionDidChangeHook();
}

// Rows out of range are dropped, and if the last selected row is not among the rest, the highest
// one takes its place. With notify false this method announces nothing, but an enclosing batch
// still compares the sets when it closes.
void TableView::replaceSelection(const std::set<int>& rows, bool notify) {
    const std::set<int> before = selection_;
    selection_.clear();
    for (int r : rows)
        if (r >= 0 && r < numberOfRows_) selection_.insert(r);
    if (!selection_.count(lastSelected_)) lastSelected_ = selection_.empty() ? -1 : *selection_.rbegin();
    if (anchor_ >= numberOfRows_) anchor_ = -1;
    setNeedsDisplay();
    if (notify) noteSelectionChange(before);
}

void TableView::selectRow(int row, bool extend) {
    if (row < 0 || row >= numberOfRows_) return;
    const std::set<int> before = selection_;
    // Extending in a table limited to one row acts as a plain replacement.
    if (!extend || !allowsMultiple_) selection_.clear();
    selection_.insert(row);
    lastSelected_ = row;
    // Extending leaves the anchor in place, so that a later Shift click still measures its range
    // from the row where the selection began.
    if (!extend) anchor_ = row;
    setNeedsDisplay();
    noteSelectionChange(before);
}

void TableView::deselectRow(int row) {
    if (!selection_.count(row)) return;
    const std::set<int> before = selection_;
    selection_.erase(row);
    // The highest remaining row takes over, not the one selected before it: taking 7 out of 2, 5
    // and 7 makes selectedRow 5.
    if (lastSelected_ == row) lastSelected_ = selection_.empty() ? -1 : *selection_.rbegin();
    setNeedsDisplay();
    noteSelectionChange(before);
}

// The anchor stays, and allowsEmpty_ is not consulted: the callers that must honour it, like
// mouseDown, test it first.
void TableView::deselectAll(const Ref<Object>&) {
    if (selection_.empty()) return;
    const std::set<int> before = selection_;
    selection_.clear();
    lastSelected_ = -1;
    setNeedsDisplay();
    noteSelectionChange(before);
}

void TableView::selectAll(const Ref<Object>&) {
    if (!allowsMultiple_ || numberOfRows_ == 0) return;
    SelectionBatch batch(*this);
    // Row 0 replaces the old selection and becomes the anchor; the others extend it. The batch
    // turns all these calls into one announcement.
    for (int r = 0; r < numberOfRows_; ++r) selectRow(r, r > 0);
}

void TableView::selectRowIndexes(const std::set<int>& rows, bool extend) {
    SelectionBatch batch(*this);
    if (!extend) deselectAll();
    // The set is walked upwards, so in a table limited to one row each valid row replaces the one
    // before: asking for 2 and 5 leaves 5.
    for (int r : rows) selectRow(r, true);
}

// --- look ------------------------------------------------------------------------

void TableView::drawCell(GraphicsContext& ctx, int column, int row, const Rect& frame) {
    auto col = columns_[std::size_t(column)];
    Ref<Cell> cell = col->dataCellForRow(row);
    if (!cell) return;
    // The column's cell is filled afresh at each drawing, so what was put into it for another row
    // does not matter.
    ObjectValue v = objectValueAt(*col, row);
    if (cell->type() == CellType::Image)
        cell->setImage(v.image);
    else
        cell->setStringValue(v.stringValue());
    cell->setHighlighted(isRowSelected(row));
    cell->setControlView(this);
    // The delegate comes after value and highlight are set, so its adjustments win over them.
    willDisplayCellAt(*cell, *col, row);
    if (row == editedRow_ && column == editedColumn_) return;   // the field editor shows it
    cell->drawWithFrame(ctx, frame, *this);
}

void TableView::drawRect(GraphicsContext& ctx, const Rect& dirty) {
    // The order of painting matters: the background first, then the selected rows, then the cells
    // on top of them, and the grid last.
    ctx.fillRect(dirty, background_);
    IndexRange rows = rowsInRect(dirty);
    const bool focused = window() && window()->firstResponder() == this;
    for (int r = rows.location; r < rows.end(); ++r) {
        if (isRowSelected(r))
            ctx.fillRect(rectOfRow(r),
                         focused ? Color::alternateSelectedControlColor() : Color::secondarySelectedControlColor());
    }
    for (int r = rows.location; r < rows.end(); ++r) {
        for (int c = 0; c < numberOfColumns(); ++c) {
            Rect f = frameOfCellAtColumn(c, r);
            if (!f.intersects(dirty)) continue;
            drawCell(ctx, c, r, f);
        }
    }
    if (grid_ & 1)
        for (int c = 0; c < numberOfColumns(); ++c) {
            // Half a point inside the column's right edge, the line falls in the spacing. A first
            // column of width 100 with spacing 3 ends at 103 and has its line at 102.5, while its
            // cell ends at 101.
            const double x = rectOfColumn(c).maxX() - 0.5;
            ctx.drawLine(Point{x, dirty.minY()}, Point{x, dirty.maxY()}, Color::gridColor());
        }
    if (grid_ & 2)
        for (int r = rows.location; r < rows.end(); ++r) {
            const double y = rectOfRow(r).maxY() - 0.5;
            ctx.drawLine(Point{dirty.minX(), y}, Point{dirty.maxX(), y}, Color::gridColor());
        }
}

// --- autosave -------------------------------------------------------------------------

void TableView::setAutosaveName(const std::string& name) {
    // The name and the flag may be set in either order: whichever comes second finds the other in
    // place and restores the columns.
    autosaveName_ = name;
    if (autosaveColumns_) restoreColumns();
}

void TableView::setAutosaveTableColumns(bool flag) {
    autosaveColumns_ = flag;
    if (flag) restoreColumns();
}

void TableView::columnDidResize(const Ref<TableColumn>&) {
    tile();
    if (autosaveColumns_) saveColumns();
}

void TableView::saveColumns() {
    if (autosaveName_.empty()) return;
    // The list is flat, identifier and width by turns, in display order: name, 120, size, 60.
    // restoreColumns reads it back in the same pairs.
    Value list = Value::array();
    for (const auto& c : columns_) {
        list.append(Value(c->identifier()));
        list.append(Value(c->width()));
    }
    UserDefaults::standard().set(kAutosavePrefix + autosaveName_, std::move(list));
}

void TableView::restoreColumns() {
    if (autosaveName_.empty()) return;
    const Array saved = UserDefaults::standard().array(kAutosavePrefix + autosaveName_);
    int place = 0;
    // The bound needs a full pair, so a lone item at the end is ignored and an empty list changes
    // nothing.
    for (std::size_t i = 0; i + 1 < saved.size(); i += 2) {
        const int at = columnWithIdentifier(saved[i].stringValue());
        // An identifier that is no longer in the table is skipped without advancing place, so the
        // columns after it close up.
        if (at < 0) continue;
        columns_[std::size_t(at)]->setWidth(saved[i + 1].doubleValue());
        // Places fill from the left. With columns a, b, c and saved order c, a, the column c moves
        // to 0, giving c, a, b; then a is already at 1. Columns not in the saved list end up after
        // the restored ones.
        if (at != place) {
            Ref<TableColumn> c = columns_[std::size_t(at)];
            columns_.erase(columns_.begin() + at);
            columns_.insert(columns_.begin() + place, c);
        }
        ++place;
    }
    tile();
}

// --- editing --------------------------------------------------------------------------

void TableView::editColumn(int column, int row, const Event* event, bool select) {
    Window* w = window();
    if (!w || column < 0 || column >= numberOfColumns() || row < 0 || row >= numberOfRows_) return;
    auto keep = selfAs<TableView>();
    // An open session ends before the new position is stored, because textDidEndEditing reads
    // editedRow_ and editedColumn_ to know where the old text belongs.
    if (editedRow_ >= 0) w->endEditingFor(this);
    FieldEditor* editor = w->fieldEditor(true, this);
    if (!editor) return;
    scrollRowToVisible(row);
    auto col = columns_[std::size_t(column)];
    // Editing works on a copy, since drawCell keeps writing other values into the column's own
    // cell while the session is open.
    Ref<Cell> cell = col->dataCellForRow(row)->copy();
    cell->setStringValue(objectValueAt(*col, row).stringValue());
    cell->setHighlighted(false);
    willDisplayCellAt(*cell, *col, row);
    // Set after the delegate's adjustments, so the copy is editable whatever they did to it.
    cell->setEditable(true);
    editingCell_ = cell;
    editedColumn_ = column;
    editedRow_ = row;
    const Rect f = frameOfCellAtColumn(column, row);
    // Without an event there is no click to place the caret by, so the text is selected instead;
    // the huge length takes in the whole text.
    if (select || !event)
        cell->selectWithFrame(f, *this, editor, keep, 0, INT_MAX / 2);
    else
        cell->editWithFrame(f, *this, editor, keep, event);
    setNeedsDisplayInRect(f);
}

void TableView::textDidEndEditing(FieldEditor& editor) {
    if (editedRow_ < 0) return;
    auto keep = selfAs<TableView>();
    const int column = editedColumn_, row = editedRow_;
    // The session is marked as over before the value is handed on, so a data source that reloads
    // or opens another cell in response does not meet stale state, and a second call returns at
    // the top.
    editedColumn_ = editedRow_ = -1;
    editingCell_.reset();
    auto col = tableColumnAt(column);
    // The row or column may have gone while the text was being edited; the text is then dropped.
    if (col && row < numberOfRows_) setObjectValueAt(ObjectValue(editor.string()), *col, row);
    setNeedsDisplay();
}

// --- header ----------------------------------------------------------------------------

void TableView::headerClicked(int column, const Event&) {
    auto keep = selfAs<TableView>();
    // Both values are set before sendAction, so the action can read them.
    clickedRow_ = -1;
    clickedColumn_ = column;
    auto col = tableColumnAt(column);
    if (allowsColumnSelection_ && col) shouldSelectColumnHook(col.get());
    sendAction();
}

// --- mouse and keys ---------------------------------------------------------------------

bool TableView::dragSelectedRows(const Event& down, Point at) {
    // A false result, for an empty selection or a data source that refuses, lets mouseDown carry
    // on and select a range of rows instead.
    if (selection_.empty()) return false;
    std::vector<int> rows(selection_.begin(), selection_.end());
    Pasteboard& pb = Pasteboard::withName(DragPboard);
    if (!writeRowsToPasteboard(rows, pb)) return false;
    const int row = rowAtPoint(at);
    // The image takes the size of the pressed row, or of the first selected row if the point is on
    // none, at most 300 wide and at least 1 by 1.
    Rect r = rectOfRow(row >= 0 ? row : rows.front());
    auto image = std::make_shared<Image>(Size{std::max(1.0, std::min(r.width(), 300.0)), std::max(1.0, r.height())});
    image->draw([&](GraphicsContext& ctx) {
        ctx.fillRect(Rect(0, 0, image->size().width, image->size().height),
                     Color::selectedControlColor().withAlpha(0.5));
    });
    dragImage(image, Point{at.x, r.maxY()}, Size{0, 0}, down, pb, this);
    // The drag took the release: what the mouse queued meanwhile was its own.
    while (Application::shared().nextEvent(kTrackMask, 0, true)) {}
    return true;
}

void TableView::mouseDown(const Event& e) {
    // Hooks and actions run program code that may release the table; this reference keeps it alive
    // until the tracking ends.
    auto keep = selfAs<TableView>();
    auto& app = Application::shared();
    const Point p = convertPointFromView(e.locationInWindow(), nullptr);
    const int row = rowAtPoint(p);
    const int column = row >= 0 ? columnAtPoint(p) : -1;
    clickedRow_ = row;
    clickedColumn_ = column;
    if (Window* w = window(); w && w->firstResponder() != this) w->makeFirstResponder(this);

    // A press that the subclass handles changes no selection here and sends no action; the loop
    // takes the remaining events up to the release.
    if (row >= 0 && trackSpecialClick(row, column, p, e)) {
        while (auto next = app.nextEvent(kTrackMask))
            if (next->type() == EventType::LeftMouseUp) break;
        return;
    }

    const unsigned mods = e.modifierFlags();
    const bool shift = (mods & ShiftKeyMask) != 0;
    const bool command = (mods & CommandKeyMask) != 0;
    bool deferSelect = false;
    std::set<int> atDown = selection_;
    {
        // The batch closes before the tracking loop starts, so the change made by the press is
        // announced while the button is still down.
        SelectionBatch batch(*this);
        if (row < 0) {
            if (allowsEmpty_ && !shift && !command && !selection_.empty() && selectionShouldChangeHook()) deselectAll();
        } else if (command && allowsMultiple_) {
            if (selectionShouldChangeHook()) {
                if (isRowSelected(row)) {
                    // Command on the only selected row leaves it selected when an empty selection
                    // is not allowed.
                    if (allowsEmpty_ || numberOfSelectedRows() > 1) deselectRow(row);
                } else if (shouldSelectRowHook(row)) {
                    selectRow(row, true);
                }
                anchor_ = row;
            }
        } else if (shift && allowsMultiple_ && anchor_ >= 0) {
            if (selectionShouldChangeHook()) {
                // The range replaces the selection: anchor 2 and a press on row 5 select 2 to 5,
                // less the rows the delegate refuses. The anchor is put back afterwards, since the
                // virtual methods and the delegate could have moved it.
                const int anchor = anchor_;
                deselectAll();
                for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r)
                    if (shouldSelectRowHook(r)) selectRow(r, true);
                anchor_ = anchor;
            }
        } else if (isRowSelected(row) && numberOfSelectedRows() > 1) {
            deferSelect = true;   // the rows may be dragged; the release selects the row alone
        } else if (!isRowSelected(row) || numberOfSelectedRows() != 1) {
            if (selectionShouldChangeHook() && shouldSelectRowHook(row)) selectRow(row, false);
        } else {
            // The row is already the whole selection, so there is nothing to ask the delegate;
            // only the anchor moves here.
            anchor_ = row;
        }
    }

    bool triedDrag = false;
    while (auto next = app.nextEvent(kTrackMask)) {
        if (next->type() == EventType::LeftMouseUp) break;
        const Point q = convertPointFromView(next->locationInWindow(), nullptr);
        if (row < 0) continue;
        // Either axis alone is enough, and the distance must exceed the threshold: 3 points do not
        // count, 4 do.
        const bool far = std::abs(q.x - p.x) > kDragThreshold || std::abs(q.y - p.y) > kDragThreshold;
        if (!triedDrag && far && isRowSelected(row)) {
            // The data source is asked once per press; after a refusal, further movement only
            // selects rows.
            triedDrag = true;
            if (dragSelectedRows(e, p)) return;   // the drag took the release; no action follows
        }
        // Without a drag, dragging selects the rows from the anchor.
        if (allowsMultiple_ && !command && anchor_ >= 0) {
            const int at = rowAtPoint(q);
            // A point off the rows leaves the selection as it is until the mouse comes back.
            if (at < 0 || !selectionShouldChangeHook()) continue;
            // The drag has now set the selection itself, so the release must not reduce it to the
            // pressed row.
            deferSelect = false;
            SelectionBatch batch(*this);
            const int anchor = anchor_;
            std::set<int> want;
            for (int r = std::min(anchor, at); r <= std::max(anchor, at); ++r) want.insert(r);
            // With Shift held, the rows selected before the press are wanted along with the range.
            if (shift) want.insert(atDown.begin(), atDown.end());
            // The loop runs over a copy because deselectRow erases from selection_, which would
            // invalidate the iterator.
            for (int r : std::set<int>(selection_))
                if (!want.count(r)) deselectRow(r);
            for (int r : want)
                if (!isRowSelected(r) && shouldSelectRowHook(r)) selectRow(r, true);
            anchor_ = anchor;
        }
    }
    if (deferSelect && selectionShouldChangeHook() && shouldSelectRowHook(row)) selectRow(row, false);
    // Further clicks in quick succession count too: a third click sends the double action again.
    // Without a double action the ordinary one is sent.
    if (e.clickCount() >= 2 && doubleAction_)
        Control::sendAction(doubleAction_, target());
    else
        sendAction();
}

void TableView::keyDown(const Event& e) {
    const char32_t k = e.character();
    // Other keys, and the arrows in an empty table, go to Control. Past this test there is at
    // least one row, which the clamp below relies on.
    if ((k != keys::UpArrow && k != keys::DownArrow) || numberOfRows_ == 0) {
        Control::keyDown(e);
        return;
    }
    auto keep = selfAs<TableView>();
    const bool extend = (e.modifierFlags() & ShiftKeyMask) && allowsMultiple_;
    int r = lastSelected_;
    // With nothing selected, Up starts at the last row and Down at the first. Otherwise the step
    // stops at the ends: in 10 rows, Down on row 9 stays at 9.
    if (r < 0)
        r = k == keys::UpArrow ? numberOfRows_ - 1 : 0;
    else
        r = std::clamp(r + (k == keys::UpArrow ? -1 : 1), 0, numberOfRows_ - 1);
    // A refused row is not stepped over; the selection stays where it was.
    if (!selectionShouldChangeHook() || !shouldSelectRowHook(r)) return;
    selectRow(r, extend);
    scrollRowToVisible(r);
}

// --- drops ---------------------------------------------------------------------------------

void TableView::dropTargetForPoint(Point p, int* row, TableDropOperation* op) const {
    *row = rowAtPoint(p);
    *op = TableDropOperation::On;
}

int TableView::draggingEntered(DraggingInfo& info) {
    lastDropRow_ = -2;
    return draggingUpdated(info);
}

int TableView::draggingUpdated(DraggingInfo& info) {
    auto keep = selfAs<TableView>();
    int row = -1;
    TableDropOperation op = TableDropOperation::On;
    // The virtual dropTargetForPoint picks row and operation, so a subclass can offer other
    // targets without overriding the drag methods.
    dropTargetForPoint(convertPointFromView(info.draggingLocation(), nullptr), &row, &op);
    lastDropRow_ = row;
    return validateDropAt(info, row, op);
}

bool TableView::performDragOperation(DraggingInfo& info) {
    auto keep = selfAs<TableView>();
    int row = -1;
    TableDropOperation op = TableDropOperation::On;
    // The target is worked out again from the place of the release, not taken from the last
    // update.
    dropTargetForPoint(convertPointFromView(info.draggingLocation(), nullptr), &row, &op);
    return acceptDropAt(info, row, op);
}

}   // namespace platform::ui

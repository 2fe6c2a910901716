/*
 * Shows a tree in a TableView by flattening its open part into rows_. Child lists come from the
 * data source and are cached in children_ by item address, with the null key for the root;
 * expanded_ records the open items. Each change of the tree runs the same way: note the selected
 * items, alter expanded_ or children_, call rebuildRows(), then let rowsChanged() make the table
 * recount and select the same items again. The table's row-based hooks are translated to items
 * through itemAtRow() on their way to the outline data source and delegate.
 */
#include "platform/ui/OutlineView.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace platform::ui {

OutlineView::OutlineView() : OutlineView(Rect(0, 0, 100, 100)) {}

OutlineView::OutlineView(const Rect& frame) : TableView(frame) {}

OutlineView::~OutlineView() = default;

// The pointer does not own the source. Callers hold dataSource() in a local beside it, so that the
// source outlives the call even if the view is given another one meanwhile; outlineDelegate() is
// used likewise.
OutlineViewDataSource* OutlineView::outlineDataSource() const {
    return dynamic_cast<OutlineViewDataSource*>(dataSource().get());
}

OutlineViewDelegate* OutlineView::outlineDelegate() const {
    return dynamic_cast<OutlineViewDelegate*>(delegate().get());
}

// The chosen column is held weakly. Once it is gone or belongs to another table, the first column
// carries the outline.
Ref<TableColumn> OutlineView::outlineTableColumn() const {
    if (auto c = outlineColumn_.lock(); c && c->tableView() == this) return c;
    return tableColumnAt(0);
}

void OutlineView::setOutlineTableColumn(const Ref<TableColumn>& column) {
    outlineColumn_ = column;
    setNeedsDisplay();
}

void OutlineView::setIndentationPerLevel(double points) {
    indentation_ = std::max(0.0, points);
    setNeedsDisplay();
}

// --- the tree ----------------------------------------------------------------------

void OutlineView::loadChildren(const Object* key, const Ref<Object>& item) {
    // Filled apart from the map and stored at the end, because the data source may call back into
    // the view while it is asked. Null children are skipped, and without a data source an empty
    // list is stored, which counts as loaded.
    Node node;
    auto keep = dataSource();
    if (auto* ds = outlineDataSource()) {
        const int n = ds->numberOfChildrenOfItem(*this, item);
        for (int i = 0; i < n; ++i)
            if (Ref<Object> c = ds->child(*this, i, item)) node.children.push_back(std::move(c));
    }
    children_[key] = std::move(node);
}

void OutlineView::dropSubtree(const Object* item) {
    auto it = children_.find(item);
    if (it == children_.end()) return;
    // The list is moved out and its entry erased before the recursion, which changes the map and
    // would invalidate the iterator. The moved references also keep the children alive while their
    // addresses serve as keys. expanded_ is left alone, so open descendants can open again after a
    // reload.
    std::vector<Ref<Object>> kids = std::move(it->second.children);
    children_.erase(it);
    for (const auto& c : kids) dropSubtree(c.get());
}

void OutlineView::appendRows(const Ref<Object>& item, int level) {
    auto it = children_.find(item.get());
    if (it == children_.end()) return;
    const std::vector<Ref<Object>> kids = it->second.children;   // loading below may touch the map
    for (const auto& c : kids) {
        // Rows are written depth first. With A and B at the root and A open over A1, the rows are
        // A at level 0, A1 at level 1, B at level 0.
        rows_.push_back(Row{c, level});
        if (!expanded_.count(c.get())) continue;
        // An open item without a cached list is loaded here; this is how a dropped subtree gets
        // its fresh children.
        if (!children_.count(c.get())) loadChildren(c.get(), c);
        appendRows(c, level + 1);
    }
}

void OutlineView::rebuildRows() {
    // A data source that calls back while children load could start a second rebuild, which would
    // clear rows_ under the loop in appendRows(); that inner call returns at once.
    if (rebuilding_) return;
    rebuilding_ = true;
    rows_.clear();
    if (!children_.count(nullptr)) loadChildren(nullptr, nullptr);
    appendRows(nullptr, 0);
    rowOf_.clear();
    // emplace keeps the first entry, so an item that appears twice is found at its upper row.
    for (std::size_t i = 0; i < rows_.size(); ++i) rowOf_.emplace(rows_[i].item.get(), int(i));
    // Items that left the tree are forgotten (and released).
    for (auto it = expanded_.begin(); it != expanded_.end();) {
        // Looks through every cached list and not just the visible rows, so an open folder inside
        // a collapsed one stays remembered.
        bool known = false;
        for (const auto& [key, node] : children_)
            if (std::any_of(node.children.begin(), node.children.end(),
                            [&](const Ref<Object>& c) { return c.get() == it->first; })) {
                known = true;
                break;
            }
        if (known)
            ++it;
        else
            it = expanded_.erase(it);
    }
    rebuilding_ = false;
}

void OutlineView::rowsChanged(const std::vector<Ref<Object>>& selectedBefore) {
    // The base version is named on purpose: this class's reloadData() would clear the cache and
    // ask for the whole tree again.
    TableView::reloadData();   // recounts the rows built already
    std::set<int> rows;
    for (const auto& item : selectedBefore)
        if (int r = rowForItem(item); r >= 0) rows.insert(r);
    // Row numbers have shifted, so the selection is rebuilt from items. The flag is true when the
    // counts differ, as when a selected item has lost its row: three items selected and one now
    // hidden gives two rows.
    replaceSelection(rows, rows.size() != selectedBefore.size());
}

int OutlineView::rowCountFromDataSource() { return int(rows_.size()); }

void OutlineView::reloadData() {
    // Only the child lists are cleared. expanded_ stays, so items the source returns again as the
    // same objects remain open. The rows must be rebuilt before the table counts them.
    children_.clear();
    rebuildRows();
    TableView::reloadData();
}

void OutlineView::reloadItem(const Ref<Object>& item, bool reloadChildren) {
    // A null item stands for the whole tree.
    if (!item) {
        if (reloadChildren)
            reloadData();
        else
            setNeedsDisplay();
        return;
    }
    if (!reloadChildren) {
        if (int r = rowForItem(item); r >= 0) setNeedsDisplayInRect(rectOfRow(r));
        return;
    }
    auto keep = selfAs<OutlineView>();
    // Must be read before the rebuild, while the selected row numbers still fit rows_.
    const auto selected = selectedItems();
    // A closed item needs no reload here, since expandItem() drops its cached children and asks
    // again.
    if (expanded_.count(item.get())) {
        dropSubtree(item.get());
        rebuildRows();
    }
    rowsChanged(selected);
}

Ref<Object> OutlineView::itemAtRow(int row) const {
    if (row < 0 || row >= int(rows_.size())) return nullptr;
    return rows_[std::size_t(row)].item;
}

int OutlineView::rowForItem(const Object* item) const {
    if (!item) return -1;
    auto it = rowOf_.find(item);
    return it == rowOf_.end() ? -1 : it->second;
}

int OutlineView::rowForItem(const Ref<Object>& item) const { return rowForItem(item.get()); }

int OutlineView::levelForRow(int row) const {
    if (row < 0 || row >= int(rows_.size())) return -1;
    return rows_[std::size_t(row)].level;
}

int OutlineView::levelForItem(const Ref<Object>& item) const { return levelForRow(rowForItem(item)); }

Ref<Object> OutlineView::parentForItem(const Ref<Object>& item) const {
    const int row = rowForItem(item);
    if (row < 0) return nullptr;
    const int level = rows_[std::size_t(row)].level;
    // The nearest row above with a smaller level is the parent. With levels 0, 1, 2, 1 the search
    // from row 3 passes rows 2 and 1 and stops at row 0. Null means either a top-level item or one
    // that has no row.
    for (int r = row - 1; r >= 0; --r)
        if (rows_[std::size_t(r)].level < level) return rows_[std::size_t(r)].item;
    return nullptr;
}

bool OutlineView::isExpandable(const Ref<Object>& item) {
    if (!item) return false;
    auto keep = dataSource();
    auto* ds = outlineDataSource();
    return ds && ds->isItemExpandable(*this, item);
}

bool OutlineView::isItemExpanded(const Ref<Object>& item) const { return item && expanded_.count(item.get()) > 0; }

std::vector<Ref<Object>> OutlineView::selectedItems() const {
    std::vector<Ref<Object>> out;
    for (int r : selectedRowIndexes())
        if (auto item = itemAtRow(r)) out.push_back(item);
    return out;
}

void OutlineView::post(const char* name, const Ref<Object>& item) {
    Value info;
    info.set("NSObject", Value(item ? item->description() : std::string()));
    NotificationCenter::defaultCenter().post(name, self(), std::move(info));
}

void OutlineView::expandItem(const Ref<Object>& item, bool expandChildren) {
    if (!item || !isExpandable(item)) return;
    auto keep = selfAs<OutlineView>();
    if (!isItemExpanded(item)) {
        auto keepDelegate = delegate();
        if (auto* d = outlineDelegate()) d->itemWillExpand(*this, item);
        post(OutlineViewItemWillExpandNotification, item);
        // Taken after the delegate and the observers were told, as they may have changed the
        // selection or the rows.
        const auto selected = selectedItems();
        expanded_[item.get()] = item;
        dropSubtree(item.get());   // an item opening asks for its children again
        // An item without a row, for instance inside a closed parent, is only marked as open; its
        // children load when a later rebuild reaches it.
        if (rowForItem(item) >= 0) {
            rebuildRows();
            rowsChanged(selected);
        }
        if (auto* d = outlineDelegate()) d->itemDidExpand(*this, item);
        post(OutlineViewItemDidExpandNotification, item);
    }
    if (expandChildren) {
        auto it = children_.find(item.get());
        if (it == children_.end()) return;
        // A copy, because each recursive call drops and reloads entries of the map. An item that
        // was open already still passes the request on to its children.
        const auto kids = it->second.children;
        for (const auto& c : kids) expandItem(c, true);
    }
}

void OutlineView::collapseItem(const Ref<Object>& item, bool collapseChildren) {
    if (!item) return;
    auto keep = selfAs<OutlineView>();
    // Descendants close first, each with its own notifications, while this item is still open.
    // Without the flag they stay in expanded_ and show open again when this item is reopened,
    // provided the source returns the same objects.
    if (collapseChildren) {
        if (auto it = children_.find(item.get()); it != children_.end()) {
            const auto kids = it->second.children;
            for (const auto& c : kids) collapseItem(c, true);
        }
    }
    if (!isItemExpanded(item)) return;
    auto keepDelegate = delegate();
    if (auto* d = outlineDelegate()) d->itemWillCollapse(*this, item);
    post(OutlineViewItemWillCollapseNotification, item);
    const auto selected = selectedItems();
    expanded_.erase(item.get());
    // The child lists stay cached; the item's descendants lose their rows only because it is no
    // longer in expanded_. Selected ones among them then drop out of the selection in
    // rowsChanged().
    rebuildRows();
    rowsChanged(selected);
    if (auto* d = outlineDelegate()) d->itemDidCollapse(*this, item);
    post(OutlineViewItemDidCollapseNotification, item);
}

void OutlineView::autoExpandItem(const Ref<Object>& item) { expandItem(item); }

// --- geometry and drawing ---------------------------------------------------------------

Rect OutlineView::frameOfOutlineCellAtRow(int row) const {
    auto column = outlineTableColumn();
    const int level = levelForRow(row);
    if (!column || level < 0) return Rect();
    // Asking the data source takes a non-const view, hence the cast. An empty rectangle means that
    // the row has no marker, which drawCell() and trackSpecialClick() both rely on.
    auto* self = const_cast<OutlineView*>(this);
    if (!self->isExpandable(itemAtRow(row))) return Rect();
    // Starts from the table's own frame; the override below has already taken off the indentation.
    Rect c = TableView::frameOfCellAtColumn(columnWithIdentifier(column->identifier()), row);
    return Rect(c.minX() + level * indentation_, c.minY(), std::min(indentation_, c.width()), c.height());
}

Rect OutlineView::frameOfCellAtColumn(int column, int row) const {
    Rect f = TableView::frameOfCellAtColumn(column, row);
    auto outline = outlineTableColumn();
    if (f.isEmpty() || !outline || tableColumnAt(column) != outline) return f;
    // One step more than the level, to leave room for the marker. With 16 points per level and a
    // cell 100 wide, a row at level 2 has its marker at 32 to 48 and its content from 48 on, 52
    // wide. The limit to f.width() keeps the width from going negative in a narrow column.
    const double indent = std::min(f.width(), (std::max(0, levelForRow(row)) + 1) * indentation_);
    return Rect(f.minX() + indent, f.minY(), f.width() - indent, f.height());
}

void OutlineView::drawCell(GraphicsContext& ctx, int column, int row, const Rect& frame) {
    if (tableColumnAt(column) == outlineTableColumn()) {
        Rect t = frameOfOutlineCellAtRow(row);
        if (!t.isEmpty()) {
            // The triangle spans at most 9 points and shrinks with a smaller marker frame. Its tip
            // points along y for an open item and to the right for a closed one.
            const double s = std::min(9.0, std::min(t.width(), t.height()));
            const double cx = t.minX() + t.width() / 2, cy = t.minY() + t.height() / 2;
            const Color c = Color::darkGray();
            if (isItemExpanded(itemAtRow(row)))
                ctx.fillPolygon({{cx - s / 2, cy - s / 4}, {cx + s / 2, cy - s / 4}, {cx, cy + s / 2}}, c);
            else
                ctx.fillPolygon({{cx - s / 4, cy - s / 2}, {cx - s / 4, cy + s / 2}, {cx + s / 2, cy}}, c);
        }
    }
    TableView::drawCell(ctx, column, row, frame);
}

bool OutlineView::trackSpecialClick(int row, int, Point p, const Event& e) {
    Rect t = frameOfOutlineCellAtRow(row);
    if (t.isEmpty() || !t.contains(p)) return false;
    // Held by reference, since the row numbers change as soon as the item opens or closes.
    auto item = itemAtRow(row);
    // With Alternate held, the whole subtree follows the click.
    const bool all = (e.modifierFlags() & AlternateKeyMask) != 0;
    if (isItemExpanded(item))
        collapseItem(item, all);
    else
        expandItem(item, all);
    return true;
}

// --- data source and delegate --------------------------------------------------------------

ObjectValue OutlineView::objectValueAt(TableColumn& column, int row) {
    auto keep = dataSource();
    auto* ds = outlineDataSource();
    auto item = itemAtRow(row);
    // Without a data source or an item at the row, the cell gets an empty value.
    return ds && item ? ds->objectValueForTableColumn(*this, column, item) : ObjectValue();
}

void OutlineView::setObjectValueAt(const ObjectValue& value, TableColumn& column, int row) {
    auto keep = dataSource();
    if (auto* ds = outlineDataSource()) ds->setObjectValue(*this, value, column, itemAtRow(row));
}

void OutlineView::willDisplayCellAt(Cell& cell, TableColumn& column, int row) {
    auto keep = delegate();
    if (auto* d = outlineDelegate()) d->willDisplayCell(*this, cell, column, itemAtRow(row));
}

bool OutlineView::shouldEditAt(TableColumn& column, int row) {
    auto keep = delegate();
    if (auto* d = outlineDelegate()) return d->shouldEditTableColumn(*this, column, itemAtRow(row));
    // The column's own flag counts only when there is no delegate.
    return column.isEditable();
}

bool OutlineView::selectionShouldChangeHook() {
    auto keep = delegate();
    auto* d = outlineDelegate();
    // No delegate means consent, here and in the two hooks below.
    return !d || d->selectionShouldChange(*this);
}

bool OutlineView::shouldSelectRowHook(int row) {
    auto keep = delegate();
    auto* d = outlineDelegate();
    return !d || d->shouldSelectItem(*this, itemAtRow(row));
}

bool OutlineView::shouldSelectColumnHook(TableColumn* column) {
    auto keep = delegate();
    auto* d = outlineDelegate();
    return !d || d->shouldSelectTableColumn(*this, column);
}

void OutlineView::selectionDidChangeHook() {
    auto keep = delegate();
    if (auto* d = outlineDelegate()) d->selectionDidChange(*this);
}

bool OutlineView::writeRowsToPasteboard(const std::vector<int>& rows, Pasteboard& pasteboard) {
    std::vector<Ref<Object>> items;
    // Rows that no longer have an item are left out; without a data source the answer is false, so
    // no drag data is offered.
    for (int r : rows)
        if (auto item = itemAtRow(r)) items.push_back(item);
    auto keep = dataSource();
    auto* ds = outlineDataSource();
    return ds && ds->writeItems(*this, items, pasteboard);
}

// Turns a table row into an outline target. An expandable row is the target itself; a leaf gives
// its parent and the leaf's place in the cached list, so the second child of F yields F and 1.
// Past the last row the target is the root, as a null item with OutlineDropOnItemIndex.
void OutlineView::proposedDrop(int row, TableDropOperation, Ref<Object>* item, int* childIndex) const {
    *item = nullptr;
    *childIndex = OutlineDropOnItemIndex;
    Ref<Object> at = itemAtRow(row);
    if (!at) return;
    auto* self = const_cast<OutlineView*>(this);
    if (self->isExpandable(at)) {
        *item = at;
        return;
    }
    *item = parentForItem(at);
    // For a top-level leaf the parent is null, which finds the root's list under the null key.
    auto it = children_.find(item->get());
    if (it == children_.end()) return;
    auto pos = std::find(it->second.children.begin(), it->second.children.end(), at);
    if (pos != it->second.children.end()) *childIndex = int(pos - it->second.children.begin());
}

int OutlineView::validateDropAt(DraggingInfo& info, int row, TableDropOperation op) {
    auto keep = selfAs<OutlineView>();
    // A drag resting over a collapsed folder's row opens it at its second update.
    Ref<Object> hovered = itemAtRow(row);
    if (hovered && isExpandable(hovered) && !isItemExpanded(hovered)) {
        // The first update over a closed folder notes its address and the next one opens it;
        // moving to another row in between starts over, so A, B, A opens nothing. The stored
        // address is only compared, not followed.
        if (hoverItem_ == hovered.get()) {
            hoverItem_ = nullptr;
            autoExpandItem(hovered);
        } else {
            hoverItem_ = hovered.get();
        }
    } else {
        hoverItem_ = nullptr;
    }
    Ref<Object> item;
    int childIndex = OutlineDropOnItemIndex;
    // The row is looked up again, because opening a folder may have rebuilt the rows. Without a
    // hovered item this gives -1 and so the root.
    proposedDrop(rowForItem(hovered), op, &item, &childIndex);
    auto keepSource = dataSource();
    auto* ds = outlineDataSource();
    return ds ? ds->validateDrop(*this, info, item, childIndex) : 0;
}

bool OutlineView::acceptDropAt(DraggingInfo& info, int row, TableDropOperation op) {
    auto keep = selfAs<OutlineView>();
    // Ends the hover, so the first update of a later drag can't open a folder at once.
    hoverItem_ = nullptr;
    Ref<Object> item;
    int childIndex = OutlineDropOnItemIndex;
    // Uses the same mapping as validateDropAt(), so the source is handed the target it was asked
    // about for that row.
    proposedDrop(row, op, &item, &childIndex);
    auto keepSource = dataSource();
    auto* ds = outlineDataSource();
    return ds && ds->acceptDrop(*this, info, item, childIndex);
}

}   // namespace platform::ui

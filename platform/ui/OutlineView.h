// Outline views: a table whose rows are items of a tree. The data source
// answers the children of an item (null: the root); an expandable item
// shows a disclosure triangle in the outline column, indented by its level,
// and a click on the triangle expands or collapses it without touching the
// selection. Children are asked for when an item expands and kept until
// the item is reloaded (reloadItem with its children) or the whole view is
// (reloadData).
//
// Expanding and collapsing tell the delegate before and after (itemWill /
// itemDidExpand, itemWill / itemDidCollapse) and post the notifications
// named below with the view as object and the item under "NSObject" in the
// user info (the item itself is reached through the delegate call). A drag
// that stays over the row of a collapsed expandable item for a second
// update calls autoExpandItem, which expands it.
#pragma once

#include "platform/ui/TableView.h"

#include <map>
#include <unordered_map>

namespace platform::ui {

class OutlineView;

inline constexpr const char* OutlineViewItemWillExpandNotification = "OutlineViewItemWillExpandNotification";
inline constexpr const char* OutlineViewItemDidExpandNotification = "OutlineViewItemDidExpandNotification";
inline constexpr const char* OutlineViewItemWillCollapseNotification = "OutlineViewItemWillCollapseNotification";
inline constexpr const char* OutlineViewItemDidCollapseNotification = "OutlineViewItemDidCollapseNotification";

// Drop on an item rather than between its children.
inline constexpr int OutlineDropOnItemIndex = -1;

class OutlineViewDataSource {
public:
    virtual ~OutlineViewDataSource() = default;
    // Item null is the root.
    virtual Ref<Object> child(OutlineView& outline, int index, const Ref<Object>& item) = 0;
    virtual bool isItemExpandable(OutlineView& outline, const Ref<Object>& item) = 0;
    virtual int numberOfChildrenOfItem(OutlineView& outline, const Ref<Object>& item) = 0;
    virtual ObjectValue objectValueForTableColumn(OutlineView& outline, TableColumn& column,
                                                  const Ref<Object>& item) = 0;
    virtual void setObjectValue(OutlineView&, const ObjectValue&, TableColumn&, const Ref<Object>& /*item*/) {}
    virtual bool writeItems(OutlineView&, const std::vector<Ref<Object>>& /*items*/, Pasteboard&) { return false; }
    // The proposed item is the folder-like item the drop would land in
    // (null: the root); childIndex OutlineDropOnItemIndex for "on" it.
    virtual int validateDrop(OutlineView&, DraggingInfo&, const Ref<Object>& /*item*/, int /*childIndex*/) { return 0; }
    virtual bool acceptDrop(OutlineView&, DraggingInfo&, const Ref<Object>& /*item*/, int /*childIndex*/) {
        return false;
    }
};

class OutlineViewDelegate {
public:
    virtual ~OutlineViewDelegate() = default;
    virtual void willDisplayCell(OutlineView&, Cell&, TableColumn&, const Ref<Object>& /*item*/) {}
    virtual bool shouldEditTableColumn(OutlineView&, TableColumn&, const Ref<Object>& /*item*/) { return true; }
    virtual bool selectionShouldChange(OutlineView&) { return true; }
    virtual bool shouldSelectItem(OutlineView&, const Ref<Object>& /*item*/) { return true; }
    virtual bool shouldSelectTableColumn(OutlineView&, TableColumn*) { return true; }
    virtual void selectionDidChange(OutlineView&) {}
    virtual void itemWillExpand(OutlineView&, const Ref<Object>& /*item*/) {}
    virtual void itemDidExpand(OutlineView&, const Ref<Object>& /*item*/) {}
    virtual void itemWillCollapse(OutlineView&, const Ref<Object>& /*item*/) {}
    virtual void itemDidCollapse(OutlineView&, const Ref<Object>& /*item*/) {}
};

class OutlineView : public TableView {
public:
    OutlineView();
    explicit OutlineView(const Rect& frame);
    ~OutlineView() override;

    // The column that shows the triangles and the indentation (default:
    // the first column).
    Ref<TableColumn> outlineTableColumn() const;
    void setOutlineTableColumn(const Ref<TableColumn>& column);
    double indentationPerLevel() const { return indentation_; }
    void setIndentationPerLevel(double points);

    // --- the tree -----------------------------------------------------------
    Ref<Object> itemAtRow(int row) const;
    // -1 when the item is not shown.
    int rowForItem(const Ref<Object>& item) const;
    int rowForItem(const Object* item) const;
    // 0 for children of the root; -1 for a row or item not shown.
    int levelForRow(int row) const;
    int levelForItem(const Ref<Object>& item) const;
    // The shown parent (null for the root's children).
    Ref<Object> parentForItem(const Ref<Object>& item) const;
    bool isExpandable(const Ref<Object>& item);
    bool isItemExpanded(const Ref<Object>& item) const;

    virtual void expandItem(const Ref<Object>& item, bool expandChildren = false);
    virtual void collapseItem(const Ref<Object>& item, bool collapseChildren = false);
    // A drag hovers over a collapsed item: the base expands it.
    virtual void autoExpandItem(const Ref<Object>& item);

    // Asks again for the item's row and, with reloadChildren, for its
    // children (an expanded item's whole subtree); null: the root.
    virtual void reloadItem(const Ref<Object>& item, bool reloadChildren = false);
    void reloadData() override;

    // Where the item's disclosure triangle is drawn (empty when the row
    // has none).
    Rect frameOfOutlineCellAtRow(int row) const;
    Rect frameOfCellAtColumn(int column, int row) const override;

    // The items of the selected rows, in row order.
    std::vector<Ref<Object>> selectedItems() const;

protected:
    int rowCountFromDataSource() override;
    ObjectValue objectValueAt(TableColumn& column, int row) override;
    void setObjectValueAt(const ObjectValue& value, TableColumn& column, int row) override;
    void willDisplayCellAt(Cell& cell, TableColumn& column, int row) override;
    bool shouldEditAt(TableColumn& column, int row) override;
    bool selectionShouldChangeHook() override;
    bool shouldSelectRowHook(int row) override;
    bool shouldSelectColumnHook(TableColumn* column) override;
    void selectionDidChangeHook() override;
    bool writeRowsToPasteboard(const std::vector<int>& rows, Pasteboard& pasteboard) override;
    int validateDropAt(DraggingInfo& info, int row, TableDropOperation op) override;
    bool acceptDropAt(DraggingInfo& info, int row, TableDropOperation op) override;
    bool trackSpecialClick(int row, int column, Point p, const Event& e) override;
    void drawCell(GraphicsContext& context, int column, int row, const Rect& frame) override;

    OutlineViewDataSource* outlineDataSource() const;
    OutlineViewDelegate* outlineDelegate() const;

private:
    struct Row {
        Ref<Object> item;
        int level = 0;
    };
    // Children cached per expanded item (the root under null).
    struct Node {
        std::vector<Ref<Object>> children;
    };
    void loadChildren(const Object* key, const Ref<Object>& item);
    void dropSubtree(const Object* item);
    void rebuildRows();
    void appendRows(const Ref<Object>& item, int level);
    void post(const char* name, const Ref<Object>& item);
    // The rows changed: recount, and keep the selected items selected.
    void rowsChanged(const std::vector<Ref<Object>>& selectedBefore);
    void proposedDrop(int row, TableDropOperation op, Ref<Object>* item, int* childIndex) const;

    Weak<TableColumn> outlineColumn_;
    double indentation_ = 16;
    std::vector<Row> rows_;
    std::unordered_map<const Object*, int> rowOf_;    // the row of each shown item
    std::map<const Object*, Node> children_;          // root: nullptr
    std::map<const Object*, Ref<Object>> expanded_;   // the expanded items, held
    const Object* hoverItem_ = nullptr;               // a drag's last row item (compared only)
    bool rebuilding_ = false;
};

}   // namespace platform::ui

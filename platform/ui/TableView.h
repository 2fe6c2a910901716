// Table views: rows of cells in columns, drawn with the columns' data cells
// as a matrix draws its cells. The rows' values come from a data source;
// a delegate may veto selection changes, adjust cells before they are drawn
// and allow in-place editing. Table views are flipped; row 0 is at the top.
//
// The mouse (mouseDown) is tracked inside the press, taking the drags and
// the release from the application's event stream until the button goes up:
//   a click selects the row alone (a press on a row of the selection keeps
//   the selection until the release, so that the rows can be dragged);
//   Shift extends from the anchor row, Command (Control on Linux) toggles;
//   dragging a selected row by more than 3 points starts a drag of the
//   selected rows when the data source writes them on the drag pasteboard;
//   the release sends the action, or the double action for a double click.
// Every selection change a click makes first asks the delegate's
// selectionShouldChange, then shouldSelectRow, and goes through the virtual
// selectRow / deselectRow, so a subclass can refuse it there. A press below
// the rows clears the selection (when an empty one is allowed) and sends
// the action with clickedRow -1; a click on a column header sends the
// action with clickedRow -1 and clickedColumn that column.
//
// Column widths and order are kept in the user defaults under a key made
// from the autosave name when autosaveTableColumns is on; they are read
// back when the name is set and written when a column is resized or moved.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/TableColumn.h"

#include <set>
#include <vector>

namespace platform::ui {

class DraggingInfo;
class Pasteboard;
class TableHeaderView;
class TableView;

// A range of rows or columns.
struct IndexRange {
    int location = 0;
    int length = 0;
    bool contains(int i) const { return i >= location && i < location + length; }
    int end() const { return location + length; }
};

// Where a drop lands: on a row, or above it (between rows).
enum class TableDropOperation { On = 0, Above = 1 };

// What a table asks of its rows. Only the first two are required.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRowsInTableView(TableView& table) = 0;
    virtual ObjectValue objectValueForTableColumn(TableView& table, TableColumn& column, int row) = 0;
    // An edited value; nothing happens when not overridden.
    virtual void setObjectValue(TableView&, const ObjectValue&, TableColumn&, int /*row*/) {}
    // A drag of the rows starts: put their data on the pasteboard and
    // answer true, or answer false to refuse the drag.
    virtual bool writeRows(TableView&, const std::vector<int>& /*rows*/, Pasteboard&) { return false; }
    // The operation a drop at the row would be (0: none).
    virtual int validateDrop(TableView&, DraggingInfo&, int /*row*/, TableDropOperation) { return 0; }
    virtual bool acceptDrop(TableView&, DraggingInfo&, int /*row*/, TableDropOperation) { return false; }
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual void willDisplayCell(TableView&, Cell&, TableColumn&, int /*row*/) {}
    virtual bool shouldEditTableColumn(TableView&, TableColumn&, int /*row*/) { return true; }
    virtual bool selectionShouldChange(TableView&) { return true; }
    virtual bool shouldSelectRow(TableView&, int /*row*/) { return true; }
    virtual bool shouldSelectTableColumn(TableView&, TableColumn*) { return true; }
    virtual void selectionDidChange(TableView&) {}
};

class TableView : public Control, public TextDelegate {
public:
    TableView();
    explicit TableView(const Rect& frame);
    ~TableView() override;

    // --- data source and delegate (neither retained) ---------------------
    // Objects implementing TableViewDataSource / TableViewDelegate (an
    // outline view asks for the outline forms instead).
    void setDataSource(const Ref<Object>& source);
    Ref<Object> dataSource() const { return dataSource_.lock(); }
    void setDelegate(const Ref<Object>& delegate);
    Ref<Object> delegate() const { return delegate_.lock(); }

    // --- columns ----------------------------------------------------------
    const std::vector<Ref<TableColumn>>& tableColumns() const { return columns_; }
    int numberOfColumns() const { return int(columns_.size()); }
    void addTableColumn(const Ref<TableColumn>& column);
    void removeTableColumn(const Ref<TableColumn>& column);
    // Moves the column at index `from` to index `to` (saved when autosaving).
    void moveColumn(int from, int to);
    // Index of the first column with the identifier; -1 when none.
    int columnWithIdentifier(const std::string& identifier) const;
    Ref<TableColumn> tableColumnWithIdentifier(const std::string& identifier) const;
    // The column at the index; null when out of range.
    Ref<TableColumn> tableColumnAt(int index) const;

    // The header view (null: none). The table keeps it; a header replaced
    // while it sits in a view hierarchy takes the old one's place there.
    Ref<TableHeaderView> headerView() const { return headerView_; }
    virtual void setHeaderView(const Ref<TableHeaderView>& header);

    // A column's sort indicator image in its header (null: none).
    void setIndicatorImage(const Ref<Image>& image, const Ref<TableColumn>& column);
    Ref<Image> indicatorImage(const Ref<TableColumn>& column) const;
    // The highlighted column, drawn shaded in the header (null: none).
    Ref<TableColumn> highlightedTableColumn() const { return highlighted_.lock(); }
    void setHighlightedTableColumn(const Ref<TableColumn>& column);

    // --- rows -------------------------------------------------------------
    // Asks the data source again for every row.
    virtual void reloadData();
    void noteNumberOfRowsChanged();
    int numberOfRows() const { return numberOfRows_; }
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    Size intercellSpacing() const { return spacing_; }
    void setIntercellSpacing(Size s);

    // --- geometry (own, flipped coordinates) ------------------------------
    Rect rectOfRow(int row) const;
    Rect rectOfColumn(int column) const;
    // The frame a row's cell is drawn in; an outline view indents its
    // outline column.
    virtual Rect frameOfCellAtColumn(int column, int row) const;
    // -1 when the point is on no row / column.
    int rowAtPoint(Point p) const;
    int columnAtPoint(Point p) const;
    // The rows / columns that meet the rectangle.
    IndexRange rowsInRect(const Rect& r) const;
    IndexRange columnsInRect(const Rect& r) const;
    // The frame takes the height of the rows (at least the clip view's)
    // and the width of the columns; the header follows.
    virtual void tile();
    // The last column takes the room left to the right of the others.
    void sizeLastColumnToFit();
    void scrollRowToVisible(int row);

    // --- selection --------------------------------------------------------
    // These change the selection as the program asks, without the
    // delegate's guards; the mouse's changes go through them too.
    virtual void selectRow(int row, bool byExtendingSelection);
    virtual void deselectRow(int row);
    virtual void deselectAll(const Ref<Object>& sender = nullptr);
    virtual void selectAll(const Ref<Object>& sender = nullptr);
    void selectRowIndexes(const std::set<int>& rows, bool byExtendingSelection);
    // The last row selected (-1 when none).
    int selectedRow() const { return lastSelected_; }
    const std::set<int>& selectedRowIndexes() const { return selection_; }
    int numberOfSelectedRows() const { return int(selection_.size()); }
    bool isRowSelected(int row) const { return selection_.count(row) > 0; }
    bool allowsEmptySelection() const { return allowsEmpty_; }
    void setAllowsEmptySelection(bool flag) { allowsEmpty_ = flag; }
    bool allowsMultipleSelection() const { return allowsMultiple_; }
    void setAllowsMultipleSelection(bool flag) { allowsMultiple_ = flag; }
    bool allowsColumnSelection() const { return allowsColumnSelection_; }
    void setAllowsColumnSelection(bool flag) { allowsColumnSelection_ = flag; }

    // The row and column of the last click (-1: none; a header click has
    // row -1 and its column).
    virtual int clickedRow() const { return clickedRow_; }
    int clickedColumn() const { return clickedColumn_; }
    Selector doubleAction() const { return doubleAction_; }
    void setDoubleAction(const Selector& action) { doubleAction_ = action; }

    // --- look -------------------------------------------------------------
    void setBackgroundColor(const Color& c) {
        background_ = c;
        setNeedsDisplay();
    }
    Color backgroundColor() const { return background_; }
    // 0: no grid; 1: vertical lines; 2: horizontal lines; 3: both.
    void setGridStyleMask(unsigned mask) {
        grid_ = mask;
        setNeedsDisplay();
    }
    unsigned gridStyleMask() const { return grid_; }

    // --- autosave of the columns -------------------------------------------
    // The user-defaults key is "TableView Columns " followed by the name.
    void setAutosaveName(const std::string& name);
    const std::string& autosaveName() const { return autosaveName_; }
    void setAutosaveTableColumns(bool flag);
    bool autosaveTableColumns() const { return autosaveColumns_; }
    // Called by the header after a column was resized by the user.
    void columnDidResize(const Ref<TableColumn>& column);

    // --- editing in place ----------------------------------------------------
    // Opens the cell at (column, row) in the window's field editor, the
    // caret where the event clicked, or its text selected; the row must
    // be shown. Ending the session (Return, Tab, a click elsewhere) hands
    // the text to the data source's setObjectValue; Escape hands the text
    // the session started with.
    virtual void editColumn(int column, int row, const Event* event, bool select);
    int editedColumn() const { return editedColumn_; }
    int editedRow() const { return editedRow_; }
    void textDidEndEditing(FieldEditor& editor) override;

    // --- header click (from the header view) ------------------------------
    // Sets clickedRow -1 and clickedColumn, asks the delegate whether the
    // column may be selected, and sends the action.
    virtual void headerClicked(int column, const Event& event);

    // --- drags ------------------------------------------------------------
    // Rows are dragged out through the data source's writeRows; drops on
    // the registered types are validated and accepted through the data
    // source.
    int draggingEntered(DraggingInfo& info) override;
    int draggingUpdated(DraggingInfo& info) override;
    bool performDragOperation(DraggingInfo& info) override;
    // The row a drop at the point proposes (-1: after the last row) and how.
    virtual void dropTargetForPoint(Point p, int* row, TableDropOperation* op) const;

    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    // The press tracks its own drags and release.
    void mouseDragged(const Event&) override {}
    void mouseUp(const Event&) override {}
    // Up and down arrows move the selection (Shift extends).
    void keyDown(const Event& e) override;
    void viewDidMoveToSuperview() override;

protected:
    // The hooks through which the table reaches its data source and
    // delegate; an outline view maps them to its items.
    virtual int rowCountFromDataSource();
    virtual ObjectValue objectValueAt(TableColumn& column, int row);
    virtual void setObjectValueAt(const ObjectValue& value, TableColumn& column, int row);
    virtual void willDisplayCellAt(Cell& cell, TableColumn& column, int row);
    virtual bool shouldEditAt(TableColumn& column, int row);
    virtual bool selectionShouldChangeHook();
    virtual bool shouldSelectRowHook(int row);
    virtual bool shouldSelectColumnHook(TableColumn* column);
    virtual void selectionDidChangeHook();
    virtual bool writeRowsToPasteboard(const std::vector<int>& rows, Pasteboard& pasteboard);
    virtual int validateDropAt(DraggingInfo& info, int row, TableDropOperation op);
    virtual bool acceptDropAt(DraggingInfo& info, int row, TableDropOperation op);

    // A press in the row at the point that the subclass handles itself
    // (an outline's disclosure triangle); true when handled.
    virtual bool trackSpecialClick(int /*row*/, int /*column*/, Point /*p*/, const Event&) { return false; }
    // Draws one row's cell of a column (the frame is the cell's).
    virtual void drawCell(GraphicsContext& context, int column, int row, const Rect& frame);
    // Sends selectionDidChange when the selection differs from `before`.
    void noteSelectionChange(const std::set<int>& before);
    // Sets the selection as it is after the rows moved (no guards, no
    // subclass override); announces it only when `notify` is true.
    void replaceSelection(const std::set<int>& rows, bool notify);
    // Writes / reads the widths and order.
    void saveColumns();
    void restoreColumns();
    // Starts the drag of the selected rows from the press; true when one ran.
    bool dragSelectedRows(const Event& down, Point at);

    TableViewDataSource* tableDataSource() const;
    TableViewDelegate* tableDelegate() const;

private:
    Weak<Object> dataSource_;
    Weak<Object> delegate_;
    std::vector<Ref<TableColumn>> columns_;
    Ref<TableHeaderView> headerView_;
    Weak<TableColumn> highlighted_;
    std::vector<std::pair<Weak<TableColumn>, Ref<Image>>> indicators_;
    int numberOfRows_ = 0;
    double rowHeight_ = 17;
    Size spacing_{3, 2};
    std::set<int> selection_;
    int lastSelected_ = -1;
    int anchor_ = -1;
    bool allowsEmpty_ = true;
    bool allowsMultiple_ = false;
    bool allowsColumnSelection_ = true;
    int clickedRow_ = -1;
    int clickedColumn_ = -1;
    Selector doubleAction_;
    Color background_;
    unsigned grid_ = 0;
    std::string autosaveName_;
    bool autosaveColumns_ = false;
    int editedColumn_ = -1;
    int editedRow_ = -1;
    Ref<Cell> editingCell_;
    int lastDropRow_ = -2;
    // Several selection changes of one click are announced once.
    int batch_ = 0;
    std::set<int> batchBefore_;
    friend class SelectionBatch;
};

}   // namespace platform::ui

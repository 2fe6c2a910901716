/*
 * Drives a table of five rows and three columns with made-up mouse events and direct calls, then
 * compares what it selects, reports, edits, stores and drags with fixed expectations. A single
 * recorder object serves the table as data source, delegate and action target, so the tests read
 * its lists and counters instead of watching the table from inside. Its flags let a test refuse a
 * selection or a drag before the next event. Drags and releases must be posted before the press is
 * sent, because the press takes them from the queue before it returns.
 */
#include "UiTesting.h"

#include "platform/core/UserDefaults.h"
#include "platform/ui/Drag.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCell.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableHeaderView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <set>

using namespace platform;
using namespace platform::ui;

namespace {

// Rows "r0".."rN" in every column; records what the table asks and tells.
class Rows : public Object, public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfRowsInTableView(TableView&) override { return count; }
    // The text names its own cell, so column "b" at row 2 gives "b:r2" and a mix-up of row and
    // column shows at once. The column "nil" gives an empty value in every row.
    ObjectValue objectValueForTableColumn(TableView&, TableColumn& column, int row) override {
        if (column.identifier() == "nil") return {};
        return ObjectValue(column.identifier() + ":r" + std::to_string(row));
    }
    // Only notes the edit, as in "b@2=new"; the text is not stored, so objectValueForTableColumn()
    // goes on returning the old one.
    void setObjectValue(TableView&, const ObjectValue& v, TableColumn& column, int row) override {
        edits.push_back(column.identifier() + "@" + std::to_string(row) + "=" + v.stringValue());
    }
    // The rows are noted before the refusal, so a test can tell that the table asked even when
    // nothing was written. On refusal the pasteboard is left as it was.
    bool writeRows(TableView&, const std::vector<int>& rows, Pasteboard& pb) override {
        written = rows;
        if (!writes) return false;
        pb.declareTypes({StringPboardType});
        pb.setString("rows", StringPboardType);
        return true;
    }
    // Notes each row proposed during a drag, repeats included, and gives the same answer for all
    // of them.
    int validateDrop(TableView&, DraggingInfo&, int row, TableDropOperation) override {
        validated.push_back(row);
        return dropAnswer;
    }
    bool acceptDrop(TableView&, DraggingInfo&, int row, TableDropOperation) override {
        accepted.push_back(row);
        return true;
    }
    // Keys look like "a:0". A set is used because a cell may be drawn more than once.
    void willDisplayCell(TableView&, Cell&, TableColumn& column, int row) override {
        displayed.insert(column.identifier() + ":" + std::to_string(row));
    }
    bool selectionShouldChange(TableView&) override {
        ++asked;
        return allowChange;
    }
    // The initial refusedRow of -1 matches no row, so everything may be selected until a test
    // names one.
    bool shouldSelectRow(TableView&, int row) override { return row != refusedRow; }
    void selectionDidChange(TableView&) override { ++changes; }
    // The action carries no row, so the clicked cell is read back from the table while the action
    // runs; -1 stands for no row or no column.
    void clicked(const Ref<Object>&) { actions.push_back({table->clickedRow(), table->clickedColumn()}); }
    void doubleClicked(const Ref<Object>&) { doubles.push_back(table->clickedRow()); }

    // Not owned. It has to be set before an action arrives, since both action methods read through
    // it.
    TableView* table = nullptr;
    int count = 5;
    bool writes = true;
    int dropAnswer = DragOperationCopy;
    bool allowChange = true;
    int refusedRow = -1;
    int asked = 0;
    int changes = 0;
    std::vector<std::string> edits;
    std::vector<int> written, validated, accepted, doubles;
    std::vector<std::pair<int, int>> actions;
    std::set<std::string> displayed;
};

// Puts the table and its recorder in a fresh window for each test. The base class is set up first
// and torn down last, with the window closed in between.
class TableViewTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(0, 0, 400, 300));
        table = make<TableView>(Rect(0, 0, 300, 200));
        for (const char* id : {"a", "b", "nil"}) {
            auto c = make<TableColumn>(id);
            c->setWidth(80);
            table->addTableColumn(c);
        }
        // Without gaps the geometry is plain multiplication: row 2 starts at y 2 * 20 = 40 and
        // column 1 at x 80.
        table->setIntercellSpacing(Size{0, 0});
        table->setRowHeight(20);
        table->setAllowsMultipleSelection(true);
        rows = make<Rows>();
        rows->table = table.get();
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->setTarget(rows);
        table->setAction(Selector::method<Rows>("clicked:", &Rows::clicked));
        table->setDoubleAction(Selector::method<Rows>("doubleClicked:", &Rows::doubleClicked));
        window->contentView()->addSubview(table);
        window->orderFront();
    }
    void TearDown() override {
        window->close();
        UiTest::TearDown();
    }
    // The middle of a cell in window coordinates, ready for an event. Row 2 of column 0 has its
    // middle at (40, 50) in the table before the conversion.
    Point at(int row, int column = 0) const {
        Rect f = table->frameOfCellAtColumn(column, row);
        return table->convertPointToView(Point{f.midX(), f.midY()}, nullptr);
    }
    Event mouse(EventType type, Point p, unsigned mods = 0, int clicks = 1) const {
        return Event::mouse(type, p, mods, clicks, window.get());
    }
    // A press and release at the point; the release is queued first, as the
    // table takes it inside the press.
    void click(Point p, unsigned mods = 0, int clicks = 1) {
        window->postEvent(mouse(EventType::LeftMouseUp, p, mods, clicks));
        window->sendEvent(mouse(EventType::LeftMouseDown, p, mods, clicks));
    }
    std::set<int> selected() const { return table->selectedRowIndexes(); }

    Ref<Window> window;
    Ref<TableView> table;
    Ref<Rows> rows;
};

}   // namespace

TEST_F(TableViewTest, ColumnsAndRowGeometry) {
    EXPECT_EQ(table->numberOfRows(), 5);
    EXPECT_EQ(table->columnWithIdentifier("b"), 1);
    EXPECT_EQ(table->columnWithIdentifier("zz"), -1);
    EXPECT_EQ(table->tableColumnWithIdentifier("b"), table->tableColumnAt(1));
    EXPECT_EQ(table->tableColumnAt(3), nullptr);
    // A row spans the table's full width of 300, not just the 240 its columns fill, while a column
    // is only as high as the five rows: 5 * 20 = 100.
    EXPECT_EQ(table->rectOfRow(2), Rect(0, 40, 300, 20));
    EXPECT_EQ(table->rectOfColumn(1), Rect(80, 0, 80, 100));
    EXPECT_EQ(table->rowAtPoint(Point{10, 45}), 2);
    EXPECT_EQ(table->rowAtPoint(Point{10, 100}), -1);   // below the rows
    // Column 2 covers x from 160 to 240, so 170 hits it and 250 lies to the right of the last
    // column.
    EXPECT_EQ(table->columnAtPoint(Point{170, 5}), 2);
    EXPECT_EQ(table->columnAtPoint(Point{250, 5}), -1);

    // Wanted are the first row and the number of rows. An edge that merely touches the next row
    // does not count it: y 0 to 20 is row 0 alone, while 19 to 21 meets rows 0 and 1. From y 30
    // on, rows 1 to 4 remain, and below them the range is empty and starts at the row count.
    struct Case {
        Rect r;
        IndexRange want;
    } cases[] = {
        {Rect(0, 0, 10, 20), {0, 1}},     // exactly row 0
        {Rect(0, 19, 10, 2), {0, 2}},     // across the border
        {Rect(0, 30, 10, 500), {1, 4}},   // to beyond the last row
        {Rect(0, 200, 10, 10), {5, 0}},   // below every row
    };
    for (const auto& c : cases) {
        IndexRange got = table->rowsInRect(c.r);
        EXPECT_EQ(got.location, c.want.location) << c.r.minY();
        EXPECT_EQ(got.length, c.want.length) << c.r.minY();
    }

    // The last column takes the rest of the width.
    table->sizeLastColumnToFit();
    // The first two columns keep 80 each, which leaves 140.
    EXPECT_EQ(table->tableColumnAt(2)->width(), 300 - 160);
}

TEST_F(TableViewTest, ClicksSelectExtendToggleAndSendTheActions) {
    click(at(1));
    EXPECT_EQ(selected(), (std::set<int>{1}));
    click(at(3), ShiftKeyMask);
    EXPECT_EQ(selected(), (std::set<int>{1, 2, 3}));
    click(at(2), CommandKeyMask);
    EXPECT_EQ(selected(), (std::set<int>{1, 3}));
    click(at(4), CommandKeyMask);
    EXPECT_EQ(selected(), (std::set<int>{1, 3, 4}));
    // One action for each click so far, those with a modifier included.
    EXPECT_EQ(rows->actions.size(), 4u);
    EXPECT_EQ(rows->actions.back(), (std::pair<int, int>{4, 0}));

    // A press on a row of the selection keeps it until the release.
    window->postEvent(mouse(EventType::LeftMouseUp, at(3, 1)));
    // The queued release is handled before this returns, so the checks see the state after it: {1,
    // 3, 4} has shrunk to the pressed row. The press was in the second column, hence (3, 1).
    window->sendEvent(mouse(EventType::LeftMouseDown, at(3, 1)));
    EXPECT_EQ(selected(), (std::set<int>{3}));
    EXPECT_EQ(rows->actions.back(), (std::pair<int, int>{3, 1}));

    click(at(2), 0, 2);
    EXPECT_EQ(rows->doubles, (std::vector<int>{2}));

    // Below the rows: nothing selected, the action with no clicked row.
    Point below = table->convertPointToView(Point{10, 150}, nullptr);
    // y 150 is past the last row's end at 100 but inside the table's height of 200, so the table
    // still gets the press. The column is -1 too, although x 10 lies within column 0.
    click(below);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(rows->actions.back(), (std::pair<int, int>{-1, -1}));
}

TEST_F(TableViewTest, TheDelegateGuardsTheMousesSelectionButNotTheProgramsSelection) {
    click(at(0));
    rows->allowChange = false;
    click(at(2));
    EXPECT_EQ(selected(), (std::set<int>{0}));
    click(at(4), ShiftKeyMask);
    EXPECT_EQ(selected(), (std::set<int>{0}));
    rows->allowChange = true;
    rows->refusedRow = 2;
    // The range runs from row 0, still selected after the two vetoed clicks, to row 3.
    click(at(3), ShiftKeyMask);   // the refused row stays out of the range
    EXPECT_EQ(selected(), (std::set<int>{0, 1, 3}));

    // Taken after the clicks above, so that only the two changes below are counted.
    const int changes = rows->changes;
    rows->allowChange = false;
    // Row 2 is also the refused row, so neither of the delegate's vetoes holds for a selection
    // made in code. The change is still announced.
    table->selectRow(2, false);   // the program's selection is not asked about
    EXPECT_EQ(selected(), (std::set<int>{2}));
    EXPECT_EQ(rows->changes, changes + 1);

    // One click that changes several rows is announced once.
    rows->allowChange = true;
    click(at(4), ShiftKeyMask);
    EXPECT_EQ(rows->changes, changes + 2);
}

TEST_F(TableViewTest, AHeaderClickSendsTheActionWithNoClickedRow) {
    auto header = make<TableHeaderView>(Rect(0, 250, 300, TableHeaderView::DefaultHeight));
    // Ties the header to the table, whose columns it needs to find the one under a point.
    table->setHeaderView(header);
    window->contentView()->addSubview(header);
    click(at(1));
    Rect h = header->headerRectOfColumn(1);
    EXPECT_EQ(header->columnAtPoint(Point{h.midX(), h.midY()}), 1);
    click(header->convertPointToView(Point{h.midX(), h.midY()}, nullptr));
    EXPECT_EQ(rows->actions.back(), (std::pair<int, int>{-1, 1}));
    EXPECT_EQ(selected(), (std::set<int>{1}));   // the rows' selection stays

    // A header replaced in place keeps the old one's frame and place.
    auto other = make<TableHeaderView>();
    // The new header was made without a frame and never added to a view; this call alone puts it
    // where the old one was.
    table->setHeaderView(other);
    EXPECT_EQ(other->superview(), window->contentView().get());
    EXPECT_EQ(header->superview(), nullptr);
    EXPECT_EQ(other->frame(), header->frame());
    EXPECT_EQ(other->tableView(), table);

    // Indicator and highlighted column.
    auto arrow = std::make_shared<Image>(Size{8, 8});
    table->setIndicatorImage(arrow, table->tableColumnAt(0));
    table->setHighlightedTableColumn(table->tableColumnAt(0));
    EXPECT_EQ(table->indicatorImage(table->tableColumnAt(0)), arrow);
    EXPECT_EQ(table->indicatorImage(table->tableColumnAt(1)), nullptr);
    // Images are kept for each column, and a null image clears that column's.
    table->setIndicatorImage(nullptr, table->tableColumnAt(0));
    EXPECT_EQ(table->indicatorImage(table->tableColumnAt(0)), nullptr);
}

TEST_F(TableViewTest, ACellIsEditedInTheFieldEditorAndTheTextGoesToTheDataSource) {
    // The column comes before the row here, the reverse of at().
    table->editColumn(1, 2, nullptr, true);
    EXPECT_EQ(table->editedRow(), 2);
    FieldEditor* editor = window->fieldEditor(false);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->string(), "b:r2");
    editor->setString("new");
    // Ending the edit is what hands the text to the data source; a single entry in edits shows
    // that it was handed over once.
    window->endEditingFor(nullptr);
    EXPECT_EQ(rows->edits, (std::vector<std::string>{"b@2=new"}));
    EXPECT_EQ(table->editedRow(), -1);
}

TEST_F(TableViewTest, CellsAreShownToTheDelegateAndNilValuesShowNothing) {
    // Taking the picture makes the table draw, and drawing is what calls willDisplayCell(). The
    // cells checked are the first and the last, the latter with an empty value.
    Ref<Image> shot = table->snapshot();
    ASSERT_TRUE(shot);
    EXPECT_TRUE(rows->displayed.count("a:0"));
    EXPECT_TRUE(rows->displayed.count("nil:4"));

    // An image cell takes an image value; nil empties it.
    auto icon = std::make_shared<Image>(Size{16, 16});
    auto cell = std::make_shared<ImageCell>(icon);
    // The margins are halved: (40 - 16) / 2 = 12 and (20 - 16) / 2 = 2.
    EXPECT_EQ(cell->imageRectForBounds(Rect(0, 0, 40, 20)), Rect(12, 2, 16, 16));   // centred, not scaled up
    cell->setImageScaling(ImageScaling::ProportionallyDown);
    // A height of 8 halves the icon to 8 by 8, which leaves (40 - 8) / 2 = 16 on either side.
    EXPECT_EQ(cell->imageRectForBounds(Rect(0, 0, 40, 8)), Rect(16, 0, 8, 8));   // scaled down in proportion
    table->tableColumnAt(2)->setDataCell(cell);
    // Drawn only for its effect on the cell. The cell began with an icon, so a null image
    // afterwards shows that the column's empty values replaced it.
    table->snapshot();
    EXPECT_EQ(cell->image(), nullptr);
}

TEST_F(TableViewTest, WidthsAndOrderAreKeptUnderTheAutosaveName) {
    // Cleared before and after, so that columns stored by another run cannot decide this test and
    // none are left behind.
    UserDefaults::standard().remove("TableView Columns t1");
    table->setAutosaveName("t1");
    table->setAutosaveTableColumns(true);
    // The order is now "nil", "a", "b", so the column at 1 that is widened next is "a".
    table->moveColumn(2, 0);
    table->tableColumnAt(1)->setWidth(120);
    table->columnDidResize(table->tableColumnAt(1));

    auto again = make<TableView>(Rect(0, 0, 300, 200));
    // Added in the first order and with no width set, before autosaving is turned on: the order
    // and the width of 120 found below can only come from what was stored.
    for (const char* id : {"a", "b", "nil"}) again->addTableColumn(make<TableColumn>(id));
    again->setAutosaveName("t1");
    again->setAutosaveTableColumns(true);
    ASSERT_EQ(again->numberOfColumns(), 3);
    EXPECT_EQ(again->tableColumnAt(0)->identifier(), "nil");
    EXPECT_EQ(again->tableColumnAt(1)->identifier(), "a");
    EXPECT_EQ(again->tableColumnAt(1)->width(), 120);
    UserDefaults::standard().remove("TableView Columns t1");
}

TEST_F(TableViewTest, SelectedRowsAreDraggedOutAndDropsGoThroughTheDataSource) {
    auto target = make<TableView>(Rect(0, 0, 300, 80));
    target->addTableColumn(make<TableColumn>("a"));
    auto sink = make<Rows>();
    sink->count = 2;
    sink->table = target.get();
    target->setDataSource(sink);
    // The type has to match the one writeRows() declares.
    target->registerForDraggedTypes({StringPboardType});
    // Above the source table, which ends at y 200, so the two do not overlap and the drop point
    // belongs to the target alone.
    target->setFrameOrigin(Point{0, 210});
    window->contentView()->addSubview(target);

    click(at(1));
    click(at(2), ShiftKeyMask);
    const Point drop = target->convertPointToView(Point{5, 5}, nullptr);
    {
        DragScript script;
        // The moves and the drop are laid down beforehand, as the drag runs inside the press sent
        // below.
        script.moveTo(*window, drop).drop();
        Point start = at(2);
        window->postEvent(mouse(EventType::LeftMouseDragged, Point{start.x + 10, start.y}));
        window->postEvent(mouse(EventType::LeftMouseUp, Point{start.x + 10, start.y}));
        // Counted after the two selecting clicks, which sent actions of their own.
        const std::size_t actions = rows->actions.size();
        // The press is on row 2, part of the selection {1, 2}, so the drag takes both rows and not
        // just the pressed one.
        window->sendEvent(mouse(EventType::LeftMouseDown, start));
        EXPECT_EQ(script.played(), 1);
        EXPECT_EQ(rows->written, (std::vector<int>{1, 2}));
        EXPECT_EQ(rows->actions.size(), actions);   // a drag sends no action
    }
    // How often the target is asked on the way is left open; the accepted row is exact, as the
    // drop at (5, 5) falls in row 0.
    EXPECT_FALSE(sink->validated.empty());
    EXPECT_EQ(sink->accepted, (std::vector<int>{0}));
    EXPECT_EQ(selected(), (std::set<int>{1, 2}));

    // A source that refuses to write: dragging selects the rows passed over.
    rows->writes = false;
    {
        DragScript script;
        // Leaves row 0 as the whole selection, so the next press is on a selected row and the
        // table first tries to drag it out.
        click(at(0));
        window->postEvent(mouse(EventType::LeftMouseDragged, at(3)));
        window->postEvent(mouse(EventType::LeftMouseUp, at(3)));
        window->sendEvent(mouse(EventType::LeftMouseDown, at(0)));
        EXPECT_EQ(script.played(), 0);
    }
    // The refused attempt was still noted, replacing the {1, 2} of the first drag.
    EXPECT_EQ(rows->written, (std::vector<int>{0}));
    EXPECT_EQ(selected(), (std::set<int>{0, 1, 2, 3}));
}

// A scroll view that shows a table and then another document keeps no
// header: the old one would hide the top of the new document.
TEST_F(TableViewTest, TheHeaderGoesWhenTheScrollViewShowsAnotherDocument) {
    auto scroll = make<ScrollView>(Rect(0, 0, 300, 250));
    window->contentView()->addSubview(scroll);
    table->removeFromSuperview();
    auto header = make<TableHeaderView>(Rect(0, 0, 300, 18));
    // The table has no superview at this point; the header gets its place only when the scroll
    // view takes the table as its document.
    table->setHeaderView(header);
    scroll->setDocumentView(table);
    ASSERT_EQ(header->superview(), scroll.get());
    auto other = make<View>(Rect(0, 0, 300, 400));
    scroll->setDocumentView(nullptr);
    scroll->setDocumentView(other);
    EXPECT_EQ(header->superview(), nullptr);
    auto fresh = make<ScrollView>(Rect(0, 0, 300, 250));
    fresh->setDocumentView(make<View>(Rect(0, 0, 300, 400)));
    // The fresh scroll view has the same size and never showed a table, so equal frames mean the
    // header's strip was given back.
    EXPECT_EQ(scroll->contentView()->frame(), fresh->contentView()->frame()) << "no room is kept for a header";
    // Shown again, the table has its header back.
    scroll->setDocumentView(table);
    // The table kept its header while it was not shown, so no second setHeaderView() is needed.
    EXPECT_EQ(header->superview(), scroll.get());
}

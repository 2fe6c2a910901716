/*
 * Drives a matrix of cells with made-up mouse and key events and checks the selection, the cell
 * states and the actions sent. The fixture puts a list of five rows and one column in a window,
 * and its helpers turn row numbers into window points for the events. Two small classes count the
 * cells made and the actions received. Tests that need another mode or shape change the shared
 * setup first.
 */
#include "UiTesting.h"

#include "platform/ui/Actions.h"
#include "platform/ui/ButtonCell.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Window.h"

#include <set>

using namespace platform;
using namespace platform::ui;

namespace {

// Counts the cells it makes and the actions it gets.
class CountingMatrix : public Matrix {
public:
    using Matrix::Matrix;
    // Called by the matrix whenever it needs a new cell, so made counts new cells but not reused
    // ones. The row in the text shows which place a cell was made for.
    Ref<Cell> makeCellAtRow(int row, int column) override {
        ++made;
        Ref<Cell> c = Matrix::makeCellAtRow(row, column);
        c->setStringValue("r" + std::to_string(row));
        return c;
    }
    int made = 0;
};

class Receiver : public Object {
public:
    void clicked(const Ref<Object>&) { ++clicks; }
    void doubleClicked(const Ref<Object>&) { ++doubles; }
    int clicks = 0, doubles = 0;
};

class MatrixTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(0, 0, 300, 300));
        // Starts with no rows: a call from the base constructor would not reach the makeCellAtRow
        // of CountingMatrix. renewRows below makes the five cells once the object is complete, and
        // all are counted.
        matrix = make<CountingMatrix>(Rect(10, 10, 100, 100), MatrixMode::List, 0, 0);
        matrix->setCellSize(Size{100, 16});
        // Rows start 17 apart, and five of them take 5 * 16 + 4 * 1 = 84 of the 100 high frame.
        // The strip left over is where a click can miss every row.
        matrix->setIntercellSpacing(Size{0, 1});
        matrix->renewRows(5, 1);
        matrix->setAllowsEmptySelection(true);
        window->contentView()->addSubview(matrix);
        receiver = make<Receiver>();
        matrix->setTarget(receiver);
        // The selector carries the method pointer itself, so Receiver does not have to register
        // its actions by name.
        matrix->setAction(Selector::method<Receiver>("clicked:", &Receiver::clicked));
        matrix->setDoubleAction(Selector::method<Receiver>("doubleClicked:", &Receiver::doubleClicked));
    }
    void TearDown() override {
        window->close();
        UiTest::TearDown();
    }

    // Events carry window coordinates, which a null view asks for. Row 2 spans 34 to 50 in the
    // matrix, so its centre is at y = 42 before conversion.
    Point centerOfRow(int row) const {
        Rect f = matrix->cellFrameAtRow(row, 0);
        return matrix->convertPointToView(Point{f.midX(), f.midY()}, nullptr);
    }
    void click(int row, unsigned mods = 0, int clicks = 1) {
        window->sendEvent(Event::mouse(EventType::LeftMouseDown, centerOfRow(row), mods, clicks, window.get()));
        window->sendEvent(Event::mouse(EventType::LeftMouseUp, centerOfRow(row), mods, clicks, window.get()));
    }
    // Jumps from the first row to the last with one drag event, so the rows between must be
    // selected without the mouse ever being over them.
    void drag(int from, int to) {
        window->sendEvent(Event::mouse(EventType::LeftMouseDown, centerOfRow(from), 0, 1, window.get()));
        window->sendEvent(Event::mouse(EventType::LeftMouseDragged, centerOfRow(to), 0, 1, window.get()));
        window->sendEvent(Event::mouse(EventType::LeftMouseUp, centerOfRow(to), 0, 1, window.get()));
    }
    // Goes from cells back to rows; the set makes the result independent of the order in which the
    // matrix lists its cells.
    std::set<int> selectedRows() const {
        std::set<int> rows;
        for (const auto& c : matrix->selectedCells()) {
            int r, col;
            if (matrix->getRowColumnOfCell(c.get(), &r, &col)) rows.insert(r);
        }
        return rows;
    }

    Ref<Window> window;
    Ref<CountingMatrix> matrix;
    Ref<Receiver> receiver;
};

}   // namespace

TEST_F(MatrixTest, ListModeSelectsRangesAndTogglesWithModifiers) {
    click(1);
    EXPECT_EQ(selectedRows(), (std::set<int>{1}));
    EXPECT_EQ(matrix->selectedRow(), 1);
    // Shift extends from the row clicked before, 1, up to 3.
    click(3, ShiftKeyMask);
    EXPECT_EQ(selectedRows(), (std::set<int>{1, 2, 3}));
    // Command turns over one row and leaves the rest selected.
    click(2, CommandKeyMask);
    EXPECT_EQ(selectedRows(), (std::set<int>{1, 3}));
    // A plain drag drops the old rows 1 and 3 and selects from 4 back to 2. selectedRow then names
    // the row where the drag ended, not where it began.
    drag(4, 2);
    EXPECT_EQ(selectedRows(), (std::set<int>{2, 3, 4}));
    EXPECT_EQ(matrix->selectedRow(), 2);
    // Three clicks and one drag: each gesture sends the action once, however many rows it covers.
    EXPECT_EQ(receiver->clicks, 4);

    // A click below the rows empties the selection when that is allowed.
    Point below = matrix->convertPointToView(Point{5, 95}, nullptr);
    // No release follows, so the press alone must empty the selection.
    window->sendEvent(Event::mouse(EventType::LeftMouseDown, below, 0, 1, window.get()));
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_EQ(matrix->selectedRow(), -1);
}

TEST_F(MatrixTest, DoubleClickSendsTheDoubleActionAfterTheSingleOne) {
    click(2, 0, 1);
    // A double click arrives as two presses, the second with a click count of 2. That one sends
    // only the double action, so clicks stays at 1.
    click(2, 0, 2);
    EXPECT_EQ(receiver->clicks, 1);
    EXPECT_EQ(receiver->doubles, 1);
}

TEST_F(MatrixTest, RadioModeKeepsExactlyOneCellOn) {
    matrix->setMode(MatrixMode::Radio);
    matrix->setAllowsEmptySelection(false);
    click(2);
    // The drag carries the one cell that is on from row 2 to row 0, turning row 2 off.
    drag(2, 0);
    int on = 0;
    // Each comparison adds 0 or 1, so on is the number of cells that are on.
    for (const auto& c : matrix->cells()) on += c->state() == OnState;
    EXPECT_EQ(on, 1);
    EXPECT_EQ(matrix->cellAtRow(0, 0)->state(), OnState);
    matrix->deselectAllCells();   // refused: an empty selection is not allowed
    EXPECT_EQ(matrix->selectedRow(), 0);
    matrix->setAllowsEmptySelection(true);
    matrix->deselectAllCells();
    EXPECT_EQ(matrix->selectedRow(), -1);
    EXPECT_EQ(matrix->cellAtRow(0, 0)->state(), OffState);
}

TEST_F(MatrixTest, HighlightModeTurnsOverOnlyTheClickedCell) {
    matrix->setMode(MatrixMode::Highlight);
    click(1);
    // Unlike in radio mode, row 1 stays on; only a second click on it turns it off.
    click(3);
    EXPECT_EQ(matrix->cellAtRow(1, 0)->state(), OnState);
    EXPECT_EQ(matrix->cellAtRow(3, 0)->state(), OnState);
    click(1);
    EXPECT_EQ(matrix->cellAtRow(1, 0)->state(), OffState);
    EXPECT_EQ(matrix->cellAtRow(3, 0)->state(), OnState);
    // A release outside the pressed cell does nothing.
    window->sendEvent(Event::mouse(EventType::LeftMouseDown, centerOfRow(0), 0, 1, window.get()));
    window->sendEvent(Event::mouse(EventType::LeftMouseUp, centerOfRow(4), 0, 1, window.get()));
    EXPECT_EQ(matrix->cellAtRow(0, 0)->state(), OffState);
}

TEST_F(MatrixTest, ArrowKeysMoveTheSelection) {
    // Key events go to the first responder, so the matrix must be that before the arrows can move
    // anything.
    window->makeFirstResponder(matrix.get());
    click(1);
    window->sendEvent(Event::key(EventType::KeyDown, utf8(keys::DownArrow), FunctionKeyMask));
    EXPECT_EQ(selectedRows(), (std::set<int>{2}));
    // Shift keeps row 2 as the fixed end and adds row 3.
    window->sendEvent(Event::key(EventType::KeyDown, utf8(keys::DownArrow), FunctionKeyMask | ShiftKeyMask));
    EXPECT_EQ(selectedRows(), (std::set<int>{2, 3}));
}

TEST_F(MatrixTest, ShrinkingKeepsCellsThatGrowingTakesBackInOrder) {
    EXPECT_EQ(matrix->made, 5);
    std::vector<Ref<Cell>> before = matrix->cells();
    // Three cells leave the matrix but are kept aside; growing to six takes them back and makes
    // only the sixth.
    matrix->renewRows(2, 1);
    EXPECT_EQ(matrix->numberOfRows(), 2);
    matrix->renewRows(6, 1);
    EXPECT_EQ(matrix->made, 6);   // one new cell only
    // Compares pointers: each row must have its old cell again, not one with the same text.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(matrix->cellAtRow(i, 0), before[std::size_t(i)]) << i;
    EXPECT_EQ(matrix->cellAtRow(5, 0)->stringValue(), "r5");

    // Unlike shrinking, this gives the cells up for good, so the next row needs a new one.
    matrix->removeAllCells();
    matrix->renewRows(1, 1);
    EXPECT_EQ(matrix->made, 7);   // nothing was kept for reuse
}

TEST_F(MatrixTest, GeometryOfCellsAndSpacing) {
    matrix->renewRows(3, 2);
    matrix->setCellSize(Size{40, 10});
    matrix->setIntercellSpacing(Size{2, 3});
    matrix->sizeToCells();
    // Spacing lies only between cells: 2 * 40 + 2 = 82 wide and 3 * 10 + 2 * 3 = 36 high.
    EXPECT_EQ(matrix->frame().size, (Size{82, 36}));
    // Column 1 starts at 40 + 2 = 42 and row 2 at 2 * (10 + 3) = 26, counted from the top.
    EXPECT_EQ(matrix->cellFrameAtRow(2, 1), Rect(42, 26, 40, 10));
    int r = -1, c = -1;
    EXPECT_TRUE(matrix->getRowColumnForPoint(Point{43, 27}, &r, &c));
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 1);
    // Column 0 ends at 40 and column 1 starts at 42, so x = 41 belongs to neither.
    EXPECT_FALSE(matrix->getRowColumnForPoint(Point{41, 5}, &r, &c));    // in the spacing
    EXPECT_FALSE(matrix->getRowColumnForPoint(Point{10, 40}, &r, &c));   // below the last row
}

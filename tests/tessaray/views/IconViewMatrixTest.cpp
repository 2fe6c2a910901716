// The icon viewer's grid: its arithmetic, filling and selecting by rep, the
// presses it handles itself (run on queued events), and its drops; and its
// two cells.
#include "tessaray/views/IconFixture.h"

#include "tessaray/model/TYFSInfo.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "tessaray/views/TYFSScrollView.h"
#include "tessaray/views/TYIconViewCell.h"
#include "tessaray/views/TYIconViewMatrix.h"
#include "tessaray/views/TYInspectorCell.h"

namespace viewertest {
namespace {

using platform::ui::Event;
using platform::ui::EventType;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;

// The tests share one grid whose cells are 100 wide in an area of 400, so load() gives four
// columns and the index in `files` equals the cell's tag. Presses go straight to mouseDown, and
// the events that follow them wait in the window's queue.
class IconViewMatrixTest : public IconFixture {
protected:
    Ref<TYIconViewMatrix> grid;
    Ref<FakeFSView> parent;
    std::vector<Ref<TYFileRep>> files;
    std::vector<Ref<platform::Object>> clicked;   // senders of the grid's action

    void SetUp() override {
        IconFixture::SetUp();
        grid = platform::make<TYIconViewMatrix>(Rect(0, 0, 400, 300));
        grid->setCellSize(Size{100, viewerGlobals().tyImageSize + 28.0});
        grid->displayManager(manager);
        grid->fileSystemRep(site);
        // The folder of this view is what the tests expect as the current rep once a selection is
        // dropped, and as the target of a drop on the background.
        parent = platform::make<FakeFSView>(Rect(0, 0, 400, 300), 3);
        parent->directoryRep(folder);
        grid->parentView(parent);
        grid->setAction(platform::Selector::function(
            "cellClicked:", [this](const Ref<platform::Object>& sender) { clicked.push_back(sender); }));
        window->contentView()->addSubview(grid);
        // With the grid in this list, the base TearDown calls aboutToClose on it. The reset in
        // this class's TearDown gives up only one of the references.
        matrices.push_back(grid);
        viewArea(400, 300);
    }
    void TearDown() override {
        grid.reset();
        parent.reset();
        files.clear();
        IconFixture::TearDown();
    }

    // Makes the manager's usable viewer area (w, h).
    void viewArea(double w, double h) {
        auto scroll = manager->boundingScroll();
        ASSERT_NE(scroll, nullptr);
        scroll->setFrameSize(Size{w, h});
        const Size got = manager->fsViewSize();
        // The first sizing shows how much the scroll view takes away, and that amount is added
        // back. If 400 yields 385, the frame becomes 2 * 400 - 385 = 415 and the usable width 400.
        scroll->setFrameSize(Size{2 * w - got.width, 2 * h - got.height});
        // An ASSERT that fails in a helper leaves the helper only, and the calling test carries
        // on.
        ASSERT_DOUBLE_EQ(manager->fsViewSize().width, w);
        ASSERT_DOUBLE_EQ(manager->fsViewSize().height, h);
    }
    // Fills the grid with n files f0, f1, ... (folders where asked).
    void load(int n, const std::vector<int>& folders = {}) {
        files.clear();
        for (int i = 0; i < n; ++i) {
            const std::string name = "f" + std::to_string(i);
            const bool isFolder = std::find(folders.begin(), folders.end(), i) != folders.end();
            files.push_back(isFolder ? dir(name) : file(name + ".txt"));
        }
        grid->loadFromArray(files, nullptr);
    }
    // Turns a row-major tag back into row and column: with four columns, tag 5 is row 1, column 1.
    // The grid must have been laid out before, as zero columns would divide by zero.
    TYIconCell& cell(int tag) { return iconAt(grid, tag / grid->iconCols(), tag % grid->iconCols()); }
    std::vector<Ref<TYFileRep>> selection() const { return grid->selectedReps(); }

    Event press(Point p, unsigned modifiers = 0, int clicks = 1) {
        return Event::mouse(EventType::LeftMouseDown, grid->convertPointToView(p, nullptr), modifiers, clicks,
                            window.get());
    }
    void queue(EventType type, Point p) {
        window->postEvent(Event::mouse(type, grid->convertPointToView(p, nullptr), 0, 1, window.get()));
    }
    // A press and its release, the release queued for the grid's tracking.
    void click(Point p, unsigned modifiers = 0, int clicks = 1) {
        // The release has to be queued before mouseDown is called, because the grid tracks inside
        // that call. Drags that a test queued earlier come out ahead of it. It carries neither the
        // modifiers nor the click count of the press.
        queue(EventType::LeftMouseUp, p);
        const Event down = press(p, modifiers, clicks);
        grid->mouseDown(down);
        // A release the grid did not take is the window's, not the next click's.
        while (window->nextEventMatchingMask(platform::ui::eventMask(EventType::LeftMouseUp) |
                                             platform::ui::eventMask(EventType::LeftMouseDragged))) {}
    }
    // The text rectangle is read at the moment of the call. It can change with the selection, as
    // the current cell may show a wider name, so ask again after selecting.
    Point nameOf(int tag) { return Point{cell(tag).currentTextRect().midX(), cell(tag).currentTextRect().midY()}; }
    Point iconOf(int tag) { return iconCentre(cell(tag)); }
    // Several icons selected, as the manager sees them.
    void selectSeveral(const std::vector<int>& tags) {
        std::vector<Ref<TYFileRep>> reps;
        for (int tag : tags) reps.push_back(files[static_cast<std::size_t>(tag)]);
        // The grid's selected cells and the manager's current rep are two separate states, and the
        // presses under test need them to agree.
        grid->selectRep(TYIconViewMatrix::Selection(reps));
        manager->currentFileRep(TYMultipleRep::newWithReps(reps, site));
    }
};

TEST_F(IconViewMatrixTest, GridArithmetic) {
    struct Case {
        const char* what;
        int files;
        double cellW, cellH, areaW, areaH;
        bool resizing;
        int rows, cols;
        double width, height;
    };
    // Worked through for the first case: 400 / 90 gives 4 columns and 10 files need 3 rows. The
    // width is 400 + 15 = 415. The rows take 3 * 60 + 50 = 230, less than the area's 300 - 10 =
    // 290, so the height becomes 290. While the split view is being resized that stretch is left
    // out and 230 stays.
    const Case cases[] = {
        {"the example: short grid stretched to the area", 10, 90, 60, 400, 300, false, 3, 4, 415, 290},
        {"exact multiple of the columns", 8, 90, 60, 400, 100, false, 2, 4, 415, 170},
        {"one file more adds a row", 9, 90, 60, 400, 100, false, 3, 4, 415, 230},
        {"area narrower than a cell: one column", 3, 90, 60, 50, 100, false, 3, 1, 65, 230},
        {"resizing keeps the computed height", 10, 90, 60, 400, 300, true, 3, 4, 415, 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid->setCellSize(Size{c.cellW, c.cellH});
        viewArea(c.areaW, c.areaH);
        if (c.resizing) manager->splitAdjustStarted();
        grid->realignSelfForCount(c.files);
        if (c.resizing) {
            ASSERT_EQ(manager->splitViewResizing(), 1);
        }
        EXPECT_EQ(grid->iconRows(), c.rows);
        EXPECT_EQ(grid->iconCols(), c.cols);
        EXPECT_EQ(grid->numberOfRows(), c.rows);
        EXPECT_EQ(grid->numberOfColumns(), c.cols);
        EXPECT_DOUBLE_EQ(grid->frame().size.width, c.width);
        EXPECT_DOUBLE_EQ(grid->frame().size.height, c.height);
        if (c.resizing) manager->splitAdjustFinished();
    }
}

TEST_F(IconViewMatrixTest, CountZeroKeepsTheGridAndSizesFromItsCells) {
    grid->setCellSize(Size{90, 60});
    viewArea(400, 100);
    load(10);   // 3 x 4
    viewArea(200, 100);
    // A count of zero leaves rows, columns and cells alone and computes only the frame, from the
    // 12 existing cells, the two empty ones included. At a width of 200 two columns of 90 fit,
    // hence six rows.
    grid->realignSelfForCount(0);
    EXPECT_EQ(grid->iconRows(), 3);
    EXPECT_EQ(grid->iconCols(), 4);
    EXPECT_EQ(grid->cells().size(), 12u);
    // 12 cells at 2 columns: 6 rows.
    EXPECT_DOUBLE_EQ(grid->frame().size.height, 6 * 60 + 50);
    EXPECT_DOUBLE_EQ(grid->frame().size.width, 215);
}

TEST_F(IconViewMatrixTest, LoadingFillsRowByRowAndEmptiesTheRest) {
    load(6);   // 4 columns at 400 / 100
    ASSERT_EQ(grid->iconCols(), 4);
    ASSERT_EQ(grid->iconRows(), 2);
    for (int tag = 0; tag < 8; ++tag) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(cell(tag).tag(), tag);
        EXPECT_EQ(cell(tag).fileRep(), tag < 6 ? files[static_cast<std::size_t>(tag)] : nullptr);
    }
    // A shorter list in the same grid shape reuses the cells and empties the
    // ones left over; the selection asked for is made.
    auto reused = grid->cellAtRow(0, 0);
    // Five files still need two rows of four, so the shape stays and the cell objects survive.
    // Code that holds a cell across a reload may therefore find another file in it.
    std::vector<Ref<TYFileRep>> fewer(files.begin(), files.begin() + 5);
    EXPECT_EQ(grid->loadFromArray(fewer, files[4]), files[4]);
    EXPECT_EQ(grid->cellAtRow(0, 0), reused);
    EXPECT_EQ(cell(5).fileRep(), nullptr);
    EXPECT_EQ(selection(), std::vector<Ref<TYFileRep>>{files[4]});
}

TEST_F(IconViewMatrixTest, SelectRepAnswers) {
    load(4);
    auto elsewhere = file("not-shown.txt", root);
    // A rep not shown: answered, nothing selected.
    grid->selectRep(files[0]);
    // The answer is the rep asked for even though no cell shows it, so a non-null answer does not
    // mean that something is selected. The earlier selection of the first file is dropped all the
    // same.
    EXPECT_EQ(grid->selectRep(elsewhere), elsewhere);
    EXPECT_TRUE(selection().empty());
    // A list: its shown members, answer nothing.
    EXPECT_EQ(grid->selectRep(TYIconViewMatrix::Selection(std::vector<Ref<TYFileRep>>{files[1], elsewhere, files[3]})),
              nullptr);
    EXPECT_EQ(selection(), (std::vector<Ref<TYFileRep>>{files[1], files[3]}));
    // A multiple rep: its members, answered itself.
    Ref<TYFileRep> several = TYMultipleRep::newWithReps(std::vector<Ref<TYFileRep>>{files[0], files[2]}, site);
    EXPECT_EQ(grid->selectRep(several), several);
    EXPECT_EQ(selection(), (std::vector<Ref<TYFileRep>>{files[0], files[2]}));
    // Nothing: nothing selected.
    EXPECT_EQ(grid->selectRep(nullptr), nullptr);
    EXPECT_TRUE(selection().empty());
}

TEST_F(IconViewMatrixTest, ClickOnTheNameOfTheOnlySelectedIconRenames) {
    load(3);
    // The rename needs the icon to be the only one selected and the manager to have the same rep
    // as current, so both are set before the press on the name.
    grid->selectRep(files[1]);
    manager->currentFileRep(files[1]);
    click(nameOf(1));
    ASSERT_NE(cell(1).fEditor(), nullptr);
    EXPECT_EQ(selection(), std::vector<Ref<TYFileRep>>{files[1]});
    // Cancelling closes the editor without a new name, so the read-only part below starts with no
    // editor and the file unchanged.
    cell(1).fEditor()->endEditing(platform::ui::TextMovement::Cancel);
    EXPECT_EQ(cell(1).fEditor(), nullptr);

    // On a read-only volume nothing happens, not even to the selection.
    auto info = TYFSInfo::newWithSourceRep(folder);
    info->isReadOnly(true);
    folder->fsInfo(info);
    // The volume information was put on the folder, and the file must report read-only through it,
    // or the click below would test nothing.
    ASSERT_TRUE(files[1]->isReadOnly());
    click(nameOf(1));
    EXPECT_EQ(cell(1).fEditor(), nullptr);
    EXPECT_EQ(selection(), std::vector<Ref<TYFileRep>>{files[1]});
}

TEST_F(IconViewMatrixTest, PressesOnEmptySpace) {
    load(2);
    selectSeveral({0, 1});
    auto before = manager->currentFileRep();
    // One row of icons is shown, and 20 points below it is empty space. The check that follows
    // makes sure the point is still inside the grid.
    const Point below{60, grid->iconRows() * grid->cellSize().height + 20};
    ASSERT_LT(below.y, grid->frame().size.height);

    // Shift: nothing at all.
    click(below, platform::ui::ShiftKeyMask);
    EXPECT_EQ(selection(), files);
    EXPECT_EQ(manager->currentFileRep(), before);
    EXPECT_EQ(grid->isDrag(), 0);

    // Plain press without moving: the selection goes, the folder is current.
    click(below);
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(manager->currentFileRep(), folder);

    // Plain press dragged over the first icon: a band selecting it.
    const Point target = iconOf(0);
    // Four drags in quarter steps, the last exactly on the icon's centre. The release that click()
    // adds lies back at the starting point, so the selection checked below is the one the drags
    // made.
    for (int i = 1; i <= 4; ++i)
        queue(EventType::LeftMouseDragged,
              Point{below.x + (target.x - below.x) * i / 4, below.y + (target.y - below.y) * i / 4});
    click(below);
    EXPECT_EQ(grid->isDrag(), 1);
    EXPECT_EQ(selection(), std::vector<Ref<TYFileRep>>{files[0]});
    EXPECT_EQ(manager->currentFileRep(), files[0]);
}

TEST_F(IconViewMatrixTest, ClicksOnIcons) {
    load(4, {2});
    // Plain click: that icon alone, current.
    click(iconOf(0));
    EXPECT_EQ(selection(), std::vector<Ref<TYFileRep>>{files[0]});
    EXPECT_EQ(manager->currentFileRep(), files[0]);
    // Shift adds, Command takes away.
    click(iconOf(1), platform::ui::ShiftKeyMask);
    EXPECT_EQ(selection(), (std::vector<Ref<TYFileRep>>{files[0], files[1]}));
    EXPECT_TRUE(manager->hasMultipleSelection());
    click(iconOf(0), platform::ui::CommandKeyMask);
    EXPECT_EQ(selection(), std::vector<Ref<TYFileRep>>{files[1]});
    // With one icon left, the manager goes from a multiple rep back to the file's own rep.
    EXPECT_EQ(manager->currentFileRep(), files[1]);
    // Control-click on a folder: read again when shown.
    ASSERT_EQ(files[2]->repStatus(), TYRepStatus::Valid);
    click(iconOf(2), platform::ui::ControlKeyMask);
    EXPECT_EQ(selection(), std::vector<Ref<TYFileRep>>{files[2]});
    EXPECT_NE(files[2]->repStatus(), TYRepStatus::Valid);
}

TEST_F(IconViewMatrixTest, DoubleClickOnAFolderLoadsItAlsoWithNothingSelected) {
    load(3, {1});
    auto view = fakeView(manager);
    ASSERT_NE(view, nullptr);
    // The second press of a double click arrives with nothing selected (the
    // first was a Command-click that deselected): the folder still loads.
    grid->deselectAllCells();
    // Loads from before the double click are forgotten, so the list can hold only what this click
    // asked for.
    view->loads.clear();
    click(iconOf(1), 0, 2);
    ASSERT_FALSE(view->loads.empty());
    EXPECT_EQ(view->loads.back(), files[1]);
    // On a file with nothing selected: nothing opens, nothing loads.
    view->loads.clear();
    grid->deselectAllCells();
    click(iconOf(0), 0, 2);
    EXPECT_TRUE(view->loads.empty());
    // The flag stays down when the double click found nothing to open. The next test shows it
    // raised when a selection is opened.
    EXPECT_EQ(grid->didDoubleClick(), 0);
}

TEST_F(IconViewMatrixTest, ClickInAMultipleSelectionNarrowsItLater) {
    load(4);
    selectSeveral({0, 1, 2});
    click(iconOf(1));
    // Not yet: a double click may follow.
    clock->advance(0.5);
    // At 0.5 seconds the three icons are still selected and the action has not been sent, and at
    // 0.7 both have happened, so the wait ends between the two.
    EXPECT_EQ(selection().size(), 3u);
    EXPECT_TRUE(clicked.empty());
    clock->advance(0.2);
    EXPECT_EQ(selection(), std::vector<Ref<TYFileRep>>{files[1]});
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], grid);

    // Cancelled by the double click that opens the selection.
    selectSeveral({0, 1, 2});
    // The first click starts the wait. The second arrives with a click count of 2 before the clock
    // moves, so the narrowing must not follow. The count of sent actions stays at the one from the
    // first part, and the double click flag is down again within the second.
    click(iconOf(1));
    click(iconOf(1), 0, 2);
    EXPECT_EQ(grid->didDoubleClick(), 1);
    clock->advance(1);
    EXPECT_EQ(selection().size(), 3u);
    EXPECT_EQ(clicked.size(), 1u);
    EXPECT_EQ(grid->didDoubleClick(), 0);

    // Harmless after a reload that put other files in the same cells.
    selectSeveral({0, 1, 2});
    click(iconOf(1));
    std::vector<Ref<TYFileRep>> others{file("o0"), file("o1"), file("o2")};
    // Three files keep the one row of four, so the cells are reused and the clicked cell is still
    // in the matrix. Its presence alone therefore cannot decide whether the waiting click still
    // applies.
    grid->loadFromArray(others, nullptr);
    clock->advance(1);
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(IconViewMatrixTest, DropsAreCarriedOutAfterThePause) {
    load(2, {1});
    auto dragged = file("moved.txt", root);
    struct Case {
        const char* what;
        int hovered;   // tag of the hovered cell, -1 the background
        Ref<TYFileRep> target;
    };
    for (const Case& c : {Case{"background: the shown folder", -1, folder}, Case{"a folder's icon", 1, files[1]}}) {
        SCOPED_TRACE(c.what);
        site->started.clear();
        // The drag facts passed below are empty. What the drop uses is set here by hand, as
        // hovering would have left it: the global source and target, the last visited cell and the
        // operation.
        viewerApp->globalDragSource(dragged);
        // On the background the global target stays null, and the grid must fall back to the
        // folder of its parent view.
        viewerApp->globalDragTarget(c.hovered < 0 ? nullptr : c.target);
        grid->lastVisitedCell(c.hovered);
        grid->currentOp(TYDragOperationGeneric);
        EXPECT_TRUE(grid->performDragOperation(TYDragFacts{}));
        EXPECT_EQ(grid->dragTarget(), c.target);
        EXPECT_EQ(grid->dragSource(), dragged);
        // The pause ends between 0.4 and 0.6 seconds. Until then the grid itself holds source and
        // target, and after the drop its target and the global source are both empty again.
        clock->advance(0.4);
        EXPECT_TRUE(site->started.empty());   // still pending
        clock->advance(0.2);
        ASSERT_EQ(site->started.size(), 1u);
        EXPECT_EQ(site->started[0].op, TYOpCode::Move);
        EXPECT_EQ(site->started[0].target, c.target);
        EXPECT_EQ(site->started[0].source, dragged);
        EXPECT_EQ(grid->dragTarget(), nullptr);
        EXPECT_EQ(viewerApp->globalDragSource(), nullptr);   // drag cleared
    }

    // Pending when the site terminates: nothing is dropped.
    site->started.clear();
    viewerApp->globalDragSource(dragged);
    grid->lastVisitedCell(-1);
    grid->performDragOperation(TYDragFacts{});
    // The termination comes after the drop was accepted but before the pause is over, so the
    // pending drop has to look at the view's state when its time comes, not when it is queued.
    grid->hasTerminated(1);
    clock->advance(1);
    EXPECT_TRUE(site->started.empty());
}

TEST_F(IconViewMatrixTest, OpenStatePaintsTheBackground) {
    EXPECT_FALSE(grid->isOpaque());
    grid->isOpen(1);
    // Each change of isOpen is followed by reflectOpenState, and the checks hold for the pair: 1
    // makes the grid opaque with its background drawn, 0 stops the drawing.
    grid->reflectOpenState();
    EXPECT_TRUE(grid->isOpaque());
    EXPECT_TRUE(grid->drawsBackground());
    EXPECT_EQ(grid->drawnState(), 1);
    grid->isOpen(0);
    grid->reflectOpenState();
    EXPECT_FALSE(grid->drawsBackground());
}

// ---- cells ------------------------------------------------------------------------------------------------------

TEST_F(IconViewMatrixTest, SelectionColourFollowsTheKeyWindow) {
    load(2);
    // Nothing here sets a cell class, so the grid must create these cells by itself. A cell of
    // another class would make the reference cast throw.
    auto& c = dynamic_cast<TYIconViewCell&>(cell(0));
    EXPECT_EQ(c.cellBackgroundColor(), platform::ui::Color::whiteColor());
    c.selected(true);
    // SetUp does not bring the window to the front, so the colour for a window that is not key has
    // to be checked before the next step makes it key.
    ASSERT_FALSE(window->isKeyWindow());
    EXPECT_EQ(c.cellBackgroundColor(), viewerGlobals().selectedCellBckgdColor);
    window->makeKeyAndOrderFront();
    if (!window->isKeyWindow()) GTEST_SKIP() << "the platform gives no key window here";
    EXPECT_EQ(c.cellBackgroundColor(), viewerGlobals().selectedMainCellBckgdColor);
}

TEST_F(IconViewMatrixTest, TheComputerItemNeverHighlightsItsName) {
    auto computer = TYFileRep::newWithType(TYFileType::Computer, "Computer", site);
    TYIconViewCell c;
    c.fileRep(file("plain.txt"));
    EXPECT_TRUE(c.shouldHighlightText());
    // A cell that is not selected may highlight its name but has no need to. The two answers are
    // separate, and only the first depends on the kind of rep here.
    EXPECT_FALSE(c.needsHighlight());
    c.fileRep(computer);
    EXPECT_FALSE(c.shouldHighlightText());
}

TEST_F(IconViewMatrixTest, InspectorCell) {
    auto c = platform::make<TYInspectorCell>();
    EXPECT_DOUBLE_EQ(c->iconRect().size.width, 48);
    EXPECT_DOUBLE_EQ(c->iconRect().origin.y, 48);
    EXPECT_DOUBLE_EQ(c->currentTextRect().size.width, -1);
    EXPECT_TRUE(c->selected());
    // Deselecting has no effect: this cell keeps reporting itself selected. Nor does a new frame
    // at (100, 100) shift the icon, whose x stays 0.
    c->selected(false);
    c->frameRect(Rect(100, 100, 200, 200));
    EXPECT_TRUE(c->selected());
    EXPECT_DOUBLE_EQ(c->iconRect().origin.x, 0);

    auto rep = file("shown.txt");
    c->fileRep(rep);
    auto icon = TYImage::doc();
    // Without a real icon, the comparison below would hold for null on both sides and prove
    // nothing.
    ASSERT_NE(icon, nullptr);
    c->fileIcon(icon);
    c->fileRep(rep);   // the same rep: the icon is kept
    EXPECT_EQ(c->fileIcon(), icon);
    EXPECT_EQ(c->displayName(), "");
    // A multiple rep is shown as none.
    c->fileRep(TYMultipleRep::newWithReps(std::vector<Ref<TYFileRep>>{rep, file("other.txt")}, site));
    // The multiple rep is replaced by null and the icon kept so far goes with it, so callers must
    // expect no rep after setting one.
    EXPECT_EQ(c->fileRep(), nullptr);
    EXPECT_EQ(c->fileIcon(), nullptr);
}

}   // namespace
}   // namespace viewertest

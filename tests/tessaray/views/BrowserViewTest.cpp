// The column browser: the path walk (files, deep paths, packages, refused
// and vanished elements, selections of several), the current column,
// clicks turned into loads (clean loads from column 0, Control-click
// relisting a remote folder) and the arrow keys.
#include "tessaray/views/BrowserViewFixture.h"

#include "tessaray/model/TYMultipleRep.h"

namespace viewertest {
namespace {

namespace ui = platform::ui;

// The tree is /a/b with f.txt and g.txt, /a/c and the empty /z. The tests spell out row names and
// column numbers taken from it, so an entry added here changes what they expect.
class BrowserViewTest : public BrowserViewFixture {
protected:
    Ref<TYFileRep> a, b, c, f, g;
    void SetUp() override {
        BrowserViewFixture::SetUp();
        a = dir(root, "a");
        b = dir(a, "b");
        f = file(b, "f.txt");
        g = file(b, "g.txt");
        c = dir(a, "c");
        dir(root, "z");
    }
};

TEST_F(BrowserViewTest, AFileFillsTheColumnsAndShowsTheInfoBoxRightOfIt) {
    open(f);
    EXPECT_EQ(manager->currentFileRep(), f);
    EXPECT_EQ(names(column(0)), (std::vector<std::string>{"a", "z"}));
    EXPECT_EQ(selected(column(0)), std::vector<std::string>{"a"});
    EXPECT_EQ(selected(column(1)), std::vector<std::string>{"b"});
    EXPECT_EQ(names(column(2)), (std::vector<std::string>{"f.txt", "g.txt"}));
    EXPECT_EQ(selected(column(2)), std::vector<std::string>{"f.txt"});
    EXPECT_EQ(view()->currentMatrix(), &column(2));
    // The path / a b f.txt has four elements, so the current column number is 3, while the current
    // matrix is still column 2, which holds the selected row.
    EXPECT_EQ(manager->currentCol(), 3);
    EXPECT_EQ(column(3).numberOfRows(), 0);

    view()->updateDisplays();
    ASSERT_EQ(box->superview(), &column(3));
    EXPECT_EQ(view()->inspectorScroll(), view()->scrollArray()[3].get());
    EXPECT_EQ(view()->currentLoadedColumn(), 3);
    // Column 3 has no rows, so its height comes from the info box alone, which the fixture makes
    // 120 high.
    EXPECT_EQ(column(3).frame().size.height, 120);
    // Only the folders that fill a column count as displayed; the selected file itself is left
    // out.
    EXPECT_EQ(view()->displayedReps(), (std::vector<Ref<TYFileRep>>{root, a, b}));

    // A folder selected instead: the box goes and the folder gets a column.
    manager->loadRepAnswer(a);
    view()->updateDisplays();
    EXPECT_EQ(box->superview(), nullptr);
    EXPECT_EQ(view()->inspectorScroll(), nullptr);
    EXPECT_EQ(names(column(1)), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(selected(column(1)).empty());
    EXPECT_EQ(column(2).numberOfRows(), 0);
    // The path is now / a, whose last index is 1, and column 1 lists a with nothing selected in
    // it.
    EXPECT_EQ(manager->currentCol(), 1);
}

TEST_F(BrowserViewTest, ADeepPathWidensTheViewAndScrollsToItsLastColumn) {
    // Each round nests the new folder in the one before, giving /a/b/c/d/e/h. The c made here lies
    // under b and is not the member c under a.
    auto deep = b;
    for (const char* name : {"c", "d", "e", "h"}) deep = dir(deep, name);
    open(root);
    const double width = view()->frame().size.width;
    // The view has to start narrower than six columns, or the width checked below would not show
    // that the walk widened it.
    EXPECT_LT(width, 6 * manager->columnWidth());

    manager->cleanLoadRep(deep);   // 7 elements: / a b c d e h
    EXPECT_EQ(manager->currentFileRep(), deep);
    EXPECT_EQ(view()->frame().size.width, 7 * manager->columnWidth());
    EXPECT_EQ(manager->lastVisibleCol(), 6);
    // Columns 4, 5 and 6 are in sight, so the scroll origin lies four column widths from the left.
    EXPECT_EQ(manager->firstVisibleCol(), 4);
    EXPECT_EQ(manager->boundingScroll()->contentView()->bounds().origin.x, 4 * manager->columnWidth());
    EXPECT_EQ(manager->currentCol(), 6);
}

TEST_F(BrowserViewTest, APackageInsideThePathOpensAsAFolderAndEndsTheWalkAsTheLast) {
    auto tool = dir(a, "Tool.app");
    tool->filePackage(TYFilePackageKind::Package);
    auto inner = file(tool, "inner");

    // Here the package is a middle element of the path / a Tool.app inner, so the walk must give
    // it a column to reach the file.
    open(inner);
    EXPECT_EQ(tool->filePackage(), TYFilePackageKind::OpenedAsFolder);
    EXPECT_EQ(names(column(2)), std::vector<std::string>{"inner"});
    EXPECT_EQ(selected(column(2)), std::vector<std::string>{"inner"});

    // The walk above left the package opened as a folder. It is set back so that the next load
    // meets a closed package as the last element.
    tool->filePackage(TYFilePackageKind::Package);
    manager->loadRepAnswer(tool);
    EXPECT_EQ(manager->currentFileRep(), tool);
    EXPECT_EQ(selected(column(1)), (std::vector<std::string>{"Tool.app"}));
    EXPECT_EQ(column(2).numberOfRows(), 0);   // no column of its own
    EXPECT_EQ(column(2).directoryRep(), nullptr);
    EXPECT_EQ(view()->currentMatrix(), &column(1));
}

TEST_F(BrowserViewTest, ARefusedValidationEndsTheWalkAndLeavesTheColumn) {
    open(root);
    // Without the call to listed, the walk has to ask the site to validate this folder when it
    // gets there, which is where the refusal takes effect.
    auto closed = add(a, "closed", TYFileType::Folder, site);   // not listed
    auto below = dir(closed, "below");
    site->validateAnswer = 0;   // the site refuses it
    const auto reached = view()->loadPath(below->pathElements());
    // The refused folder still counts as reached, but below does not. Column 2, where its contents
    // would go, stays empty and is the current one.
    EXPECT_EQ(reached, (std::vector<Ref<TYFileRep>>{root, a, closed}));
    EXPECT_EQ(column(2).numberOfRows(), 0);
    EXPECT_EQ(view()->currentMatrix(), &column(2));
}

TEST_F(BrowserViewTest, AVanishedRepToSelectMakesItsColumnCurrent) {
    open(root);
    // A null parent keeps the rep out of the folder lists; setting the parent afterwards changes
    // only the rep's own side of the link.
    auto gone = add(nullptr, "gone", TYFileType::Folder, site);
    gone->parent(b);   // names b as its folder, but b does not list it
    listed(gone);
    const auto reached = view()->loadPath(std::vector<Ref<TYFileRep>>{root, a, b, gone});
    EXPECT_EQ(reached, (std::vector<Ref<TYFileRep>>{root, a, b}));
    EXPECT_EQ(manager->currentFileRep(), b);
    // The walk stops at b, so the current matrix is column 1, where b has its row. Column 2 lists
    // the files of b with none selected.
    EXPECT_EQ(view()->currentMatrix(), &column(1));
    EXPECT_EQ(names(column(2)), (std::vector<std::string>{"f.txt", "g.txt"}));
    EXPECT_TRUE(selected(column(2)).empty());
}

TEST_F(BrowserViewTest, ShiftSelectingTwoRowsLoadsAMultipleRepWithoutAColumn) {
    open(b);
    auto& c = column(2);
    c.tySelectAll(nullptr);
    // Two selected rows become one multiple rep with b as its parent, and the click returns the
    // rep it loaded.
    const auto loaded = view()->cellClicked(c.self());
    ASSERT_TRUE(loaded && loaded->isMultiple());
    EXPECT_EQ(loaded->parent(), b);
    EXPECT_EQ(manager->currentFileRep(), loaded);
    EXPECT_EQ(manager->currentCol(), 2);   // the selection has no column of its own
    EXPECT_EQ(column(3).numberOfRows(), 0);
    EXPECT_EQ(selected(c), (std::vector<std::string>{"f.txt", "g.txt"}));
}

TEST_F(BrowserViewTest, MakeColumnCurrentPastTheEndLogsAndChangesNothing) {
    open(f);
    // Columns are numbered from 0, so the count is itself the first number past the end.
    const int count = view()->columns();
    const auto before = names(column(2));
    view()->makeColumnCurrent(count);
    EXPECT_TRUE(logged(platform::format("Matrix error, column %d does not exist", count)));
    EXPECT_EQ(names(column(2)), before);
    EXPECT_EQ(selected(column(2)), std::vector<std::string>{"f.txt"});

    view()->makeColumnCurrent(1);   // an existing one: the columns right of it empty
    EXPECT_EQ(column(2).numberOfRows(), 0);
    EXPECT_TRUE(selected(column(1)).empty());
}

// A browser view that notes the clean-load mode each walk starts with.
class NotingBrowserView : public TYBrowserView {
public:
    using TYBrowserView::TYBrowserView;
    // One entry is added for each walk, in call order, so the list also shows how many walks a
    // click caused.
    std::vector<int> modes;
    std::vector<RepRef> loadPath(const std::vector<RepRef>& path) override {
        modes.push_back(wantsCleanLoad());
        return TYBrowserView::loadPath(path);
    }
};

TEST_F(BrowserViewTest, ClicksInColumnZeroLoadCleanAndLaterColumnsNot) {
    Ref<NotingBrowserView> noting;
    // The factory must be in place before open, which makes the view and fills noting through the
    // captured reference. The fixture's SetUp puts the real browser back for the next test.
    TYDisplayManager::setViewFactory(TYViewerStyleColumns, [&](int, const ui::Rect& frame) {
        noting = platform::make<NotingBrowserView>(frame);
        return noting;
    });
    open(b);
    ASSERT_TRUE(noting);
    // Opening b walks a path too; its mode is dropped so that only the two clicks are compared.
    noting->modes.clear();
    // The row of b is still selected from opening it. Left so, adding c would make a selection of
    // two. Column 1 is clicked before column 0 because loading z would replace the rows of column
    // 1, and c would not be found.
    column(1).deselectAllCells();
    column(1).selectCellAtRow(rowOf(column(1), "c"), 0);
    noting->cellClicked(column(1).self());
    column(0).deselectAllCells();
    column(0).selectCellAtRow(rowOf(column(0), "z"), 0);
    noting->cellClicked(column(0).self());
    EXPECT_EQ(noting->modes, (std::vector<int>{TYLoadNormal, TYLoadClean}));
}

TEST_F(BrowserViewTest, ControlClickListsARemoteFolderAgain) {
    open(root);
    auto& c = column(0);
    // The first click proves something only if the folder is already listed; otherwise a
    // validation would be expected anyway.
    ASSERT_EQ(a->repStatus(), TYRepStatus::Valid);
    c.deselectAllCells();
    c.selectCellAtRow(rowOf(c, "a"), 0);
    c.lastModifiers(0);
    view()->cellClicked(c.self());
    EXPECT_TRUE(site->validations.empty());   // listed before: not again

    c.deselectAllCells();
    c.selectCellAtRow(rowOf(c, "a"), 0);
    // The modifiers are set by hand because cellClicked is called directly, with no mouse event to
    // take them from.
    c.lastModifiers(ui::ControlKeyMask);
    site->validateAnswer = 1;   // the listing starts and runs
    view()->cellClicked(c.self());
    ASSERT_FALSE(site->validations.empty());
    EXPECT_EQ(site->validations.back().first, a);
}

TEST_F(BrowserViewTest, ArrowKeys) {
    const auto key = [](char32_t k) {
        std::string s;
        // UTF-8 of a character of the private-use area (three bytes).
        s += static_cast<char>(0xE0 | (k >> 12));
        // The three bytes carry 4, 6 and 6 bits of the character: U+E000 gives EE 80 80. This form
        // fits only U+0800 to U+FFFF.
        s += static_cast<char>(0x80 | ((k >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (k & 0x3F));
        return ui::Event::key(ui::EventType::KeyDown, s);
    };
    const auto up = key(ui::keys::UpArrow), down = key(ui::keys::DownArrow), left = key(ui::keys::LeftArrow),
               right = key(ui::keys::RightArrow);

    struct Case {
        const char* what;
        Ref<TYFileRep> start;
        std::vector<ui::Event> pressed;   // each pressed and released
        std::string current;              // the current rep's name afterwards
    };
    // A folder as the start gets its own column with no row selected, while a file is itself the
    // selected row. Starting at c, column 2 is empty, so Up acts in column 1 and moves from c to
    // b.
    const std::vector<Case> cases = {
        {"down from a file selects the next", f, {down}, "g.txt"},
        {"up at the first row does nothing", f, {up}, "f.txt"},
        {"up without a selection moves in the column to the left", c, {up}, "b"},
        {"down without a selection in column 0 takes row 0", root, {down}, "a"},
        {"left with a selection goes to the column's folder", f, {left}, "b"},
        {"left without a selection goes to the folder left of it", b, {left}, "a"},
        {"right without a selection opens the first row", b, {right}, "f.txt"},
        {"right with a selection does nothing", f, {right}, "f.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one window: the first opens it, and the later ones load their start
        // cleanly so that the selection left by the case before does not carry over.
        if (!manager)
            open(c.start);
        else
            manager->cleanLoadRep(c.start);
        for (const auto& e : c.pressed) {
            manager->arrowKeyDown(e);
            manager->arrowKeyUp(e);
        }
        ASSERT_TRUE(manager->currentFileRep());
        EXPECT_EQ(manager->currentFileRep()->filename() == "/" ? "/" : manager->currentFileRep()->filename(),
                  c.current);
    }
}

TEST_F(BrowserViewTest, TerminatingDetachesTheViewAndItsColumns) {
    open(f);
    // Only the view is terminated here, not the manager. The columns stay in the matrix array but
    // lose their manager, and a later load returns null instead of walking.
    view()->hasTerminated(1);
    EXPECT_EQ(view()->displayManager(), nullptr);
    for (const auto& c : view()->matrixArray()) EXPECT_EQ(c->displayManager(), nullptr);
    EXPECT_EQ(view()->loadRep(g), nullptr);
}

}   // namespace
}   // namespace viewertest

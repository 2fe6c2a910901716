// The shelf and its slots: fitting rows and columns, the wired-down root and
// home slots, the saved state, drags out and drops in, clicks on the virtual
// clock, and the local shelf over a real temporary tree.
#include "tessaray/views/LocalDiskFixture.h"

#include "tessaray/model/TYLocalFileSystemRep.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYLocalShelfCell.h"
#include "tessaray/views/TYLocalShelfMatrix.h"
#include "tessaray/views/TYShelfCell.h"
#include "tessaray/views/TYShelfMatrix.h"

#include <filesystem>

namespace viewertest {
namespace {

namespace ui = platform::ui;

// A site with a root, a home folder, a docs folder and a note, which each test puts on shelves it
// builds with makeShelf and reads back through slot. Setup fills the fixed slots with root and
// home, so the tests place their own items from column 2 on, and work on slot 1 only where the
// site is home-only or its home equals its root. saveStateCount on the site tells whether a shelf
// change asked for the document to be saved.
class ShelfTest : public ViewerFixture {
protected:
    Ref<ViewerSite> site;
    Ref<TYFileRep> root, home, docs, note;
    void SetUp() override {
        ViewerFixture::SetUp();
        site = makeViewerSite();
        root = site->rootRep();
        home = site->directoryForPath("/home/ann");
        // The home folder has to be known before a test builds a shelf, because setup takes the
        // second fixed slot from it. docs and note are only made here; no slot holds them until a
        // test puts them there.
        site->homeDirectoryRep(home);
        docs = site->directoryForPath("/home/ann/docs");
        note = add(home, "note.txt", TYFileType::PlainFile, site);
    }
    // The site and its viewers go before the fixture's main loop and
    // doubles do.
    void TearDown() override {
        // The check lets the teardown run through when SetUp ended before the site was made.
        if (site) {
            site->hasTerminated(1);
            site->unload();
        }
        site.reset();
        root.reset();
        home.reset();
        docs.reset();
        note.reset();
        ViewerFixture::TearDown();
    }
    // A shelf of the site, not in a window, with the window's cell size.
    Ref<TYShelfMatrix> makeShelf(double height, double width = 600) {
        // The order matters: realignSelf fits rows and columns to the frame by the cell size, so
        // both are set before it, and setupWithFSRep comes last, when there are slots to fill. A
        // width of 600 with cells 100 wide gives 6 columns.
        auto shelf = platform::make<TYShelfMatrix>(ui::Rect(0, 0, width, height));
        shelf->setCellSize(ui::Size{100, 60});
        shelf->fileSystemRep(site);
        shelf->realignSelf();
        shelf->setupWithFSRep(site);
        return shelf;
    }
    // A point inside the slot's icon square (the icon origin is its lower
    // left corner in the flipped matrix).
    static ui::Point inIcon(const TYShelfCell* cell) {
        const auto origin = cell->iconOrigin();
        // The y axis points down in a flipped view, so subtracting 16 goes up from the lower left
        // corner into the square, and adding 4 goes right.
        return ui::Point{origin.x + 4, origin.y - 16};
    }
    static TYShelfCell* slot(const Ref<TYShelfMatrix>& shelf, int row, int col) {
        // Gives null when the grid has no such cell or the cell is of another class. The pointer
        // is borrowed from the shelf, and most callers use it unchecked, so a test must be sure of
        // its rows and columns first.
        return dynamic_cast<TYShelfCell*>(shelf->cellAtRow(row, col).get());
    }
};

TEST_F(ShelfTest, RealignFitsRowsToTheNearestWholeRow) {
    // The expected rows are height / 58 rounded to the nearest, a half going up: 86 / 58 is 1.48
    // and gives 1, 87 / 58 is 1.5 and gives 2, 28 gives 0 and 29 gives 1. The frame then becomes
    // rows * 58 + 2, so 2 rows make 118, while no rows make 0 and not 2.
    struct Case {
        double height;
        int rows;
        double newHeight;
    } cases[] = {{86, 1, 60}, {87, 2, 118}, {28, 0, 0}, {29, 1, 60}, {60, 1, 60}};
    for (const auto& c : cases) {
        // A new shelf for each case, since fitting rewrites the frame height that the next case
        // would start from.
        auto shelf = makeShelf(c.height);
        EXPECT_EQ(shelf->shelfRows(), c.rows) << c.height;
        EXPECT_EQ(shelf->numberOfRows(), c.rows) << c.height;
        EXPECT_EQ(shelf->frame().size.height, c.newHeight) << c.height;
        EXPECT_EQ(shelf->shelfCols(), 6) << c.height;
    }
}

TEST_F(ShelfTest, ShrinkingKeepsHiddenSlotsAndMaxRows) {
    // 3 * 58 + 2 is 176, the exact height of three rows.
    auto shelf = makeShelf(3 * 58 + 2);
    ASSERT_EQ(shelf->shelfRows(), 3);
    slot(shelf, 2, 4)->fileRep(docs);
    // A height of 60 fits one row, so rows 1 and 2 leave the grid. maxRows stays at 3, which is
    // how the shelf still knows of the slots it no longer shows.
    shelf->setFrameSize(ui::Size{600, 60});
    shelf->realignSelf();
    EXPECT_EQ(shelf->shelfRows(), 1);
    EXPECT_EQ(shelf->maxRows(), 3);
    EXPECT_EQ(shelf->cellAtRow(2, 4), nullptr);
    // Saved while short, the hidden slot is kept in the state.
    const auto state = shelf->stateDict();
    // Slots are keyed by row * columns + column, here 2 * 6 + 4 = 16.
    EXPECT_EQ(state.count("16"), 1u);
    // A drop looks past the rows shown: the item is there already.
    shelf->dropRepInAvailableCell(docs);
    // A count of 0 shows that nothing was placed. Had the drop looked at the visible row only,
    // docs would have gone into the free slot 2 and the state would have been saved.
    EXPECT_EQ(site->saveStateCount, 0);
    shelf->setFrameSize(ui::Size{600, 3 * 58 + 2});
    shelf->realignSelf();
    EXPECT_EQ(shelf->shelfRows(), 3);
    EXPECT_EQ(slot(shelf, 2, 4)->fileRep(), docs);
    EXPECT_EQ(slot(shelf, 0, 0)->fileRep(), root);
}

TEST_F(ShelfTest, HitRowAtTheBoundaryOfTheTallerCells) {
    // Cells are icon + 28 high while rows are fitted at icon + 26: the
    // second row starts at 60.
    auto shelf = makeShelf(118);
    int row = -1, col = -1;
    // x 250 lies in column 2, whose slots are empty and so are hit anywhere in the cell. At y 59.5
    // a division by the fitted row height of 58 would already give row 1; the first cell reaches
    // down to 60.
    EXPECT_EQ(shelf->cellHitAtLocation(ui::Point{250, 59.5}, &row, &col, true), shelf->cellAtRow(0, 2));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(shelf->cellHitAtLocation(ui::Point{250, 60}, &row, &col, true), shelf->cellAtRow(1, 2));
    EXPECT_EQ(row, 1);
    // A filled slot counts only its icon square, never the name.
    auto* first = slot(shelf, 0, 0);
    // The row and column results are optional: null is passed for both here.
    EXPECT_EQ(shelf->cellHitAtLocation(inIcon(first), nullptr, nullptr, true), shelf->cellAtRow(0, 0));
    const auto name = first->currentTextRect();
    EXPECT_EQ(shelf->cellHitAtLocation(ui::Point{name.origin.x + 2, name.origin.y + 2}, nullptr, nullptr, true),
              nullptr);
}

TEST_F(ShelfTest, FixedSlotsFollowTheSiteKind) {
    // The fixed slots are filled while a shelf is set up, so each kind of site gets a shelf of its
    // own, built after the site's settings were changed.
    auto shelf = makeShelf(60);
    EXPECT_EQ(slot(shelf, 0, 0)->fileRep(), root);
    EXPECT_EQ(slot(shelf, 0, 1)->fileRep(), home);
    EXPECT_TRUE(slot(shelf, 0, 0)->isWiredDown());
    EXPECT_TRUE(slot(shelf, 0, 1)->isWiredDown());

    site->homeOnly(1);
    auto homeOnly = makeShelf(60);
    EXPECT_EQ(slot(homeOnly, 0, 0)->fileRep(), home);
    EXPECT_EQ(slot(homeOnly, 0, 1)->fileRep(), nullptr);
    EXPECT_FALSE(slot(homeOnly, 0, 1)->isWiredDown());

    // The home-only setting is taken back first, so that the missing second slot below is due to
    // the equal folders alone.
    site->homeOnly(0);
    site->homeDirectoryRep(root);   // home equal to root: one fixed slot
    auto same = makeShelf(60);
    EXPECT_EQ(slot(same, 0, 0)->fileRep(), root);
    EXPECT_EQ(slot(same, 0, 1)->fileRep(), nullptr);
}

TEST_F(ShelfTest, StateRoundTrip) {
    auto shelf = makeShelf(60);
    // Column 2 stays empty between the filled slots, to show that an empty slot writes no entry
    // and that the later ones keep their own index.
    slot(shelf, 0, 3)->fileRep(docs);
    slot(shelf, 0, 4)->fileRep(note);
    const auto state = shelf->stateDict();
    EXPECT_EQ(state.at("TYViewerShelfMaxRows").stringValue(), "1");
    EXPECT_EQ(state.at("TYViewerShelfRows").stringValue(), "1");
    EXPECT_EQ(state.at("TYViewerShelfMaxCols").stringValue(), "6");
    for (const char* key : {"0", "1", "3", "4"}) EXPECT_EQ(state.count(key), 1u) << key;
    EXPECT_EQ(state.count("2"), 0u);
    const auto& saved = state.at("4").asDictionary();
    EXPECT_EQ(saved.at("TYViewerShelfPath").stringValue(), "/home/ann/note.txt");
    // The flag is kept beside the path so that a reader can tell a file from a folder without a
    // listing of the parent.
    EXPECT_EQ(saved.at("TYViewerShelfIsDir").stringValue(), "NO");
    EXPECT_EQ(saved.at("TYViewerShelfCellTag").stringValue(), "4");
    EXPECT_EQ(state.at("3").asDictionary().at("TYViewerShelfIsDir").stringValue(), "YES");

    // Read back by another site's shelf: folders and a file not yet listed.
    auto other = makeViewerSite();
    auto otherHome = other->directoryForPath("/home/ann");
    other->homeDirectoryRep(otherHome);
    auto reread = platform::make<TYShelfMatrix>(ui::Rect(0, 0, 600, 60));
    reread->setCellSize(ui::Size{100, 60});
    reread->fileSystemRep(other);
    reread->realignSelf();
    reread->setupWithFSRep(other);
    // The state is read after the usual fitting and setup, into a grid that already has its fixed
    // slots.
    reread->loadFromDict(&state);
    EXPECT_EQ(reread->maxRows(), 1);
    // Compared with the other site's own objects: a slot must refer to an item of the site its
    // shelf belongs to, not to one of the site that saved the state.
    EXPECT_EQ(slot(reread, 0, 0)->fileRep(), other->rootRep());
    EXPECT_EQ(slot(reread, 0, 1)->fileRep(), otherHome);
    ASSERT_NE(slot(reread, 0, 3)->fileRep(), nullptr);
    EXPECT_EQ(slot(reread, 0, 3)->fileRep()->fullPath(), "/home/ann/docs");
    auto file = slot(reread, 0, 4)->fileRep();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fullPath(), "/home/ann/note.txt");
    EXPECT_EQ(file->fileType(), TYFileType::PlainFile);
    EXPECT_EQ(slot(reread, 0, 2)->fileRep(), nullptr);
}

TEST_F(ShelfTest, StateWithoutMaxRowsOrWithoutAnyState) {
    auto shelf = makeShelf(60);
    // Without the maximum, the saved row count serves for it. The grid takes 2 rows from the state
    // although the frame, 60 high, would be fitted to one.
    platform::Dictionary state{{"TYViewerShelfRows", platform::Value("2")},
                               {"TYViewerShelfMaxCols", platform::Value("6")}};
    shelf->loadFromDict(&state);
    EXPECT_EQ(shelf->maxRows(), 2);
    EXPECT_EQ(shelf->numberOfRows(), 2);

    // No state: the grid empties until the next fitting brings the fixed
    // slots back with their items.
    auto bare = makeShelf(60);
    bare->loadFromDict(nullptr);
    EXPECT_EQ(bare->numberOfRows(), 0);
    bare->realignSelf();
    ASSERT_EQ(bare->numberOfRows(), 1);
    EXPECT_EQ(slot(bare, 0, 0)->fileRep(), root);
    EXPECT_TRUE(slot(bare, 0, 0)->isWiredDown());

    // On a home-only site slot 1 is an ordinary slot read from the state.
    site->homeOnly(1);
    // The state has no entry for slot 0, and the fixed home slot must still be filled after
    // reading. The entry for slot 1 would land on a wired-down slot on a site that shows both root
    // and home.
    platform::Dictionary homeOnly{
        {"TYViewerShelfRows", platform::Value("1")},
        {"TYViewerShelfMaxCols", platform::Value("6")},
        {"1", platform::Value(platform::Dictionary{{"TYViewerShelfPath", platform::Value("/home/ann/docs")},
                                                   {"TYViewerShelfIsDir", platform::Value("YES")}})}};
    auto shelf2 = makeShelf(60);
    shelf2->loadFromDict(&homeOnly);
    EXPECT_EQ(slot(shelf2, 0, 0)->fileRep(), home);
    EXPECT_EQ(slot(shelf2, 0, 1)->fileRep(), docs);
    EXPECT_FALSE(slot(shelf2, 0, 1)->isWiredDown());
}

TEST_F(ShelfTest, DraggingOutEmptiesOnlyOrdinarySlots) {
    auto shelf = makeShelf(60);
    slot(shelf, 0, 2)->fileRep(docs);
    // The argument tells the two kinds of exit apart: null when the slot's own item is dragged
    // out, drag facts when a drag merely passes over. Only the first empties a slot, and only one
    // that is not wired down.
    for (int col : {0, 1, 2}) slot(shelf, 0, col)->iconExited(nullptr);   // a drag of the slot's item begins
    EXPECT_EQ(slot(shelf, 0, 0)->fileRep(), root);
    EXPECT_EQ(slot(shelf, 0, 1)->fileRep(), home);
    EXPECT_EQ(slot(shelf, 0, 2)->fileRep(), nullptr);
    // A hover that leaves a filled slot keeps its item.
    slot(shelf, 0, 3)->fileRep(docs);
    TYDragFacts facts;
    slot(shelf, 0, 3)->iconExited(&facts);
    EXPECT_EQ(slot(shelf, 0, 3)->fileRep(), docs);
}

TEST_F(ShelfTest, GhostOverAnEmptySlotAndADropThatSavesTheDocument) {
    auto shelf = makeShelf(60);
    auto* empty = slot(shelf, 0, 3);
    // iconEntered gets no facts here, so the dragged item is taken from the application double's
    // drag source, which has to be set beforehand.
    viewerApp->dragSource = note;
    EXPECT_EQ(empty->iconEntered(nullptr), TYDragOperationGeneric);
    EXPECT_NE(empty->shadowImage(), nullptr);
    EXPECT_EQ(empty->shadowText(), "note.txt");
    EXPECT_EQ(empty->fileRep(), nullptr);   // only a ghost
    EXPECT_TRUE(empty->canDrop(note, TYDragOperationEvery));

    // The matrix draws the ghost (offscreen, without failing).
    auto image = platform::make<ui::Image>(ui::Size{600, 60});
    image->draw([&](ui::GraphicsContext& context) { shelf->drawRect(context, shelf->bounds()); });

    TYDragFacts left;
    empty->iconExited(&left);
    EXPECT_EQ(empty->shadowImage(), nullptr);
    EXPECT_EQ(empty->shadowText(), "");

    // The slot is entered anew because the exit above took the ghost away. The drop then turns the
    // ghost into the slot's item and saves the state once.
    EXPECT_EQ(empty->iconEntered(nullptr), TYDragOperationGeneric);
    EXPECT_TRUE(empty->iconDropped(note));
    EXPECT_EQ(empty->fileRep(), note);
    EXPECT_EQ(empty->shadowImage(), nullptr);
    EXPECT_EQ(site->saveStateCount, 1);

    // Another site's item: no ghost, refused.
    auto other = makeViewerSite();
    auto far = other->directoryForPath("/srv");
    viewerApp->dragSource = far;
    auto* another = slot(shelf, 0, 4);
    EXPECT_EQ(another->iconEntered(nullptr), TYDragOperationNone);
    EXPECT_EQ(another->shadowImage(), nullptr);
    EXPECT_FALSE(another->canDrop(far, TYDragOperationEvery));
    // The application double would otherwise go on holding an item of the other site after that
    // site's own reference is gone.
    viewerApp->dragSource.reset();
}

TEST_F(ShelfTest, ADropOnAFilledSlotGoesIntoItsFolderLaterAndKeepsTheSlot) {
    listed(root);
    auto manager = openViewer(site, root);
    ASSERT_NE(manager, nullptr);
    auto shelf = manager->shelfMatrix();
    // The window decides the width of this shelf, unlike one from makeShelf, so the third column
    // is checked before slot 2 is used.
    ASSERT_GE(shelf->numberOfColumns(), 3);
    auto* folder = slot(shelf, 0, 2);
    folder->fileRep(docs);
    EXPECT_NE(folder->description().find("tag:2, rep:"), std::string::npos) << folder->description();

    // A refused hover (the slot is not open) drops nothing.
    site->started.clear();
    // The drop reports true even though nothing comes of it; only the list of started operations
    // shows the refusal, and half a second is well past the delay that an accepted drop has.
    EXPECT_TRUE(folder->iconDropped(note));
    clock->advance(0.5);
    EXPECT_TRUE(site->started.empty());

    folder->isOpen(1);
    shelf->currentOp(1);   // a copy, as the hover decided
    EXPECT_TRUE(folder->iconDropped(note));
    // The operation does not start inside the drop call but from a timer, which has fired once the
    // clock has moved by 0.11. A test that looks at once sees nothing.
    EXPECT_TRUE(site->started.empty());
    clock->advance(0.11);
    ASSERT_EQ(site->started.size(), 1u);
    EXPECT_EQ(site->started[0].op, TYOpCode::Copy);
    EXPECT_EQ(site->started[0].source, note);
    EXPECT_EQ(site->started[0].target, docs);
    // The note went into the folder and not onto the shelf, so the slot keeps docs and there is no
    // new state to save.
    EXPECT_EQ(folder->fileRep(), docs);
    EXPECT_EQ(site->saveStateCount, 0);
}

TEST_F(ShelfTest, DropInAvailableCellAndRemovalAfterASecond) {
    auto shelf = makeShelf(60);
    // Slots 0 and 1 hold root and home, so slot 2 is the first free one.
    shelf->dropRepInAvailableCell(docs);
    EXPECT_EQ(slot(shelf, 0, 2)->fileRep(), docs);
    EXPECT_EQ(site->saveStateCount, 1);
    shelf->dropRepInAvailableCell(docs);   // already there
    EXPECT_EQ(slot(shelf, 0, 3)->fileRep(), nullptr);
    EXPECT_EQ(site->saveStateCount, 1);

    shelf->unloadRep(docs);
    shelf->unloadRep(root);   // wired: stays
    // The removal waits on the virtual clock: at 0.9 the item is still there, at 1.1 in all it is
    // gone.
    clock->advance(0.9);
    EXPECT_EQ(slot(shelf, 0, 2)->fileRep(), docs);
    clock->advance(0.2);
    EXPECT_EQ(slot(shelf, 0, 2)->fileRep(), nullptr);
    EXPECT_EQ(slot(shelf, 0, 0)->fileRep(), root);

    // A deleted item goes a second after the refresh that sees it.
    slot(shelf, 0, 3)->fileRep(note);
    // The status alone empties nothing. updateDisplays notices it and starts the same delayed
    // removal as unloadRep.
    note->repStatus(TYRepStatus::Deleted);
    shelf->updateDisplays();
    clock->advance(1.1);
    EXPECT_EQ(slot(shelf, 0, 3)->fileRep(), nullptr);

    // unload empties every slot at once, wired ones too.
    shelf->unload();
    EXPECT_EQ(shelf->numberOfRows(), 0);
    // Fitting makes the row again, but its fixed slots stay empty after unload. After
    // loadFromDict(nullptr) the same call brings root and home back.
    shelf->realignSelf();
    EXPECT_EQ(slot(shelf, 0, 0)->fileRep(), nullptr);
}

TEST_F(ShelfTest, CopyCellsIntoADuplicateKeepsHiddenRows) {
    auto model = makeShelf(118);
    slot(model, 1, 5)->fileRep(docs);
    // Docs sits in row 1, which this hides, so the copy has to take over slots that the model
    // itself does not show.
    model->setFrameSize(ui::Size{600, 60});
    model->realignSelf();
    auto copy = makeShelf(60);
    copy->copyCellsFrom(model);
    EXPECT_EQ(copy->shelfRows(), 1);
    EXPECT_EQ(copy->shelfCols(), 6);
    EXPECT_EQ(model->numberOfRows(), 1);
    // The copy starts with one row. The limit and the frame are both raised to two rows, 2 * 58 +
    // 2 = 118, before the fitting that brings the hidden slot out.
    copy->maxRows(2);
    copy->setFrameSize(ui::Size{600, 118});
    copy->realignSelf();
    EXPECT_EQ(slot(copy, 1, 5)->fileRep(), docs);
    EXPECT_EQ(slot(copy, 0, 1)->fileRep(), home);
    copy->copyCellsFrom(nullptr);   // nothing
}

TEST_F(ShelfTest, OneClickLoadsOnceAfterADelayADoubleClickOnce) {
    listed(root);
    listed(home);
    listed(docs);
    auto manager = openViewer(site, root);
    ASSERT_NE(manager, nullptr);
    auto shelf = manager->shelfMatrix();
    ASSERT_NE(shelf, nullptr);
    ASSERT_GE(shelf->numberOfColumns(), 3);
    slot(shelf, 0, 2)->fileRep(docs);
    auto view = fakeView(manager);
    auto* window = manager->window().get();
    // Worked out after docs was put in the slot, since a filled slot is hit only on its icon.
    const ui::Point at = inIcon(slot(shelf, 0, 2));
    auto press = [&](int clicks) {
        // The release is queued before the press is handled, so that mouseDown finds the end of
        // the click waiting when it tracks the mouse. Posted afterwards, it would come too late
        // for that.
        window->postEvent(
            ui::Event::mouse(ui::EventType::LeftMouseUp, shelf->convertPointToView(at, nullptr), 0, clicks, window));
        shelf->mouseDown(
            ui::Event::mouse(ui::EventType::LeftMouseDown, shelf->convertPointToView(at, nullptr), 0, clicks, window));
    };
    auto loadsOfDocs = [&] { return std::count(view->loads.begin(), view->loads.end(), docs); };

    press(1);
    EXPECT_EQ(loadsOfDocs(), 0);
    // At 0.05 the click is still waiting for a possible second one; at 0.15 in all it has loaded
    // the folder.
    clock->advance(0.05);
    EXPECT_EQ(loadsOfDocs(), 0);
    clock->advance(0.1);
    EXPECT_EQ(loadsOfDocs(), 1);
    EXPECT_EQ(manager->currentFileRep(), docs);
    EXPECT_EQ(shelf->selectedIconCell(), nullptr);

    // The viewer goes back to root and the record is cleared, so that the double click starts from
    // another folder and its loads are counted from zero.
    manager->loadRepAnswer(root);
    view->loads.clear();
    // Both presses come at the same virtual time, so the second arrives while the first one's
    // delayed load is pending. One load in all means that the two did not each load.
    press(1);
    press(2);
    clock->advance(0.5);
    EXPECT_EQ(loadsOfDocs(), 1);

    // An empty slot clears the selection and loads nothing.
    view->loads.clear();
    const auto frame = shelf->cellFrameAtRow(0, 4);
    window->postEvent(ui::Event::mouse(ui::EventType::LeftMouseUp,
                                       shelf->convertPointToView(ui::Point{frame.origin.x + 5, 5}, nullptr), 0, 1,
                                       window));
    shelf->mouseDown(ui::Event::mouse(ui::EventType::LeftMouseDown,
                                      shelf->convertPointToView(ui::Point{frame.origin.x + 5, 5}, nullptr), 0, 1,
                                      window));
    clock->advance(0.5);
    EXPECT_TRUE(view->loads.empty());
    EXPECT_EQ(shelf->selectedIconCell(), nullptr);
}

// The local shelf over a real temporary tree.
class LocalShelfTest : public LocalDiskFixture {
protected:
    void SetUp() override { SetUpLocalDisk({"kept"}); }
};

TEST_F(LocalShelfTest, UnreadablePathsAreSkippedAndAClickListsTheFolderAgain) {
    // Set up by hand in the same order as makeShelf, with the local classes.
    auto shelf = platform::make<TYLocalShelfMatrix>(ui::Rect(0, 0, 600, 60));
    shelf->setCellSize(ui::Size{100, 60});
    shelf->fileSystemRep(local);
    shelf->realignSelf();
    shelf->setupWithFSRep(local);
    auto entry = [](const std::string& path) {
        return platform::Value(platform::Dictionary{{"TYViewerShelfPath", platform::Value(path)},
                                                    {"TYViewerShelfIsDir", platform::Value("YES")}});
    };
    // Three entries to tell apart: a folder of the temporary tree, a path that is not there, and
    // an entry without a path. None of them may stop the reading of the others or disturb the
    // fixed slot.
    platform::Dictionary state{{"TYViewerShelfRows", platform::Value("1")},
                               {"TYViewerShelfMaxCols", platform::Value("6")},
                               {"2", entry(dir + "/kept")},
                               {"3", entry(dir + "/gone")},
                               {"4", platform::Value(platform::Dictionary{})}};
    shelf->loadFromDict(&state);
    auto* kept = dynamic_cast<TYLocalShelfCell*>(shelf->cellAtRow(0, 2).get());
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->fileRep(), nullptr);
    EXPECT_EQ(kept->fileRep()->fullPath(), dir + "/kept");
    // Either no cell or an empty one will do for the missing path.
    EXPECT_EQ(shelf->cellAtRow(0, 3) ? iconCellOf(shelf->cellAtRow(0, 3))->fileRep() : nullptr, nullptr);
    EXPECT_EQ(iconCellOf(shelf->cellAtRow(0, 4))->fileRep(), nullptr);
    EXPECT_NE(iconCellOf(shelf->cellAtRow(0, 0))->fileRep(), nullptr);   // the fixed slot stays

    auto folder = kept->fileRep();
    // Marked valid first, so that the change to NotLoaded, which makes the folder be listed again,
    // can be seen.
    folder->repStatus(TYRepStatus::Valid);
    shelf->didDoubleClick(1);   // no manager to load into: only the mark
    shelf->loadPathWithRep(folder);
    EXPECT_EQ(folder->repStatus(), TYRepStatus::NotLoaded);
}

}   // namespace
}   // namespace viewertest

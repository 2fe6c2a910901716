// The viewer window's layout and columns: scrolling to whole columns,
// the visible range, live resizing, the split view, the kinds of view; and
// the keys typed in the window.
#include "tessaray/views/ViewerFixture.h"

#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDocumentWindow.h"
#include "tessaray/views/TYFSScrollView.h"
#include "tessaray/views/TYShelfMatrix.h"
#include "tessaray/views/TYSplitView.h"

namespace viewertest {
namespace {

namespace ui = platform::ui;

// The function needs only a scroll position and a column width, so it is tested without a viewer.
// A position goes to the nearer column edge: 149 is 49 past column 1 and stays there, while 151 is
// 51 past it and gives column 2. A width of 0 must give column 0 and not divide by it.
TEST(ViewerScrollTest, FirstVisibleColumnAfterAHorizontalScroll) {
    struct Case {
        int x, w, first;
    } cases[] = {
        {0, 100, 0},   {1, 100, 0},     // at most one point past an edge keeps that column
        {100, 100, 1}, {101, 100, 1},   //
        {30, 100, 0},                   // below half a column and not at an edge: column 0
        {49, 100, 0},  {60, 100, 1},    // past half of the first column: the next one
        {149, 100, 1}, {151, 100, 2},   // more than half a column past an edge: the next one
        {302, 100, 3}, {0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TYFSScrollView::firstVisibleColumn(c.x, c.w), c.first) << "x " << c.x << " w " << c.w;
}

// Opens one viewer on the root folder of a fresh site. The key tests further down build on this
// class too, and need its SetUp to have run before they add files.
class ViewerLayoutTest : public ViewerFixture {
protected:
    Ref<ViewerSite> site;
    Ref<TYDisplayManager> manager;
    void SetUp() override {
        ViewerFixture::SetUp();
        site = makeViewerSite();
        listed(site->rootRep());
        manager = openViewer(site, site->rootRep());
    }
    void TearDown() override {
        // The viewer goes before the site it shows, and both before the base fixture's own state.
        manager.reset();
        site.reset();
        ViewerFixture::TearDown();
    }
};

// A scroll made by the user is reported late: the scroller's action only arranges the report, and
// the visible range and the scrolled-by-hand mark change once the clock has moved on.
TEST_F(ViewerLayoutTest, AUserScrollReportsTheColumnsOnceAndMarksTheViewScrolled) {
    auto view = fakeView(manager);
    auto scroll = manager->boundingScroll();
    ASSERT_EQ(scroll->documentView(), view);
    // A width of 1000 is ten columns of 100, enough room to scroll to 251.
    view->setFrameSize(ui::Size{1000, view->frame().size.height});
    manager->currentCol(6);   // the current column lies beyond the visible ones
    // Moving the clip view and then sending the scroller's action stands for a drag: the position
    // is already new when the action arrives.
    scroll->contentView()->scrollToPoint(ui::Point{251, 0});
    auto scroller = scroll->horizontalScroller();
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->target(), scroll);
    scroller->sendAction();
    // Sent twice at the same clock time, so both actions come before the report is due.
    scroller->sendAction();
    EXPECT_EQ(view->wantsCleanLoad(), 0);   // not before the deferred report
    clock->advance(0.15);
    // The mark matters to setLastColumn, which shifts the range differently after a scroll by
    // hand.
    EXPECT_EQ(view->wantsCleanLoad(), TYLoadScrolledByHand);
    EXPECT_EQ(manager->firstVisibleCol(), 3);   // 251 is more than half past column 2
    // Three columns are visible, so a range that begins at 3 ends at 5.
    EXPECT_EQ(manager->lastVisibleCol(), 5);
    EXPECT_EQ(scroll->horizontalLineScroll(), 100);
    EXPECT_EQ(scroll->verticalLineScroll(), 10);
}

// The argument is the wanted last column, and the shift d is that column less the present last
// one. Each result is three columns wide, as each start is. In the second case d is 5 - 2 = 3,
// which moves 0..2 to 3..5.
TEST_F(ViewerLayoutTest, SetLastColumnMovesTheVisibleRange) {
    struct Case {
        // The state before the call: visible range, current column and kind of load; a is the
        // argument of setLastColumn.
        int first, last, current, wantsCleanLoad, a;
        int newFirst, newLast;
    } cases[] = {
        {0, 2, 1, TYLoadNormal, 4, 0, 2},           // current column visible: unchanged
        {0, 2, 5, TYLoadNormal, 5, 3, 5},           // not visible: shifted
        {0, 2, 2, TYLoadScrolledByHand, 4, 2, 4},   // scrolled by hand: shifted by d
        {0, 2, 1, TYLoadScrolledByHand, 4, 0, 2},   // ... and re-centred when the last lay beyond
        {0, 2, 5, TYLoadClean, 2, 3, 5},            // clean load: the current column is the last one
        {2, 4, 6, TYLoadScrolledByHand, 1, 0, 2},   // a shift below 0 stops at 0
    };
    auto view = fakeView(manager);
    // The whole starting state is written for every case because the call before it may have moved
    // the range. In the fourth case a plain shift by 2 would give 2..4 and lose current column 1,
    // so the range becomes 0..2 with it in the middle. In the sixth, 1 - 4 = -3 would give -1..1,
    // and the range is held at 0..2 without getting narrower.
    for (const auto& c : cases) {
        manager->firstVisibleCol(c.first);
        manager->lastVisibleCol(c.last);
        manager->currentCol(c.current);
        view->wantsCleanLoad(c.wantsCleanLoad);
        manager->setLastColumn(c.a);
        EXPECT_EQ(manager->firstVisibleCol(), c.newFirst) << "case a=" << c.a << " current=" << c.current;
        EXPECT_EQ(manager->lastVisibleCol(), c.newLast) << "case a=" << c.a << " current=" << c.current;
    }
    // Comes from the fifth case, with current column 5. The sixth has current column 6, which by
    // the same rule would give 7, so the value also shows that a load after a hand scroll adds no
    // such entry.
    EXPECT_EQ(view->readjusted.back(), 6);   // the clean load: current column + 1
}

// The numbers in the range and the position of the clip view must agree after a clean load, or the
// browser would show other columns than the manager counts as visible.
TEST_F(ViewerLayoutTest, ACleanLoadScrollsTheBrowserToTheFirstVisibleColumn) {
    auto view = fakeView(manager);
    view->setFrameSize(ui::Size{1000, view->frame().size.height});
    manager->currentCol(5);
    view->wantsCleanLoad(TYLoadClean);
    manager->setLastColumn(5);
    // With three columns visible and the current one last, the first is 5 - 2 = 3, and at 100 a
    // column that is x 300.
    EXPECT_EQ(manager->firstVisibleCol(), 3);
    EXPECT_EQ(manager->boundingScroll()->documentVisibleRect().origin.x, 300);
    EXPECT_EQ(view->readjusted.back(), 6);
    // A column below 0 is taken as column 0.
    manager->makeColumnCurrent(-2);
    EXPECT_EQ(manager->currentCol(), 0);
}

// Going to a deep folder makes the columns its path needs; going back to a shallow one keeps them.
TEST_F(ViewerLayoutTest, LoadsMakeColumnsForThePathButNeverRemoveThem) {
    auto view = fakeView(manager);
    auto deep = site->directoryForPath("/a/b/c/d");
    listed(deep);
    manager->loadRepAnswer(deep);
    EXPECT_EQ(manager->numCols(), deep->pathElementCount() + 2);
    EXPECT_EQ(view->columns(), manager->numCols());
    const int made = view->columns();
    // The root's path is shorter and needs fewer columns, so this load is the one that would
    // expose any trimming.
    manager->loadRepAnswer(site->rootRep());
    EXPECT_EQ(view->columns(), made);
}

// A proposed width is changed to one that fits whole columns, while the height passes through
// untouched. A part of a column counts as a whole one: 330 gives four columns and 480 gives five.
// The narrowest proposal, 100, still gives two.
TEST_F(ViewerLayoutTest, ResizingSnapsToWholeColumns) {
    auto& window = *manager->window();
    struct Case {
        double proposed;
        int columns;
    } cases[] = {{100, 2}, {150, 2}, {330, 4}, {480, 5}};
    for (const auto& c : cases) {
        auto size = manager->windowWillResize(window, ui::Size{c.proposed, 400});
        EXPECT_EQ(size.width, manager->calculateWindowWidthWithColumns(c.columns)) << c.proposed;
        EXPECT_EQ(size.height, 400);
    }
    EXPECT_EQ(window.resizeIncrements().width, 100);
    auto frame = window.frame();
    // Here the frame is set directly and the manager is told afterwards, so the column count must
    // come from the window's actual width.
    window.setFrame(ui::Rect(frame.origin.x, frame.origin.y, 480, frame.size.height), false);
    manager->windowDidResize(window);
    EXPECT_EQ(manager->numVisibleCols(), 5);
    // Five visible columns starting at column 0 end at column 4.
    EXPECT_EQ(manager->lastVisibleCol(), 4);
    // The resizing flag must be down again once the resize has been handled.
    EXPECT_EQ(manager->windowResizing(), 0);
}

// The divider may stop only at whole shelf rows, and the browser below keeps at least one row's
// height. The limit is the number of rows that fit beside the divider, less one, times the row
// height. With a row of 76 and a divider of 8, a height of 300 leaves 292: three rows fit, so the
// shelf may take two, 152.
TEST_F(ViewerLayoutTest, TheSplitViewKeepsWholeShelfRowsAndLaysOutOnlyUsableHeights) {
    auto split = manager->splitView();
    ASSERT_NE(split, nullptr);
    const int row = manager->shelfHeight();
    EXPECT_EQ(row, viewerGlobals().tyImageSize + 28);
    const double div = manager->divHeight();
    struct Case {
        double height;
        // The integer division in the first case drops the part row; without that the limit would
        // fall between two rows.
        double max;
    } cases[] = {
        {300, double(static_cast<int>(300 - div) / row - 1) * row}, {2 * row + div, double(row)}, {row + div, 0}};
    for (const auto& c : cases) {
        auto f = split->frame();
        // The split view's own height and the proposed coordinate are the same value in each case,
        // so the expected limit holds whichever of them is used.
        split->setFrame(ui::Rect(f.origin.x, f.origin.y, f.size.width, c.height));
        EXPECT_EQ(manager->splitViewConstrainMaxCoordinate(*split, c.height, 0), c.max) << c.height;
        EXPECT_EQ(manager->splitViewConstrainMinCoordinate(*split, 0, 0), 0);
    }
    // The shelf may be closed completely, the browser may not.
    EXPECT_TRUE(manager->splitViewCanCollapseSubview(*split, *manager->shelfMatrix()));
    EXPECT_FALSE(manager->splitViewCanCollapseSubview(*split, *manager->boundingScroll()));

    auto f = split->frame();
    split->setFrame(ui::Rect(f.origin.x, f.origin.y, f.size.width, 400));
    // A copy of the browser's frame at a usable height, to compare with after the unusable ones.
    const auto laidOut = manager->boundingScroll()->frame();
    // The shelf keeps its height, the divider takes its own, and the browser gets the rest;
    // together they fill the 400.
    EXPECT_EQ(laidOut.size.height, 400 - manager->shelfMatrix()->frame().size.height - div);
    // At 3 there is no room for a layout and 2500 is beyond what is accepted. Both must leave the
    // browser's frame as it was at 400.
    for (double height : {3.0, 2500.0}) {
        split->setFrame(ui::Rect(f.origin.x, f.origin.y, f.size.width, height));
        EXPECT_EQ(manager->boundingScroll()->frame(), laidOut) << height;
    }
}

// The flag is up only between the two calls, so a start without its finish would leave the viewer
// believing that a drag goes on.
TEST_F(ViewerLayoutTest, ADividerDragIsBracketedByTheAdjustCalls) {
    auto split = manager->splitView();
    EXPECT_EQ(manager->splitViewResizing(), 0);
    manager->splitAdjustStarted();
    EXPECT_EQ(manager->splitViewResizing(), 1);
    manager->splitAdjustFinished();
    EXPECT_EQ(manager->splitViewResizing(), 0);
}

// The sender's tag picks the kind: 108 for columns, 109 for the list. Choosing the kind already
// shown builds nothing, and a tag that stands for no kind changes nothing.
TEST_F(ViewerLayoutTest, SetViewerTypeInstallsTheKindOfTheTag) {
    auto columns = fakeView(manager);
    ASSERT_EQ(columns->style, TYViewerStyleColumns);
    // The number of views built so far; a stray rebuild would raise it even if the new view looked
    // the same.
    const auto made = madeViews.size();
    auto sameKind = platform::make<ui::Button>();
    sameKind->setTag(108);
    manager->setViewerType(sameKind);
    EXPECT_EQ(madeViews.size(), made);
    EXPECT_EQ(manager->currentViewer(), columns);

    auto list = platform::make<ui::Button>();
    list->setTag(109);
    manager->setViewerType(list);
    ASSERT_EQ(madeViews.size(), made + 1);
    // The view must be fetched again after the switch: columns still refers to the old one, which
    // is kept alive so that its unload count can be read.
    auto listView = fakeView(manager);
    EXPECT_EQ(listView->style, TYViewerStyleList);
    EXPECT_EQ(manager->viewerType(), TYViewerStyleList);
    // The old view is unloaded once, neither skipped nor told twice.
    EXPECT_EQ(columns->unloads, 1);
    ASSERT_FALSE(listView->loads.empty());
    EXPECT_EQ(listView->loads.back(), site->rootRep());   // the shown folder stays
    EXPECT_EQ(manager->boundingScroll()->documentView(), listView);

    auto odd = platform::make<ui::Button>();
    odd->setTag(7);
    manager->setViewerType(odd);
    EXPECT_EQ(manager->currentViewer(), listView);
}

// A new view knows nothing of the selection in the old one, so the manager has to pass the current
// file on to it; the file must also stay the current rep throughout.
TEST_F(ViewerLayoutTest, SwitchingKindsReselectsTheCurrentRep) {
    auto file = add(site->rootRep(), "a.txt", TYFileType::PlainFile, site);
    manager->loadRepAnswer(file);
    auto icons = platform::make<ui::Button>();
    icons->setTag(3);
    manager->setViewerType(icons);
    auto iconView = fakeView(manager);
    EXPECT_EQ(iconView->style, TYViewerStyleIcons);
    ASSERT_FALSE(iconView->selected.empty());
    EXPECT_EQ(iconView->selected.back(), file);
    EXPECT_EQ(manager->currentFileRep(), file);
}

// Everything in the info box lies inside it, at its first size and at the
// width of the column that shows it.
TEST_F(ViewerLayoutTest, TheInfoBoxShowsAllOfItsContent) {
    auto box = manager->inspectorBox();
    ASSERT_TRUE(box);
    // The box's own width is read when the list is built, before the first pass changes the frame.
    // The height stays the same in all three passes.
    for (double width : {box->frame().size.width, 150.0, 260.0}) {
        box->setFrame(ui::Rect(0, 0, width, box->frame().size.height));
        auto content = box->contentView();
        ASSERT_TRUE(content);
        const ui::Rect inside = content->bounds();
        // The content fills the box to its edges, so the bounds used below are those of the box
        // itself.
        EXPECT_EQ(content->frame(), box->bounds()) << width;
        for (const auto& sub : content->subviews()) {
            const ui::Rect f = sub->frame();
            EXPECT_TRUE(f.minX() >= inside.minX() && f.minY() >= inside.minY() && f.maxY() <= inside.maxY())
                << width << ": " << f.minX() << "," << f.minY() << " " << f.width() << "x" << f.height();
        }
    }
}

// The status line lies whole under the top edge of the window's content
// (the path line, which opens the path menu, is never under the toolbar),
// each of its texts inside it and beside the others, the free-space text
// wide enough for a usual count and volume.
TEST_F(ViewerLayoutTest, TheStatusLineShowsItsTextsWhole) {
    auto bar = manager->statusBarView();
    ASSERT_TRUE(bar && manager->isStatusBarVisible());
    // Heights count upwards from the bottom, so the height of the window's content is also its top
    // edge. The check below allows the bar to pass it by one point.
    const double top = manager->window()->contentView()->frame().size.height;
    EXPECT_LE(bar->frame().maxY(), top + 1);
    auto content = bar->contentView();
    ASSERT_TRUE(content);
    const ui::Rect inside = content->bounds();
    for (const auto& sub : content->subviews()) {
        const ui::Rect f = sub->frame();
        EXPECT_TRUE(f.minX() >= inside.minX() && f.minY() >= inside.minY() && f.maxX() <= inside.maxX() &&
                    f.maxY() <= inside.maxY())
            << f.minX() << "," << f.minY() << " " << f.width() << "x" << f.height() << " in " << inside.width() << "x"
            << inside.height();
    }
    const ui::Rect info = manager->infoText()->frame(), avail = manager->availSpaceText()->frame();
    // The info text ends before the free-space text starts, and the path line stands above the
    // info text.
    EXPECT_LE(info.maxX(), avail.minX());
    EXPECT_GE(manager->currentFolderText()->frame().minY(), info.maxY());
    const auto font = manager->availSpaceText()->font();
    // Measures a sample in the text's own font, so a change of font or of the frame's width that
    // would cut such a line off fails here.
    EXPECT_LE(font.widthOfString("99 items, 123.45 GB free (ext4)"), avail.width());
}

// The status bar's busy indicator draws nothing while it stands still.
TEST_F(ViewerLayoutTest, TheBusyIndicatorDrawsOnlyWhileItTurns) {
    auto spinner = manager->chasingArrowView();
    ASSERT_TRUE(spinner);
    // The pixels that differ from the background at a corner.
    const auto drawn = [&] {
        auto image = spinner->snapshot();
        if (!image) return -1;
        const ui::Color ground = image->colorAt(0, 0);
        int painted = 0;
        for (int x = 0; x < image->pixelsWide(); ++x)
            for (int y = 0; y < image->pixelsHigh(); ++y)
                if (!(image->colorAt(x, y) == ground)) ++painted;
        return painted;
    };
    EXPECT_EQ(drawn(), 0);
    spinner->startAnimation();
    EXPECT_GT(drawn(), 0);
    spinner->stopAnimation();
    EXPECT_EQ(drawn(), 0);
}

// --- keys -------------------------------------------------------------------------

class ViewerKeysTest : public ViewerLayoutTest {
protected:
    Ref<TYFileRep> alpha, beta, file;
    Ref<TYDocumentWindow> window;
    void SetUp() override {
        ViewerLayoutTest::SetUp();
        alpha = add(site->rootRep(), "alpha", TYFileType::Folder, site);
        beta = add(site->rootRep(), "abacus", TYFileType::Folder, site);
        file = add(site->rootRep(), "b.txt", TYFileType::PlainFile, site);
        // The keys are sent to the document window directly, so its own type is needed. If the
        // cast fails, the assertion in SetUp keeps the test body from running with a null window.
        window = std::dynamic_pointer_cast<TYDocumentWindow>(manager->window());
        ASSERT_NE(window, nullptr);
    }
};

// Each key starts the half second again. The second key comes at 0.3, so at 0.7 only 0.4 has
// passed since it and nothing may be searched, though the first key is 0.7 old. At 0.9 the wait is
// over and both letters are searched as one text.
TEST_F(ViewerKeysTest, TypingQuicklySearchesOnceHalfASecondAfterTheLastKey) {
    auto view = fakeView(manager);
    window->keyDown(key("a"));
    clock->advance(0.3);
    window->keyDown(key("b"));
    clock->advance(0.4);
    EXPECT_TRUE(view->approxQueries.empty());
    clock->advance(0.2);
    EXPECT_EQ(view->approxQueries, (std::vector<std::string>{"ab"}));
    EXPECT_EQ(manager->currentFileRep(), beta);
    EXPECT_EQ(view->deselects, 1);
    // Two more seconds pass to show that the search does not repeat.
    clock->advance(2);
    EXPECT_EQ(view->approxQueries.size(), 1u);
}

// 1.2 seconds are more than the wait, so "a" is searched alone. The typed text must be emptied
// then: the second search is for "b" and not "ab", and it finds b.txt.
TEST_F(ViewerKeysTest, APauseBetweenKeysSearchesTwice) {
    auto view = fakeView(manager);
    window->keyDown(key("a"));
    clock->advance(1.2);
    window->keyDown(key("b"));
    clock->advance(0.6);
    EXPECT_EQ(view->approxQueries, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(manager->currentFileRep(), file);
}

// Return on a folder opens nothing, and on a file only if the preference allows it. In neither
// case may the key become part of a typed search.
TEST_F(ViewerKeysTest, ReturnOpensOnlyOpenableRepsWhenAllowedAndNeverSearches) {
    auto view = fakeView(manager);
    manager->loadRepAnswer(alpha);
    window->keyDown(key("\r"));
    // Longer than the search delay, so a Return wrongly taken as typed text would have been
    // searched by now.
    clock->advance(1);
    EXPECT_TRUE(view->approxQueries.empty());
    EXPECT_TRUE(services->openings.empty());
    manager->loadRepAnswer(file);
    window->keyDown(key("\r"));   // TYReturnOpensFiles is off
    EXPECT_TRUE(services->openings.empty());
    EXPECT_TRUE(viewerApp->currentDisplayIDs.empty());
}

TEST_F(ViewerKeysTest, ReturnOpensAFileWhenAllowedFromThisViewer) {
    // Set before the key is sent, since the preference decides what Return does with a file.
    platform::UserDefaults::standard().set("TYReturnOpensFiles", platform::Value(true));
    manager->loadRepAnswer(file);
    window->keyDown(key("\r"));
    // The viewer's display ID is recorded once, which ties the opening to the viewer the key was
    // typed in.
    EXPECT_EQ(viewerApp->currentDisplayIDs, (std::vector<std::string>{manager->displayID()}));
    ASSERT_EQ(services->openings.size(), 1u);
    EXPECT_EQ(services->openings[0].rep, file);
    clock->advance(1);
    EXPECT_TRUE(fakeView(manager)->approxQueries.empty());
}

// The view supplies the neighbours and the manager selects them; the test sets both by hand, so
// their order here has nothing to do with the names.
TEST_F(ViewerKeysTest, TabAndShiftTabStepThroughNames) {
    auto view = fakeView(manager);
    view->next = beta;
    view->previous = alpha;
    window->keyDown(key("\t"));
    EXPECT_EQ(manager->currentFileRep(), beta);
    // Shift and Tab arrive as a character of their own, BackTab, together with the Shift flag.
    window->keyDown(key(ui::utf8(ui::keys::BackTab), ui::ShiftKeyMask));
    EXPECT_EQ(manager->currentFileRep(), alpha);
    EXPECT_EQ(view->selected, (std::vector<TYFSView::RepRef>{beta, alpha}));
    // Without a next name the current rep stays, rather than being cleared or wrapping round to
    // the first.
    view->next = nullptr;   // at the end: nothing changes
    window->keyDown(key("\t"));
    EXPECT_EQ(manager->currentFileRep(), alpha);
    EXPECT_TRUE(view->approxQueries.empty());
}

// The editing flag lies on the site, and while it is set neither the press nor the release of an
// arrow key may reach the view; otherwise the selection would move away under the name being
// edited.
TEST_F(ViewerKeysTest, ArrowKeysAreIgnoredWhileANameIsEdited) {
    auto view = fakeView(manager);
    const auto down = key(ui::utf8(ui::keys::DownArrow));
    window->keyDown(down);
    window->keyUp(ui::Event::key(ui::EventType::KeyUp, ui::utf8(ui::keys::DownArrow)));
    EXPECT_EQ(view->arrowDowns, 1);
    EXPECT_EQ(view->arrowUps, 1);
    site->isEditing(1);
    window->keyDown(down);
    window->keyUp(ui::Event::key(ui::EventType::KeyUp, ui::utf8(ui::keys::DownArrow)));
    // Still 1 from before editing began, so the second press and release were both held back.
    EXPECT_EQ(view->arrowDowns, 1);
    EXPECT_EQ(view->arrowUps, 1);
    // Waits past the search delay: the character an arrow key carries must not count as typed
    // text.
    clock->advance(1);
    EXPECT_TRUE(view->approxQueries.empty());
}

// A view that notes the window marked for the title-bar path menu.
class MarkSeeingView : public ui::View {
public:
    using View::View;
    // Plain pointers, used for comparison only; a null entry means that no window was marked
    // during that click.
    std::vector<ui::Window*> seen;
    // The mark is noted while the click is being dispatched, the only time at which the test
    // expects it to be set.
    void mouseDown(const ui::Event&) override { seen.push_back(viewerGlobals().currentWindow); }
};

// The mark is global, so it must be gone when the dispatch ends; otherwise the plain click that
// follows would still see the window and be taken for a Command-click.
TEST_F(ViewerKeysTest, ACommandClickMarksTheWindowForItsDispatchOnly) {
    auto view = platform::make<MarkSeeingView>(ui::Rect(0, 0, 40, 10));
    // The view covers 40 by 10 points from the corner, so the clicks at 5,5 fall inside it.
    window->contentView()->addSubview(view);
    window->sendEvent(
        ui::Event::mouse(ui::EventType::LeftMouseDown, ui::Point{5, 5}, ui::CommandKeyMask, 1, window.get()));
    window->sendEvent(
        ui::Event::mouse(ui::EventType::LeftMouseUp, ui::Point{5, 5}, ui::CommandKeyMask, 1, window.get()));
    window->sendEvent(ui::Event::mouse(ui::EventType::LeftMouseDown, ui::Point{5, 5}, 0, 1, window.get()));
    // Two entries for three events: only presses are noted. The first, with Command, sees the
    // window, and the plain one sees none.
    EXPECT_EQ(view->seen, (std::vector<ui::Window*>{window.get(), nullptr}));
    EXPECT_EQ(viewerGlobals().currentWindow, nullptr);
}

}   // namespace
}   // namespace viewertest

// The list's selection and navigation: clicks making the selection the
// current rep, select all over the rows shown, double clicks, name
// navigation, type-select, the left and right arrows and the delegate's
// selection answers.
#include "tessaray/views/ListEditFixture.h"

#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/ui/Event.h"
#include "platform/ui/TableColumn.h"
#include "support/TempPath.h"

#include <filesystem>
#include <fstream>

namespace viewertest {
namespace {

using platform::ui::Event;
using platform::ui::EventType;
using platform::ui::Point;

// The helpers find rows by name and send real mouse events through the window. Rows move when
// files, filters or open folders change, so tests ask rowOf() anew instead of keeping a number.
class ListSelectionTest : public ListFixture {
protected:
    void TearDown() override {
        // One test changes this default, which is shared by the whole process, so it is removed
        // here before the next test can see it.
        platform::UserDefaults::standard().remove("TYShowHiddenFiles");
        // Drops a queued mouse release that no press has consumed, so it cannot reach a later
        // test.
        platform::ui::Application::shared().discardEvents(platform::ui::Application::AnyEventMask,
                                                          Event::mouse(EventType::LeftMouseUp, Point{0, 0}));
        ListFixture::TearDown();
    }
    // Gives the first row of that name at any level, or -1 if none is shown; tests use a negative
    // result to prove that a file is hidden or filtered out.
    int rowOf(const std::string& name) const {
        auto o = outline();
        for (int r = 0; r < o->numberOfRows(); ++r)
            if (auto rep = std::dynamic_pointer_cast<TYFileRep>(o->itemAtRow(r)); rep && rep->filename() == name)
                return r;
        return -1;
    }
    Ref<TYFileRep> repAt(int row) const { return std::dynamic_pointer_cast<TYFileRep>(outline()->itemAtRow(row)); }
    // Flattens a rep to names: none for null, one for a single rep, and the members in their own
    // order for a multiple one.
    static std::vector<std::string> names(const Ref<TYFileRep>& rep) {
        std::vector<std::string> out;
        if (!rep) return out;
        if (!rep->isMultiple()) return {rep->filename()};
        for (const auto& member : rep->selectedArray()) out.push_back(member->filename());
        return out;
    }
    // A double click on the row's name (a double click edits nothing), the
    // release queued first; the list is drawn first, as the press looks for
    // the text drawn.
    void doubleClick(int row) {
        (void)manager->window()->snapshot();
        auto o = outline();
        const auto f = o->frameOfCellAtColumn(o->columnWithIdentifier("1"), row);
        // The point lies 3 units inside the left edge of the name cell and halfway up, so that it
        // falls on the text. It is converted because the events take window coordinates.
        const Point p = o->convertPointToView(Point{f.minX() + 3, f.midY()}, nullptr);
        auto window = manager->window();
        // sendEvent handles the press before it returns, so a release posted after it would come
        // too late for code that waits for one during the press. The 2 in both events is the click
        // count.
        window->postEvent(Event::mouse(EventType::LeftMouseUp, p, 0, 2, window.get()));
        window->sendEvent(Event::mouse(EventType::LeftMouseDown, p, 0, 2, window.get()));
    }
    static Event key(char32_t c) {
        const std::string text = platform::ui::utf8(c);
        return Event::key(EventType::KeyDown, text, 0);
    }
};

TEST_F(ListSelectionTest, TheClickedSelectionBecomesTheCurrentRep) {
    auto a = file("a.txt");
    auto b = file("b.txt");
    auto sub = dir("sub");
    openList();
    auto l = list();

    // No clicked row and no clicked column: below the rows, the shown folder.
    manager->currentFileRep(a);
    EXPECT_EQ(l->cellClicked(outline()), nullptr);
    EXPECT_EQ(manager->currentFileRep(), folder);

    struct Case {
        std::vector<Ref<TYFileRep>> reps;
        std::vector<std::string> current;
    } cases[] = {
        {{}, {"home"}},
        {{b}, {"b.txt"}},
        {{a, b, sub}, {"a.txt", "b.txt", "sub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reps.size());
        auto answer = l->cellClicked(c.reps);
        EXPECT_EQ(answer, manager->currentFileRep());
        EXPECT_EQ(names(answer), c.current);
        // Only a multiple rep is built by the click, so only there is the parent checked: it is
        // the shown folder.
        if (c.reps.size() > 1) {
            EXPECT_EQ(answer->parent(), folder);
        }
    }

    // The selected rows in row order, and the shown folders.
    outline()->selectRow(rowOf("b.txt"), false);
    outline()->selectRow(rowOf("a.txt"), true);
    EXPECT_EQ(l->selectedReps(), (std::vector<Ref<TYFileRep>>{a, b}));
    EXPECT_TRUE(l->hasVisibleSelection());
    // Only the folder sub is listed; the two files, though selected, are not.
    EXPECT_EQ(l->displayedReps(), (std::vector<Ref<TYFileRep>>{sub}));
    l->deselectAll();
    EXPECT_FALSE(l->hasVisibleSelection());
    EXPECT_FALSE(l->hasLinkTarget());
}

TEST_F(ListSelectionTest, SelectAllTakesOnlyTheTopRowsShown) {
    // Empty: the shown folder.
    openList();
    list()->selectAll(nullptr);
    EXPECT_EQ(manager->currentFileRep(), folder);

    // One row: its rep.
    auto a = file("a.txt");
    // The open list learns of the new file only through this refresh; without it select all would
    // still find no rows.
    touch(folder);
    list()->selectAll(nullptr);
    EXPECT_EQ(manager->currentFileRep(), a);

    // Several: the rows at level 0, not the open sub-folder's children, the
    // filtered files or a hidden one the list does not show.
    platform::UserDefaults::standard().set("TYShowHiddenFiles", platform::Value(false));
    file(".hidden.txt");
    file("b.txt");
    file("c.md");
    // The folder needs its own row before it can be opened, so the shown folder is refreshed
    // first, then sub is expanded and refreshed in turn.
    auto sub = dir("sub");
    file("inner.txt", sub);
    touch(folder);
    outline()->expandItem(sub);
    touch(sub);
    // inner.txt must really be on screen, or its absence from the selection below would prove
    // nothing.
    ASSERT_GE(rowOf("inner.txt"), 0);
    // The expected names are read from the outline itself, which keeps the check independent of
    // the sort order and of what the filter lets through.
    const auto topRows = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < outline()->numberOfRows(); ++r)
            if (outline()->levelForRow(r) == 0) out.push_back(repAt(r)->filename());
        return out;
    };
    // The first pass runs without a filter, the second with the extension txt; c.md losing its row
    // shows that the filter took effect.
    for (const char* extension : {"", "txt"}) {
        SCOPED_TRACE(extension);
        if (*extension) {
            manager->filterTagAndExtension(0, extension);
            touch(folder);
            EXPECT_LT(rowOf("c.md"), 0);
        }
        const auto shown = topRows();
        // With a single row the current rep would be that rep and not a multiple one, so at least
        // two are needed.
        ASSERT_GE(shown.size(), 2u);
        list()->selectAll(nullptr);
        auto current = manager->currentFileRep();
        ASSERT_TRUE(current && current->isMultiple());
        EXPECT_EQ(names(current), shown);
        EXPECT_EQ(current->parent(), folder);
        EXPECT_EQ(outline()->numberOfSelectedRows(), static_cast<int>(shown.size()));
        const auto taken = names(current);
        EXPECT_EQ(std::count(taken.begin(), taken.end(), "inner.txt"), 0);
        EXPECT_LT(rowOf(".hidden.txt"), 0);
        EXPECT_EQ(std::count(taken.begin(), taken.end(), ".hidden.txt"), 0);
    }
}

TEST_F(ListSelectionTest, DoubleClicksOpenLoadOrLeaveLinksAlone) {
    auto link = add(folder, "link", TYFileType::FolderLink, site);
    auto sub = dir("sub");
    auto sub2 = dir("sub2");
    openList();
    ASSERT_FALSE(sub->isOpenable());

    // A link does nothing.
    manager->currentFileRep(folder);
    doubleClick(rowOf("link"));
    ASSERT_FALSE(viewerApp->currentDisplayIDs.empty());
    // The display ID shows that the double click did reach this viewer, even though the shown
    // folder stays the same.
    EXPECT_EQ(viewerApp->currentDisplayIDs.back(), manager->displayID());
    EXPECT_EQ(list()->directoryRep(), folder);

    // Several reps of which none opens: nothing, unless the first is a link.
    outline()->selectRow(rowOf("sub"), false);
    // true adds to the selection, while false in the call before replaces it.
    outline()->selectRow(rowOf("sub2"), true);
    manager->currentFileRep(folder);
    list()->cellDoubleClickedAction(nullptr);
    EXPECT_EQ(list()->directoryRep(), folder);
    EXPECT_EQ(manager->currentFileRep(), folder);
    // The link is selected last but counts as first, since the reps are taken in row order: link,
    // sub, sub2.
    outline()->selectRow(rowOf("link"), true);
    list()->cellDoubleClickedAction(nullptr);
    EXPECT_EQ(manager->currentFileRep(), link);

    // A folder is shown.
    manager->loadRepAnswer(folder);
    doubleClick(rowOf("sub"));
    EXPECT_EQ(manager->currentFileRep(), sub);
    EXPECT_EQ(list()->directoryRep(), sub);
}

TEST_F(ListSelectionTest, NameNavigationWrapsAndTypeSelectSearchesOpenFolders) {
    // Sorted by name without regard to case the order is A, b, c-sub; a case-sensitive order would
    // give the same here, but the search for "ZE" further down does depend on ignoring case.
    auto b = file("b");
    auto a = file("A");
    auto sub = dir("c-sub");
    auto inner = file("zeta", sub);
    openList();
    outline()->expandItem(sub);
    touch(sub);
    ASSERT_GE(rowOf("zeta"), 0);

    struct Case {
        Ref<TYFileRep> current, previous, next;
    } cases[] = {
        {a, sub, b}, {b, a, sub}, {sub, b, a}, {inner, sub, a},   // outside the folder's own children
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current->filename());
        manager->currentFileRep(c.current);
        EXPECT_EQ(list()->previousSelectionByName(), c.previous);
        EXPECT_EQ(list()->nextSelectionByName(), c.next);
    }
    // The members are b, then A. Starting from b the next is c-sub; starting from A it would be b,
    // so the result tells which member was used.
    manager->currentFileRep(TYMultipleRep::newWithReps<TYMultipleRep>({b, a}, site));
    EXPECT_EQ(list()->nextSelectionByName(), sub);   // from the first member

    // -2 is neither a row nor the usual "not found" of -1, so the check below proves that the call
    // wrote the index.
    int index = -2;
    // The typed text is matched against the beginning of names, whatever the case, and inside open
    // folders too. Empty text finds nothing, nor does "zetas", which is longer than the name.
    EXPECT_EQ(list()->repWithNameApprox("ZE", &index), inner);
    EXPECT_EQ(index, rowOf("zeta"));
    EXPECT_EQ(list()->repWithNameApprox("a"), a);
    EXPECT_EQ(list()->repWithNameApprox(""), nullptr);
    EXPECT_EQ(list()->repWithNameApprox("zetas"), nullptr);

    // Left collapses the selected open folder, Right opens it again.
    outline()->selectRow(rowOf("c-sub"), false);
    list()->arrowKeyDown(key(platform::ui::keys::LeftArrow));
    EXPECT_FALSE(outline()->isItemExpanded(sub));
    // A second Left on the folder already closed leaves it closed.
    list()->arrowKeyDown(key(platform::ui::keys::LeftArrow));
    EXPECT_FALSE(outline()->isItemExpanded(sub));
    list()->arrowKeyDown(key(platform::ui::keys::RightArrow));
    EXPECT_TRUE(outline()->isItemExpanded(sub));
    // While a name is being edited the arrows belong to the text, so the Left that collapsed the
    // folder above must now leave it open.
    site->isEditing(1);
    list()->arrowKeyDown(key(platform::ui::keys::LeftArrow));
    EXPECT_TRUE(outline()->isItemExpanded(sub));
    site->isEditing(0);
}

TEST_F(ListSelectionTest, TheDelegatesSelectionAnswers) {
    auto a = file("a");
    openList();
    auto l = list();
    EXPECT_FALSE(l->shouldSelectTableColumn(*outline(), &column("10")));
    EXPECT_TRUE(l->shouldSelectTableColumn(*outline(), &column("1")));
    EXPECT_FALSE(l->shouldSelectItem(*outline(), nullptr));
    EXPECT_TRUE(l->shouldSelectItem(*outline(), a));
    // The question is not free of effects: agreeing to select the item also makes it the current
    // rep.
    EXPECT_EQ(manager->currentFileRep(), a);
    EXPECT_TRUE(l->selectionShouldChange(*outline()));

    // The hooks mark an expansion only during a click.
    l->itemWillExpand(*outline(), nullptr);
    EXPECT_EQ(l->isExpanding(), 0);
    // This flag stands for a click in progress. With it at 0 the hook before left isExpanding
    // alone; with it at 1 even a collapse sets isExpanding.
    l->needLocalDirectoryUpdate(1);
    l->itemWillCollapse(*outline(), nullptr);
    EXPECT_EQ(l->isExpanding(), 1);
    // Both flags are put back so that the selection checks below do not run as if a click were
    // still going on.
    l->needLocalDirectoryUpdate(0);
    l->isExpanding(0);

    // selectRep: one rep, several, none, and one without a row.
    l->selectRep(a);
    EXPECT_EQ(outline()->selectedRowIndexes(), (std::set<int>{rowOf("a")}));
    // Null clears the selection, unlike a rep without a row, which leaves it as it was.
    l->selectRep(nullptr);
    EXPECT_EQ(outline()->numberOfSelectedRows(), 0);
    auto b = file("b");
    // b needs a row before it can be selected, so the folder is refreshed first.
    touch(folder);
    l->selectRep(TYMultipleRep::newWithReps<TYMultipleRep>({a, b}, site));
    EXPECT_EQ(outline()->numberOfSelectedRows(), 2);
    // This file lies in the root folder while the list shows /home, so it has no row and the two
    // selected ones stay.
    auto elsewhere = add(root, "elsewhere", TYFileType::PlainFile, site);
    l->selectRep(elsewhere);
    EXPECT_EQ(outline()->numberOfSelectedRows(), 2);
}

// On the local disk a clicked folder is read again when next shown; a
// double-clicked one is shown.
class ListSelectionLocalTest : public ViewerFixture {
protected:
    // Holds the temporary directory's path, set only once the directory exists; the whole tree is
    // removed in TearDown.
    std::string dir;
    Ref<TYLocalFileSystemRep> local;
    Ref<TYDisplayManager> manager;
    void SetUp() override {
        ViewerFixture::SetUp();
        TYDisplayManager::resetViewFactories();
        std::string tmpl = testsupport::TempPath("ty-select-XXXXXX");
        // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer, and
        // the final path is read from tmpl afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        std::filesystem::create_directories(dir + "/Documents");
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the file system rep is made.
        std::ofstream(dir + "/Documents/a.txt") << "a\n";
        local = platform::make<TYLocalFileSystemRep>();
        ASSERT_TRUE(local->init());
        ASSERT_EQ(local->loadHomeDirectory(nullptr), 1);
    }
    void TearDown() override {
        platform::ui::Application::shared().discardEvents(platform::ui::Application::AnyEventMask,
                                                          Event::mouse(EventType::LeftMouseUp, Point{0, 0}));
        if (manager && manager->window()) manager->window()->close();
        manager.reset();
        // TearDown also runs when an assertion stopped SetUp early, in which case local may still
        // be null.
        if (local) {
            local->hasTerminated(1);
            local->unload();
        }
        local.reset();
        ViewerFixture::TearDown();
        std::error_code ec;
        // With the error code given, a failed removal is not thrown and does not fail the test.
        std::filesystem::remove_all(dir, ec);
    }
};

TEST_F(ListSelectionLocalTest, ClickedFoldersAreReadAgainAndADoubleClickShowsOne) {
    auto top = local->directoryForPath(dir);
    ASSERT_TRUE(top);
    // The folder is read before the viewer opens on it, so that Documents has a row to click.
    top->reloadSelf();
    manager = TYDisplayManager::getNewViewerRootedAt(nullptr, local, nullptr, 2, TYViewerStyleList, top);
    ASSERT_TRUE(manager);
    auto list = std::dynamic_pointer_cast<TYListView>(manager->currentViewer());
    ASSERT_TRUE(list);
    list->updateDisplays();
    auto documents = std::dynamic_pointer_cast<TYLocalDirRep>(local->directoryForPath(dir + "/Documents"));
    ASSERT_TRUE(documents);
    documents->reloadSelf();
    // The rep has to be valid before the click; otherwise NotLoaded afterwards would not show that
    // the click caused it.
    ASSERT_EQ(documents->repStatus(), TYRepStatus::Valid);

    // The click makes the folder current and marks it as not loaded, without reading it again at
    // once.
    EXPECT_EQ(list->cellClicked(std::vector<Ref<TYFileRep>>{documents}), documents);
    EXPECT_EQ(documents->repStatus(), TYRepStatus::NotLoaded);

    // A double click shows the folder.
    auto outline = list->tableView();
    const int row = outline->rowForItem(documents);
    ASSERT_GE(row, 0);
    (void)manager->window()->snapshot();   // the press looks for the text drawn
    const auto f = outline->frameOfCellAtColumn(outline->columnWithIdentifier("1"), row);
    const Point p = outline->convertPointToView(Point{f.minX() + 3, f.midY()}, nullptr);
    auto window = manager->window();
    // The release is queued before the press is sent, as in doubleClick() above, which belongs to
    // the other fixture.
    window->postEvent(Event::mouse(EventType::LeftMouseUp, p, 0, 2, window.get()));
    window->sendEvent(Event::mouse(EventType::LeftMouseDown, p, 0, 2, window.get()));
    // Both must change: the folder the list shows and the manager's current rep.
    EXPECT_EQ(list->directoryRep(), documents);
    EXPECT_EQ(manager->currentFileRep(), documents);
}

}   // namespace
}   // namespace viewertest

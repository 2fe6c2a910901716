// A browser column filled from its folder: the current column's filter and
// order, names shortened to the column with tool tips, packages and links,
// the placeholder row, selection by rep (a vanished one answers 0), the
// change counter, scrolling with context and type-ahead; a large folder's
// list made on a worker (a change meanwhile shown, an overtaken list not).
#include "tessaray/views/IconFixture.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/Format.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "support/WaitUntil.h"

namespace viewertest {
namespace {

// The browser view as a column sees it.
class FakeBrowserView : public TYFSView, public TYBrowserColumnOwner {
public:
    explicit FakeBrowserView(const platform::ui::Rect& frame) : TYFSView(frame) {}
    platform::ui::Size size{200, 300};
    const TYBrowserMatrix* current = nullptr;
    int firstResponderResets = 0;
    platform::ui::Size matrixSize() const override { return size; }
    bool isCurrentMatrix(const TYBrowserMatrix& column) const override { return &column == current; }
    void resetFirstResponder() override { ++firstResponderResets; }
};

class BrowserColumnTest : public IconFixture {
protected:
    Ref<FakeBrowserView> browser;
    Ref<platform::ui::ScrollView> scroll;
    Ref<TYBrowserMatrix> column;

    void SetUp() override {
        IconFixture::SetUp();
        browser = platform::make<FakeBrowserView>(platform::ui::Rect(0, 0, 200, 300));
        window->contentView()->addSubview(browser);
        scroll = platform::make<platform::ui::ScrollView>(platform::ui::Rect(0, 0, 200, 300));
        scroll->setHasVerticalScroller(true);
        browser->addSubview(scroll);
        column = makeColumn(180);
    }
    void TearDown() override {
        column.reset();
        scroll.reset();
        browser.reset();
        IconFixture::TearDown();
    }
    Ref<TYBrowserMatrix> makeColumn(double width) {
        auto made = platform::make<TYBrowserMatrix>(platform::ui::Rect(0, 0, width, 100));
        scroll->setDocumentView(made);
        made->setup();
        made->setFont(viewerApp->font());
        made->displayManager(manager);
        made->fileSystemRep(site);
        made->browserView(browser);
        matrices.push_back(made);
        return made;
    }
    std::vector<std::string> shown() const {
        std::vector<std::string> names;
        for (int i = 0; i <= column->lastRow(); ++i)
            names.push_back(std::dynamic_pointer_cast<TYBrowserCell>(column->cellAtRow(i, 0))->realStringValue());
        return names;
    }
    TYBrowserCell& row(int i) const { return *std::dynamic_pointer_cast<TYBrowserCell>(column->cellAtRow(i, 0)); }
};

TEST_F(BrowserColumnTest, OnlyTheCurrentColumnUsesTheWindowsFilterAndOrder) {
    auto small = file("b-small");
    small->fSize(10);
    auto big = file("c-big");
    big->fSize(1000);
    auto sub = dir("a-folder");
    manager->filterTagAndExtension(3, "");   // files only
    manager->currentSortTag(3);              // by size, larger first

    manager->currentFileRep(small);   // the column's folder holds the current rep
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"c-big", "b-small"}));

    manager->currentFileRep(root);   // another column: everything, by name
    column->currentVersion(0);
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"a-folder", "b-small", "c-big"}));
    EXPECT_EQ(column->lastRow(), 2);
    EXPECT_EQ(column->currentVersion(), folder->currentVersion());
    (void)sub;
}

TEST_F(BrowserColumnTest, NamesAreShortenedToTheColumnWithTips) {
    const auto font = viewerApp->font();
    const double widest = column->cellSize().width - 25 - column->cellSize().height;
    // A name that fits exactly and one a point wider than the widest fitting name.
    std::string fits = "n";
    while (font.widthOfString(fits + "n") <= widest) fits += "n";
    std::string wider = fits;
    while (font.widthOfString(wider) <= widest) wider += "w";
    file(fits);
    file(wider);
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    ASSERT_EQ(column->lastRow(), 1);
    EXPECT_EQ(row(0).stringValue(), fits);
    EXPECT_EQ(row(0).toolTipTag(), 0);
    EXPECT_NE(row(1).stringValue(), wider);
    EXPECT_NE(row(1).stringValue().find(ellipsisString()), std::string::npos);
    EXPECT_EQ(row(1).realStringValue(), wider);
    EXPECT_GT(row(1).toolTipTag(), 0);

    // Under 10 points left for the name: empty names, each with a tip.
    column = makeColumn(25 + column->cellSize().height + 9);
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    for (int i = 0; i <= column->lastRow(); ++i) {
        EXPECT_EQ(row(i).stringValue(), "");
        EXPECT_GT(row(i).toolTipTag(), 0);
    }
}

TEST_F(BrowserColumnTest, ALongListingIsFittedToTheColumnAsItsRowsComeIntoView) {
    // More names than a column fills at once, each wider than the column.
    const int count = TYBrowserMatrix::kRowsAtOnce + 40;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "a name much wider than its narrow column %05d", i);
        file(name);
    }
    column = makeColumn(120);
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    for (int pass = 0; column->isFilling() && pass < 100; ++pass)
        platform::RunLoop::main().fireDue(platform::RunLoop::kDefaultMode);
    ASSERT_EQ(column->lastRow(), count - 1);
    const auto fitted = [&](int i) {
        return row(i).stringValue() != row(i).realStringValue() &&
               row(i).stringValue().find(ellipsisString()) != std::string::npos && row(i).toolTipTag() > 0;
    };
    const auto whole = [&](int i) {
        return row(i).stringValue() == row(i).realStringValue() && row(i).toolTipTag() == 0;
    };

    // Drawn rows are fitted, rows never drawn keep their whole name.
    scroll->snapshot();
    EXPECT_TRUE(fitted(0));
    EXPECT_TRUE(whole(count - 1));
    EXPECT_TRUE(whole(TYBrowserMatrix::kRowsAtOnce));

    column->scrollCellToVisibleAtRow(count - 1, 0);
    scroll->snapshot();
    EXPECT_TRUE(fitted(count - 1));
    EXPECT_TRUE(fitted(0));
    EXPECT_TRUE(whole(TYBrowserMatrix::kRowsAtOnce));
    EXPECT_EQ(row(count - 1).fileRep(), folder->fileWithName(row(count - 1).realStringValue()));

    // A refill at the top starts over: the rows are fitted again when drawn.
    column->scrollCellToVisibleAtRow(0, 0);
    column->currentVersion(0);
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    EXPECT_TRUE(whole(0));
    scroll->snapshot();
    EXPECT_TRUE(fitted(0));
}

TEST_F(BrowserColumnTest, PackagesHaveNoArrowAndLinksAreItalic) {
    auto package = dir("Tool.app");
    package->filePackage(TYFilePackageKind::Package);
    auto link = add(folder, "to-folder", TYFileType::FolderLink, site);
    link->linkTo("/home/a");
    dir("plain");
    file("doc.txt");
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    std::map<std::string, TYBrowserCell*> rows;
    for (int i = 0; i <= column->lastRow(); ++i) rows[row(i).realStringValue()] = &row(i);
    EXPECT_EQ(rows.at("Tool.app")->isLeaf(), 1);
    EXPECT_EQ(rows.at("doc.txt")->isLeaf(), 1);
    EXPECT_EQ(rows.at("plain")->isLeaf(), 0);
    EXPECT_EQ(rows.at("to-folder")->isLeaf(), 0);
    EXPECT_TRUE(rows.at("to-folder")->font().isItalic());
    EXPECT_FALSE(rows.at("plain")->font().isItalic());
}

TEST_F(BrowserColumnTest, PlaceholderRowThenTheListing) {
    auto wanted = file("wanted.txt");
    file("other.txt");
    column->directoryRep(folder);
    column->repToBeSelected(wanted);
    ASSERT_EQ(column->numberOfRows(), 1);
    EXPECT_EQ(row(0).stringValue(), "wanted.txt");
    EXPECT_EQ(column->selectedReps(), std::vector<Ref<TYFileRep>>{wanted});

    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    EXPECT_EQ(column->numberOfRows(), 2);
    EXPECT_EQ(column->selectedReps(), std::vector<Ref<TYFileRep>>{wanted});
}

TEST_F(BrowserColumnTest, ARepToSelectThatIsGoneAnswersZero) {
    file("stays.txt");
    auto doomed = file("deleted-elsewhere.txt");
    ASSERT_EQ(column->loadDirectoryFrom(folder, doomed), 1);
    ASSERT_EQ(column->selectedReps(), std::vector<Ref<TYFileRep>>{doomed});
    // Another viewer deleted it: no longer listed.
    folder->removeRep(doomed);
    folder->updateCurrentVersion(true);
    EXPECT_EQ(column->loadDirectoryFrom(folder), 0);
    EXPECT_TRUE(column->selectedReps().empty());
    // Gone altogether (the weakly held rep went): still "nothing", not a crash.
    {
        auto brief = file("brief.txt");
        column->repToBeSelected(brief);
        folder->removeRep(brief);
    }
    EXPECT_EQ(column->loadDirectoryFrom(folder), 0);
    EXPECT_TRUE(column->selectedReps().empty());
}

TEST_F(BrowserColumnTest, SelectionByRepAndSelectAll) {
    std::vector<Ref<TYFileRep>> reps;
    for (const char* name : {"a", "b", "c", "d"}) reps.push_back(file(name));
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    auto selection = TYMultipleRep::newWithReps<TYMultipleRep>({reps[1], reps[3]}, site);
    EXPECT_TRUE(column->selectBrowserCellWithRep(selection));
    EXPECT_EQ(column->selectedReps(), (std::vector<Ref<TYFileRep>>{reps[1], reps[3]}));
    EXPECT_TRUE(column->selectBrowserCellWithRep(selection));   // already so
    EXPECT_TRUE(column->selectBrowserCellWithRep(nullptr));
    EXPECT_TRUE(column->selectedReps().empty());
    EXPECT_FALSE(column->selectBrowserCellWithRep(file("not-listed")));
    EXPECT_EQ(column->selectCellWithTitle("c"), column->cellAtRow(2, 0));
    column->tySelectAll(nullptr);
    EXPECT_EQ(column->selectedReps().size(), 4u);
}

TEST_F(BrowserColumnTest, ChangeCounterRefillsAndADeletedFolderSendsTheWindowUp) {
    file("one");
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    EXPECT_FALSE(column->needsUpdate());
    file("two");
    folder->updateCurrentVersion(true);
    EXPECT_TRUE(column->needsUpdate());
    column->updateDisplays();
    EXPECT_EQ(shown(), (std::vector<std::string>{"one", "two"}));

    folder->repStatus(TYRepStatus::Deleted);
    folder->updateCurrentVersion(true);
    auto view = fakeView(manager);
    const auto loadsBefore = view->loads.size();
    column->updateDisplays();
    EXPECT_EQ(column->numberOfRows(), 0);
    EXPECT_EQ(column->lastRow(), -1);
    clock->advance(1);
    ASSERT_GT(view->loads.size(), loadsBefore);
    EXPECT_EQ(view->loads.back(), root);

    column->terminate();
    EXPECT_EQ(column->loadDirectoryFrom(folder), 0);
}

TEST_F(BrowserColumnTest, ScrollVisibleKeepsContextAndTypeAheadIgnoresCase) {
    for (int i = 0; i < 60; ++i) file(platform::format("row%02d", i));
    file("ABC.txt");
    file("abd");
    file("a");
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    const double rowHeight = column->cellSize().height + column->intercellSpacing().height;
    const auto visibleRows = [&] {
        const auto v = column->visibleRect();
        return std::pair<int, int>{int(v.origin.y / rowHeight), int((v.origin.y + v.size.height) / rowHeight)};
    };
    auto [first, last] = visibleRows();
    const int half = (last - first) / 2;
    ASSERT_GT(half, 2);
    const int rows = column->numberOfRows();

    column->scrollVisible(rows - 2);   // near the bottom: the last row shows
    EXPECT_GE(visibleRows().second, rows - 1);
    column->scrollVisible(1);   // near the top: row 0 shows
    EXPECT_EQ(visibleRows().first, 0);
    column->scrollVisible(30);   // below the view: shown with half a view below it
    EXPECT_GE(visibleRows().second, 30 + half);

    // Type-ahead: "ab" finds ABC.txt before abd; names shorter than the text never match.
    EXPECT_EQ(column->repWithNameApprox("ab")->filename(), "ABC.txt");
    EXPECT_EQ(column->repWithNameApprox("ABD")->filename(), "abd");
    EXPECT_EQ(column->repWithNameApprox("a")->filename(), "a");
    EXPECT_EQ(column->repWithNameApprox("zz"), nullptr);
}

// A folder of enough children to have its list made on a worker: names
// that alternate in letter case (so the shown order is not the folder's
// own), sizes that rise with the names, and a hidden file.
class LargeBrowserColumnTest : public BrowserColumnTest {
protected:
    std::vector<std::string> byName;
    void SetUp() override {
        BrowserColumnTest::SetUp();
        const int count = static_cast<int>(TYBrowserMatrix::kListOnWorkerFrom) + 20;
        for (int i = 0; i < count; ++i) {
            byName.push_back(platform::format(i % 2 ? "f%05d" : "F%05d", i));
            file(byName.back())->fSize(i + 1);
        }
        file(".hidden");
        listed(folder);
        manager->currentFileRep(folder->fileWithName(byName.front()));   // the column is the current one
        manager->currentSortTag(1);
    }
    // Runs the loop's passes until the column's list is back and filled.
    bool awaitList() const {
        return testsupport::waitUntil(
            [&] {
                platform::RunLoop::main().fireDue(platform::RunLoop::kDefaultMode);
                return !column->isFilling();
            },
            "the column's list from its worker");
    }
};

TEST_F(LargeBrowserColumnTest, TheListIsMadeOnAWorkerAndAChangeMeanwhileIsShown) {
    auto wanted = folder->fileWithName(byName[byName.size() - 3]);
    ASSERT_EQ(column->loadDirectoryFrom(folder, wanted), 1);
    // Until the list is back, the rep to select shows alone, selected.
    EXPECT_TRUE(column->isFilling());
    EXPECT_EQ(column->numberOfRows(), 1);
    EXPECT_EQ(column->selectedReps(), std::vector<Ref<TYFileRep>>{wanted});

    // The folder changes before the list is handed over: the list shown is
    // the folder's new one.
    file("f99999");
    folder->removeRep(folder->fileWithName(byName[1]));
    folder->updateCurrentVersion(true);
    ASSERT_TRUE(awaitList());
    auto expected = byName;
    expected.erase(expected.begin() + 1);
    expected.emplace_back("f99999");
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(column->selectedReps(), std::vector<Ref<TYFileRep>>{wanted});
    EXPECT_EQ(column->currentVersion(), folder->currentVersion());
    EXPECT_FALSE(column->needsUpdate());
}

TEST_F(LargeBrowserColumnTest, OnlyTheLastListAskedForIsShown) {
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    ASSERT_TRUE(awaitList());
    ASSERT_EQ(shown(), byName);
    const auto rows = column->numberOfRows();

    // Another order asked for while the first is still being made: the rows
    // stay meanwhile, and only the later order is shown.
    column->currentVersion(0);
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    EXPECT_EQ(column->numberOfRows(), rows);
    manager->currentSortTag(3);   // by size, larger first: the reverse
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    ASSERT_TRUE(awaitList());
    EXPECT_EQ(shown(), std::vector<std::string>(byName.rbegin(), byName.rend()));

    // A list that comes back after the column was emptied is not shown.
    auto& loop = platform::RunLoop::main();
    const auto somethingDue = [&] { return loop.nextDueTime(platform::RunLoop::kDefaultMode) <= loop.now(); };
    for (int pass = 0; pass < 10 && somethingDue(); ++pass) loop.fireDue(platform::RunLoop::kDefaultMode);
    ASSERT_FALSE(somethingDue());
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    column->unload();
    EXPECT_FALSE(column->isFilling());
    ASSERT_TRUE(testsupport::waitUntil(somethingDue, "the worker's list handed over"));
    for (int pass = 0; pass < 3; ++pass) loop.fireDue(platform::RunLoop::kDefaultMode);
    EXPECT_EQ(column->numberOfRows(), 0);
    EXPECT_EQ(column->lastRow(), -1);
}

TEST_F(BrowserColumnTest, ScrollVisibleWithAFewVisibleRowsScrollsJustTheRow) {
    scroll->setFrameSize(platform::ui::Size{200, 3 * (column->cellSize().height + 1)});
    for (int i = 0; i < 20; ++i) file(platform::format("r%02d", i));
    ASSERT_EQ(column->loadDirectoryFrom(folder), 1);
    column->scrollVisible(10);
    const auto v = column->visibleRect();
    const auto frame = column->cellFrameAtRow(10, 0);
    EXPECT_TRUE(v.contains(frame)) << v.origin.y << " " << frame.origin.y;
    EXPECT_GT(frame.origin.y, v.origin.y);   // not scrolled to context above
}

}   // namespace
}   // namespace viewertest

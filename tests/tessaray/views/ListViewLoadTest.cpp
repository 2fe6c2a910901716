// The list view's loading, refresh and sorting on the fake site: folders
// reloaded only when their counter grew, a never-read folder read when it
// opens, filters that collapse, a deleted folder handing over to its
// parent, and sorting by the column headers.
#include "tessaray/views/ListEditFixture.h"

#include "tessaray/foundation/TYFunctions.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableHeaderView.h"
#include "platform/ui/Window.h"

namespace viewertest {
namespace {

namespace ui = platform::ui;

// Records the items reloaded one by one.
class SpyOutline : public TYOutlineView {
public:
    using TYOutlineView::TYOutlineView;
    std::vector<std::string> reloaded;
    void reloadItem(const Ref<platform::Object>& item, bool children) override {
        if (auto r = std::dynamic_pointer_cast<TYFileRep>(item))
            reloaded.push_back(r->filename() + (children ? "+" : ""));
        TYOutlineView::reloadItem(item, children);
    }
};

class ListViewLoadTest : public ListFixture {
protected:
    void TearDown() override {
        _globalSortFlip = 1;
        ListFixture::TearDown();
    }
    // A list of its own with a spying outline in a window, for the viewer.
    Ref<SpyOutline> spy;
    Ref<TYListView> own;
    Ref<ui::Window> window;
    void ownList() {
        window = platform::make<ui::Window>(ui::Rect(0, 0, 400, 300));
        spy = platform::make<SpyOutline>(ui::Rect(0, 0, 400, 300));
        for (const char* id : {"10", "1", "2", "3", "4", "5", "6", "11"}) {
            auto c = platform::make<ui::TableColumn>(id);
            c->setWidth(50);
            spy->addTableColumn(c);
        }
        spy->setOutlineTableColumn(spy->tableColumnWithIdentifier("10"));
        window->contentView()->addSubview(spy);
        own = platform::make<TYListView>(ui::Rect(0, 0, 400, 300));
        own->tableView(spy);
        own->fileSystemRep(site);
        own->displayManager(manager);
        own->setup();
        own->loadRep(folder);
    }
    std::vector<std::string> ownRows() const {
        std::vector<std::string> out;
        for (int r = 0; r < spy->numberOfRows(); ++r)
            out.push_back(std::string(std::size_t(spy->levelForRow(r)), ' ') +
                          std::dynamic_pointer_cast<TYFileRep>(spy->itemAtRow(r))->filename());
        return out;
    }
};

}   // namespace

TEST_F(ListViewLoadTest, ARefreshReloadsOnlyTheFoldersWhoseCounterGrew) {
    auto docs = dir("docs");
    file("d.txt", docs);
    auto pics = dir("pics");
    file("p.png", pics);
    file("a.txt");
    openList();
    ownList();
    spy->expandItem(docs);
    spy->expandItem(pics);
    EXPECT_EQ(ownRows(), (std::vector<std::string>{"a.txt", "docs", " d.txt", "pics", " p.png"}));
    spy->reloaded.clear();

    own->updateDisplays();
    EXPECT_TRUE(spy->reloaded.empty());

    file("e.txt", docs);
    docs->updateCurrentVersion(true);
    own->updateDisplays();
    EXPECT_EQ(spy->reloaded, (std::vector<std::string>{"docs+"}));
    EXPECT_EQ(ownRows(), (std::vector<std::string>{"a.txt", "docs", " d.txt", " e.txt", "pics", " p.png"}));
    const auto key = own->folderKey(docs);
    EXPECT_EQ(key, "home/docs");
    ASSERT_TRUE(own->cachedFiles(key));
    EXPECT_EQ(own->cachedFiles(key)->size(), 2u);

    // A folder that is not open is reloaded without its children.
    spy->collapseItem(pics);
    file("q.png", pics);
    pics->updateCurrentVersion(true);
    spy->reloaded.clear();
    own->updateDisplays();
    EXPECT_EQ(spy->reloaded, (std::vector<std::string>{"pics"}));
}

TEST_F(ListViewLoadTest, ANeverReadFolderIsReadWhenItOpensAndShownAfterTheNextRefresh) {
    auto remote = add(folder, "remote", TYFileType::Folder, site);   // not listed
    openList();
    ownList();
    site->validations.clear();
    spy->expandItem(remote);
    ASSERT_EQ(site->validations.size(), 1u);
    EXPECT_EQ(site->validations[0].first, remote);
    EXPECT_EQ(ownRows(), (std::vector<std::string>{"remote"}));

    // The listing arrives.
    file("r.txt", remote);
    listed(remote);
    remote->updateCurrentVersion(true);
    own->updateDisplays();
    EXPECT_EQ(ownRows(), (std::vector<std::string>{"remote", " r.txt"}));
}

TEST_F(ListViewLoadTest, AFilterOtherThanAllFilesCollapsesAndEmptyFoldersCacheNothing) {
    auto docs = dir("docs");
    file("d.txt", docs);
    auto empty = dir("empty");
    openList();
    auto o = outline();
    o->expandItem(docs);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"docs", " d.txt", "empty"}));
    o->expandItem(empty);
    EXPECT_FALSE(list()->cachedFiles(list()->folderKey(empty)));

    manager->filterTagAndExtension(2, "");   // folders only
    refresh();
    EXPECT_FALSE(o->isItemExpanded(docs));

    // Loading a rep inside a sub-folder collapses instead of expanding.
    auto inner = file("x.txt", docs);
    list()->loadRep(inner);
    EXPECT_FALSE(o->isItemExpanded(docs));
    manager->filterTagAndExtension(1, "");
    list()->loadRep(inner);
    EXPECT_TRUE(o->isItemExpanded(docs));
}

TEST_F(ListViewLoadTest, ADeletedShownFolderHandsOverToItsParent) {
    auto docs = dir("docs");
    file("d.txt", docs);
    openList(docs);
    ASSERT_EQ(list()->directoryRep(), docs);
    docs->repStatus(TYRepStatus::Deleted);
    docs->updateCurrentVersion(true);
    refresh();
    EXPECT_NE(folder->repStatus(), TYRepStatus::Valid);   // the parent is read again
    clock->advance(0.2);
    EXPECT_EQ(list()->directoryRep(), folder);
}

TEST_F(ListViewLoadTest, HeaderClicksSortAndFlipTheOrder) {
    file("b.txt");
    file("a.txt");
    file("c.txt");
    openList();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    auto o = outline();
    auto nameColumn = o->tableColumnWithIdentifier("1");
    EXPECT_EQ(o->highlightedTableColumn(), nameColumn);
    // The bundle's sort marks: a triangle pointing down, then one pointing up.
    auto covered = [](const Ref<ui::Image>& image, int y) {
        int n = 0;
        for (int x = 0; x < image->pixelsWide(); ++x) n += image->colorAt(x, y).alphaComponent() > 0.5 ? 1 : 0;
        return n;
    };
    for (const auto& arrow : {TYListView::downArrow(), TYListView::upArrow()}) {
        ASSERT_TRUE(arrow) << "the images \"UpArrow\" and \"DownArrow\" of the bundle";
        ASSERT_GT(arrow->pixelsHigh(), 2);
    }
    // Rows count from the bottom: the top row is the last one.
    auto down = TYListView::downArrow(), up = TYListView::upArrow();
    // Rows count from the bottom: a down arrow is wide at its top.
    EXPECT_LT(covered(down, 1), covered(down, down->pixelsHigh() - 2));
    EXPECT_GT(covered(up, 1), covered(up, up->pixelsHigh() - 2));
    EXPECT_EQ(o->indicatorImage(nameColumn), TYListView::downArrow());

    const int nameIndex = o->columnWithIdentifier("1");
    list()->headerClicked(nameIndex);
    EXPECT_EQ(_globalSortFlip, -1);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"c.txt", "b.txt", "a.txt"}));
    EXPECT_EQ(o->indicatorImage(nameColumn), TYListView::upArrow());
    list()->headerClicked(nameIndex);
    EXPECT_EQ(_globalSortFlip, 1);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

    // Another sortable column: chosen without flipping.
    list()->headerClicked(o->columnWithIdentifier("3"));
    EXPECT_EQ(manager->currentSortTag(), 3);
    EXPECT_EQ(_globalSortFlip, 1);
    EXPECT_EQ(o->highlightedTableColumn(), o->tableColumnWithIdentifier("3"));
    EXPECT_EQ(o->indicatorImage(nameColumn), nullptr);

    // Permissions, the icon and the empty column change nothing.
    for (const char* id : {"6", "10", "11"}) {
        list()->headerClicked(o->columnWithIdentifier(id));
        EXPECT_EQ(manager->currentSortTag(), 3) << id;
        EXPECT_EQ(o->highlightedTableColumn(), o->tableColumnWithIdentifier("3")) << id;
    }
    EXPECT_EQ(list()->columnIDAtIndex(o->numberOfColumns()), -1);
}

TEST_F(ListViewLoadTest, AClickOnTheWindowsHeaderSortsADoubleClickDoesNot) {
    file("b.txt");
    file("a.txt");
    openList();
    auto header = outline()->headerView();
    ASSERT_TRUE(header);
    ASSERT_TRUE(header->window());   // shown above the rows in the viewer's scroll view
    const ui::Rect h = header->headerRectOfColumn(outline()->columnWithIdentifier("1"));
    const ui::Point p = header->convertPointToView(ui::Point{h.midX(), h.midY()}, nullptr);
    auto* w = manager->window().get();
    auto click = [&](int clicks) {
        w->postEvent(ui::Event::mouse(ui::EventType::LeftMouseUp, p, 0, clicks, w));
        w->sendEvent(ui::Event::mouse(ui::EventType::LeftMouseDown, p, 0, clicks, w));
    };
    click(1);
    EXPECT_EQ(_globalSortFlip, -1);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"b.txt", "a.txt"}));
    click(2);
    EXPECT_EQ(_globalSortFlip, -1);
    click(1);
    EXPECT_EQ(_globalSortFlip, 1);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

}   // namespace viewertest

// The list's outline view and header on queued mouse events, over the real
// local disk site: the rubber band below and beside the text, editing a
// name on a slow second click, Command-click, the delayed single click on a multiple
// selection, the disclosure triangle, hovering drags and the header.
#include "tessaray/views/ViewerFixture.h"

#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/ui/Drag.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYOutlineView.h"
#include "tessaray/views/TYTableHeaderView.h"
#include "support/TempPath.h"

#include <filesystem>
#include <fstream>

namespace viewertest {
namespace {

namespace fs = std::filesystem;
using platform::ui::Event;
using platform::ui::EventType;
using platform::ui::Point;
using platform::ui::Rect;

// A list as the outline view sees it: rows of the shown folder's children
// (folders expand), names in column "1", a date text in "2", the icon
// column "10" as outline column; only names are editable.
class FakeList : public TYFSView,
                 public TYOutlineDelegate,
                 public platform::ui::OutlineViewDataSource,
                 public platform::ui::OutlineViewDelegate {
public:
    using TYFSView::TYFSView;
    // A plain pointer that owns nothing. The fixture sets it and holds the view, so the methods
    // that read it work only while that view lives.
    platform::ui::OutlineView* outline = nullptr;
    // The two expand and collapse hooks raise expanding only while needUpdate is set. The flag is
    // lowered through isExpanding(0), and the triangle test expects it back at 0 after the click.
    int expanding = 0, needUpdate = 0;
    int clicks = 0, doubles = 0, selectAlls = 0;
    std::vector<std::string> ended;

    // Gives null when the item is null or is not a file rep.
    static RepRef rep(const platform::Ref<platform::Object>& o) { return std::dynamic_pointer_cast<TYFileRep>(o); }
    // A null item means the root, whose children are the files of directoryRep(). Without a shown
    // folder the array is empty, so the outline is told of 0 children.
    TYFileRep::RepArray kids(const platform::Ref<platform::Object>& item) {
        RepRef folder = item ? rep(item) : directoryRep();
        return folder ? folder->filteredFiles(1, "", 1) : TYFileRep::RepArray{};
    }
    // The children are asked for afresh here and in numberOfChildrenOfItem(), so an index is good
    // only until the folder is read again. An index past the end gives null.
    platform::Ref<platform::Object> child(platform::ui::OutlineView&, int index,
                                          const platform::Ref<platform::Object>& item) override {
        auto k = kids(item);
        return index < int(k.size()) ? k[std::size_t(index)] : nullptr;
    }
    // Decided from the rep alone, without looking at its children, so an empty folder such as
    // inner can be expanded too.
    bool isItemExpandable(platform::ui::OutlineView&, const platform::Ref<platform::Object>& item) override {
        return rep(item)->isDirectory();
    }
    int numberOfChildrenOfItem(platform::ui::OutlineView&, const platform::Ref<platform::Object>& item) override {
        return int(kids(item).size());
    }
    // Serves both the drawn cells and stringValueForKey(), so the two agree on a cell's text. An
    // id other than "1" or "2", such as the icon column's "10", gives an empty value.
    platform::ui::ObjectValue text(const std::string& id, const RepRef& r) {
        if (id == "1") return r->filename();
        if (id == "2") return std::string("12/12/26 10:00");
        return {};
    }
    platform::ui::ObjectValue objectValueForTableColumn(platform::ui::OutlineView&, platform::ui::TableColumn& column,
                                                        const platform::Ref<platform::Object>& item) override {
        return text(column.identifier(), rep(item));
    }
    // The test that clicks a date and expects no editor relies on this answer.
    bool shouldEditTableColumn(platform::ui::OutlineView&, platform::ui::TableColumn& column,
                               const platform::Ref<platform::Object>&) override {
        return column.identifier() == "1";
    }
    void itemWillExpand(platform::ui::OutlineView&, const platform::Ref<platform::Object>&) override {
        if (needUpdate) expanding = 1;
    }
    void itemWillCollapse(platform::ui::OutlineView&, const platform::Ref<platform::Object>&) override {
        if (needUpdate) expanding = 1;
    }
    int isExpanding() const override { return expanding; }
    void isExpanding(int flag) override { expanding = flag; }
    void needLocalDirectoryUpdate(int flag) override { needUpdate = flag; }
    // The key is a row number, a colon and a column identifier. "2:1" takes row 2 and column "1",
    // which is "c.txt" in the starting tree. A row without a rep gives no value.
    std::optional<std::string> stringValueForKey(const std::string& key) override {
        const auto colon = key.find(':');
        auto r = rep(outline->itemAtRow(std::stoi(key.substr(0, colon))));
        if (!r) return std::nullopt;
        return text(key.substr(colon + 1), r).text;
    }
    std::vector<RepRef> selectedReps() override {
        std::vector<RepRef> out;
        for (auto& item : outline->selectedItems()) out.push_back(rep(item));
        return out;
    }
    // Only counts, and leaves the manager alone, so any change of the current rep seen in a test
    // was made by the outline and not by this list.
    RepRef cellClicked(const platform::Ref<platform::Object>&) override {
        ++clicks;
        return nullptr;
    }
    platform::Ref<platform::Object> cellDoubleClickedAction(const platform::Ref<platform::Object>&) override {
        ++doubles;
        return nullptr;
    }
    void selectAll(const platform::Ref<platform::Object>&) override { ++selectAlls; }
    void draggedImage_endedAt_operation(const platform::Ref<platform::ui::Image>&, Point, int op) override {
        ended.push_back("ended " + std::to_string(op));
    }
};

// Drives a hand-built outline in its own window, with FakeList as delegate, data source and
// target. The manager's separate viewer is there to hold the current rep. Mouse events are queued
// and sent by press() and click(), and delayed actions run when a test advances the fixture's
// clock.
class OutlineClickTest : public ViewerFixture {
protected:
    std::string dir;
    Ref<TYLocalFileSystemRep> site;
    Ref<TYDisplayManager> manager;
    Ref<platform::ui::Window> window;
    Ref<TYOutlineView> outline;
    Ref<FakeList> list;
    Ref<TYFileRep> top, docs;

    void SetUp() override {
        ViewerFixture::SetUp();
        std::string tmpl = testsupport::TempPath("ty-outline-XXXXXX");
        // mkdtemp writes the unique name into the buffer of tmpl, so the path is copied to dir
        // only afterwards. A failed assertion here ends SetUp early, and TearDown still runs.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::create_directories(dir + "/docs/inner");
        for (const char* name : {"/a.txt", "/b.txt", "/c.txt", "/docs/d.txt"}) std::ofstream(dir + name) << "x\n";
        site = platform::make<TYLocalFileSystemRep>();
        ASSERT_TRUE(site->init());
        ASSERT_EQ(site->loadHomeDirectory(nullptr), 1);
        top = site->directoryForPath(dir);
        ASSERT_TRUE(top);
        top->reloadSelf();
        docs = site->directoryForPath(dir + "/docs");
        // The sub-folder is read as well, so that opening it later in the outline finds d.txt and
        // inner.
        docs->reloadSelf();
        // This viewer uses the column style, so it has no list of its own to be confused with the
        // outline built below.
        manager = TYDisplayManager::getNewViewerRootedAt(nullptr, site, nullptr, 2, TYViewerStyleColumns, top);
        ASSERT_TRUE(manager);

        window = platform::make<platform::ui::Window>(Rect(0, 0, 500, 300));
        outline = platform::make<TYOutlineView>(Rect(0, 0, 400, 200));
        // Column index and identifier differ for the first column: index 0 is "10", 1 is "1" and 2
        // is "2". The widths add up to 45 + 150 + 120 = 315, which leaves a strip without columns
        // up to the outline's width of 400.
        for (auto [id, width] : {std::pair{"10", 45.0}, {"1", 150.0}, {"2", 120.0}}) {
            auto c = platform::make<platform::ui::TableColumn>(id);
            c->setMinWidth(20);
            c->setWidth(width);
            outline->addTableColumn(c);
        }
        // With no spacing and rows 20 high, row r covers y from 20r to 20r + 20. The four starting
        // rows end at y = 80, and the points used by the band test depend on this.
        outline->setIntercellSpacing(platform::ui::Size{0, 0});
        outline->setRowHeight(20);
        outline->setIndentationPerLevel(16);
        outline->setAllowsMultipleSelection(true);
        list = platform::make<FakeList>(Rect(0, 0, 10, 10));
        list->outline = outline.get();
        list->fileSystemRep(site);
        list->displayManager(manager);
        // The folder has to be set before the data source is attached, because kids() starts from
        // it and would otherwise report no rows.
        list->directoryRep(top);
        outline->setDelegate(list);
        outline->setDataSource(list);
        outline->setTarget(list);
        // A target of another type is ignored by the cast. No double action is set here; a test
        // that needs one adds it.
        outline->setAction(platform::Selector("cellClicked:", [](platform::Object* t, const Ref<platform::Object>& a) {
            if (auto* l = dynamic_cast<FakeList*>(t)) l->cellClicked(a);
        }));
        window->contentView()->addSubview(outline);
        window->orderFront();
        // Files come before folders.
        ASSERT_EQ(rowNames(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "docs"}));
    }
    // Windows close before the manager and the site go, and the temporary tree is removed last,
    // once nothing works on it. The null checks cover a SetUp that stopped halfway.
    void TearDown() override {
        if (window) window->close();
        if (manager && manager->window()) manager->window()->close();
        manager.reset();
        if (site) {
            site->hasTerminated(1);
            site->unload();
            site.reset();
        }
        // The event queue belongs to the shared application, so a release left over from one test
        // would otherwise turn up in the next.
        platform::ui::Application::shared().discardEvents(platform::ui::Application::AnyEventMask,
                                                          Event::mouse(EventType::LeftMouseUp, Point{0, 0}));
        ViewerFixture::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::vector<std::string> rowNames() const {
        std::vector<std::string> out;
        for (int r = 0; r < outline->numberOfRows(); ++r)
            out.push_back(FakeList::rep(outline->itemAtRow(r))->filename());
        return out;
    }
    // A point of the outline in window coordinates.
    Point win(Point p) const { return outline->convertPointToView(p, nullptr); }
    // Three points in from the cell's left edge lands on the text of even a short name. The middle
    // of the cell would not do, since space beside the text counts as empty.
    Point onName(int row) const {
        Rect f = outline->frameOfCellAtColumn(1, row);
        return win(Point{f.minX() + 3, f.midY()});
    }
    Event mouse(EventType type, Point p, unsigned mods = 0, int clicks = 1) const {
        return Event::mouse(type, p, mods, clicks, window.get());
    }
    // The press with the rest queued first.
    void press(Point p, std::vector<Event> queued, unsigned mods = 0, int clicks = 1) {
        // Handling a press can pull the following drags and release from the queue before
        // sendEvent() returns. They must be waiting already, or the tracking would have nothing to
        // end it.
        for (auto& e : queued) window->postEvent(e);
        window->sendEvent(mouse(EventType::LeftMouseDown, p, mods, clicks));
    }
    // The click count is not worked out from timing. A double click is written as one click()
    // followed by another with clicks set to 2.
    void click(Point p, unsigned mods = 0, int clicks = 1) {
        press(p, {mouse(EventType::LeftMouseUp, p, mods, clicks)}, mods, clicks);
    }
    std::set<int> selected() const { return outline->selectedRowIndexes(); }
    // Passing false asks for the existing field editor without making one. An editor that is in no
    // view has finished its work and does not count.
    bool editing() const {
        auto* editor = window->fieldEditor(false);
        return editor && editor->superview() != nullptr;
    }
    void endEditing() { window->endEditingFor(nullptr); }
};

}   // namespace

TEST_F(OutlineClickTest, APressBesideTheTextDrawsTheBandOrHandsTheReleaseBack) {
    auto& app = platform::ui::Application::shared();
    // Row 1 starts out both current and selected, so the test can see that the press clears the
    // one and moves the other to the shown folder.
    manager->currentFileRep(FakeList::rep(outline->itemAtRow(1)));
    outline->selectRow(1, false);

    // Below the rows, without moving: nothing selected, the shown folder
    // current, the release back at the head of the queue.
    const Point below = win(Point{100, 150});
    press(below, {mouse(EventType::LeftMouseUp, below)});
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(manager->currentFileRep(), top);
    // This also takes the release out of the queue; the loop below expects the count to be 0 after
    // each band.
    auto back = app.nextEvent(platform::ui::eventMask(EventType::LeftMouseUp), 0, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->locationInWindow(), below);

    // Bands: within one point selects nothing; over one row gives a
    // multiple rep of that one rep; over three rows, of three.
    struct Case {
        // All x values are beyond 315, right of the last column. From y 25 to 35 stays inside row
        // 1 (20 to 40). From 150 up to 45 crosses row 3 (60 to 80) and row 2 (40 to 60).
        Point from, to;
        std::vector<std::string> want;
    } cases[] = {
        {{340, 150}, {341, 151}, {}},
        {{340, 25}, {390, 35}, {"b.txt"}},
        {{390, 150}, {340, 45}, {"c.txt", "docs"}},
        {{340, 5}, {390, 70}, {"a.txt", "b.txt", "c.txt", "docs"}},
    };
    for (const auto& c : cases) {
        press(win(c.from), {mouse(EventType::LeftMouseDragged, win(c.to)), mouse(EventType::LeftMouseUp, win(c.to))});
        // A press that turns into a drag uses up its own release, unlike the press without
        // movement above.
        EXPECT_EQ(app.queuedEventCount(), 0u);
        auto current = manager->currentFileRep();
        if (c.want.empty()) {
            EXPECT_TRUE(selected().empty());
            EXPECT_EQ(current, top);
            continue;
        }
        auto multiple = std::dynamic_pointer_cast<TYMultipleRep>(current);
        ASSERT_TRUE(multiple) << c.want.front();
        std::vector<std::string> names;
        for (auto& r : multiple->selectedArray()) names.push_back(r->filename());
        // The names come in row order even for the band drawn from the bottom upwards.
        EXPECT_EQ(names, c.want);
        EXPECT_EQ(selected().size(), c.want.size());
    }
    // Beside a name's text in its column is outside the text too.
    Rect nameCell = outline->frameOfCellAtColumn(1, 2);
    // The cell ends at the column's edge, far to the right of the short name "c.txt", so this
    // point is in the name column but not on text.
    click(win(Point{nameCell.maxX() - 2, nameCell.midY()}));
    EXPECT_TRUE(selected().empty());
    // The answer is 0 beside the text, 1 on it and 2 in the outline column at index 0. The point
    // is in the outline's own coordinates, not the window's.
    EXPECT_EQ(outline->isTextAtLocation(Point{nameCell.maxX() - 2, nameCell.midY()}, 2, 1), 0);
    EXPECT_EQ(outline->isTextAtLocation(Point{nameCell.minX() + 2, nameCell.midY()}, 2, 1), 1);
    EXPECT_EQ(outline->isTextAtLocation(Point{5, nameCell.midY()}, 2, 0), 2);
}

TEST_F(OutlineClickTest, ASlowSecondClickOnTheSelectedNameEditsItADoubleClickOpensInstead) {
    // Without this double action the counter read in the loop below would have nothing to show for
    // a double click on a single row.
    outline->setDoubleAction(
        platform::Selector("cellDoubleClicked:", [](platform::Object* t, const Ref<platform::Object>& a) {
            if (auto* l = dynamic_cast<FakeList*>(t)) l->cellDoubleClickedAction(a);
        }));
    // The first click selects the row and edits nothing, even later.
    click(onName(2));
    // The row was not selected before the click, so the click only selects. Advancing by a full
    // second shows that no edit was left waiting.
    EXPECT_EQ(selected(), (std::set<int>{2}));
    EXPECT_EQ(manager->currentFileRep()->filename(), "c.txt");
    clock->advance(1);
    EXPECT_FALSE(editing());

    // A second click on the selected name edits it after the pause.
    click(onName(2));
    EXPECT_FALSE(editing());
    // The pause is 0.6 seconds: after 0.59 nothing has happened, and 0.59 + 0.02 = 0.61 is past
    // it. The clock is moved by hand, so no real time passes.
    clock->advance(0.59);
    EXPECT_FALSE(editing());
    clock->advance(0.02);
    ASSERT_TRUE(editing());
    EXPECT_EQ(window->fieldEditor(false)->string(), "c.txt");
    // An editor left open would make the editing() checks in the loop below fail.
    endEditing();

    // A double click, on a row selected or not, opens and never edits.
    struct Case {
        int row;
        // When the row is already selected, the first of the two clicks is one that could start an
        // edit, so the second has to call it off.
        bool selectedFirst;
    } cases[] = {{1, false}, {3, false}, {1, true}};
    for (const auto& c : cases) {
        if (c.selectedFirst)
            outline->selectRow(c.row, false);
        else
            outline->selectRow(0, false);
        const int doubles = list->doubles;
        click(onName(c.row));
        click(onName(c.row), 0, 2);
        clock->advance(1);
        // The pair of clicks counts as one double click, not two.
        EXPECT_EQ(list->doubles, doubles + 1) << c.row;
        EXPECT_FALSE(editing()) << c.row;
        EXPECT_EQ(selected(), (std::set<int>{c.row}));
    }

    // A click elsewhere within the pause, or a date, edits nothing.
    outline->selectRow(1, false);
    // Row 1 is selected, so this click starts the pause for an edit. The click on row 2 that
    // follows must cancel it and move the selection.
    click(onName(1));
    click(onName(2));
    clock->advance(1);
    EXPECT_FALSE(editing());
    EXPECT_EQ(selected(), (std::set<int>{2}));
    Rect date = outline->frameOfCellAtColumn(2, 2);
    // Row 2 is selected by now, as it would be for a name edit, but shouldEditTableColumn()
    // refuses column "2".
    click(win(Point{date.minX() + 3, date.midY()}));
    clock->advance(1);
    EXPECT_FALSE(editing());
    // A lower bound, as the counter runs from the start of the test and is not reset between the
    // steps.
    EXPECT_GE(list->clicks, 2);
}

TEST_F(OutlineClickTest, CommandClickTogglesARowWithoutEditing) {
    outline->selectRow(1, false);
    // The second argument adds to the selection, where false in the line before replaces it.
    outline->selectRow(2, true);
    const int clicks = list->clicks;
    click(onName(2), platform::ui::CommandKeyMask);
    EXPECT_EQ(selected(), (std::set<int>{1}));
    click(onName(3), platform::ui::CommandKeyMask);
    EXPECT_EQ(selected(), (std::set<int>{1, 3}));
    EXPECT_FALSE(editing());
    // Both Command-clicks still send the action, the one that removes a row as well as the one
    // that adds one.
    EXPECT_EQ(list->clicks, clicks + 2);
    // No clicked row is left over once the click has been handled.
    EXPECT_EQ(outline->clickedRow(), -1);
}

TEST_F(OutlineClickTest, TheDelayedSingleClickShrinksTheSelectionUnlessADoubleClickOrAReloadIntervenes) {
    // Selects rows 1, 2 and 3 whatever was selected before, since the first call replaces and the
    // other two add.
    auto selectThree = [&] {
        outline->selectRow(1, false);
        outline->selectRow(2, true);
        outline->selectRow(3, true);
    };
    // Plain: after 0.6 s only the clicked row stays.
    selectThree();
    click(onName(2));
    EXPECT_EQ(selected(), (std::set<int>{1, 2, 3}));
    // The value is 1 while the click on the multiple selection is still waiting for its pause to
    // end.
    EXPECT_EQ(outline->clickedSelection(), 1);
    clock->advance(0.59);
    EXPECT_EQ(selected(), (std::set<int>{1, 2, 3}));
    clock->advance(0.02);
    EXPECT_EQ(selected(), (std::set<int>{2}));
    // The clicked name was already selected, yet no edit starts: with several rows selected the
    // delayed click narrows the selection instead.
    EXPECT_FALSE(editing());

    // A double click within the pause keeps the selection.
    selectThree();
    // Makes the manager's current rep match the three selected rows before the double click.
    manager->currentFileRep(TYMultipleRep::newWithReps<TYMultipleRep>(list->selectedReps(), site));
    click(onName(2));
    click(onName(2), 0, 2);
    // This test sets no double action, so the double click reaches the list by another way than
    // that selector.
    EXPECT_EQ(list->doubles, 1);
    clock->advance(1);
    EXPECT_EQ(selected(), (std::set<int>{1, 2, 3}));

    // A reload in between: the click goes to its rep's new row.
    selectThree();
    click(onName(2));   // c.txt
    std::ofstream(dir + "/aa.txt") << "x\n";
    // The folder is read before the outline reloads, as the outline takes its rows from the
    // folder's files.
    top->reloadSelf();
    outline->reloadData();
    // The new file sorts after a.txt and moves c.txt from row 2 to row 3. A delayed click that
    // kept the row number would now select b.txt.
    ASSERT_EQ(rowNames()[1], "aa.txt");
    clock->advance(1);
    ASSERT_EQ(selected().size(), 1u);
    EXPECT_EQ(FakeList::rep(outline->itemAtRow(*selected().begin()))->filename(), "c.txt");

    // And nothing when its rep has gone.
    outline->selectRow(1, false);
    outline->selectRow(2, true);
    click(onName(1));   // aa.txt
    fs::remove(dir + "/aa.txt");
    top->reloadSelf();
    outline->reloadData();
    // Taken after the reload and before the pause ends, so only the waiting click could still
    // raise the count.
    const int clicks = list->clicks;
    clock->advance(1);
    EXPECT_EQ(list->clicks, clicks);
}

TEST_F(OutlineClickTest, TheDisclosureTriangleNeitherEditsNorSelectsAndTheOutlineColumnGrows) {
    // A selected row above the folder shows that the triangle leaves the selection alone. The new
    // rows come in below it, so its number does not change either.
    outline->selectRow(2, false);
    EXPECT_EQ(outline->columnAtIndex(0)->width(), 45);
    Rect triangle = outline->frameOfOutlineCellAtRow(3);
    ASSERT_FALSE(triangle.isEmpty());
    click(win(Point{triangle.midX(), triangle.midY()}));
    EXPECT_TRUE(outline->isItemExpanded(docs));
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "docs", "d.txt", "inner"}));
    EXPECT_EQ(FakeList::rep(outline->itemAtRow(*selected().begin()))->filename(), "c.txt");
    EXPECT_EQ(selected().size(), 1u);
    EXPECT_FALSE(editing());
    // The hooks may raise the flag during the click, but it must be down again when the click is
    // over.
    EXPECT_EQ(list->isExpanding(), 0);

    outline->_resizeOutlineColumn();
    // One more level on show widens the column once, from 45 to 67.
    EXPECT_EQ(outline->columnAtIndex(0)->width(), 45 + 22);
    auto inner = FakeList::rep(outline->itemAtRow(5));
    inner->reloadSelf();
    outline->expandItem(inner);
    // The width is worked out anew from the rows shown and not added to the last result, so a
    // second call gives 67 again.
    outline->_resizeOutlineColumn();
    EXPECT_EQ(outline->columnAtIndex(0)->width(), 45 + 22);   // an empty folder adds no rows
}

TEST_F(OutlineClickTest, AHoveringDragLeavesAFolderCollapsedAndSetsTheMask) {
    // The outline takes part only in drags whose types it has registered, and the file URL below
    // is one of these.
    outline->registerForDraggedTypes({platform::ui::FilenamesPboardType, platform::ui::FileURLPboardType});
    const Point overDocs = onName(3);
    platform::ui::DragScript script;
    // Three moves to the same point make the drag rest over the folder before it is dropped.
    script.moveTo(*window, overDocs).moveTo(*window, overDocs).moveTo(*window, overDocs).drop();
    script.fromOutside({{"text/uri-list", "file:///tmp/x\r\n"}}, platform::ui::DragOperationCopy);
    EXPECT_FALSE(outline->isItemExpanded(docs));
    EXPECT_EQ(_dragMask, unsigned(platform::ui::DragOperationCopy));
    EXPECT_EQ(viewerApp->dragPaths, (std::vector<std::string>{"/tmp/x"}));

    // While any drag is under way a folder does not open even when asked.
    viewerApp->dragPaths = {"/tmp/x"};
    outline->expandItem(docs);
    EXPECT_FALSE(outline->isItemExpanded(docs));
    // The same call opens the folder once the paths are cleared, so it was the drag, shown by a
    // non-empty dragPaths, that held it back.
    viewerApp->dragPaths.clear();
    outline->expandItem(docs);
    EXPECT_TRUE(outline->isItemExpanded(docs));
}

TEST_F(OutlineClickTest, TheHeaderIgnoresDoubleClicksAndForgetsTheClickedRow) {
    auto header = platform::make<TYTableHeaderView>(Rect(0, 250, 400, 17));
    outline->setHeaderView(header);
    window->contentView()->addSubview(header);
    std::vector<std::pair<int, int>> seen;
    // Replaces the fixture's action, so list->clicks does not count here. The row and column are
    // read while the action runs. The lambda refers to a local, so it must not be sent after the
    // test body ends.
    outline->setAction(platform::Selector::function("cellClicked:", [&] {
        seen.push_back({outline->clickedRow(), outline->clickedColumn()});
    }));
    // Index 2 is the date column.
    Rect h = header->headerRectOfColumn(2);
    const Point p = header->convertPointToView(Point{h.midX(), h.midY()}, nullptr);
    click(p, 0, 2);
    EXPECT_TRUE(seen.empty());
    click(p);
    // There is one entry, from the single click. Row -1 means no row, and the column is the one
    // whose header was clicked.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{-1, 2}}));
}

}   // namespace viewertest

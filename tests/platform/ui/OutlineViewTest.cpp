/*
 * Exercises an outline view over a small in-memory tree: expansion and collapse, selection,
 * reloading, clicks, drags and loading from a description. A fixture builds the tree, hands it to
 * the outline as data source, delegate and action target, and shows both in a window. The tests
 * then drive the outline through calls, mouse events or drag scripts, and compare its rows with
 * what the tree recorded of the calls made to it. Those records add up across a test, so they are
 * cleared or sampled before the step being measured. The last test builds its own outline from a
 * dictionary instead.
 */
#include "UiTesting.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Drag.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableHeaderView.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"

#include <map>

using namespace platform;
using namespace platform::ui;

namespace {

class Node : public Object {
public:
    // The initializers run in the order the members are declared, so children is already filled
    // when folder looks at it; folder must stay declared after children. Inside the initializer
    // the bare name folder is the parameter, which lets a node without children still count as a
    // folder.
    Node(std::string n, std::vector<Ref<Node>> kids = {}, bool folder = false)
        : name(std::move(n)), children(std::move(kids)), folder(folder || !children.empty()) {}
    std::string description() const override { return name; }
    std::string name;
    std::vector<Ref<Node>> children;
    bool folder;
};

// A null item, or one that is not a Node, gives null, so callers that can be handed the root must
// test the item before following the result.
Ref<Node> node(const Ref<Object>& o) { return std::dynamic_pointer_cast<Node>(o); }

// One object plays data source, delegate and action target, and records what it is asked and told.
// A null item stands for the root, whose children are in roots.
class Tree : public Object, public OutlineViewDataSource, public OutlineViewDelegate {
public:
    // An index at or past the end gives null instead of reading beyond the vector.
    Ref<Object> child(OutlineView&, int index, const Ref<Object>& item) override {
        const auto& kids = item ? node(item)->children : roots;
        return index < int(kids.size()) ? kids[std::size_t(index)] : nullptr;
    }
    // Follows the item without a null test, so it must be called with a real item and not for the
    // root.
    bool isItemExpandable(OutlineView&, const Ref<Object>& item) override { return node(item)->folder; }
    // Counts the question under the item's name before answering, with a null item counted as
    // "root". Names must therefore stay unique in the tree for the counts to be told apart.
    int numberOfChildrenOfItem(OutlineView&, const Ref<Object>& item) override {
        ++asked[item ? node(item)->name : std::string("root")];
        return int((item ? node(item)->children : roots).size());
    }
    ObjectValue objectValueForTableColumn(OutlineView&, TableColumn&, const Ref<Object>& item) override {
        return ObjectValue(node(item)->name);
    }
    // Records the proposed target as "parent/index" and accepts it unchanged as a copy. An index
    // of -1 means the drop is on the item itself rather than between its children.
    int validateDrop(OutlineView&, DraggingInfo&, const Ref<Object>& item, int index) override {
        drops.push_back((item ? node(item)->name : std::string("root")) + "/" + std::to_string(index));
        return DragOperationCopy;
    }
    // The sign gives the direction and the prefix the moment, so a single list shows the order of
    // the calls, as in "will+docs", "did+docs".
    void itemWillExpand(OutlineView&, const Ref<Object>& item) override { log.push_back("will+" + node(item)->name); }
    void itemDidExpand(OutlineView&, const Ref<Object>& item) override { log.push_back("did+" + node(item)->name); }
    void itemWillCollapse(OutlineView&, const Ref<Object>& item) override { log.push_back("will-" + node(item)->name); }
    void itemDidCollapse(OutlineView&, const Ref<Object>& item) override { log.push_back("did-" + node(item)->name); }
    void selectionDidChange(OutlineView&) override { ++changes; }
    void clicked(const Ref<Object>&) { ++actions; }

    std::vector<Ref<Node>> roots;
    std::map<std::string, int> asked;
    std::vector<std::string> log, drops;
    int changes = 0, actions = 0;
};

class OutlineViewTest : public uitest::UiTest {
protected:
    // Builds docs (a.txt, inner (deep)), empty and z.txt. With no spacing and rows 20 high, row r
    // covers y from 20r to 20r + 20, and a level indents by 16; the frames and click points in the
    // tests are worked out from these numbers.
    void SetUp() override {
        UiTest::SetUp();
        inner = make<Node>("inner", std::vector<Ref<Node>>{make<Node>("deep")});
        docs = make<Node>("docs", std::vector<Ref<Node>>{make<Node>("a.txt"), inner});
        // Flagged as a folder by hand, since without children it would otherwise count as a file
        // and could not be expanded.
        empty = make<Node>("empty", std::vector<Ref<Node>>{}, true);
        tree = make<Tree>();
        tree->roots = {docs, empty, make<Node>("z.txt")};
        window = make<Window>(Rect(0, 0, 400, 300));
        outline = make<OutlineView>(Rect(0, 0, 300, 200));
        auto name = make<TableColumn>("name");
        name->setWidth(200);
        outline->addTableColumn(name);
        outline->setIntercellSpacing(Size{0, 0});
        outline->setRowHeight(20);
        outline->setIndentationPerLevel(16);
        outline->setAllowsMultipleSelection(true);
        outline->setDataSource(tree);
        outline->setDelegate(tree);
        outline->setTarget(tree);
        outline->setAction(Selector::method<Tree>("clicked:", &Tree::clicked));
        window->contentView()->addSubview(outline);
        window->orderFront();
    }
    void TearDown() override {
        window->close();
        UiTest::TearDown();
    }
    // Lists the visible rows from top to bottom with one leading space per level, so "  deep" is
    // an item at level 2.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (int r = 0; r < outline->numberOfRows(); ++r)
            out.push_back(std::string(outline->levelForRow(r), ' ') + node(outline->itemAtRow(r))->name);
        return out;
    }
    // Takes a point in the outline's coordinates and converts it to the window's. The release is
    // queued before the press is sent, so that a press handler that waits for the release finds it
    // there; in the other order it could wait without end.
    void click(Point inTable, unsigned mods = 0) {
        Point p = outline->convertPointToView(inTable, nullptr);
        window->postEvent(Event::mouse(EventType::LeftMouseUp, p, mods, 1, window.get()));
        window->sendEvent(Event::mouse(EventType::LeftMouseDown, p, mods, 1, window.get()));
    }

    // Kept so tests can name these items directly; the files are reached through their rows or
    // through the tree's roots.
    Ref<Node> docs, inner, empty;
    Ref<Tree> tree;
    Ref<Window> window;
    Ref<OutlineView> outline;
};

}   // namespace

TEST_F(OutlineViewTest, ExpandingAndCollapsingShowTheChildrenAndTellTheDelegate) {
    EXPECT_EQ(shown(), (std::vector<std::string>{"docs", "empty", "z.txt"}));
    std::vector<std::string> posted;
    auto& center = NotificationCenter::defaultCenter();
    auto token = center.addObserver(OutlineViewItemDidExpandNotification, outline,
                                    [&](const Notification& n) { posted.push_back(n.name); });

    outline->expandItem(docs);
    outline->expandItem(inner);
    EXPECT_EQ(shown(), (std::vector<std::string>{"docs", " a.txt", " inner", "  deep", "empty", "z.txt"}));
    EXPECT_EQ(tree->log, (std::vector<std::string>{"will+docs", "did+docs", "will+inner", "did+inner"}));
    EXPECT_EQ(posted.size(), 2u);
    // The observer writes to a local vector by reference, so it must be gone before the test
    // returns; the later expansions also go uncounted.
    center.removeObserver(token);
    // Row 3 is deep, below docs and inner, hence level 2. Row 9 lies past the six rows and answers
    // -1.
    EXPECT_EQ(outline->levelForRow(3), 2);
    EXPECT_EQ(outline->levelForRow(9), -1);
    EXPECT_EQ(outline->rowForItem(inner), 2);
    EXPECT_EQ(outline->parentForItem(outline->itemAtRow(3)), inner);
    EXPECT_EQ(outline->parentForItem(docs), nullptr);

    // A file does not expand; an expanded item is not told twice.
    tree->log.clear();
    outline->expandItem(outline->itemAtRow(1));
    outline->expandItem(docs);
    EXPECT_TRUE(tree->log.empty());

    // The selected item stays selected as rows above it come and go; a
    // selected child of a collapsed item leaves the selection.
    outline->selectRow(outline->rowForItem(empty), false);
    // Adds deep to the selection, which already holds empty at row 4. Collapsing inner hides deep
    // and moves empty to row 3; collapsing docs then takes away three more rows above it and
    // leaves it at row 1.
    outline->selectRow(3, true);
    outline->collapseItem(inner);
    EXPECT_EQ(outline->selectedItems(), (std::vector<Ref<Object>>{empty}));
    outline->collapseItem(docs);
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<int>{1}));
    EXPECT_EQ(tree->log, (std::vector<std::string>{"will-inner", "did-inner", "will-docs", "did-docs"}));

    // Nested expansion is remembered under a collapsed parent.
    outline->expandItem(docs);
    // inner was collapsed before docs was, so it comes back closed and deep is not listed.
    EXPECT_EQ(shown(), (std::vector<std::string>{"docs", " a.txt", " inner", "empty", "z.txt"}));
    // The second argument carries the call down to the items below: inner opens with docs and
    // closes with it, so expanding docs alone afterwards finds inner closed.
    outline->expandItem(docs, true);
    outline->collapseItem(docs, true);
    outline->expandItem(docs);
    EXPECT_FALSE(outline->isItemExpanded(inner));
}

TEST_F(OutlineViewTest, ReloadItemAsksOnlyForThatItemsChildren) {
    outline->expandItem(docs);
    outline->expandItem(inner);
    tree->asked.clear();
    outline->reloadItem(docs);   // the row only
    EXPECT_TRUE(tree->asked.empty());
    // Changes the model behind the outline's back; the new row appears once the children of docs
    // are asked for again.
    docs->children.push_back(make<Node>("b.txt"));
    outline->reloadItem(docs, true);
    // inner is asked as well because it is expanded below docs. The files are not asked, nor are
    // the root and empty, which lie outside docs.
    EXPECT_EQ(tree->asked, (std::map<std::string, int>{{"docs", 1}, {"inner", 1}}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"docs", " a.txt", " inner", "  deep", " b.txt", "empty", "z.txt"}));
    tree->asked.clear();
    outline->reloadData();
    // A full reload adds the root's count and keeps the expanded items open. empty is still not
    // asked, being a closed folder.
    EXPECT_EQ(tree->asked, (std::map<std::string, int>{{"root", 1}, {"docs", 1}, {"inner", 1}}));
}

TEST_F(OutlineViewTest, TheTriangleTogglesWithoutSelectingAndTheOutlineColumnIsIndented) {
    outline->selectRow(2, false);   // z.txt... "empty" before expansion
    // Sampled after the selection above, so that the comparison below measures the triangle click
    // alone.
    const int changes = tree->changes;
    Rect t = outline->frameOfOutlineCellAtRow(0);
    EXPECT_EQ(t, Rect(0, 0, 16, 20));
    EXPECT_TRUE(outline->frameOfOutlineCellAtRow(2).isEmpty());   // a file has none
    click(Point{t.midX(), t.midY()});
    EXPECT_TRUE(outline->isItemExpanded(docs));
    // z.txt has moved from row 2 to row 4, yet it is still the selected item and no selection
    // change was reported.
    EXPECT_EQ(outline->selectedItems(), (std::vector<Ref<Object>>{tree->roots[2]}));
    EXPECT_EQ(tree->changes, changes);
    EXPECT_EQ(tree->actions, 0);

    // Text starts one indentation step after the triangle: at level 0 x is 16 and 200 - 16 leaves
    // 184; at level 1 x is 32 and 168 remain.
    EXPECT_EQ(outline->frameOfCellAtColumn(0, 0), Rect(16, 0, 184, 20));
    EXPECT_EQ(outline->frameOfCellAtColumn(0, 2), Rect(32, 40, 168, 20));   // level 1
    Rect inner2 = outline->frameOfOutlineCellAtRow(2);
    EXPECT_EQ(inner2, Rect(16, 40, 16, 20));

    // Option-click opens everything below too; a click on the text selects.
    click(Point{inner2.midX(), inner2.midY()}, AlternateKeyMask);
    EXPECT_TRUE(outline->isItemExpanded(inner));
    // x = 100 is well past the triangle's 16 and y = 10 falls in row 0, so this click selects docs
    // and sends the first action; the two triangle clicks sent none.
    click(Point{100, 10});
    EXPECT_EQ(outline->selectedItems(), (std::vector<Ref<Object>>{docs}));
    EXPECT_EQ(tree->actions, 1);
}

TEST_F(OutlineViewTest, ADragRestingOnAFolderOpensItAndProposesTheFolder) {
    outline->registerForDraggedTypes({StringPboardType});
    // With rows 20 high, y = 30 falls in row 1, empty, and y = 50 in row 2, z.txt.
    const Point overEmpty = outline->convertPointToView(Point{100, 30}, nullptr);
    const Point overFile = outline->convertPointToView(Point{100, 50}, nullptr);
    {
        DragScript script;
        script.moveTo(*window, overFile).moveTo(*window, overEmpty).drop();
        script.fromOutside({{"text/plain", "x"}}, DragOperationCopy);
    }
    EXPECT_FALSE(outline->isItemExpanded(empty));   // one update over it
    // z.txt is the root's child at index 2, so hovering over it proposes that place in the root.
    EXPECT_EQ(tree->drops.front(), "root/2");       // a file proposes its parent and its index
    EXPECT_EQ(tree->drops.back(), "empty/-1");
    tree->drops.clear();
    {
        DragScript script;
        // The repeated move to the same point gives the second update over the folder, which is
        // what opens it.
        script.moveTo(*window, overEmpty).moveTo(*window, overEmpty).drop();
        script.fromOutside({{"text/plain", "x"}}, DragOperationCopy);
    }
    EXPECT_TRUE(outline->isItemExpanded(empty));
}

TEST_F(OutlineViewTest, AnInterfaceFileDescribesAnOutlineInAScrollViewWithItsHeader) {
    using platform::Value;
    auto column = [](const char* id, const char* title, double width) {
        return Value::dictionary({{"identifier", Value(id)},
                                  {"title", Value(title)},
                                  {"width", Value(width)},
                                  {"minWidth", Value(20.0)},
                                  {"editable", Value(false)}});
    };
    // outlineColumn names a column by its identifier, not its position: "10" is the second of the
    // two columns here.
    Value outlineD =
        Value::dictionary({{"class", Value("OutlineView")},
                           {"name", Value("outline")},
                           {"frame", Value("{{0, 0}, {300, 200}}")},
                           {"rowHeight", Value(18.0)},
                           {"indentationPerLevel", Value(22.0)},
                           {"outlineColumn", Value("10")},
                           {"tableColumns", Value::array({column("1", "Name", 150), column("10", "", 45)})}});
    // The outline is nested as the document view, yet it is looked up by name below just like the
    // scroll view that holds it.
    Value scroll = Value::dictionary({{"class", Value("ScrollView")},
                                      {"name", Value("scroll")},
                                      {"frame", Value("{{0, 0}, {320, 240}}")},
                                      {"hasVerticalScroller", Value(true)},
                                      {"documentView", outlineD}});
    std::string error;
    auto file =
        InterfaceFile::loadDescription(Value::dictionary({{"objects", Value::array({scroll})}}), nullptr, &error);
    // Stops the test here with the loader's message, since the lines below follow the file
    // pointer.
    ASSERT_TRUE(file) << error;
    auto loaded = file->object<OutlineView>("outline");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->numberOfColumns(), 2);
    EXPECT_EQ(loaded->tableColumnAt(0)->title(), "Name");
    EXPECT_EQ(loaded->tableColumnAt(0)->width(), 150);
    EXPECT_FALSE(loaded->tableColumnAt(1)->isEditable());
    EXPECT_EQ(loaded->outlineTableColumn(), loaded->tableColumnWithIdentifier("10"));
    EXPECT_EQ(loaded->indentationPerLevel(), 22);
    EXPECT_EQ(loaded->rowHeight(), 18);
    // The header sits in the scroll view above the rows.
    auto sv = file->object<ScrollView>("scroll");
    ASSERT_TRUE(loaded->headerView());
    // The header's parent is the scroll view itself, not the outline it belongs to.
    EXPECT_EQ(loaded->headerView()->superview(), sv.get());
    EXPECT_EQ(loaded->enclosingScrollView(), sv.get());
}

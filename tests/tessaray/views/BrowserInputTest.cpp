// Clicks, renaming in place and drops in a column of the column browser,
// on the virtual clock: the current rep's name starts renaming (nothing on
// a read-only one), the deferred click on a member of a selection of
// several, the rename's commit and the editor's growth, the hit area of a
// row and the deferred drop through the column's scroll view.
#include "tessaray/views/BrowserViewFixture.h"

#include "tessaray/model/TYFSInfo.h"
#include "platform/ui/FieldEditor.h"

namespace viewertest {
namespace {

namespace ui = platform::ui;

class BrowserInputTest : public BrowserViewFixture {
protected:
    Ref<TYFileRep> a, b, f, g;
    void SetUp() override {
        BrowserViewFixture::SetUp();
        a = dir(root, "a");
        b = dir(a, "b");
        f = file(b, "f.txt");
        g = file(b, "g.txt");
    }
    ui::Window& win() const { return *manager->window(); }
    // A point of a row: `x` points from the row's left edge.
    ui::Point at(const TYBrowserMatrix& c, int row, double x) const {
        const auto frame = c.cellFrameAtRow(row, 0);
        return ui::Point{frame.origin.x + x, frame.midY()};
    }
    ui::Event press(TYBrowserMatrix& c, ui::Point p, unsigned modifiers = 0, int clicks = 1) {
        return ui::Event::mouse(ui::EventType::LeftMouseDown, c.convertPointToView(p, nullptr), modifiers, clicks,
                                &win());
    }
    void click(TYBrowserMatrix& c, ui::Point p, unsigned modifiers = 0, int clicks = 1) {
        win().postEvent(
            ui::Event::mouse(ui::EventType::LeftMouseUp, c.convertPointToView(p, nullptr), modifiers, clicks, &win()));
        c.mouseDown(press(c, p, modifiers, clicks));
    }
    double nameEnd(const TYBrowserMatrix& c, int row) const {
        auto cell = std::dynamic_pointer_cast<TYBrowserCell>(c.cellAtRow(row, 0));
        return c.cellSize().height + cell->font().widthOfString(cell->stringValue());
    }
    ui::FieldEditor* editor() { return win().fieldEditor(false); }
};

TEST_F(BrowserInputTest, ClickingTheCurrentRepsNameRenamesAndRightOfItSelects) {
    open(f);
    auto& c = column(2);
    const int row = rowOf(c, "f.txt");
    click(c, at(c, row, c.cellSize().height + 3));
    ASSERT_TRUE(c.editedCell());
    EXPECT_EQ(site->isEditing(), 1);
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->superview(), &c);
    EXPECT_EQ(editor()->string(), "f.txt");
    win().endEditingFor(nullptr);
    EXPECT_EQ(site->isEditing(), 0);

    // Right of the name's end: a plain selecting click, no editing.
    click(c, at(c, row, nameEnd(c, row) + 10));
    EXPECT_FALSE(c.editedCell());
    EXPECT_EQ(selected(c), std::vector<std::string>{"f.txt"});
    EXPECT_EQ(manager->currentFileRep(), f);
    EXPECT_EQ(c.canLoad(), 1u);
}

TEST_F(BrowserInputTest, AReadOnlyCurrentRepIgnoresTheClickOnItsName) {
    open(f);
    auto info = platform::make<TYFSInfo>();
    info->isReadOnly(1);
    b->fsInfo(info);
    ASSERT_TRUE(f->isReadOnly());
    auto& c = column(2);
    c.deselectAllCells();   // not even the selection changes
    click(c, at(c, rowOf(c, "f.txt"), c.cellSize().height + 3));
    EXPECT_FALSE(c.editedCell());
    EXPECT_EQ(editor() ? editor()->superview() : nullptr, nullptr);
    EXPECT_TRUE(selected(c).empty());
}

TEST_F(BrowserInputTest, AClickOnAMemberOfASelectionOfSeveralIsDeferred) {
    open(b);
    auto& c = column(2);
    const ui::Point onF = at(c, rowOf(c, "f.txt"), nameEnd(c, 0) + 10);
    const ui::Point onG = at(c, rowOf(c, "g.txt"), nameEnd(c, 1) + 10);
    // A click and a Shift-click select both.
    const auto selectBoth = [&] {
        click(c, onF);
        click(c, onG, ui::ShiftKeyMask);
        ASSERT_TRUE(manager->hasMultipleSelection());
        EXPECT_EQ(selected(c), (std::vector<std::string>{"f.txt", "g.txt"}));
        clock->advance(1);   // the refreshes the loads queued
    };

    selectBoth();
    c.mouseDown(press(c, onG));
    clock->advance(0.5);
    EXPECT_TRUE(manager->hasMultipleSelection()) << "nothing before 0.6 s";
    clock->advance(0.2);
    EXPECT_EQ(manager->currentFileRep(), g);
    EXPECT_EQ(selected(c), std::vector<std::string>{"g.txt"});

    // A double click in the meantime: the deferred click does nothing.
    selectBoth();
    c.mouseDown(press(c, onG));
    c.mouseDown(press(c, onG, 0, 2));
    clock->advance(1);
    EXPECT_TRUE(manager->hasMultipleSelection());
    EXPECT_EQ(c.didDoubleClick(), 0);

    // A reload in the meantime replaces the rows: nothing either.
    selectBoth();
    c.mouseDown(press(c, onG));
    c.currentVersion(0);
    c.loadDirectoryFrom(b);
    clock->advance(1);
    EXPECT_TRUE(manager->hasMultipleSelection());
}

TEST_F(BrowserInputTest, CommittingARename) {
    struct Case {
        const char* what;
        std::string typed;
        int siteAnswer;
        std::string shown;
        bool asked;
    };
    const std::vector<Case> cases = {
        {"empty", "", 1, "f.txt", false},
        {"same", "f.txt", 1, "f.txt", false},
        {"refused (the name is taken)", "g.txt", 1, "f.txt", false},
        {"accepted", "new.txt", 1, "new.txt", true},
    };
    open(f);
    viewerApp->answers = {0};   // the alert about the taken name
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        site->renames.clear();
        site->changeNameAnswer = k.siteAnswer;
        auto& c = column(2);
        view()->startEditRepName(f);
        ASSERT_TRUE(c.editedCell());
        auto cell = std::dynamic_pointer_cast<TYBrowserCell>(c.editedCell());
        ASSERT_TRUE(editor());
        editor()->setString(k.typed);
        win().endEditingFor(nullptr);
        EXPECT_EQ(cell->stringValue(), k.shown);
        EXPECT_EQ(site->renames.empty(), !k.asked);
        EXPECT_FALSE(c.editedCell());
        EXPECT_TRUE(c.subviews().empty());
        EXPECT_EQ(c.currentVersion(), 0u);
        EXPECT_EQ(site->isEditing(), 0);
        EXPECT_FALSE(cell->isEditable());
    }
    ASSERT_EQ(viewerApp->alerts.size(), 1u);
    EXPECT_EQ(viewerApp->alerts[0].message, "A file named g.txt already exists!");
}

TEST_F(BrowserInputTest, AListingThatArrivesWhileANameIsEditedWaitsForTheEditsEnd) {
    // The edit ends by Return with a new name, by Return with the old one,
    // or by a click on another row; the listing that came meanwhile (a new
    // item, e.txt) never drops what was typed, and shows once nothing is
    // edited.
    enum class End { NewName, SameName, ClickElsewhere };
    open(f);
    int item = 0;
    for (End end : {End::NewName, End::SameName, End::ClickElsewhere}) {
        SCOPED_TRACE(static_cast<int>(end));
        site->renames.clear();
        site->changeNameAnswer = 1;
        auto& c = column(2);
        view()->startEditRepName(f);
        auto cell = std::dynamic_pointer_cast<TYBrowserCell>(c.editedCell());
        ASSERT_TRUE(cell);
        ASSERT_TRUE(editor());
        editor()->setString("new");
        const auto before = names(c);
        const std::string added = "e" + std::to_string(item++) + ".txt";
        file(b, added);
        b->updateCurrentVersion(true);
        manager->updateDisplays();
        c.loadDirectoryFrom(b);
        clock->advance(1);
        EXPECT_EQ(names(c), before);
        EXPECT_EQ(c.editedCell(), cell);
        EXPECT_EQ(editor()->superview(), &c);
        EXPECT_EQ(editor()->string(), "new");
        EXPECT_TRUE(c.isRefillHeld());

        switch (end) {
        case End::NewName:
            editor()->setString("new.txt");
            win().endEditingFor(nullptr);
            EXPECT_EQ(site->renames, std::vector<std::string>{"new.txt"});
            EXPECT_EQ(cell->stringValue(), "new.txt");
            // The rename's own listing refills the rows.
            EXPECT_EQ(c.currentVersion(), 0u);
            break;
        case End::SameName:
            editor()->setString("f.txt");
            win().endEditingFor(nullptr);
            break;
        case End::ClickElsewhere: {
            const int row = rowOf(c, "g.txt");
            click(c, at(c, row, 3));
            break;
        }
        }
        EXPECT_FALSE(c.editedCell());
        EXPECT_FALSE(c.isRefillHeld());
        if (end == End::NewName) {
            cell->setStringValue("f.txt");
            cell->realStringValue("f.txt");
            continue;
        }
        EXPECT_TRUE(site->renames.empty());
        clock->advance(1);
        const auto now = names(c);
        EXPECT_NE(std::find(now.begin(), now.end(), added), now.end()) << "the listing shows after the edit";
    }
}

TEST_F(BrowserInputTest, ALongNameGrowsTheEditorAndTheColumnWithAGreyBackground) {
    open(f);
    auto& c = column(2);
    view()->startEditRepName(f);
    ASSERT_TRUE(editor());
    const auto white = viewerGlobals().ctlBckgdColor;
    EXPECT_EQ(editor()->backgroundColor(), white);
    EXPECT_FALSE(editor()->isHorizontallyResizable());
    EXPECT_TRUE(editor()->isVerticallyResizable());
    const double rowHeight = c.cellSize().height;

    std::string longName;
    for (int i = 0; i < 40; ++i) longName += "word ";
    editor()->setString(longName);
    editor()->sizeToFit();
    c.textDidChange(*editor());
    EXPECT_EQ(editor()->backgroundColor(), ui::Color::white(0.9, 1.0))
        << "editor " << editor()->frame().size.width << " x " << editor()->frame().size.height << ", text "
        << editor()->textSize(editor()->frame().size.width).height;
    EXPECT_GT(editor()->frame().size.height, rowHeight + 5);
    EXPECT_GE(c.frame().size.height, editor()->frame().origin.y + editor()->frame().size.height);
    win().endEditingFor(nullptr);
}

TEST_F(BrowserInputTest, ARowIsHitOverItsIconAndNameOnly) {
    open(f);
    auto& c = column(2);
    const int row = rowOf(c, "f.txt");
    const double end = nameEnd(c, row);
    EXPECT_EQ(c.cellHitAtLocation(at(c, row, 2), nullptr, nullptr, false), c.cellAtRow(row, 0));
    EXPECT_EQ(c.cellHitAtLocation(at(c, row, end + 3), nullptr, nullptr, false), c.cellAtRow(row, 0));
    EXPECT_EQ(c.cellHitAtLocation(at(c, row, end + 4), nullptr, nullptr, true), nullptr);
}

TEST_F(BrowserInputTest, ADragCarriesTheItemPressedThoughTheRowsWereRefilledBeforeItStarted) {
    open(b);
    auto& c = column(2);
    const int row = rowOf(c, "g.txt");
    const ui::Point onIcon = at(c, row, 2);
    // The press on g.txt's icon; its moves have not come yet.
    c.mouseDown(press(c, onIcon));
    // Meanwhile a listing arrives: a new item sorts above, the rows are
    // refilled (the pressed row now shows f.txt) and f.txt is selected.
    file(b, "e.txt");
    c.currentVersion(0);
    c.loadDirectoryFrom(b);
    ASSERT_EQ(names(c), (std::vector<std::string>{"e.txt", "f.txt", "g.txt"}));
    c.deselectAllCells();
    c.selectCell(c.cellAtRow(rowOf(c, "f.txt"), 0));
    ASSERT_EQ(selected(c), std::vector<std::string>{"f.txt"});
    // The moves start the drag: of g.txt, the item pressed.
    for (int i = 1; i <= 4; ++i)
        win().postEvent(ui::Event::mouse(ui::EventType::LeftMouseDragged,
                                         c.convertPointToView(ui::Point{onIcon.x + 5 * i, onIcon.y}, nullptr), 0, 1,
                                         &win()));
    std::vector<std::vector<std::string>> dragged;
    TYIconMatrix::setDragRunner([&](TYIconMatrix&, const Ref<ui::Image>&, ui::Point, const ui::Event&,
                                    const std::vector<std::string>& paths, bool) { dragged.push_back(paths); });
    EXPECT_TRUE(c.doDrag(press(c, onIcon), c.cellAtRow(row, 0)));
    TYIconMatrix::setDragRunner(nullptr);
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(dragged[0], std::vector<std::string>{g->fullPath()});
}

TEST_F(BrowserInputTest, ADropIsCarriedOutHalfASecondLaterThroughTheScrollView) {
    open(b);
    auto c2 = dir(a, "c");
    auto& c = column(1);
    auto* scroll = view()->scrollArray()[1].get();
    ASSERT_EQ(c.scrollView(), scroll);

    // A rep of this window onto a folder of the column.
    viewerApp->dragSource = f;
    viewerApp->dragTarget = c2;
    c.currentOp(TYDragOperationCopy);
    site->started.clear();
    ASSERT_TRUE(scroll->performDrop(TYDragFacts{}));
    clock->advance(0.4);
    EXPECT_TRUE(site->started.empty());
    clock->advance(0.2);
    ASSERT_EQ(site->started.size(), 1u);
    EXPECT_EQ(site->started[0].source, f);
    EXPECT_EQ(site->started[0].target, c2);
    EXPECT_EQ(site->started[0].op, TYOpCode::Copy);
    EXPECT_FALSE(viewerApp->dragSource);

    // Files from another program onto the empty area of a remote column:
    // an upload into the column's folder (the local side is asked for them).
    viewerApp->dragPaths = {"/tmp/elsewhere.txt"};
    ASSERT_TRUE(scroll->performDrop(TYDragFacts{}));
    clock->advance(0.6);
    EXPECT_EQ(viewerApp->localViewerFlags.size(), 1u);
    EXPECT_TRUE(viewerApp->dragPaths.empty());
    EXPECT_EQ(site->started.size(), 1u);

    // Nothing once the site terminated.
    viewerApp->dragSource = f;
    viewerApp->dragTarget = c2;
    ASSERT_TRUE(scroll->performDrop(TYDragFacts{}));
    view()->hasTerminated(1);
    clock->advance(1);
    EXPECT_EQ(site->started.size(), 1u);
}

TEST_F(BrowserInputTest, NoDropWhileTheColumnHoldsTheEditor) {
    open(f);
    auto& c = column(2);
    TYDragFacts facts;
    facts.filePaths = std::vector<std::string>{"/tmp/x"};
    facts.locationInWindow = c.convertPointToView(at(c, 0, 200), nullptr);
    EXPECT_NE(c.draggingEntered(facts), 0u);
    c.draggingExited(&facts);
    view()->startEditRepName(f);
    EXPECT_EQ(c.draggingEntered(facts), 0u);
    EXPECT_EQ(c.draggingUpdated(facts), 0u);
    win().endEditingFor(nullptr);
}

}   // namespace
}   // namespace viewertest

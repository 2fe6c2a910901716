// The list as drop target and drag source, on the fake sites: the answer a
// drop gets by keys, source and volume, what the accepted drop starts after
// its pause, what a drag carries, and the end of a drag (the Trash, a
// source another drop already cleared).
#include "tessaray/views/ListEditFixture.h"

#include "tessaray/model/TYFSInfo.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Pasteboard.h"

namespace viewertest {
namespace {

namespace ui = platform::ui;

// Drag facts as the outline view passes them on; the list reads none of them.
class NoInfo {
public:
    NoInfo() : info(0, ui::Point{}, nullptr, &ui::Pasteboard::withName("list-drop-test"), nullptr, nullptr, 0, 0) {}
    ui::DraggingInfo info;
};

class ListDropTest : public ListFixture {
protected:
    Ref<ViewerSite> other, local;
    void SetUp() override {
        ListFixture::SetUp();
        other = makeViewerSite();
        other->remoteHostName("other.example.org");
        local = makeViewerSite(1);
        listed(local->directoryForPath("/tmp"));
        viewerApp->localSite = local;
    }
    void TearDown() override {
        for (const auto& s : {other, local}) {
            s->hasTerminated(1);
            s->unload();
        }
        _dragMask = 0;
        ListFixture::TearDown();
    }
    int validate(const Ref<TYFileRep>& onto) {
        NoInfo n;
        return list()->validateDrop(*outline(), n.info, onto, -1);
    }
    bool accept(const Ref<TYFileRep>& onto) {
        NoInfo n;
        return list()->acceptDrop(*outline(), n.info, onto, -1);
    }
    // What the site and the operations panel were asked, as "entry op".
    std::vector<std::string> startedOn(const Ref<ViewerSite>& s) const {
        std::vector<std::string> out;
        for (const auto& st : s->started) out.push_back(st.entry + " " + std::to_string(int(st.op)));
        return out;
    }
};

}   // namespace

TEST_F(ListDropTest, TheAnswerFollowsTheKeysTheSourceAndTheVolume) {
    auto dest = dir("dest");
    auto mover = file("mover.txt");
    auto elsewhere = dir("mnt");
    elsewhere->fsInfo(platform::make<TYFSInfo>());   // a volume of its own
    auto farAway = file("far.txt", elsewhere);
    auto far = add(other->directoryForPath("/pub"), "far.txt", TYFileType::PlainFile, other);
    auto upload = add(local->directoryForPath("/tmp"), "a.txt", TYFileType::PlainFile, local);
    openList();

    enum class Src { Same, OtherVolume, OtherSite, Outside };
    struct Row {
        Src src;
        int mask;
        int answer;
    } rows[] = {
        {Src::Same, 0, 0},      {Src::Same, 1, 1},        {Src::Same, 2, 2},         {Src::Same, 4, 4},
        {Src::Same, -1, 4},     {Src::OtherVolume, 4, 4}, {Src::OtherVolume, -1, 1},   // a copy across volumes unless the move key is held
        {Src::OtherSite, 4, 1}, {Src::OtherSite, -1, 1},  {Src::OtherSite, 2, 2},    {Src::Outside, 4, 1},
        {Src::Outside, -1, 1},  {Src::Outside, 2, 2},     {Src::Outside, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.src) * 100 + row.mask);
        viewerApp->clearDragPaths();
        switch (row.src) {
        case Src::Same: viewerApp->dragSource = mover; break;
        case Src::OtherVolume: viewerApp->dragSource = farAway; break;
        case Src::OtherSite: viewerApp->dragSource = far; break;
        case Src::Outside: viewerApp->dragPaths = {upload->fullPath()}; break;
        }
        _dragMask = unsigned(row.mask);
        EXPECT_EQ(validate(dest), row.answer);
    }
    // Onto a file: its folder takes the drop; a read-only target none.
    viewerApp->clearDragPaths();
    viewerApp->dragSource = file("inside.txt", dest);
    _dragMask = unsigned(-1);
    EXPECT_EQ(validate(mover), 4);
    list()->hasTerminated(1);
    EXPECT_EQ(validate(dest), 0);
}

TEST_F(ListDropTest, OutsideFilesOnALocalListMoveOnlyWithinOneVolume) {
    auto shown = local->directoryForPath("/home/ann");
    listed(shown);
    auto dest = add(shown, "dest", TYFileType::Folder, local);
    listed(dest);
    auto same = add(local->directoryForPath("/tmp"), "a.txt", TYFileType::PlainFile, local);
    auto mnt = local->directoryForPath("/media/stick");
    listed(mnt);
    mnt->fsInfo(platform::make<TYFSInfo>());
    auto across = add(mnt, "b.txt", TYFileType::PlainFile, local);
    manager = openViewer(local, shown, TYViewerStyleList);
    ASSERT_TRUE(list());
    _dragMask = unsigned(-1);
    viewerApp->dragPaths = {same->fullPath()};
    EXPECT_EQ(validate(dest), 4);
    viewerApp->dragPaths = {across->fullPath()};
    EXPECT_EQ(validate(dest), 1);
}

TEST_F(ListDropTest, AnAcceptedDropStartsItsOperationAfterThePause) {
    auto dest = dir("dest");
    auto mover = file("mover.txt");
    auto far = add(other->directoryForPath("/pub"), "far.txt", TYFileType::PlainFile, other);
    auto upload = add(local->directoryForPath("/tmp"), "a.txt", TYFileType::PlainFile, local);
    openList();
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"dest", "mover.txt"}));

    // Onto the folder the item lies in, or onto itself: refused.
    viewerApp->dragSource = mover;
    EXPECT_FALSE(accept(nullptr));
    viewerApp->dragSource = dest;
    EXPECT_FALSE(accept(dest));

    enum class Src { Same, OtherSite, Outside };
    struct Row {
        Src src;
        int mask;
        unsigned agreed;                    // the drag's operation over the folder
        std::vector<std::string> started;   // what the shown site was asked
        TYOpCode panelOp;                   // the operations row, None for none
    } rows[] = {
        {Src::Same, 1, 1, {"fileOp 14"}, TYOpCode::Copy},
        {Src::Same, 2, 2, {"fileOp 15"}, TYOpCode::DropLink},
        {Src::Same, 4, 4, {"fileOp 13"}, TYOpCode::Move},
        {Src::Same, 0, 0, {}, TYOpCode::None},
        {Src::OtherSite, 1, 1, {"remoteToRemote 0"}, TYOpCode::RemoteToRemotePrepare},
        // Uploads: the site's transfer entry picks the code (a link upload
        // is asked for with 52 and started as the plain upload).
        {Src::Outside, 4, 1, {"localToRemote 41"}, TYOpCode::LocalToRemotePrepare},
        {Src::Outside, 2, 2, {"localToRemote 41"}, TYOpCode::LocalToRemotePrepare},
    };
    const ui::Rect destRow = outline()->rectOfRow(0);
    const ui::Point over = outline()->convertPointToView(ui::Point{destRow.midX(), destRow.midY()}, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.src) * 100 + row.mask);
        viewerApp->clearDragPaths();
        viewerApp->currentDisplayIDs.clear();
        site->started.clear();
        panel->rows.clear();
        switch (row.src) {
        case Src::Same: viewerApp->dragSource = mover; break;
        case Src::OtherSite: viewerApp->dragSource = far; break;
        case Src::Outside: viewerApp->dragPaths = {upload->fullPath()}; break;
        }
        // The operation the drag agreed on over the folder's row.
        ui::DraggingInfo info(row.mask, over, manager->window().get(), &ui::Pasteboard::withName("list-drop-test"),
                              nullptr, nullptr, 0, 0);
        outline()->draggingUpdated(info);
        EXPECT_EQ(outline()->currentOp(), row.agreed);
        ASSERT_TRUE(accept(dest));
        clock->advance(0.59);
        EXPECT_TRUE(site->started.empty());
        EXPECT_TRUE(panel->rows.empty());
        clock->advance(0.02);
        EXPECT_EQ(startedOn(site), row.started);
        if (row.panelOp == TYOpCode::None) {
            EXPECT_TRUE(panel->rows.empty());
        } else {
            ASSERT_FALSE(panel->rows.empty());
            EXPECT_EQ(panel->rows[0]->op(), row.panelOp);
        }
        EXPECT_EQ(viewerApp->currentDisplayIDs, std::vector<std::string>{manager->displayID()});
        EXPECT_TRUE(viewerApp->dragPaths.empty());
    }

    // A viewer closing within the pause drops nothing.
    viewerApp->clearDragPaths();
    viewerApp->dragSource = mover;
    site->started.clear();
    ASSERT_TRUE(accept(dest));
    list()->hasTerminated(1);
    clock->advance(1);
    EXPECT_TRUE(site->started.empty());
}

TEST_F(ListDropTest, ADragCarriesItsRepsAndTheLastOnesParent) {
    auto sub = dir("sub");
    auto a = file("a.txt");
    auto b = file("b.txt", sub);
    openList();
    auto& board = ui::Pasteboard::withName("list-drag-test");
    EXPECT_FALSE(list()->writeItems(*outline(), {}, board));
    ASSERT_TRUE(list()->writeItems(*outline(), {a, b}, board));
    auto multiple = std::dynamic_pointer_cast<TYMultipleRep>(viewerApp->dragSource);
    ASSERT_TRUE(multiple);
    EXPECT_EQ(multiple->selectedArray(), (TYFileRep::RepArray{a, b}));
    EXPECT_EQ(multiple->parent(), sub);
    EXPECT_TRUE(manager->currentFileRep()->isMultiple());
    const auto paths = board.propertyListForType(ui::FilenamesPboardType);
    ASSERT_EQ(paths.count(), 2u);
    EXPECT_EQ(paths.at(0).stringValue(), "/home/a.txt");
    EXPECT_EQ(paths.at(1).stringValue(), "/home/sub/b.txt");

    ASSERT_TRUE(list()->writeItems(*outline(), {a}, board));
    EXPECT_EQ(viewerApp->dragSource, a);
    EXPECT_EQ(manager->currentFileRep(), a);
}

TEST_F(ListDropTest, TheEndOfADragToTheTrashOrAfterADropElsewhere) {
    auto a = file("a.txt");
    openList();
    struct Row {
        int trash;
        int operation;
        std::vector<std::string> started;
        const char* alert;
    } rows[] = {
        {1, ui::DragOperationDelete, {"fileOp 54"}, ""},
        {0,
         ui::DragOperationDelete,
         {},
         "Cannot move a.txt to Trash: This operation is not available for ftp.example.org"},
        {1, ui::DragOperationCopy, {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.alert);
        site->trash = row.trash;
        site->started.clear();
        viewerApp->alerts.clear();
        viewerApp->dragSource = a;
        viewerApp->dragPaths = {"/x"};
        if (*row.alert) viewerApp->answers = {1};
        const auto before = folder->currentVersion();
        list()->draggedImage_endedAt_operation(nullptr, ui::Point{}, row.operation);
        EXPECT_EQ(startedOn(site), row.started);
        if (*row.alert) {
            ASSERT_EQ(viewerApp->alerts.size(), 1u);
            EXPECT_EQ(viewerApp->alerts[0].title, "Move To Trash Error");
            EXPECT_EQ(viewerApp->alerts[0].message, row.alert);
            EXPECT_EQ(folder->currentVersion(), before);   // stops at the refusal
        } else {
            EXPECT_TRUE(viewerApp->alerts.empty());
            EXPECT_GT(folder->currentVersion(), before);
        }
        EXPECT_FALSE(viewerApp->dragSource);
        EXPECT_TRUE(viewerApp->dragPaths.empty());
    }

    // A drop inside the program cleared the source first: the folder is
    // still counted as changed and the drag state forgotten.
    site->trash = 1;
    site->started.clear();
    viewerApp->dragSource.reset();
    viewerApp->dragPaths = {"/x"};
    const auto before = folder->currentVersion();
    list()->draggedImage_endedAt_operation(nullptr, ui::Point{}, ui::DragOperationDelete);
    EXPECT_TRUE(site->started.empty());
    EXPECT_GT(folder->currentVersion(), before);
    EXPECT_TRUE(viewerApp->dragPaths.empty());
}

}   // namespace viewertest

// Icon matrices on the platform's drag and drop, played by its drag script
// (no pointer needed): paths from another program dropped on a folder cell,
// a drag between two matrices of the program, what a drag offers to other
// programs (file URLs only for local files), and a remote item saved by
// another program into its folder.
#include "tessaray/views/IconFixture.h"

#include "tessaray/model/TYFSInfo.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Pasteboard.h"

#include <algorithm>

namespace viewertest {
namespace {

using platform::ui::DragScript;
using platform::ui::Event;
using platform::ui::EventType;
using platform::ui::Point;

// A file of this machine.
class LocalRep : public TYFileRep {
public:
    int isLocal() const override { return 1; }
};

// Two one-row matrices share the window: `from` holds the dragged item in its first cell and `to`
// holds the target folder in its first cell. The second cell of each gets no rep, which gives the
// scripts a place inside the viewer that is no folder.
class IconPlatformDragTest : public IconFixture {
protected:
    Ref<TYFileRep> dest, item;
    Ref<TYIconMatrix> from, to;

    void SetUp() override {
        IconFixture::SetUp();
        TYIconMatrix::setDragRunner(nullptr);             // the platform's drag
        root->fsInfo(TYFSInfo::newWithSourceRep(root));   // one volume
        dest = dir("dest");
        item = file("item.txt");
        item->permissions(0666);
        from = iconMatrix(1, 2, 100);
        to = iconMatrix(1, 2, 100);
        // iconMatrix() puts each matrix at the window's origin, so without this move `to` would
        // lie over `from` and both icons would share one point.
        to->setFrameOrigin(Point{0, 150});
        iconAt(from, 0, 0).fileRep(item);
        iconAt(to, 0, 0).fileRep(dest);
        window->makeKeyAndOrderFront();
    }
    void TearDown() override {
        // The drop location is static, shared by every matrix in the process, so it is reset here
        // lest the next test inherit it.
        TYIconMatrix::setDropLocation(nullptr);
        IconFixture::TearDown();
    }
    Point overIcon(const Ref<TYIconMatrix>& matrix, int column) const {
        return matrix->convertPointToView(iconCentre(iconAt(matrix, 0, column)), nullptr);
    }
    // Presses on the item of `from` and drags it four events far.
    bool dragItem() {
        // The press below goes to cell (0, 0) whatever `item` is, so a test that replaces `item`
        // must also put the new rep into that cell.
        manager->currentFileRep(item);
        const Point at = iconCentre(iconAt(from, 0, 0));
        // The moves, 3, 6, 9 and 12 points to the right of the press, are queued first because
        // doDrag returns only with the drag's result. The press itself is not queued but handed
        // over directly.
        for (int i = 1; i <= 4; ++i)
            window->postEvent(Event::mouse(EventType::LeftMouseDragged,
                                           from->convertPointToView(Point{at.x + i * 3, at.y}, nullptr), 0, 1,
                                           window.get()));
        const Event press =
            Event::mouse(EventType::LeftMouseDown, from->convertPointToView(at, nullptr), 0, 1, window.get());
        return from->doDrag(press, from->cellAtRow(0, 0));
    }
    static bool declares(const std::string& type) {
        const auto types = platform::ui::Pasteboard::withName(platform::ui::DragPboard).types();
        return std::find(types.begin(), types.end(), type) != types.end();
    }
};

TEST_F(IconPlatformDragTest, PathsFromAnotherProgramAreUploadedIntoTheFolder) {
    auto local = makeViewerSite(1);
    viewerApp->localSite = local;
    // The rep is made under the decoded path, with a space, while the URI list below spells it
    // %20. The upload has to end at this same rep.
    auto outside = add(local->directoryForPath("/tmp/in box"), "a.txt", TYFileType::PlainFile, local);
    DragScript script;
    script.moveTo(*window, overIcon(to, 0)).drop();
    const int told = script.fromOutside({{"text/uri-list", "file:///tmp/in%20box/a.txt\r\n"}},
                                        platform::ui::DragOperationCopy | platform::ui::DragOperationLink |
                                            platform::ui::DragOperationGeneric);
    // Three operations are offered and the answer is copy alone, since the file comes from another
    // site.
    EXPECT_EQ(told, platform::ui::DragOperationCopy);
    ASSERT_EQ(panel->rows.size(), 1u);
    EXPECT_EQ(panel->rows[0]->op(), TYOpCode::LocalToRemotePrepare);
    EXPECT_EQ(panel->rows[0]->targetRep(), dest);
    // The source of the upload is one rep standing for all the dropped paths, so the file is
    // looked for in its selectedArray.
    auto selection = std::dynamic_pointer_cast<TYFileRep>(panel->rows[0]->srcRep());
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->selectedArray(), TYFileRep::RepArray{outside});
    EXPECT_TRUE(viewerApp->externalDraggedPaths().empty());
    // The fixture's TearDown ends only `site`, so a test that makes a second site must end that
    // one itself.
    local->hasTerminated(1);
    local->unload();
}

TEST_F(IconPlatformDragTest, AnItemDraggedOntoAFolderOfAnotherMatrixMovesThere) {
    DragScript script;
    script.moveTo(*window, overIcon(from, 1)).moveTo(*window, overIcon(to, 0)).drop();
    ASSERT_TRUE(dragItem());
    EXPECT_EQ(script.played(), 1);
    ASSERT_EQ(site->started.size(), 1u);
    // Item and target folder lie under the root that SetUp gave its volume information, and the
    // drag becomes a move, not a copy.
    EXPECT_EQ(site->started[0].op, TYOpCode::Move);
    EXPECT_EQ(site->started[0].source, item);
    EXPECT_EQ(site->started[0].target, dest);
    EXPECT_EQ(viewerApp->globalDragSource(), nullptr);
    EXPECT_TRUE(declares(platform::ui::FilenamesPboardType));
}

TEST_F(IconPlatformDragTest, OnlyLocalFilesAreOfferedAsFileUrls) {
    auto localItem = TYFileRep::newWithType<LocalRep>(TYFileType::PlainFile, "here.txt", site);
    // This rep is not made by file(), so it is added to the folder and given its parent by hand.
    folder->addFileRep(localItem);
    localItem->parent(folder);
    // The local file goes first: both drags use the same named pasteboard, so the second pass also
    // shows that the file URL type of the first is not left behind.
    for (int local : {1, 0}) {
        SCOPED_TRACE(local);
        item = local ? localItem : file("there.txt");
        iconAt(from, 0, 0).fileRep(item);
        DragScript script;
        script.endOutside(platform::ui::DragOperationCopy);
        ASSERT_TRUE(dragItem());
        EXPECT_EQ(declares(platform::ui::FileURLPboardType), local == 1);
        EXPECT_EQ(declares(platform::ui::DirectSavePboardType), local == 0);
        EXPECT_TRUE(declares(platform::ui::FilenamesPboardType));
    }
}

TEST_F(IconPlatformDragTest, ARemoteItemSavedByAnotherProgramIsDownloadedIntoItsFolder) {
    auto local = makeViewerSite(1);
    auto desktop = local->directoryForPath("/home/me/Desktop");
    viewerApp->localSite = local;
    // Over the viewer first (which keeps the drag's token), then out.
    DragScript script;
    script.moveTo(*window, overIcon(from, 1)).endOutside(platform::ui::DragOperationCopy, "/home/me/Desktop");
    ASSERT_TRUE(dragItem());
    ASSERT_EQ(panel->rows.size(), 1u);
    EXPECT_EQ(panel->rows[0]->srcRep(), item);
    EXPECT_EQ(panel->rows[0]->targetRep(), desktop);
    // The token taken while the drag was over the viewer must be given up once the drag has ended
    // outside.
    EXPECT_EQ(viewerGlobals().tyDragRef, nullptr);
    local->hasTerminated(1);
    local->unload();
}

}   // namespace
}   // namespace viewertest

// Icon matrices with another program under a real X server (started by
// tests/platform/ui/xdnd/XdndMain.cpp) and our peer program: paths dragged
// from the peer onto a folder cell reach the window's manager with the
// decided operation; a local item dragged to the peer arrives as its file
// URL; a remote item offers none and is downloaded into the folder the
// peer names for a direct save.
#include "XdndSession.h"
#include "tessaray/views/IconFixture.h"

#include "tessaray/model/TYFSInfo.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Pasteboard.h"

#include <atomic>
#include <thread>

namespace viewertest {
namespace {

using platform::ui::Event;
using platform::ui::Point;
using xdndtest::Peer;
using xdndtest::pumpUntil;

// A matrix whose press drags the cell hit, as the views' mouse handling does.
class PressMatrix : public TYIconMatrix {
public:
    using TYIconMatrix::TYIconMatrix;
    std::atomic<bool> began{false};
    std::atomic<bool> ended{false};
    void mouseDown(const Event& e) override {
        auto cell = cellHitWithEvent(e, nullptr, nullptr, nullptr);
        doDrag(e, cell);
        ended = true;
    }
    void draggedImage_beganAt(const Ref<platform::ui::Image>& image, Point p) override {
        began = true;
        TYIconMatrix::draggedImage_beganAt(image, p);
    }
};

class LocalRep : public TYFileRep {
public:
    int isLocal() const override { return 1; }
};

class IconXdndTest : public IconFixture {
protected:
    Ref<PressMatrix> matrix;
    Ref<TYFileRep> dest;

    void SetUp() override {
        IconFixture::SetUp();
        TYIconMatrix::setDragRunner(nullptr);
        root->fsInfo(TYFSInfo::newWithSourceRep(root));
        window->setFrame(platform::ui::Rect(0, 300, 420, 320));
        matrix = iconMatrix<PressMatrix>(1, 3, 100);
        dest = dir("dest");
        iconAt(matrix, 0, 0).fileRep(dest);
        ASSERT_TRUE(xdndtest::show(*window));
    }
    void TearDown() override {
        window->close();
        platform::ui::Application::shared().processEvents();
        IconFixture::TearDown();
    }
    QPoint rootOf(int column) {
        return xdndtest::rootPoint(*window, matrix->convertPointToView(iconCentre(iconAt(matrix, 0, column)), nullptr));
    }
    // Presses on the item in the column, drags it out onto the peer and lets
    // go. (Each test presses in its own column: two presses at one place
    // would make a double press, which drags nothing.)
    void dragItemToPeer(Peer& peer, int column) {
        const QPoint from = rootOf(column);
        const QPoint to(700, 200);
        std::thread hand([&] {
            const auto move = [&](int x, int y) {
                peer.command("move " + std::to_string(x) + " " + std::to_string(y));
            };
            move(from.x(), from.y());
            peer.command("press");
            const auto deadline = std::chrono::steady_clock::now() + xdndtest::kLimit;
            // Drag events until the drag begins (it does at the fourth).
            for (int i = 1; !matrix->began && std::chrono::steady_clock::now() < deadline; ++i) {
                move(from.x() + (i % 20), from.y() + 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            move(to.x(), to.y());
            move(to.x() + 5, to.y() + 5);
            peer.waitLine("position");
            move(to.x() + 6, to.y() + 6);
            peer.command("release");
        });
        EXPECT_TRUE(pumpUntil([&] { return matrix->ended.load(); }, "the drag to end"));
        hand.join();
        EXPECT_TRUE(pumpUntil([&] { return !peer.firstLine("dropped").empty(); }, "the peer to take the drop"));
    }
};

TEST_F(IconXdndTest, UrisFromThePeerAreUploadedIntoTheFolder) {
    auto local = makeViewerSite(1);
    viewerApp->localSite = local;
    auto outside = add(local->directoryForPath("/tmp/in box"), "a.txt", TYFileType::PlainFile, local);
    Peer peer(600, 100, 200, 200);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    const QPoint over = rootOf(0);
    peer.send("drag " + std::to_string(xdndtest::windowId(*window)) + " " + std::to_string(over.x()) + " " +
              std::to_string(over.y()) + " copy,move,link file:///tmp/in%20box/a.txt");
    std::optional<std::string> status;
    ASSERT_TRUE(pumpUntil([&] { return (status = peer.takeLine("status")).has_value(); }, "the answer"));
    EXPECT_EQ(status->rfind("status 1 XdndActionCopy", 0), 0u) << *status;
    peer.send("drop");
    std::optional<std::string> finished;
    ASSERT_TRUE(pumpUntil([&] { return (finished = peer.takeLine("finished")).has_value(); }, "the drop"));
    EXPECT_EQ(finished->rfind("finished 1 XdndActionCopy", 0), 0u) << *finished;
    ASSERT_EQ(panel->rows.size(), 1u);
    EXPECT_EQ(panel->rows[0]->op(), TYOpCode::LocalToRemotePrepare);
    EXPECT_EQ(panel->rows[0]->targetRep(), dest);
    auto selection = std::dynamic_pointer_cast<TYFileRep>(panel->rows[0]->srcRep());
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->selectedArray(), TYFileRep::RepArray{outside});
    local->hasTerminated(1);
    local->unload();
}

TEST_F(IconXdndTest, ALocalItemArrivesAtThePeerAsItsFileUrl) {
    Peer peer(600, 100, 200, 200);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    auto item = TYFileRep::newWithType<LocalRep>(TYFileType::PlainFile, "x y.txt", site);
    folder->addFileRep(item);
    item->parent(folder);
    iconAt(matrix, 0, 1).fileRep(item);
    manager->currentFileRep(item);
    dragItemToPeer(peer, 1);
    EXPECT_EQ(peer.firstLine("uri"), "uri file:///home/x%20y.txt");
    EXPECT_EQ(peer.firstLine("enter").find("XdndDirectSave0"), std::string::npos);
}

TEST_F(IconXdndTest, ARemoteItemOffersNoUrlAndIsDownloadedWhereThePeerSaves) {
    Peer peer(600, 100, 200, 200);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    peer.command("directsave /tmp/desk folder");
    auto local = makeViewerSite(1);
    auto desk = local->directoryForPath("/tmp/desk folder");
    viewerApp->localSite = local;
    auto item = file("remote.txt");
    iconAt(matrix, 0, 2).fileRep(item);
    manager->currentFileRep(item);
    dragItemToPeer(peer, 2);
    const std::string enter = peer.firstLine("enter");
    EXPECT_EQ(enter.find("text/uri-list"), std::string::npos) << enter;
    EXPECT_NE(enter.find("XdndDirectSave0"), std::string::npos) << enter;
    EXPECT_TRUE(peer.firstLine("uri").empty());
    std::string said;
    for (const auto& line : peer.lines()) said += line + "\n";
    ASSERT_EQ(panel->rows.size(), 1u) << said;
    EXPECT_EQ(panel->rows[0]->srcRep(), item);
    EXPECT_EQ(panel->rows[0]->targetRep(), desk);
    local->hasTerminated(1);
    local->unload();
}

}   // namespace
}   // namespace viewertest

// Files dropped from another program (our peer, under a real X server) on a
// folder of a viewer of the real local disk are copied into that folder on
// the disk.
#include "XdndSession.h"
#include "tessaray/views/ViewerFixture.h"

#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "tessaray/operations/TYLocalConnection.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "platform/workspace/DesktopWorkspace.h"
#include "tessaray/views/TYIconCell.h"
#include "tessaray/views/TYIconMatrix.h"
#include "support/TempPath.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace viewertest {
namespace {

using xdndtest::Peer;
using xdndtest::pumpUntil;

// The drop lands on a one-cell icon matrix in a window of its own, tied to the manager of a viewer
// on the same site. The cell stands for the dest folder, and the real workspace then copies the
// file on the disk, so a test can check both the peer's protocol answers and the resulting bytes.
class ViewerDropCopyXdndTest : public ViewerFixture {
protected:
    std::string dir;
    Ref<TYLocalFileSystemRep> site;
    Ref<TYDisplayManager> manager;
    Ref<platform::ui::Window> window;
    Ref<TYIconMatrix> matrix;

    void SetUp() override {
        ViewerFixture::SetUp();
        TYLocalConnection::registerClass();
        tyGlobals().workspace = std::make_shared<platform::DesktopWorkspace>();   // the real file operations
        std::string tmpl = testsupport::TempPath("ty-dropcopy-XXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        std::filesystem::create_directories(dir + "/src");
        std::filesystem::create_directories(dir + "/dest");
        std::ofstream(dir + "/src/a b.txt") << "dropped\n";
        site = platform::make<TYLocalFileSystemRep>();
        ASSERT_TRUE(site->init());
        ASSERT_EQ(site->loadHomeDirectory(nullptr), 1);
        // The application's local site and the viewer's site are one object, so the dropped file
        // and the target folder belong to the same site.
        viewerApp->localSite = site;
        auto top = site->directoryForPath(dir);
        ASSERT_NE(top, nullptr);
        manager = TYDisplayManager::getNewViewerRootedAt(nullptr, site, nullptr, 2, 1, top);
        ASSERT_NE(manager, nullptr);

        window = platform::make<platform::ui::Window>(platform::ui::Rect(0, 300, 420, 320));
        matrix = platform::make<TYIconMatrix>(platform::ui::Rect(0, 0, 100, 10));
        matrix->setCellClass(platform::ui::Matrix::cellClassOf<TYIconCell>());
        matrix->setCellSize(platform::ui::Size{100, TYIconCell::browserCellHeight()});
        matrix->displayManager(manager);
        matrix->fileSystemRep(site);
        // The cell class and size are set before the row is made, because the cast to TYIconCell
        // below depends on the cell having that class.
        matrix->renewRows(1, 1);
        matrix->sizeToCells();
        window->contentView()->addSubview(matrix);
        auto dest = site->repForPath(dir + "/dest");
        ASSERT_NE(dest, nullptr);
        std::dynamic_pointer_cast<TYIconCell>(matrix->cellAtRow(0, 0))->fileRep(dest);
        ASSERT_TRUE(xdndtest::show(*window));
    }
    void TearDown() override {
        // The matrix is told of the closing while its window still exists; pending events are then
        // handled before the manager and the site go away.
        if (matrix) matrix->aboutToClose();
        if (window) window->close();
        platform::ui::Application::shared().processEvents();
        if (manager && manager->window()) manager->window()->close();
        manager.reset();
        if (site) {
            site->hasTerminated(1);
            site->unload();
            site.reset();
        }
        // The workspace is a global, so it is cleared here to keep the real file operations out of
        // later tests.
        tyGlobals().workspace.reset();
        ViewerFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

TEST_F(ViewerDropCopyXdndTest, FilesFromThePeerAreCopiedIntoTheFolderOnTheDisk) {
    Peer peer(600, 100, 200, 200);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    auto* cell = std::dynamic_pointer_cast<TYIconCell>(matrix->cellAtRow(0, 0)).get();
    const auto r = cell->iconRectFlipped(true);
    // Aims at the middle of the icon's image: with a cell origin of 0 and an image size of 32, y
    // would be 0 + 7 + 16 = 23.
    const platform::ui::Point centre{r.midX(), cell->frameRect().origin.y + 7 + viewerGlobals().tyImageSize / 2.0};
    // The peer points in root window coordinates, so the point goes from the matrix to the window
    // and from there to the root.
    const QPoint over = xdndtest::rootPoint(*window, matrix->convertPointToView(centre, nullptr));
    peer.send("drag " + std::to_string(xdndtest::windowId(*window)) + " " + std::to_string(over.x()) + " " +
              std::to_string(over.y()) + " copy,move,link file://" + dir + "/src/a%20b.txt");
    std::optional<std::string> status;
    // The condition stores the line it takes, so status still holds it after the wait and can be
    // dereferenced.
    ASSERT_TRUE(pumpUntil([&] { return (status = peer.takeLine("status")).has_value(); }, "the answer"));
    // rfind with position 0 tests for a prefix; whatever follows the action in the line is
    // ignored.
    EXPECT_EQ(status->rfind("status 1 XdndActionCopy", 0), 0u) << *status;
    // The workspace copies on a worker: the file is there before its bytes
    // are, so the test waits for the end of the copy, not for the name.
    std::vector<bool> copiesEnded;
    // Removes the observer on every way out, including a failed ASSERT. It is declared after
    // copiesEnded and so destroyed first, which keeps the callback from writing to a dead vector.
    struct Observing {
        platform::NotificationCenter::Token token;
        ~Observing() { platform::NotificationCenter::defaultCenter().removeObserver(token); }
    } observing{platform::NotificationCenter::defaultCenter().addObserver(
        platform::DidPerformFileOperationNotification, [&](const platform::Notification& notification) {
            const platform::Value& info = notification.userInfo;
            copiesEnded.push_back(info.isDictionary() && info[platform::OperationSucceededKey].boolValue());
        })};
    // The observer is already in place, so even a very quick copy cannot end unnoticed.
    peer.send("drop");
    std::optional<std::string> finished;
    ASSERT_TRUE(pumpUntil([&] { return (finished = peer.takeLine("finished")).has_value(); }, "the drop"));
    EXPECT_EQ(finished->rfind("finished 1", 0), 0u) << *finished;

    const std::string copied = dir + "/dest/a b.txt";
    EXPECT_TRUE(pumpUntil(
        [&] {
            // Each pass moves the fixture's clock on by 0.1, so whatever is timed by it proceeds
            // during the wait.
            clock->advance(0.1);
            return !copiesEnded.empty();
        },
        "the copy on the disk to end"));
    // Exactly one operation must have ended, and with success: {false} or {true, true} would fail.
    EXPECT_EQ(copiesEnded, std::vector<bool>{true});
    std::ifstream in(copied);
    std::stringstream text;
    text << in.rdbuf();
    // A missing file reads as an empty string and fails here, as does a copy cut short.
    EXPECT_EQ(text.str(), "dropped\n");
    EXPECT_TRUE(std::filesystem::exists(dir + "/src/a b.txt"));   // a copy, not a move
    EXPECT_TRUE(viewerApp->externalDraggedPaths().empty());
}

}   // namespace
}   // namespace viewertest

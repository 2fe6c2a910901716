// The column browser on the real local disk site over a temporary tree
// (folders, files, a hidden file, a link, a package): the walk down to a
// file inside a package opened as a folder, the window saved as PNG and
// checked not blank; a large folder read on a worker and its column filled
// a slice per run-loop pass.
#include "tessaray/views/LocalDiskFixture.h"

#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "platform/core/FileManager.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Image.h"
#include "support/WaitUntil.h"
#include "tessaray/views/TYBrowserScrollView.h"
#include "tessaray/views/TYBrowserView.h"
#include "tessaray/views/TYFSScrollView.h"
#include "support/WindowDrawn.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>
#include <unistd.h>

namespace viewertest {
namespace {

namespace fs = std::filesystem;

class BrowserLocalSiteTest : public LocalDiskFixture {
protected:
    Ref<TYDisplayManager> manager;
    void SetUp() override {
        SetUpLocalDisk({"Documents/Letters", "Pictures", "Tool.app/Contents"});
        TYDisplayManager::resetViewFactories();   // the real column browser
        services->packageExtensions = {"app"};
        for (const char* name : {"/Documents/notes.txt", "/Documents/.hidden", "/Documents/Letters/to-ann.txt",
                                 "/Tool.app/Contents/info.txt", "/readme.txt"})
            std::ofstream(dir + name) << "text\n";
        fs::create_symlink(dir + "/readme.txt", dir + "/Documents/readme-link");
    }
    void TearDown() override {
        if (manager && manager->window()) manager->window()->close();
        manager.reset();
        LocalDiskFixture::TearDown();
    }
    Ref<TYBrowserView> view() const { return std::dynamic_pointer_cast<TYBrowserView>(manager->currentViewer()); }
    std::vector<std::string> names(int column) const {
        std::vector<std::string> shown;
        const auto& c = *view()->matrixArray().at(static_cast<std::size_t>(column));
        for (int i = 0; i <= c.lastRow(); ++i)
            shown.push_back(std::dynamic_pointer_cast<TYBrowserCell>(c.cellAtRow(i, 0))->realStringValue());
        return shown;
    }
    // A folder "Big" of more entries than a viewer reads at once and than a
    // column fills at once: a sub-folder "sub" and files f00000, f00001, ...
    std::string makeBigFolder(std::set<std::string>* names) {
        const std::string big = dir + "/Big";
        fs::create_directories(big + "/sub");
        names->insert("sub");
        const int files = static_cast<int>(TYLocalDirRep::kViewerReadNow) + 2 * TYBrowserMatrix::kRowsAtOnce + 5;
        for (int i = 0; i < files; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%05d", i);
            std::ofstream(big + "/" + name).put('x');
            names->insert(name);
        }
        return big;
    }
    // Runs the loop's passes until the folder's read has been handed over.
    static bool awaitRead(const Ref<TYFileRep>& folder) {
        return testsupport::waitUntil(
            [&] {
                platform::RunLoop::main().fireDue(platform::RunLoop::kDefaultMode);
                return !folder->isLoading();
            },
            "the worker's read of the folder");
    }
    // The column showing the folder, -1 for none.
    int columnOf(const std::string& path) const {
        for (std::size_t i = 0; i < view()->matrixArray().size(); ++i)
            if (auto folder = view()->matrixArray()[i]->directoryRep(); folder && folder->fullPath() == path)
                return static_cast<int>(i);
        return -1;
    }
};

TEST_F(BrowserLocalSiteTest, WalksTheDiskAndSavesTheWindowAsPng) {
    auto top = local->directoryForPath(dir);
    ASSERT_TRUE(top);
    manager = TYDisplayManager::getNewViewerRootedAt(nullptr, local, nullptr, 2, TYViewerStyleColumns, top);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(view());

    // A file inside the package: the package opens as a folder on the way.
    const std::string inner = dir + "/Tool.app/Contents/info.txt";
    manager->selectPathWithString(inner);
    ASSERT_TRUE(manager->currentFileRep());
    EXPECT_EQ(manager->currentFileRep()->fullPath(), inner);
    auto package = local->directoryForPath(dir + "/Tool.app");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->filePackage(), TYFilePackageKind::OpenedAsFolder);
    EXPECT_GE(columnOf(dir + "/Tool.app/Contents"), 1);

    // The documents: hidden files are not listed; the link is.
    manager->selectPathWithString(dir + "/Documents/notes.txt");
    const int documents = columnOf(dir + "/Documents");
    ASSERT_GE(documents, 1);
    const auto listed = names(documents);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), ".hidden"), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "readme-link"), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Letters"), 1);
    const auto shown = names(columnOf(dir));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Tool.app"), 1);

    manager->window()->makeKeyAndOrderFront();
    const std::string path = ::testing::TempDir() + "/ty-column-browser.png";
    ASSERT_TRUE(manager->window()->writePNG(path));
    auto saved = platform::ui::Image::fromFile(path);
    ASSERT_NE(saved, nullptr);
    EXPECT_GT(testsupport::distinctColours(*saved), 8u) << "the window looks blank";
    if (!getenv("TY_KEEP_PNG")) fs::remove(path);
}

TEST_F(BrowserLocalSiteTest, TheColumnsFollowTheWindowsHeight) {
    manager = TYDisplayManager::getNewViewerRootedAt(nullptr, local, nullptr, 2, TYViewerStyleColumns,
                                                     local->directoryForPath(dir + "/Documents"));
    ASSERT_TRUE(manager && view());
    ASSERT_FALSE(view()->scrollArray().empty());
    auto& window = *manager->window();
    const auto frame = window.frame();
    for (double height : {frame.size.height + 300, frame.size.height + 40, frame.size.height}) {
        SCOPED_TRACE(height);
        window.setFrame(platform::ui::Rect(frame.origin.x, frame.origin.y, frame.size.width, height), false);
        manager->windowDidResize(window);
        const double shown = manager->boundingScroll()->contentSize().height;
        EXPECT_GT(shown, 0);
        EXPECT_EQ(view()->frame().size.height, shown);
        for (const auto& column : view()->scrollArray()) EXPECT_EQ(column->frame().size.height, shown);
    }
}

// Going to a folder deeper down after the window was made narrower or wider
// shows the folder's column: the columns scroll to it.
TEST_F(BrowserLocalSiteTest, GoingDeeperAfterAResizeScrollsToTheFoldersColumn) {
    fs::create_directories(dir + "/d1/d2/d3/d4/d5/d6");
    for (int columns : {2, 3, 6}) {
        SCOPED_TRACE(columns);
        manager = TYDisplayManager::getNewViewerRootedAt(nullptr, local, nullptr, 2, TYViewerStyleColumns,
                                                         local->directoryForPath(dir));
        ASSERT_TRUE(manager && view());
        auto& window = *manager->window();
        const auto frame = window.frame();
        window.setFrame(platform::ui::Rect(frame.origin.x, frame.origin.y,
                                           manager->calculateWindowWidthWithColumns(columns), frame.size.height),
                        false);
        manager->windowDidResize(window);
        ASSERT_EQ(manager->numVisibleCols(), columns);
        for (const char* folder : {"/d1/d2", "/d1/d2/d3/d4/d5/d6", "/d1"}) {
            manager->selectPathWithString(dir + folder);
            ASSERT_EQ(manager->currentFileRep(), local->directoryForPath(dir + folder)) << folder;
            const double width = manager->columnWidth();
            const double left = manager->currentCol() * width;
            const auto shown = manager->boundingScroll()->documentVisibleRect();
            EXPECT_GE(left, shown.origin.x - 1) << folder;
            EXPECT_LE(left + width, shown.origin.x + shown.size.width + 1) << folder;
        }
        window.close();
        manager.reset();
    }
}

TEST_F(BrowserLocalSiteTest, ALargeFolderIsReadOnAWorkerAndFillsItsColumnASliceAPass) {
    std::set<std::string> expected;
    const std::string big = makeBigFolder(&expected);
    auto folder = local->directoryForPath(big);
    auto sub = local->directoryForPath(big + "/sub");   // known before the read
    ASSERT_TRUE(folder && sub);
    manager = TYDisplayManager::getNewViewerRootedAt(nullptr, local, nullptr, 2, TYViewerStyleColumns, folder);
    ASSERT_TRUE(manager && view());
    // Nothing was read on this thread: the folder is loading.
    EXPECT_TRUE(folder->isLoading());
    EXPECT_NE(folder->repStatus(), TYRepStatus::Valid);
    ASSERT_TRUE(awaitRead(folder));
    EXPECT_EQ(folder->repStatus(), TYRepStatus::Valid);
    EXPECT_EQ(folder->childCount(), expected.size());
    EXPECT_EQ(local->directoryForPath(big + "/sub"), sub) << "a rep the folder had keeps its identity";
    EXPECT_EQ(sub->repStatus(), TYRepStatus::NotLoaded);
    auto file = folder->fileWithName("f00007");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fSize(), 1.0);
    EXPECT_EQ(file->parent(), folder);
    EXPECT_EQ(file->fileOwner(), platform::FileManager::userName(getuid()));

    // The viewers are told (the application passes it on to the window).
    const int before = viewerApp->updateDisplaysCount;
    clock->advance(0.1);
    EXPECT_GT(viewerApp->updateDisplaysCount, before);
    manager->updateDisplays();
    // The column may have been filled meanwhile: it is filled again from
    // the start.
    view()->resetDisplays();

    // Each pass adds at most a slice of rows, until every name is shown; the
    // first fill is partial.
    const int column = columnOf(big);
    ASSERT_GE(column, 0);
    const auto& matrix = *view()->matrixArray().at(static_cast<std::size_t>(column));
    const int total = static_cast<int>(expected.size());
    int rows = matrix.numberOfRows(), passes = 0;
    EXPECT_EQ(rows, TYBrowserMatrix::kRowsAtOnce);
    bool sawPartial = rows > 0 && rows < total;
    while (matrix.lastRow() + 1 < total || matrix.isFilling()) {
        ASSERT_LT(++passes, 100) << "the column stopped filling at " << matrix.numberOfRows() << " rows";
        platform::RunLoop::main().fireDue(platform::RunLoop::kDefaultMode);
        EXPECT_LE(matrix.numberOfRows() - rows, std::max(TYBrowserMatrix::kRowsAtOnce, TYBrowserMatrix::kRowsPerPass));
        rows = matrix.numberOfRows();
        if (rows > 0 && rows < total) sawPartial = true;
    }
    EXPECT_TRUE(sawPartial);
    const auto shown = names(column);
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), expected);
    EXPECT_EQ(shown.size(), expected.size());

    // A rep far down the listing is selected on a refill: the rows up to it
    // are there at once.
    auto last = folder->fileWithName(*std::prev(std::prev(expected.end())));
    ASSERT_TRUE(last);
    manager->loadRep(last);
    const auto& again = *view()->matrixArray().at(static_cast<std::size_t>(columnOf(big)));
    ASSERT_GE(again.selectedRow(), 0);
    EXPECT_EQ(std::dynamic_pointer_cast<TYBrowserCell>(again.cellAtRow(again.selectedRow(), 0))->fileRep(), last);
}

TEST_F(BrowserLocalSiteTest, AReadWhileTheWorkerReadsWinsOverTheWorkersResult) {
    std::set<std::string> expected;
    const std::string big = makeBigFolder(&expected);
    auto folder = local->directoryForPath(big);
    ASSERT_TRUE(folder);
    manager = TYDisplayManager::getNewViewerRootedAt(nullptr, local, nullptr, 2, TYViewerStyleColumns, folder);
    ASSERT_TRUE(folder->isLoading());
    folder->reloadSelf();
    EXPECT_EQ(folder->repStatus(), TYRepStatus::Valid);
    auto first = folder->fileWithName("f00000");
    ASSERT_TRUE(first);
    ASSERT_TRUE(awaitRead(folder));
    EXPECT_EQ(folder->fileWithName("f00000"), first);
    EXPECT_EQ(folder->childCount(), expected.size());
    EXPECT_EQ(first->parent(), folder);
}

}   // namespace
}   // namespace viewertest

// The column browser on the real local disk site over a temporary tree
// (folders, files, a hidden file, a link, a package): the walk down to a
// file inside a package opened as a folder, the window saved as PNG and
// checked not blank.
#include "views/LocalDiskFixture.h"

#include "model/TYLocalFileSystemRep.h"
#include "platform/ui/Image.h"
#include "views/TYBrowserView.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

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
    std::set<std::tuple<int, int, int>> colours;
    for (int y = 0; y < saved->pixelsHigh(); y += 2)
        for (int x = 0; x < saved->pixelsWide(); x += 2) {
            const auto c = saved->colorAt(x, y);
            colours.emplace(int(c.redComponent() * 255), int(c.greenComponent() * 255), int(c.blueComponent() * 255));
        }
    EXPECT_GT(colours.size(), 8u) << "the window looks blank";
    if (!getenv("TY_KEEP_PNG")) fs::remove(path);
}

} // namespace
} // namespace viewertest

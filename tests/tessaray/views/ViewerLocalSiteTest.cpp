// A viewer on the real local disk site over a temporary tree: the load road
// with the built-in view, the history and the go-to-folder forms.
#include "tessaray/views/ViewerFixture.h"

#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/views/TYHistoryNode.h"
#include "support/TempPath.h"

#include <filesystem>
#include <sys/stat.h>

namespace viewertest {
namespace {

// Runs a viewer over real folders, so loading, history and typed paths pass through the file
// system and not a fake site. Set-up makes the tree first and then the site, whose home must load
// before the test starts. Tear-down goes the other way: the site is terminated and unloaded while
// the base fixture still stands, and the tree is removed last.
class ViewerLocalSiteTest : public ViewerFixture {
protected:
    std::string dir;
    Ref<TYLocalFileSystemRep> site;
    void SetUp() override {
        ViewerFixture::SetUp();
        TYDisplayManager::resetViewFactories();   // the built-in view on a real site
        std::string tmpl = testsupport::TempPath("ty-viewer-XXXXXX");
        // mkdtemp writes the final name over the X's in place, so it needs the mutable buffer, and
        // dir is copied afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        std::filesystem::create_directories(dir + "/a/b");
        std::filesystem::create_directories(dir + "/c");
        site = platform::make<TYLocalFileSystemRep>();
        ASSERT_TRUE(site->init());
        ASSERT_EQ(site->loadHomeDirectory(nullptr), 1);
    }
    void TearDown() override {
        // Tear-down also runs when an ASSERT ends SetUp early, and then there may be no site yet.
        if (site) {
            site->hasTerminated(1);
            site->unload();
            site.reset();
        }
        ViewerFixture::TearDown();
        // With an error_code a failed removal is ignored instead of throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

TEST_F(ViewerLocalSiteTest, LoadsHistoryAndGoToFolderOnTheDisk) {
    auto top = site->directoryForPath(dir);
    ASSERT_NE(top, nullptr);
    auto manager = TYDisplayManager::getNewViewerRootedAt(nullptr, site, nullptr, 2, 1, top);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->window()->title(), site->remoteHostName());
    EXPECT_EQ(manager->currentFileRep(), top);
    EXPECT_EQ(top->repStatus(), TYRepStatus::Valid);   // read from the disk on the way
    // Counts a and c; b lies one level further down.
    EXPECT_EQ(manager->currentViewer()->numberOfItems(), 2);

    manager->selectPathWithString(dir + "/a");
    auto a = site->directoryForPath(dir + "/a");
    EXPECT_EQ(manager->currentFileRep(), a);
    // Typed text without a slash is taken from the current folder, here dir + "/a".
    EXPECT_EQ(manager->pathForTypedText("b"), dir + "/a/b");
    manager->selectPathWithString(manager->pathForTypedText("b"));
    EXPECT_EQ(manager->currentFileRep()->fullPath(), dir + "/a/b");
    manager->goBack(nullptr);
    EXPECT_EQ(manager->currentFileRep(), a);
    manager->goUp(nullptr);
    EXPECT_EQ(manager->currentFileRep(), top);
    EXPECT_EQ(manager->pathForTypedText("~"), site->homeDirectoryRep()->fullPath());

    // The folder stays on the disk; the report alone must take it out of the history.
    site->pathDeleted(dir + "/a");   // the site tells every viewer
    std::vector<std::string> chain;
    for (auto node = manager->rootHistoryNode(); node; node = node->childNode()) chain.push_back(node->folderPath());
    EXPECT_EQ(std::count(chain.begin(), chain.end(), dir + "/a"), 0);
    // Without this, an empty chain would pass the count of 0 above.
    EXPECT_FALSE(chain.empty());
}

}   // namespace
}   // namespace viewertest

// The list view on the real local disk site over a temporary tree
// (folders, files, a hidden file, a link): the rows shown, one folder
// opened in place with a row inside it selected, the window saved as PNG
// and checked not blank.
#include "tessaray/views/LocalDiskFixture.h"

#include "tessaray/model/TYLocalFileSystemRep.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYListView.h"
#include "support/WindowDrawn.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

namespace viewertest {
namespace {

namespace fs = std::filesystem;

class ListViewLocalSiteTest : public LocalDiskFixture {
protected:
    Ref<TYDisplayManager> manager;
    void SetUp() override {
        SetUpLocalDisk({"Documents/Letters", "Pictures"});
        TYDisplayManager::resetViewFactories();   // the real list view
        for (const char* name : {"/Documents/notes.txt", "/Documents/.hidden", "/Documents/Letters/to-ann.txt",
                                 "/readme.txt", "/zeta.txt"})
            std::ofstream(dir + name) << "text\n";
        fs::create_symlink(dir + "/readme.txt", dir + "/readme-link");
    }
    void TearDown() override {
        if (manager && manager->window()) manager->window()->close();
        manager.reset();
        LocalDiskFixture::TearDown();
    }
    Ref<TYListView> list() const { return std::dynamic_pointer_cast<TYListView>(manager->currentViewer()); }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        auto o = list()->tableView();
        for (int r = 0; r < o->numberOfRows(); ++r)
            out.push_back(std::string(std::size_t(o->levelForRow(r)), ' ') +
                          std::dynamic_pointer_cast<TYFileRep>(o->itemAtRow(r))->filename());
        return out;
    }
};

}   // namespace

TEST_F(ListViewLocalSiteTest, ShowsTheFolderOpensOneInPlaceAndSavesTheWindowAsPng) {
    auto top = local->directoryForPath(dir);
    ASSERT_TRUE(top);
    top->reloadSelf();
    manager = TYDisplayManager::getNewViewerRootedAt(nullptr, local, nullptr, 2, TYViewerStyleList, top);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(list());
    list()->updateDisplays();
    ASSERT_EQ(list()->directoryRep(), top);
    // The hidden file stays hidden; folders come first on the local disk.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Documents", "Pictures", "readme-link", "readme.txt", "zeta.txt"}));

    // A rep inside a folder of the list opens that folder in place.
    auto documents = local->directoryForPath(dir + "/Documents");
    documents->reloadSelf();
    auto notes = documents->fileWithName("notes.txt");
    ASSERT_TRUE(notes);
    EXPECT_EQ(manager->loadRepAnswer(notes), notes);
    list()->updateDisplays();   // the refresh selects the current rep's row
    EXPECT_EQ(list()->directoryRep(), top);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Documents", " Letters", " notes.txt", "Pictures", "readme-link",
                                                "readme.txt", "zeta.txt"}));
    auto outline = list()->tableView();
    EXPECT_EQ(outline->selectedItems(), std::vector<Ref<platform::Object>>{notes});
    EXPECT_EQ(outline->outlineTableColumn()->identifier(), "10");
    EXPECT_EQ(outline->tableColumnWithIdentifier("10")->width(), 45 + 22);

    manager->window()->makeKeyAndOrderFront();
    const std::string path = ::testing::TempDir() + "/ty-list-view.png";
    ASSERT_TRUE(manager->window()->writePNG(path));
    auto saved = platform::ui::Image::fromFile(path);
    ASSERT_NE(saved, nullptr);
    EXPECT_GT(testsupport::distinctColours(*saved), 8u) << "the window looks blank";
    if (!getenv("TY_KEEP_PNG")) fs::remove(path);
}

}   // namespace viewertest

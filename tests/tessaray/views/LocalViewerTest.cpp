// The local disk's viewer window on the real local site over a temporary
// tree: the title follows the shown folder, every visit lists the folder
// again from the disk, a typed path that does not exist is refused with a
// sheet, and removable volumes are ejected through the workspace (a double
// here: the disk service needs a removable disk and the system bus).
#include "tessaray/views/LocalDiskFixture.h"

#include "tessaray/model/TYFSInfo.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "support/RecordingWorkspace.h"
#include "platform/ui/Box.h"
#include "platform/core/FileManager.h"
#include "platform/ui/TextField.h"
#include "platform/workspace/MimeTypes.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYIconCell.h"
#include "tessaray/views/TYInspectorCell.h"
#include "tessaray/views/TYShelfMatrix.h"
#include "tessaray/views/TYLocalDisplayManager.h"

#include <filesystem>
#include <fstream>

namespace viewertest {
namespace {

class EjectingWorkspace : public testsupport::RecordingWorkspace {
public:
    std::vector<std::string> ejected;
    bool ejectAnswer = true;
    std::string ejectReason;
    bool unmountAndEjectVolume(const std::string& path, std::string& reason) override {
        ejected.push_back(path);
        reason = ejectReason;
        return ejectAnswer;
    }
};

class LocalViewerTest : public LocalDiskFixture {
protected:
    std::shared_ptr<EjectingWorkspace> workspace = std::make_shared<EjectingWorkspace>();
    void SetUp() override {
        SetUpLocalDisk({"Documents/inner", "Music"});
        TYDisplayManager::resetViewFactories();   // the built-in views on a real site
        tyGlobals().workspace = workspace;
    }
    void TearDown() override {
        tyGlobals().workspace.reset();
        LocalDiskFixture::TearDown();
    }
    Ref<TYDisplayManager> openViewer(const std::string& path, int type = TYViewerStyleColumns) {
        auto model = TYLocalDisplayManager::newLocalManager();
        EXPECT_NE(model, nullptr);
        auto rep = local->directoryForPath(path);
        EXPECT_NE(rep, nullptr);
        auto manager = TYDisplayManager::getNewViewerRootedAt(nullptr, local, model, 0, type, rep);
        EXPECT_NE(std::dynamic_pointer_cast<TYLocalDisplayManager>(manager), nullptr);
        return manager;
    }
    static std::vector<std::string> names(const Ref<TYFileRep>& folder) {
        std::vector<std::string> out;
        for (auto& rep : folder->fileArray()) out.push_back(rep->filename());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// What the local site does with a volume the user can unmount, once it is
// mounted: the viewer puts it on the shelf's first empty slot, once.
TEST_F(LocalViewerTest, AMountedVolumeGoesOnTheShelfOnce) {
    viewerApp->supportFolder = dir + "/support";   // the shelf's change saves the site
    std::filesystem::create_directories(viewerApp->supportFolder);
    auto manager = openViewer(dir + "/Documents");
    ASSERT_TRUE(manager && manager->shelfMatrix());
    auto music = local->directoryForPath(dir + "/Music");
    music->validateRep();
    auto count = [&] {
        int n = 0;
        for (const auto& cell : manager->shelfMatrix()->cells())
            if (auto icon = std::dynamic_pointer_cast<TYIconCell>(cell); icon && icon->fileRep() == music) ++n;
        return n;
    };
    ASSERT_EQ(count(), 0);
    Ref<TYDisplayManagerBase> asTheSiteSeesIt = manager;
    asTheSiteSeesIt->dropRepInAvailableCell(music);
    EXPECT_EQ(count(), 1);
    asTheSiteSeesIt->dropRepInAvailableCell(music);
    EXPECT_EQ(count(), 1);
    manager->hasTerminated(1);
}

TEST_F(LocalViewerTest, TitleFollowsTheShownFolder) {
    for (int type : {TYViewerStyleColumns, TYViewerStyleList}) {
        SCOPED_TRACE(type);
        auto manager = openViewer(dir + "/Documents", type);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->window()->title(), "Documents");
        manager->selectPathWithString(dir + "/Music");
        EXPECT_EQ(manager->window()->title(), "Music");
        manager->hasTerminated(1);
    }
}

TEST_F(LocalViewerTest, EveryVisitListsTheFolderAgainFromTheDisk) {
    auto manager = openViewer(dir + "/Documents");
    ASSERT_NE(manager, nullptr);
    auto documents = local->directoryForPath(dir + "/Documents");
    EXPECT_EQ(names(documents), std::vector<std::string>{"inner"});

    // Files made behind the viewer's back show on the next visit, also one
    // reached by going back, without any change notice.
    std::ofstream(dir + "/Documents/new.txt") << "x";
    manager->selectPathWithString(dir + "/Music");
    manager->goBack(nullptr);
    EXPECT_EQ(manager->currentFileRep(), documents);
    EXPECT_EQ(names(documents), (std::vector<std::string>{"inner", "new.txt"}));

    std::ofstream(dir + "/Documents/later.txt") << "y";
    manager->selectPathWithString(dir + "/Documents");
    EXPECT_EQ(names(documents), (std::vector<std::string>{"inner", "later.txt", "new.txt"}));
    manager->hasTerminated(1);
}

TEST_F(LocalViewerTest, APathThatDoesNotExistIsRefusedWithASheet) {
    auto manager = openViewer(dir + "/Documents");
    ASSERT_NE(manager, nullptr);
    auto before = manager->currentFileRep();
    viewerApp->answers = {1};
    manager->selectPathWithString(dir + "/Gone");
    ASSERT_EQ(viewerApp->alerts.size(), 1u);
    EXPECT_EQ(viewerApp->alerts[0].title, "Alert");
    EXPECT_EQ(viewerApp->alerts[0].message, dir + "/Gone does not exist");
    EXPECT_EQ(manager->currentFileRep(), before);
    EXPECT_EQ(manager->window()->title(), "Documents");

    manager->selectPathWithString("");   // nothing at all
    EXPECT_EQ(viewerApp->alerts.size(), 1u);
    manager->hasTerminated(1);
}

TEST_F(LocalViewerTest, EjectsOnlyVolumesAndShowsWhyItFailed) {
    auto manager = openViewer(dir + "/Documents");
    ASSERT_NE(manager, nullptr);
    auto local_mgr = std::dynamic_pointer_cast<TYLocalDisplayManager>(manager);
    auto music = local->directoryForPath(dir + "/Music");

    // A plain folder: the workspace is not asked.
    local_mgr->ejectRep(music);
    local_mgr->ejectRep(nullptr);
    EXPECT_TRUE(workspace->ejected.empty());

    auto info = platform::make<TYFSInfo>();
    info->isRemovable(true);
    music->fsInfo(info);
    local_mgr->currentFileRep(music);
    local_mgr->ejectMedia(nullptr);
    EXPECT_EQ(workspace->ejected, std::vector<std::string>{dir + "/Music"});
    EXPECT_TRUE(viewerApp->alerts.empty());

    workspace->ejectAnswer = false;
    workspace->ejectReason = "target is busy";
    viewerApp->answers = {1};
    local_mgr->ejectRep(music);
    ASSERT_EQ(viewerApp->alerts.size(), 1u);
    EXPECT_EQ(viewerApp->alerts[0].title, "Alert");
    EXPECT_EQ(viewerApp->alerts[0].message, "Unmount failed: target is busy");

    // A volume the user mounted (no disk, nothing to take out) is unmounted too.
    workspace->ejected.clear();
    workspace->ejectAnswer = true;
    auto documents = local->directoryForPath(dir + "/Documents");
    auto mounted = platform::make<TYFSInfo>();
    mounted->isUnMountable(true);
    documents->fsInfo(mounted);
    local_mgr->ejectRep(documents);
    EXPECT_EQ(workspace->ejected, std::vector<std::string>{dir + "/Documents"});
    manager->hasTerminated(1);
}

}   // namespace
}   // namespace viewertest

namespace viewertest {
namespace {

TEST_F(LocalViewerTest, TheLocalInfoBoxFollowsTheCurrentRep) {
    std::ofstream(dir + "/Documents/note.txt") << "twelve bytes";
    std::filesystem::create_directories(dir + "/Documents/Tool.app/Contents");
    auto manager = std::dynamic_pointer_cast<TYLocalDisplayManager>(openViewer(dir + "/Documents"));
    ASSERT_NE(manager, nullptr);
    const auto& box = manager->localInfoBox();
    ASSERT_NE(box.box, nullptr);
    EXPECT_EQ(manager->inspectorBox(), box.box);
    EXPECT_EQ(box.box->superview(), nullptr);   // out of the window until the browser shows it
    ASSERT_NE(manager->infoBox().box, nullptr);
    EXPECT_EQ(manager->infoBox().box->superview(), nullptr);
    ASSERT_NE(box.bigImageCell, nullptr);

    auto documents = local->directoryForPath(dir + "/Documents");
    Ref<TYFileRep> note, tool, inner;
    for (auto& rep : documents->fileArray()) {
        if (rep->filename() == "note.txt") note = rep;
        if (rep->filename() == "Tool.app") tool = rep;
        if (rep->filename() == "inner") inner = rep;
    }
    ASSERT_NE(note, nullptr);
    ASSERT_NE(inner, nullptr);

    manager->currentFileRep(note);
    manager->updateInspector();
    EXPECT_EQ(box.nameText->stringValue(), "note.txt");
    EXPECT_EQ(box.sizeText->stringValue(), note->sizeString());
    EXPECT_FALSE(box.sizeText->stringValue().empty());
    // The kind and the creation date are read from the disk when first asked.
    EXPECT_EQ(box.kindText->stringValue(), platform::kindStringForPath(dir + "/Documents/note.txt"));
    EXPECT_FALSE(box.kindText->stringValue().empty());
    EXPECT_FALSE(box.modifiedText->stringValue().empty());
    if (auto attributes = platform::FileManager::attributes(dir + "/Documents/note.txt", false);
        attributes && attributes->hasCreationDate) {
        EXPECT_FALSE(box.createdText->stringValue().empty());
    }
    EXPECT_EQ(box.bigImageCell->fileRep(), note);

    // A file without a modification date shows an empty field (the
    // creation date is read again from the disk when asked).
    note->modifyDate(std::nullopt);
    note->creationDate(std::nullopt);
    manager->updateInspector();
    EXPECT_EQ(box.modifiedText->stringValue(), "");

    // A folder empties the box; a package shown as a file fills it.
    manager->currentFileRep(inner);
    manager->updateInspector();
    for (auto* field : {&box.nameText, &box.kindText, &box.sizeText, &box.createdText, &box.modifiedText})
        EXPECT_EQ((*field)->stringValue(), "");
    EXPECT_EQ(box.bigImageCell->fileRep(), nullptr);
    ASSERT_NE(tool, nullptr);
    tool->filePackage(TYFilePackageKind::Package);
    manager->currentFileRep(tool);
    manager->updateInspector();
    EXPECT_EQ(box.nameText->stringValue(), "Tool.app");
    EXPECT_EQ(box.bigImageCell->fileRep(), tool);
    manager->hasTerminated(1);
}

TEST_F(LocalViewerTest, ARemoteViewerHasOnlyThePlainBox) {
    auto site = makeViewerSite();
    auto manager =
        TYDisplayManager::getNewViewerRootedAt(nullptr, site, nullptr, 0, TYViewerStyleColumns, site->rootRep());
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->infoBox().box, nullptr);
    EXPECT_EQ(manager->inspectorBox(), manager->infoBox().box);
    EXPECT_EQ(manager->infoBox().kindText, nullptr);
    EXPECT_EQ(manager->infoBox().box->superview(), nullptr);
    manager->hasTerminated(1);
}

}   // namespace
}   // namespace viewertest

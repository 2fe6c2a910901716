// Volumes mounted and unmounted while the program runs: the launch watches
// the mount table (here an edited copy of the system's), and each change
// reaches the local site, the main viewer's shelf and the folder that held
// an unmounted volume, through the watcher's own notifications.
#include "LaunchFixture.h"

#include "tessaray/model/TYLocalFileSystemRep.h"
#include "platform/workspace/Volumes.h"
#include "support/WaitUntil.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYIconCell.h"
#include "tessaray/views/TYShelfMatrix.h"

#include <algorithm>

namespace launchtest {
namespace {

class MountEvents : public LaunchFixture {
protected:
    std::string table, systemTable;

    void SetUp() override {
        LaunchFixture::SetUp();
        table = root + "/mountinfo";
        systemTable = readFile(platform::kSystemMountInfoPath);
        writeTable(systemTable);
        TYAppController::mountTablePath(table);
        setUserDefault("TYShowLocalBrowser", platform::Value("YES"));
        setUserDefault("TYDisplayLoginAtStartup", platform::Value("NO"));
        setUserDefault("TYScansLocalMountPoints", platform::Value("YES"));
    }
    void TearDown() override {
        LaunchFixture::TearDown();
        TYAppController::mountTablePath(platform::kSystemMountInfoPath);
        std::error_code ec;
        fs::remove_all(stickHolder, ec);
        if (madeMediaFolder) fs::remove("/run/media", ec);   // only when empty
    }

    const std::string stickHolder = "/run/media/ty-test-" + std::to_string(::getpid());
    bool madeMediaFolder = false;
    bool makeStick(const std::string& path) {
        std::error_code ec;
        madeMediaFolder = !fs::exists("/run/media", ec);
        fs::create_directories(path, ec);
        return !ec && fs::is_directory(path, ec);
    }

    // Replaces the table at once, as the kernel's changes do.
    void writeTable(const std::string& text) {
        writeFile(table + ".new", text);
        fs::rename(table + ".new", table);
    }
    // Lets the main loop take what the watcher posted until the condition holds.
    bool runUntil(const std::function<bool()>& condition, const std::string& what) {
        return testsupport::waitUntil(
            [&] {
                clock->advance(0);
                platform::ui::Application::shared().processEvents();
                return condition();
            },
            what);
    }
    static bool onShelf(const Ref<TYShelfMatrix>& shelf, const std::string& path) {
        if (!shelf) return false;
        for (const auto& cell : shelf->cells())
            if (auto icon = std::dynamic_pointer_cast<TYIconCell>(cell))
                if (auto rep = icon->fileRep(); rep && rep->fullPath() == path) return true;
        return false;
    }
};

TEST_F(MountEvents, VolumesMountedAndUnmountedWhileRunningReachTheSiteTheShelfAndTheParentFolder) {
    launch();
    ASSERT_TRUE(controller);
    auto site = std::dynamic_pointer_cast<TYLocalFileSystemRep>(controller->localSite());
    ASSERT_TRUE(site);
    EXPECT_EQ(site->mountTablePath(), table);
    auto viewer = std::dynamic_pointer_cast<TYDisplayManager>(site->mainViewer());
    ASSERT_TRUE(viewer && viewer->shelfMatrix());

    // A stick the user can unmount (below /run/media/, where the desktop
    // mounts them) and a fixed disk mounted in a folder of the test. Only a
    // folder that exists goes on the shelf; it can be made only where the
    // tests may write to /run/media.
    const std::string stick = stickHolder + "/stick";
    const bool stickExists = makeStick(stick);
    const std::string holder = root + "/volumes";
    const std::string disk = holder + "/disk";
    fs::create_directories(disk);
    auto folder = site->directoryForPath(holder);
    ASSERT_TRUE(folder);
    folder->reloadSelf();
    ASSERT_TRUE(folder->fileWithCSName("disk"));
    const std::string mounted = systemTable + "900 1 8:65 / " + stick + " rw - vfat /dev/sde1 rw\n" + "901 1 8:81 / " +
                                disk + " rw - ext4 /dev/sdf1 rw\n";
    writeTable(mounted);
    ASSERT_TRUE(runUntil(
        [&] {
            const auto paths = site->localMountPaths();
            return std::find(paths.begin(), paths.end(), disk) != paths.end();
        },
        "the mounted volumes reaching the site"));
    if (stickExists) {
        ASSERT_TRUE(runUntil([&] { return onShelf(viewer->shelfMatrix(), stick); }, "the stick on the shelf"));
    } else {
        std::fprintf(stderr, "note: %s cannot be made here; the stick's place on the shelf is not checked\n",
                     stick.c_str());
    }
    const auto paths = site->localMountPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), stick), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), disk), paths.end());
    EXPECT_FALSE(onShelf(viewer->shelfMatrix(), disk)) << "a fixed disk does not go on the shelf";

    // The disk goes: the folder that held it is read again, so what changed
    // there meanwhile shows.
    writeFile(holder + "/after-unmount.txt", "x");
    writeTable(systemTable + "900 1 8:65 / " + stick + " rw - vfat /dev/sde1 rw\n");
    ASSERT_TRUE(runUntil([&] { return folder->fileWithCSName("after-unmount.txt") != nullptr; },
                         "the folder of the unmounted disk read again"));
    const auto left = site->localMountPaths();
    EXPECT_EQ(std::find(left.begin(), left.end(), disk), left.end());
    EXPECT_NE(std::find(left.begin(), left.end(), stick), left.end());
}

}   // namespace
}   // namespace launchtest

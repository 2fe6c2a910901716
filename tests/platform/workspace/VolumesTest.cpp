// Volumes from the mount table: parsing, the local / removable / unmountable
// / writable rules, the volume of a path, free space, and mount events from
// a copied table edited by the test.
#include "platform/workspace/Volumes.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/VirtualClock.h"
#include "support/ScratchFolder.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

using namespace platform;

// Fields run: ID, parent, device, root, mount point, options, optional tags, a lone "-", then
// type, source and superblock options. Some rows have a tag and others none, so the type has no
// fixed position and must be found after the "-". \040 is an octal escape for a space.
const char* kTable = "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                     "22 21 0:20 / /proc rw,nosuid shared:5 - proc proc rw\n"
                     "23 21 0:45 / /run/user/1000 rw shared:9 - tmpfs tmpfs rw\n"
                     "24 21 8:17 / /media/me/My\\040Disk rw,nosuid master:3 - vfat /dev/sdb1 rw\n"
                     "25 21 8:33 / /mnt/ro ro,relatime - ext4 /dev/sdc1 rw\n"
                     "26 21 0:50 / /run/media/me/win rw - fuseblk /dev/sdd1 rw\n"
                     "27 21 0:51 / /srv/share rw - nfs4 server:/share rw\n"
                     "28 21 0:52 / /media/me/ram rw - tmpfs ram rw\n"
                     "garbage line\n";

class VolumesTest : public testsupport::ScratchFolder {
protected:
    std::string table;
    void SetUp() override {
        ScratchFolder::SetUp();
        table = dir + "/mountinfo";
        write(kTable);
    }
    // Replaces the table the way the kernel's changes look to a reader: a new file.
    void write(const std::string& text) {
        // The temporary stream closes at the end of the statement, so the new file is complete
        // before the rename puts it in place in one step. A watcher reads the old table or the new
        // one, not half of one.
        std::ofstream(table + ".new") << text;
        ASSERT_EQ(std::rename((table + ".new").c_str(), table.c_str()), 0);
    }
};

TEST_F(VolumesTest, TheTableIsReadWithItsEscapesAndRules) {
    const auto entries = readMountTable(table);
    // Nine lines less the garbage one, which is skipped without spoiling the others.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[3].mountPoint, "/media/me/My Disk");
    EXPECT_EQ(entries[3].fsType, "vfat");
    EXPECT_EQ(entries[3].major, 8u);
    EXPECT_EQ(entries[3].minor, 17u);
    // Leaves out /proc, the tmpfs below /run/user and the network share; the tmpfs below /media/
    // stays in.
    EXPECT_EQ(mountedLocalVolumePaths(table),
              (std::vector<std::string>{"/", "/media/me/My Disk", "/mnt/ro", "/run/media/me/win", "/media/me/ram"}));

    struct Case {
        std::string path, mountPoint, type;
        bool local, unmountable, writable;
    };
    // The deepest mount point holding the path wins, compared by whole path components:
    // "/media/me/My Diskette" begins with the text "/media/me/My Disk" but belongs to "/".
    const Case cases[] = {
        {"/home/me/x", "/", "ext4", true, false, true},
        {"/media/me/My Disk/a/b", "/media/me/My Disk", "vfat", true, true, true},
        {"/media/me/My Diskette", "/", "ext4", true, false, true},
        {"/mnt/ro", "/mnt/ro", "ext4", true, false, false},
        {"/run/media/me/win/f", "/run/media/me/win", "fuseblk", true, true, true},
        {"/srv/share/f", "/srv/share", "nfs4", false, false, true},
        {"/run/user/1000", "/run/user/1000", "tmpfs", false, false, true},
        // Mounted by the user below /media/: listed and unmountable, though no disk.
        {"/media/me/ram/x", "/media/me/ram", "tmpfs", false, true, true},
    };
    for (const auto& c : cases) {
        auto v = volumeForPath(c.path, table);
        ASSERT_TRUE(v) << c.path;
        EXPECT_EQ(v->mountPoint, c.mountPoint) << c.path;
        EXPECT_EQ(v->typeName, c.type) << c.path;
        EXPECT_EQ(v->isLocal, c.local) << c.path;
        EXPECT_EQ(v->isUnmountable, c.unmountable) << c.path;
        // The /mnt/ro row says "ro" in its mount options and "rw" in its superblock options, so
        // the first must be enough to make it read-only.
        EXPECT_EQ(v->isWritable, c.writable) << c.path;
    }
    EXPECT_TRUE(volumeMountedAt("/mnt/ro", table));
    // Asks for an exact mount point: /mnt lies on the volume "/", but nothing is mounted there.
    EXPECT_FALSE(volumeMountedAt("/mnt", table));
    // An unreadable table gives no volume, not "/" as a fallback.
    EXPECT_FALSE(volumeForPath("/x", dir + "/missing"));
}

TEST_F(VolumesTest, TheSystemsTableAndFreeSpace) {
    const auto entries = readMountTable();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const MountEntry& e) { return e.mountPoint == "/"; }));
    auto v = volumeForPath(dir);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->typeName.empty());
    auto space = volumeSpace(dir);
    ASSERT_TRUE(space);
    EXPECT_GT(space->blockSize, 0u);
    // The fixture has just written its table into this folder, so the volume must be writable.
    EXPECT_FALSE(space->readOnly);
    EXPECT_FALSE(volumeSpace(dir + "/missing"));
}

TEST_F(VolumesTest, MountAndUnmountArePostedOnTheMainLoop) {
    auto clock = std::make_shared<VirtualClock>();
    // Installed before the watcher is made; the former loop is kept so that it can be put back at
    // the end.
    auto previous = RunLoop::setMain(std::make_shared<RunLoop>(clock, clock));
    std::vector<std::pair<std::string, std::string>> events;
    auto& center = NotificationCenter::defaultCenter();
    auto record = [&](const Notification& n) { events.emplace_back(n.name, n.userInfo[kDevicePathKey].stringValue()); };
    auto t1 = center.addObserver(kWorkspaceDidMountNotification, nullptr, record);
    auto t2 = center.addObserver(kWorkspaceDidUnmountNotification, nullptr, record);
    {
        // The inner scope ends the watcher while the loop and the observers are still in place.
        MountWatcher watcher(table);
        // The five local volumes of the table, the same that mountedLocalVolumePaths() lists.
        EXPECT_EQ(watcher.knownMounts().size(), 5u);
        // Adds a local stick and a network share; the share must post nothing.
        write(std::string(kTable) + "30 21 8:49 / /media/me/stick rw - exfat /dev/sde1 rw\n"
                                    "31 21 0:60 / /mnt/net rw - cifs //s/x rw\n");
        testsupport::waitUntil(
            [&] {
                // Gives the main loop its turn without moving the virtual time, so that waiting
                // notifications get delivered.
                clock->advance(0);
                return !events.empty();
            },
            "the mount event");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0],
                  std::make_pair(std::string(kWorkspaceDidMountNotification), std::string("/media/me/stick")));

        std::string rest = kTable;
        // Cuts the text from "25 21" up to "26 21", which is the whole /mnt/ro row. As the rest
        // starts from kTable, the stick and the share vanish too: three mounts go, but two are
        // local and post.
        rest.erase(rest.find("25 21"), rest.find("26 21") - rest.find("25 21"));
        write(rest);
        testsupport::waitUntil(
            [&] {
                clock->advance(0);
                // One mount from before and two unmounts.
                return events.size() >= 3;
            },
            "the unmount events");
        // The test does not depend on the order of the two unmounts. The sort starts after the
        // mount event; the names are equal, so the paths decide, and /media comes before /mnt.
        std::sort(events.begin() + 1, events.end());
        EXPECT_EQ(events[1],
                  std::make_pair(std::string(kWorkspaceDidUnmountNotification), std::string("/media/me/stick")));
        EXPECT_EQ(events[2], std::make_pair(std::string(kWorkspaceDidUnmountNotification), std::string("/mnt/ro")));
    }
    // The observers refer to the local events vector and the center outlives this test, so they
    // must go before it returns.
    center.removeObserver(t1);
    center.removeObserver(t2);
    RunLoop::setMain(previous);
}

}   // namespace

// Unmount-and-eject through the disk service's client (or `umount` for a
// volume of no disk below /media/), with the commands replaced by a
// recording runner over a mount table written by the test: the argument
// vectors, the order of the steps, the reasons of failures.
#include "platform/workspace/VolumeEject.h"

#include "support/ScratchFolder.h"

#include <fstream>

namespace {

using namespace platform;

const char* kTable = "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                     "24 21 8:17 / /media/me/My\\040Disk rw,nosuid master:3 - vfat /dev/sdb1 rw\n"
                     "27 21 0:51 / /srv/share rw - nfs4 server:/share rw\n"
                     "28 21 0:52 / /srv/odd rw - fuse.x -o,evil rw\n"
                     "29 21 0:53 / /media/me/ram rw - tmpfs ram rw\n"
                     "30 21 0:54 / /run/media/me/-phone rw - fuse.x -o,evil rw\n";

class VolumeEjectTest : public testsupport::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        table = dir + "/mountinfo";
        std::ofstream(table) << kTable;
    }
    VolumeCommandRunner recorder(std::vector<Process::Result> answers) {
        return [this, answers](const std::vector<std::string>& args) mutable {
            calls.push_back(args);
            Process::Result r = answers.empty() ? ok() : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            return r;
        };
    }
    static Process::Result ok() {
        Process::Result r;
        r.started = true;
        r.status.exited = true;
        r.status.exitCode = 0;
        return r;
    }
    static Process::Result failed(int code, std::string error) {
        Process::Result r = ok();
        r.status.exitCode = code;
        r.error = std::move(error);
        return r;
    }
    std::string table;
    std::vector<std::vector<std::string>> calls;
};

TEST_F(VolumeEjectTest, UnmountsThenPowersOffTheDeviceOfTheMountPoint) {
    std::string reason = "stale";
    // A name with a space, given with a trailing slash, reaches the client
    // as the device only, each argument whole.
    ASSERT_TRUE(unmountAndEjectVolumeAt("/media/me/My Disk/", reason, table, recorder({})));
    EXPECT_EQ(reason, "");
    const std::vector<std::vector<std::string>> expected{
        {"udisksctl", "unmount", "--block-device", "/dev/sdb1", "--no-user-interaction"},
        {"udisksctl", "power-off", "--block-device", "/dev/sdb1", "--no-user-interaction"}};
    EXPECT_EQ(calls, expected);
}

TEST_F(VolumeEjectTest, FailuresGiveTheirReasonAndStopTheSteps) {
    struct Case {
        const char* name;
        std::vector<Process::Result> answers;
        std::string reason;
        size_t calls;
    };
    Process::Result notStarted;
    notStarted.started = false;
    notStarted.errorText = "udisksctl: not found";
    const std::vector<Case> cases{
        {"unmount refused",
         {failed(1, "Error unmounting /dev/sdb1: target is busy\n")},
         "Error unmounting /dev/sdb1: target is busy",
         1},
        {"power-off refused", {ok(), failed(1, "Error powering off drive\n")}, "Error powering off drive", 2},
        {"silent failure", {failed(3, "")}, "udisksctl failed with status 3", 1},
        {"no client", {notStarted}, "udisksctl: not found", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        std::string reason;
        EXPECT_FALSE(unmountAndEjectVolumeAt("/media/me/My Disk", reason, table, recorder(c.answers)));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(calls.size(), c.calls);
    }
}

TEST_F(VolumeEjectTest, AVolumeOfNoDiskBelowMediaIsUnmountedByItsMountPointOnly) {
    // The source of the mount (here one that looks like an option) is
    // never handed over: only the mount point, which starts with "/".
    for (const char* path : {"/media/me/ram", "/run/media/me/-phone/"}) {
        SCOPED_TRACE(path);
        calls.clear();
        std::string reason = "stale";
        ASSERT_TRUE(unmountAndEjectVolumeAt(path, reason, table, recorder({})));
        EXPECT_EQ(reason, "");
        const std::string mountPoint = std::string(path).substr(0, std::string(path).find_last_not_of('/') + 1);
        EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"umount", mountPoint}}));
    }
    std::string reason;
    EXPECT_FALSE(unmountAndEjectVolumeAt("/media/me/ram", reason, table, recorder({failed(32, "")})));
    EXPECT_EQ(reason, "umount failed with status 32");
}

TEST_F(VolumeEjectTest, OnlyMountPointsOfDeviceNodesAreHandedOver) {
    // A folder inside a volume, a network share and a mount whose source
    // looks like an option, neither of them below /media/: nothing starts.
    for (const char* path : {"/media/me/My Disk/sub", "/srv/share", "/srv/odd", "/nowhere"}) {
        SCOPED_TRACE(path);
        std::string reason;
        EXPECT_FALSE(unmountAndEjectVolumeAt(path, reason, table, recorder({})));
        EXPECT_NE(reason.find("is not a mounted disk"), std::string::npos);
    }
    EXPECT_TRUE(calls.empty());
}

}   // namespace

// Mounted volumes, all read from the kernel's mount table
// (/proc/self/mountinfo): the local volumes and those the user mounted, the
// flags and type name of the volume a path lies on, free space (statfs), and
// mount and unmount events of those volumes posted on the main loop as the
// workspace notifications.
//
// A volume is local when its device is a block device (major number not 0)
// or it is a "fuseblk" file system; removable when the block device (or the
// disk it is a partition of) says so in /sys/dev/block/<major>:<minor>;
// unmountable by the user when mounted below /media/ or /run/media/;
// writable unless mounted "ro".
#pragma once

#include "platform/core/Object.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform {

inline constexpr const char* kWorkspaceDidMountNotification = "NSWorkspaceDidMountNotification";
inline constexpr const char* kWorkspaceDidUnmountNotification = "NSWorkspaceDidUnmountNotification";
inline constexpr const char* kDevicePathKey = "NSDevicePath";
inline constexpr const char* kSystemMountInfoPath = "/proc/self/mountinfo";

// One line of the mount table.
struct MountEntry {
    unsigned major = 0, minor = 0;
    std::string mountPoint;   // unescaped (\040 and the like)
    std::string fsType;
    std::string source;
    bool readOnly = false;   // the mount's own options say "ro"
};

// The entries of the table at the path (the system's by default), in its
// order; empty when it cannot be read.
std::vector<MountEntry> readMountTable(const std::string& mountInfoPath = kSystemMountInfoPath);
bool isLocalVolume(const MountEntry& entry);

struct VolumeFlags {
    bool isLocal = false;
    bool isRemovable = false;
    bool isUnmountable = false;
    bool isWritable = true;
    std::string typeName;
    std::string mountPoint;
};

// The mount points of the local volumes and of the volumes the user
// mounted below /media/ or /run/media/ (whatever their kind), in table order.
std::vector<std::string> mountedLocalVolumePaths(const std::string& mountInfoPath = kSystemMountInfoPath);
// The volume the path lies on (the last mounted entry whose mount point is
// the path or above it); none when the table cannot be read.
std::optional<VolumeFlags> volumeForPath(const std::string& path,
                                         const std::string& mountInfoPath = kSystemMountInfoPath);
// The flags of the volume mounted exactly at the path; none when nothing is.
std::optional<VolumeFlags> volumeMountedAt(const std::string& path,
                                           const std::string& mountInfoPath = kSystemMountInfoPath);

// Free space of the volume a path lies on (statfs).
struct VolumeSpace {
    std::uint32_t blockSize = 0;     // the fundamental block size
    std::uint64_t availBlocks = 0;   // blocks available to a user without privileges
    bool readOnly = false;
};
std::optional<VolumeSpace> volumeSpace(const std::string& path);

// Watches the mount table and posts NSWorkspaceDidMountNotification and
// NSWorkspaceDidUnmountNotification (user information "NSDevicePath": the
// mount point) on the main loop's default notification centre for every
// local volume that appears or goes. The kernel marks the system's table
// (POLLPRI) when it changes; a replaced table (tests) is watched for writes
// and renames through inotify.
class MountWatcher {
public:
    explicit MountWatcher(std::string mountInfoPath = kSystemMountInfoPath);
    ~MountWatcher();   // stops the watching thread
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    // Reads the table again now and posts the differences.
    void checkNow();
    // The local mount points last seen.
    std::vector<std::string> knownMounts() const;

private:
    void watch();
    std::string path_;
    mutable std::mutex mutex_;
    std::set<std::string> known_;
    bool isProc_ = false;
    int tableFd_ = -1;
    int notifyFd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
};

}   // namespace platform

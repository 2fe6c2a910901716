/*
 * Parses the mount table into entries and answers volume questions from them, reading the table
 * again for each question so that no answer comes from a cache. Flags combine the entry with what
 * sysfs says about its device, while free space comes straight from statvfs. The watcher holds the
 * last seen set of mount points behind a mutex. Its thread sleeps in poll, and each wake-up
 * compares a fresh read with that set, then hands the differences to the main loop for posting.
 */
#include "platform/workspace/Volumes.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

// Undoes the octal escapes of the table (\040 for a blank and the like).
std::string unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is kept as it stands. For "a\040b" the
        // digits "040" give 32, a blank, and i skips them, so the result is "a b".
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Compares whole comma-separated items, so "errors=remount-ro" does not count as "ro".
bool hasOption(const std::string& options, const std::string& option) {
    std::stringstream in(options);
    std::string item;
    while (std::getline(in, item, ','))
        if (item == option) return true;
    return false;
}

bool readFlag(const std::string& path) {
    std::ifstream in(path);
    int value = 0;
    // A missing or unreadable file fails the extraction and counts as not set.
    return in >> value && value != 0;
}

bool isRemovableDevice(unsigned major, unsigned minor) {
    const std::string base = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::ifstream own(base + "/removable");
    if (own) return readFlag(base + "/removable");
    // A partition: its disk is the folder above.
    return readFlag(base + "/../removable");
}

bool below(const std::string& path, const std::string& folder) {
    return path.rfind(folder, 0) == 0 && path.size() > folder.size();
}

// Mounted by the user, who may unmount it.
bool userMounted(const MountEntry& entry) {
    return below(entry.mountPoint, "/media/") || below(entry.mountPoint, "/run/media/");
}

VolumeFlags flagsOf(const MountEntry& entry) {
    VolumeFlags flags;
    flags.isLocal = isLocalVolume(entry);
    flags.isRemovable = entry.major != 0 && isRemovableDevice(entry.major, entry.minor);
    flags.isUnmountable = userMounted(entry);
    flags.isWritable = !entry.readOnly;
    flags.typeName = entry.fsType;
    flags.mountPoint = entry.mountPoint;
    return flags;
}

// Whether the path is the mount point or lies below it.
bool liesOn(const std::string& path, const std::string& mountPoint) {
    // The root needs its own case: the test below looks for a slash just after the mount point,
    // which for "/" would be the second character of the path. That same slash test keeps
    // "/media/usb2" from lying on "/media/usb".
    if (mountPoint == "/") return !path.empty() && path.front() == '/';
    return path == mountPoint ||
           (path.rfind(mountPoint, 0) == 0 && path.size() > mountPoint.size() && path[mountPoint.size()] == '/');
}

}   // namespace

std::vector<MountEntry> readMountTable(const std::string& mountInfoPath) {
    std::vector<MountEntry> entries;
    std::ifstream in(mountInfoPath);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string item;
        while (fields >> item) f.push_back(item);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        if (f.size() < 7 || dash + 1 >= f.size()) continue;
        MountEntry entry;
        if (std::sscanf(f[2].c_str(), "%u:%u", &entry.major, &entry.minor) != 2) continue;
        entry.mountPoint = unescape(f[4]);
        entry.readOnly = hasOption(f[5], "ro");
        entry.fsType = f[dash + 1];
        entry.source = dash + 2 < f.size() ? unescape(f[dash + 2]) : std::string();
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool isLocalVolume(const MountEntry& entry) { return entry.major != 0 || entry.fsType == "fuseblk"; }

// A mount point with several mounts stacked on it is listed once for each.
std::vector<std::string> mountedLocalVolumePaths(const std::string& mountInfoPath) {
    std::vector<std::string> paths;
    for (const auto& entry : readMountTable(mountInfoPath))
        if (isLocalVolume(entry) || userMounted(entry)) paths.push_back(entry.mountPoint);
    return paths;
}

std::optional<VolumeFlags> volumeForPath(const std::string& path, const std::string& mountInfoPath) {
    const auto entries = readMountTable(mountInfoPath);
    const MountEntry* best = nullptr;
    // The longest matching mount point wins: "/media/usb/a" matches both "/" and "/media/usb" and
    // gets the latter. With >= a later entry of equal length replaces an earlier one, because it
    // is mounted on top.
    for (const auto& entry : entries)
        if (liesOn(path, entry.mountPoint) && (!best || entry.mountPoint.size() >= best->mountPoint.size()))
            best = &entry;
    if (!best) return std::nullopt;
    return flagsOf(*best);
}

std::optional<VolumeFlags> volumeMountedAt(const std::string& path, const std::string& mountInfoPath) {
    std::optional<VolumeFlags> found;
    for (const auto& entry : readMountTable(mountInfoPath))
        if (entry.mountPoint == path) found = flagsOf(entry);   // the last mount over it is the one seen
    return found;
}

std::optional<VolumeSpace> volumeSpace(const std::string& path) {
    struct statvfs st {};
    if (statvfs(path.c_str(), &st) != 0) return std::nullopt;
    VolumeSpace space;
    // The available blocks are counted in units of f_frsize; f_bsize stands in only when that is
    // zero.
    space.blockSize = static_cast<std::uint32_t>(st.f_frsize ? st.f_frsize : st.f_bsize);
    space.availBlocks = st.f_bavail;
    space.readOnly = (st.f_flag & ST_RDONLY) != 0;
    return space;
}

// ---- watching ------------------------------------------------------------------------

MountWatcher::MountWatcher(std::string mountInfoPath) : path_(std::move(mountInfoPath)) {
    // The watches are set before the table is first read, so that no change
    // after it goes unseen.
    isProc_ = path_.rfind("/proc/", 0) == 0;
    tableFd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    notifyFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notifyFd_ >= 0 && !isProc_) {
        // The folder is watched instead of the file, because a rename over the file would leave a
        // watch on the old one. "/tmp/t/table" gives "/tmp/t", "/table" gives "/", and a bare
        // "table" gives ".".
        const auto slash = path_.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
        inotify_add_watch(notifyFd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE);
    }
    // No lock is needed yet, since the thread that shares this set starts below. Volumes already
    // mounted are recorded here without being announced.
    for (const auto& p : mountedLocalVolumePaths(path_)) known_.insert(p);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    // Started last, because the thread copies the descriptors as it begins.
    if (stopFd_ >= 0) thread_ = std::thread([this] { watch(); });
}

// Writing to the event descriptor wakes the thread from its endless poll. The descriptors are
// closed only after the join, so the thread cannot poll a closed or reused number.
MountWatcher::~MountWatcher() {
    if (stopFd_ >= 0) {
        const std::uint64_t one = 1;
        (void)!write(stopFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (stopFd_ >= 0) close(stopFd_);
    if (tableFd_ >= 0) close(tableFd_);
    if (notifyFd_ >= 0) close(notifyFd_);
}

std::vector<std::string> MountWatcher::knownMounts() const {
    std::lock_guard guard(mutex_);
    return {known_.begin(), known_.end()};
}

// Runs on the watching thread as well as on a caller's. Comparing and replacing the set happen
// under one lock, so two overlapping calls do not both report the same difference.
void MountWatcher::checkNow() {
    std::set<std::string> now;
    for (const auto& p : mountedLocalVolumePaths(path_)) now.insert(p);
    std::vector<std::string> mounted, unmounted;
    {
        std::lock_guard guard(mutex_);
        for (const auto& p : now)
            if (!known_.count(p)) mounted.push_back(p);
        for (const auto& p : known_)
            if (!now.count(p)) unmounted.push_back(p);
        known_ = std::move(now);
    }
    if (mounted.empty() && unmounted.empty()) return;
    auto loop = RunLoop::mainLoop();
    if (!loop) return;
    // The lists are captured by value and the watcher is not captured, so the task can still run
    // after the watcher is gone. Unmounts are posted before mounts.
    loop->post([mounted, unmounted] {
        auto& center = NotificationCenter::defaultCenter();
        for (const auto& p : unmounted)
            center.post(kWorkspaceDidUnmountNotification, nullptr, Value::dictionary({{kDevicePathKey, p}}));
        for (const auto& p : mounted)
            center.post(kWorkspaceDidMountNotification, nullptr, Value::dictionary({{kDevicePathKey, p}}));
    });
}

void MountWatcher::watch() {
    const int tableFd = tableFd_;
    const int notifyFd = notifyFd_;
    const bool isProc = isProc_;
    for (;;) {
        // poll ignores negative descriptors, which switches off the table slot for an ordinary
        // file and the inotify slot if its setup failed.
        pollfd fds[3] = {{stopFd_, POLLIN, 0}, {notifyFd, POLLIN, 0}, {isProc ? tableFd : -1, POLLPRI, 0}};
        const int n = poll(fds, 3, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            char buffer[4096];
            // The events' contents do not matter, since the whole table is compared anyway. The
            // descriptor is non-blocking, so the loop ends once the queue is empty; unread events
            // would wake poll again at once.
            while (read(notifyFd, buffer, sizeof buffer) > 0) {}
        }
        if (fds[2].revents & (POLLPRI | POLLERR)) {
            // The table must be read again for the kernel to clear the mark.
            char buffer[4096];
            lseek(tableFd, 0, SEEK_SET);
            while (read(tableFd, buffer, sizeof buffer) > 0) {}
        }
        // A wake-up that changed nothing is harmless, as only differences are posted.
        checkNow();
    }
}

}   // namespace platform

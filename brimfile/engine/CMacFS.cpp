/*
 * Wraps the local file system for the rest of the program: attributes, names, paths, dates,
 * volumes, and creating, moving and deleting items. Paths are normalised first in many methods,
 * and most lookups use lstat, so a link is usually seen as a link. Walks and removals work on open
 * folder descriptors and names relative to them. Volumes come from the mount table, which is read
 * anew at each lookup. Downloads create a partial file, open and fill it, then rename it over the
 * final name. Failures come back as false, -1 or an error code, and some callers read errno right
 * after.
 */
#include "brimfile/engine/CMacFS.h"

#include "brimfile/engine/TextFromResource.h"

#include "platform/core/FileManager.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TextEncoding.h"
#include "platform/workspace/FinderInfo.h"
#include "platform/workspace/Volumes.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sstream>
#include <unordered_map>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimfile {

// Shared result of MakeSplitPath: index 0 is the item itself and higher indexes climb towards its
// volume. Each successful call overwrites it.
CMacFS::PathLevel CMacFS::sPathInfo[CMacFS::kMaxLevels];

namespace {

constexpr std::int64_t kMacEpochOffset = 2082844800;   // 1904-01-01 to 1970-01-01, in seconds
// Names fetched per pass while a folder is emptied, which bounds the memory used for a folder of
// many items.
constexpr int kItemsPerPass = 16;

// Drops trailing slashes (the root stays "/").
std::string Normal(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string LastComponent(const std::string& path) {
    std::string p = Normal(path);
    if (p == "/") return p;
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// "/a/b/" gives "/a", a top-level item and the root itself give "/", and a name without a slash
// gives an empty string, which RenameItem refuses.
std::string ParentOf(const std::string& path) {
    std::string p = Normal(path);
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

// The root is handled apart, since "/" plus "/" plus "x" would give "//x".
std::string Join(const std::string& folder, const std::string& name) {
    std::string f = Normal(folder);
    return f == "/" ? "/" + name : f + "/" + name;
}

// Copies the whole text or nothing: 8 bytes need a buffer of 9 for the NUL, and with a smaller one
// the buffer stays untouched and the result is false.
bool CopyOut(const std::string& text, char* out, std::size_t size) {
    if (!out || size == 0 || text.size() + 1 > size) return false;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

// Looks at the item itself and not through a link, so a link whose target is gone still counts as
// present.
bool Lstat(const std::string& path, struct stat& st) { return !path.empty() && ::lstat(path.c_str(), &st) == 0; }

// --- volumes ---

// File systems of the kernel's own that hold no user files.
bool IsPseudoFileSystem(const std::string& type) {
    static const char* const kPseudo[] = {
        "proc",   "sysfs",       "devtmpfs", "devpts",  "tmpfs",  "securityfs", "cgroup",   "cgroup2",
        "pstore", "bpf",         "debugfs",  "tracefs", "mqueue", "hugetlbfs",  "configfs", "fusectl",
        "autofs", "binfmt_misc", "efivarfs", "nsfs",    "ramfs",  "rpc_pipefs", "squashfs", "selinuxfs",
        "nfsd",   "overlay",     "devfs",    "ramfs",   "none",
    };
    for (const char* p : kPseudo)
        if (type == p) return true;
    return false;
}

// Places of the system itself, never shown as volumes.
bool IsSystemPlace(const std::string& point) {
    static const char* const kPlaces[] = {"/proc", "/sys", "/dev", "/run", "/snap", "/boot", "/etc", "/var/lib"};
    // Removable disks are mounted below /run/media; without this exception the "/run" entry would
    // hide them.
    if (point.rfind("/run/media/", 0) == 0) return false;
    for (const char* p : kPlaces) {
        std::string place(p);
        // The added slash limits the match to whole components: "/dev/shm" is matched by "/dev",
        // "/devices" is not.
        if (point == place || point.rfind(place + "/", 0) == 0) return true;
    }
    return false;
}

// The mount table a test named instead of the system's ("" for none).
std::string& MountTablePath() {
    static std::string path;
    return path;
}

// Mount points of the volumes, the root first.
std::vector<std::string> VolumePoints() {
    const std::string& table = MountTablePath();
    std::vector<std::string> points;
    // With the system's table the root is put in front here, and the loop skips its "/" entry so
    // that it isn't listed twice. A table named by a test gives no root at all.
    if (table.empty()) points.push_back("/");
    for (const auto& m : platform::readMountTable(table.empty() ? platform::kSystemMountInfoPath : table)) {
        if (m.mountPoint == "/" || IsPseudoFileSystem(m.fsType) || IsSystemPlace(m.mountPoint)) continue;
        struct stat st;
        // A mount point that can't be reached is left out, and so is a single file that something
        // is mounted on.
        if (::stat(m.mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // The same point can stand in the table several times when mounts are stacked on it; it is
        // listed once.
        if (std::find(points.begin(), points.end(), m.mountPoint) == points.end()) points.push_back(m.mountPoint);
    }
    return points;
}

// Whether the path is where a file system is mounted (its parent lies on
// another device), without reading the mount table.
bool MayBeMountPoint(const std::string& path, const struct stat& st) {
    if (path == "/") return true;
    struct stat parent;
    std::string up = ParentOf(path);
    // Doubt counts as true: when the parent can't be examined, GetName goes on to ask the mount
    // table, which decides.
    return up.empty() || ::stat(up.c_str(), &parent) != 0 || parent.st_dev != st.st_dev;
}

std::string VolumeName(const std::string& point) { return point == "/" ? std::string("/") : LastComponent(point); }

// --- removal and walking by descriptor, never through links ---

bool DeleteAt(int dirfd, const std::string& name, bool isFolder) {
    // With AT_REMOVEDIR the call acts as rmdir, so a folder must have been emptied before; without
    // it, a link is removed and not its target.
    return ::unlinkat(dirfd, name.c_str(), isFolder ? AT_REMOVEDIR : 0) == 0;
}

bool MoveAt(int dirfd, const std::string& name, int targetfd) {
    if (::renameat2(dirfd, name.c_str(), targetfd, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two errors mean that the kernel or the file system doesn't know the no-replace flag.
    // Others, such as EEXIST for a taken name or EXDEV for another file system, are final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st;
    if (::fstatat(targetfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return false;   // never replace what is in the target
    return ::renameat(dirfd, name.c_str(), targetfd, name.c_str()) == 0;
}

// Deletes the contents of the open folder depth first or, with a target descriptor, moves its
// direct children there without descending into them. The first item that resists ends the work
// and is reported in failed; what was removed or moved before it stays so.
bool EmptyFolderAt(int dirfd, const std::string& path, FSSpec* failed, int targetfd) {
    std::vector<std::string> names;
    // Each pass either disposes of all the names it read or returns, so the loop ends: 40 items
    // take passes of 16, 16 and 8, and a fourth finds the folder empty.
    for (;;) {
        // A new pass over the folder each time, since it changes.
        if (!CMacFS::ReadNamesAt(dirfd, names, kItemsPerPass) || names.empty()) return true;
        for (const auto& name : names) {
            std::string itemPath = Join(path, name);
            if (targetfd >= 0) {
                if (!MoveAt(dirfd, name, targetfd)) {
                    if (failed) *failed = FSSpec(itemPath);
                    return false;
                }
                continue;
            }
            struct stat st;
            // An item that can't be examined is treated as no folder, and the unlink below then
            // decides whether it goes.
            bool isFolder = ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            if (isFolder) {
                // O_NOFOLLOW makes the open fail if a link has taken the folder's place since the
                // check, so the descent doesn't go through it.
                int sub = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) {
                    if (failed) *failed = FSSpec(itemPath);
                    return false;
                }
                // Only the deleting mode gets this far, as moves end with the continue above;
                // hence no target is passed down.
                bool emptied = EmptyFolderAt(sub, itemPath, failed, -1);
                ::close(sub);
                if (!emptied) return false;
            }
            if (!DeleteAt(dirfd, name, isFolder)) {
                if (failed) *failed = FSSpec(itemPath);
                return false;
            }
        }
    }
}

// Only an absolute value is taken; an unset, empty or relative variable gives the fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value == '/' ? std::string(value) : fallback;
}

}   // namespace

// --- attributes and sizes ---

bool CMacFS::IsFolder(const FSSpec& spec) {
    struct stat st;
    return Lstat(spec.path, st) && S_ISDIR(st.st_mode);
}

bool CMacFS::GetAttrNameSize(const FSSpec& spec, std::uint32_t& attributes, char* name, std::size_t nameSize,
                             std::uint64_t& size) {
    // Cleared before the lookup, so that an item that can't be examined leaves zeros and not the
    // caller's old values.
    attributes = 0;
    size = 0;
    struct stat st;
    if (!Lstat(spec.path, st)) return false;
    if (S_ISDIR(st.st_mode)) {
        attributes = kAttrFolder;
    } else {
        if (S_ISLNK(st.st_mode)) {
            attributes = kAttrLink;
            struct stat target;
            // A link to a folder carries both flags, so that callers can tell it from a real
            // folder. A link to a file, or to nothing, carries kAttrLink alone.
            if (::stat(spec.path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) attributes |= kAttrFolder;
        }
        // For a link this is the length of the path stored in it, not the size of what it leads
        // to.
        size = static_cast<std::uint64_t>(st.st_size);
    }
    return GetName(spec, name, nameSize);
}

bool CMacFS::GetSize(const FSSpec& spec, std::uint64_t& size) {
    struct stat st;
    if (!Lstat(spec.path, st)) return false;
    // A folder's st_size only describes its own directory data, not its contents, so folders count
    // as 0.
    size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool CMacFS::GetModificationTime(const FSSpec& spec, UTCDateTime& time) {
    struct stat st;
    // Unlike GetSize this follows a link and gives the target's time; a link that leads nowhere
    // gives false and leaves time as it was.
    if (spec.path.empty() || ::stat(spec.path.c_str(), &st) != 0) return false;
    time = UTCFromUnixTime(static_cast<std::int64_t>(st.st_mtime));
    return true;
}

bool CMacFS::SetAttr(const FSRef& ref, mode_t mode) {
    // The mask drops the file type bits, so a whole st_mode may be passed: 0100644 becomes 0644. A
    // link is followed, and its target gets the mode.
    return !ref.path.empty() && ::chmod(ref.path.c_str(), mode & 07777) == 0;
}

// Locked means that the immutable flag is set on the inode. Whatever prevents reading it, such as
// a file that may not be opened or a file system without such flags, counts as not locked.
bool CMacFS::IsLocked(const FSSpec& spec) {
    struct stat st;
    // Devices, FIFOs and sockets are turned away before the open, since opening a device can have
    // effects of its own.
    if (!Lstat(spec.path, st) || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return false;
    int fd = ::open(spec.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    int flags = 0;
    bool locked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0;
    ::close(fd);
    return locked;
}

// --- names and paths ---

bool CMacFS::GetName(const FSSpec& spec, char* name, std::size_t nameSize) {
    struct stat st;
    if (!Lstat(spec.path, st)) return false;
    std::string path = Normal(spec.path);
    // The device comparison comes first because it is cheap: an ordinary item differs from no
    // parent device and spares the reading of the mount table in VolumeOf.
    bool isVolume = MayBeMountPoint(path, st) && path == CMacFS::VolumeOf(path);
    std::string fileName = isVolume ? VolumeName(path) : LastComponent(path);
    // The limit counts bytes, not characters; a longer name is refused and not cut.
    if (fileName.size() > 255) return false;
    return CopyOut(fileName, name, nameSize);
}

bool CMacFS::GetParent(const FSSpec& spec, FSSpec& parent) {
    struct stat st;
    std::string path = Normal(spec.path);
    // Lstat refuses an empty path, so it must stand before the call of front(). The root has no
    // parent, and a relative path is not accepted.
    if (!Lstat(path, st) || path == "/" || path.front() != '/') return false;
    parent = FSSpec(ParentOf(path));
    return true;
}

// Links are not resolved here: the item must exist, and its path is returned without trailing
// slashes.
bool CMacFS::GetRealPath(const FSRef& ref, char* buffer, std::size_t size) {
    struct stat st;
    if (!Lstat(ref.path, st)) return false;
    return CopyOut(Normal(ref.path), buffer, size);
}

bool CMacFS::GetRealFileName(const FSSpec& spec, char* name, std::size_t nameSize) {
    struct stat st;
    std::string path = Normal(spec.path);
    if (path.size() > 2047 || !Lstat(path, st)) return false;
    std::string fileName = LastComponent(path);
    // The name is given with accents as combining marks after their letters, the reverse of
    // GetUniFileName. Bytes that are no UTF-8 can't be converted and pass as they are.
    if (!platform::TextEncoding::isValidUTF8(fileName)) return CopyOut(fileName, name, nameSize);
    return CopyOut(platform::TextEncoding::decomposeUnicode(fileName), name, nameSize);
}

bool CMacFS::MakePath(const FSRef& ref, char* buffer, std::size_t size) {
    return MakePath(FSSpec(ref.path), buffer, size);
}

// Builds the volume's name, a colon and the names below it: with a volume at /media/disk,
// /media/disk/a/b becomes "disk:a/b", and /a/b on the root volume becomes "/:a/b".
bool CMacFS::MakePath(const FSSpec& spec, char* buffer, std::size_t size) {
    struct stat st;
    std::string path = Normal(spec.path);
    if (!buffer || size == 0 || path.empty() || path.front() != '/' || !Lstat(path, st)) return false;
    std::string volume = VolumeOf(path);
    std::vector<std::string> names;
    // One more than the volume's length also skips the slash behind it. For the volume itself that
    // would lie past the end, where substr throws, hence the minimum.
    std::string rest = volume == "/" ? path.substr(1) : path.substr(std::min(path.size(), volume.size() + 1));
    std::size_t start = 0;
    while (start < rest.size()) {
        auto slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        // Empty pieces between doubled slashes are passed over.
        if (slash > start) names.push_back(rest.substr(start, slash - start));
        start = slash + 1;
    }
    // One level is kept for the volume; when there are too many names, the deepest ones are
    // dropped.
    if (names.size() + 1 > static_cast<std::size_t>(kMaxLevels)) names.resize(kMaxLevels - 1);
    std::string text = VolumeName(volume) + ":";
    if (text.size() + 1 > size) return false;
    bool first = true;
    for (const auto& n : names) {
        const std::string& name = n;
        // Counts the separator, if one is due, the name and the NUL. The first name that doesn't
        // fit ends the text, so a small buffer gets a path cut between names, and the result is
        // still true.
        std::size_t needed = text.size() + (first ? 0 : 1) + name.size() + 1;
        if (needed > size) break;
        if (!first) text += '/';
        text += name;
        first = false;
    }
    return CopyOut(text, buffer, size);
}

// Climbs from the item to its volume and fills one level per step: /home/u/x on the root volume
// gives "x", "u", "home" and "/", with a count of 4.
bool CMacFS::MakeSplitPath(const FSRef& ref, int& count, bool namesOnly) {
    assert(platform::RunLoop::isMainThread() && "sPathInfo is filled on the main thread only");
    struct stat st;
    std::string path = Normal(ref.path);
    // A refused path returns before the shared levels are touched, so the result of the previous
    // call stays readable.
    if (path.empty() || path.front() != '/' || !Lstat(path, st)) return false;
    // All levels are cleared, since a shorter path would otherwise leave names and specs of the
    // last one behind it.
    for (auto& level : sPathInfo) {
        level.name = "";
        level.spec.reset();
    }
    std::string volume = VolumeOf(path);
    int n = 0;
    std::string current = path;
    for (; n < kMaxLevels; ++n) {
        bool isRoot = current == volume || current == "/";
        std::string fileName = isRoot ? VolumeName(current) : LastComponent(current);
        sPathInfo[n].name = fileName.c_str();
        if (!namesOnly) sPathInfo[n].spec = std::make_unique<FSSpec>(current);
        if (isRoot) {
            // The break skips the loop's own increment, so the volume's level is counted here.
            ++n;
            break;
        }
        current = ParentOf(current);
    }
    count = n;
    return true;
}

bool CMacFS::MakeMacPath(const FSSpec* spec, YString& out) {
    if (!spec) return false;
    // For the two special volume references the path plays no part; an ordinary spec without a
    // path is shown as "?".
    if (spec->vRefNum == FSSpec::kVolumeList) {
        out = TextFromResource("MsgDisksView");
        return true;
    }
    if (spec->vRefNum == FSSpec::kNone) {
        out = "";
        return true;
    }
    std::string path = Normal(spec->path);
    if (path.empty()) {
        out = "?";
        return true;
    }
    // The folder as a Linux user reads it: its whole path.
    out = path.c_str();
    return true;
}

// --- Unicode and text ---

bool CMacFS::UniStr255ToC(const HFSUniStr255& name, char* out, std::size_t outSize) {
    // The length is limited before the units are read, so that a wrong count can't carry the read
    // beyond 255 of them.
    std::size_t length = name.length > 255 ? 255 : name.length;
    std::u16string units(reinterpret_cast<const char16_t*>(name.unicode), length);
    auto text = platform::TextEncoding::utf8FromUTF16(units);
    // One UTF-16 unit can take three bytes in UTF-8, so even 100 units may exceed the 255 bytes a
    // file name can have. Such a name is refused, because a cut one would mean another file.
    if (!text || text->size() > 255) return false;
    return CopyOut(*text, out, outSize);
}

bool CMacFS::CToUniStr255(const char* text, HFSUniStr255& out) {
    if (!text) return false;
    auto converted = platform::TextEncoding::utf16FromUTF8(text);
    if (!converted) return false;
    const std::u16string& units = *converted;
    // In this direction an overlong text is cut to 255 units and the call still succeeds, whereas
    // UniStr255ToC refuses.
    std::size_t n = units.size() > 255 ? 255 : units.size();
    out.length = static_cast<std::uint16_t>(n);
    for (std::size_t i = 0; i < n; ++i) out.unicode[i] = units[i];
    return true;
}

bool CMacFS::PasToUniStr255(const unsigned char* pascalText, HFSUniStr255& out) {
    if (!pascalText) return false;
    // The first byte holds the length, so 3, 'a', 'b', 'c' gives "abc" and no NUL is needed behind
    // it.
    std::string text(reinterpret_cast<const char*>(pascalText + 1), pascalText[0]);
    return CToUniStr255(text.c_str(), out);
}

bool CMacFS::GetUniFileName(const char* remoteName, char* out, std::size_t outSize) {
    if (!remoteName) return false;
    // A server's UTF-8 name, perhaps with its accents as combining marks
    // after their letters (the decomposed form): the composed form, as the
    // local file system and the lists spell it. Bytes that are no UTF-8
    // stay as they are.
    std::string bytes(remoteName);
    // Plain ASCII, most names of most listings, is its own composed form.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return CopyOut(bytes, out, outSize);
    if (!platform::TextEncoding::isValidUTF8(bytes)) return CopyOut(bytes, out, outSize);
    return CopyOut(platform::TextEncoding::composeUnicode(bytes), out, outSize);
}

// --- dates ---

UTCDateTime CMacFS::UTCFromUnixTime(std::int64_t seconds) {
    UTCDateTime t;
    std::int64_t mac = seconds + kMacEpochOffset;
    // The result holds 48 bits, split into 16 high and 32 low ones. Unix time 0 gives high 0 and
    // low 2082844800; Unix time 2212122496 is the first with high 1 and low 0. A time outside the
    // range gives a default UTCDateTime.
    if (mac <= 0 || mac >= (std::int64_t(1) << 48)) return t;
    t.highSeconds = static_cast<std::uint16_t>(mac >> 32);
    t.lowSeconds = static_cast<std::uint32_t>(mac & 0xFFFFFFFF);
    return t;
}

// A date with both halves zero would give -2082844800, a time in 1904, so LocalText asks
// UTCDateTimeOK first.
std::int64_t CMacFS::UnixTimeFromUTC(const UTCDateTime& time) { return UTCToLocSec(time) - kMacEpochOffset; }

namespace {

// The local start of a day and whether the clock keeps to 24 hours on it,
// for the days a thread converted last: the system's conversion of a local
// time reads the zone's file again each time, which a listing of many
// lines would do for every line.
struct LocalDay {
    int year = 0, month = 0, day = 0;
    std::time_t start = 0;
    // True only for a valid day that begins at 00:00 and lasts 86400 seconds; start may be used
    // only then.
    bool plain = false;
};

bool StartOfDay(int year, int month, int day, std::time_t& start) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // A negative value lets mktime find out whether summer time applies on that day.
    tm.tm_isdst = -1;
    start = std::mktime(&tm);
    // mktime writes the normalised time back into tm. Where the clock skips midnight for summer
    // time, the hour is no longer 0 and the day is not taken as plain.
    return start != static_cast<std::time_t>(-1) && tm.tm_hour == 0 && tm.tm_min == 0;
}

const LocalDay& DayOf(int year, int month, int day) {
    thread_local std::unordered_map<int, LocalDay> days;
    // Packs the date into one number, with 4 bits for the month and 5 for the day: 15 March 2024
    // gives (2024 * 16 + 3) * 32 + 15 = 1036399.
    const int key = (year * 16 + month) * 32 + day;
    if (auto found = days.find(key); found != days.end()) return found->second;
    // Dropped as a whole when full, which keeps the map small without tracking the age of entries.
    // A returned reference therefore holds only until a later call on the same thread, and callers
    // should use it at once.
    if (days.size() >= 4096) days.clear();
    LocalDay made{year, month, day, 0, false};
    std::time_t next = 0;
    // The start of the next day comes from day + 1, which mktime carries over: 32 January becomes
    // 1 February. A day with a clock change has 23 or 25 hours, fails the comparison with 86400
    // and is converted the slow way.
    made.plain = month >= 1 && month <= 12 && day >= 1 && day <= 31 && StartOfDay(year, month, day, made.start) &&
                 StartOfDay(year, month, day + 1, next) && next - made.start == 86400;
    return days.emplace(key, made).first->second;
}

}   // namespace

UTCDateTime CMacFS::FTimeToUTC(const FTIME_T& time) {
    int year = time.year;
    // Short years are completed: 24 becomes 2024, 99 becomes 1999, and a count from 1900 such as
    // 124 becomes 2024. Years from 1900 on stay.
    if (year < 50)
        year += 2000;
    else if (year < 1900)
        year += 1900;
    // On a plain day adding up the seconds gives what mktime would, without its cost. Hour 24 is
    // let in: 24:00 is 86400 seconds after the start, the midnight that begins the next day.
    if (time.hour >= 0 && time.hour <= 24 && time.minute >= 0 && time.minute < 60 && time.second >= 0 &&
        time.second < 60) {
        const LocalDay& day = DayOf(year, time.month, time.day);
        if (day.plain)
            return UTCFromUnixTime(static_cast<std::int64_t>(day.start) + time.hour * 3600 + time.minute * 60 +
                                   time.second);
    }
    // Days with a clock change and values out of range get here; mktime applies the zone's rules
    // and carries excess values over.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return UTCDateTime{};
    return UTCFromUnixTime(static_cast<std::int64_t>(t));
}

// Joins the two halves into seconds since 1904. No time zone is applied, whatever the name
// suggests.
std::int64_t CMacFS::UTCToLocSec(const UTCDateTime& time) {
    return (static_cast<std::int64_t>(time.highSeconds) << 32) | time.lowSeconds;
}

// Both halves zero stand for "no date"; callers test this before they convert or show a date.
bool CMacFS::UTCDateTimeOK(const UTCDateTime& time) { return time.highSeconds != 0 || time.lowSeconds != 0; }

namespace {
int LocalText(const UTCDateTime& time, char* out, std::size_t outSize, const char* format, std::size_t blanks) {
    if (!out || outSize == 0) return -1;
    // Blanks go in first, so an unset date shows as an empty column of the usual width with result
    // 0, and a later failure still leaves a terminated text.
    std::string placeholder(std::min(blanks, outSize - 1), ' ');
    std::memcpy(out, placeholder.c_str(), placeholder.size() + 1);
    if (!CMacFS::UTCDateTimeOK(time)) return 0;
    std::time_t t = static_cast<std::time_t>(CMacFS::UnixTimeFromUTC(time));
    std::tm local{};
    if (!::localtime_r(&t, &local)) return -1;
    char text[128];
    std::size_t n = std::strftime(text, sizeof text, format, &local);
    // strftime returns 0 when the text doesn't fit its buffer, whose content is then undefined.
    if (n == 0) return -1;
    std::string shown(text, n);
    if (shown.size() + 1 > outSize) shown.resize(outSize - 1);
    std::memcpy(out, shown.c_str(), shown.size() + 1);
    return 0;
}
}   // namespace

int CMacFS::UTCDateToString(const UTCDateTime& time, char* out, std::size_t outSize, int form) {
    // A form that is neither long nor abbreviated gives the short one: 9 March 2024 becomes
    // "3/9/24". The "-" in the format drops the leading zero and is an extension of the C library.
    const char* format = form == kLongDate ? "%A, %B %-d, %Y" : form == kAbbrevDate ? "%a, %b %-d, %Y" : "%-m/%-d/%y";
    return LocalText(time, out, outSize, format, 8);
}

int CMacFS::UTCTimeToString(const UTCDateTime& time, char* out, std::size_t outSize, bool withSeconds) {
    return LocalText(time, out, outSize, withSeconds ? "%H:%M:%S" : "%H:%M", withSeconds ? 8 : 5);
}

// --- files ---

bool CMacFS::FSWrite(int fileRef, long count, const void* buffer, long* written) {
    long done = 0;
    const char* p = static_cast<const char*>(buffer);
    // write may take fewer bytes than it was given, so the loop goes on behind what is done. An
    // interrupted call is repeated; another error ends it, and written then tells how much got
    // through.
    while (done < count) {
        ssize_t n = ::write(fileRef, p + done, static_cast<std::size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Without progress the loop would spin for good.
        if (n == 0) break;
        done += n;
    }
    if (written) *written = done;
    return done == count;
}

// Empties the folder, by deleting its contents or by moving its direct children into the target. A
// folder that could be opened stays behind, empty, when the call succeeds.
bool CMacFS::RemoveDirectory(const FSSpec& folder, FSSpec* failed, const FSRef* target) {
    std::string path = Normal(folder.path);
    if (path.empty()) return false;
    int targetfd = -1;
    // The target is opened first, so a missing one is noticed before anything has been moved.
    if (target) {
        targetfd = ::open(target->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (targetfd < 0) return false;
    }
    // The folder itself is never taken through a link.
    int dirfd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirfd < 0) {
        if (targetfd >= 0) {
            ::close(targetfd);
            return false;
        }
        // What can't be opened as a folder is removed as a single item: a link or a file goes
        // itself, and a folder without read permission goes only if it is empty. With a target
        // nothing is deleted, as the branch above returns.
        return DeleteItem(FSSpec(path));
    }
    bool ok = EmptyFolderAt(dirfd, path, failed, targetfd);
    ::close(dirfd);
    if (targetfd >= 0) ::close(targetfd);
    return ok;
}

// The longest mount point that contains the path wins: with /media/a and /media/a/b mounted,
// /media/a/b/c belongs to /media/a/b. Only the text is compared, so links in the path are not
// resolved.
std::string CMacFS::VolumeOf(const std::string& path) {
    std::string p = Normal(path);
    std::string best = "/";
    for (const auto& point : VolumePoints()) {
        if (point == "/") continue;
        if ((p == point || p.rfind(point + "/", 0) == 0) && point.size() > best.size()) best = point;
    }
    return best;
}

// An empty path goes back to the system's table. No lock guards the string, so it has to be set
// while no other thread looks up volumes.
void CMacFS::SetMountTable(const std::string& mountInfoPath) { MountTablePath() = mountInfoPath; }

bool CMacFS::GetAllMountedVolumes(CFileInfoList& list) {
    list.RemoveAll();
    for (const auto& point : VolumePoints()) {
        std::string name = VolumeName(point);
        // Volumes whose name starts with a dot are treated as hidden and not listed.
        if (name.empty() || name.front() == '.') continue;
        struct stat st;
        UTCDateTime modified;
        // When the volume can't be examined it is still listed, with the date left at its default.
        if (::stat(point.c_str(), &st) == 0) modified = UTCFromUnixTime(static_cast<std::int64_t>(st.st_mtime));
        FSSpec spec(point);
        if (!list.Add(std::make_shared<FileInfoClass>(&spec, name.c_str(), 0, kAttrFolder | kAttrVolume, &modified)))
            return false;
    }
    return true;
}

// --- primitives for the transfers ---

bool CMacFS::IsSafeName(const char* name) {
    if (!name || !*name) return false;
    // These two would make MakeChildSpec name the folder itself or its parent instead of a child.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strchr(name, '/') == nullptr;
}

// Only puts the path together; nothing on the disk is looked at, so the child need not exist yet.
bool CMacFS::MakeChildSpec(const FSSpec& folder, const char* fileName, FSSpec& out) {
    if (!IsSafeName(fileName) || folder.path.empty()) return false;
    out = FSSpec(Join(folder.path, fileName));
    return true;
}

bool CMacFS::Exists(const FSSpec& spec, bool* isFolder) {
    struct stat st;
    if (!Lstat(spec.path, st)) return false;
    // A link to a folder gives false here, unlike the folder flag of GetAttrNameSize. When the
    // item is missing, the caller's variable is left alone.
    if (isFolder) *isFolder = S_ISDIR(st.st_mode);
    return true;
}

bool CMacFS::IsPlainFile(const FSSpec& spec) {
    struct stat st;
    return Lstat(spec.path, st) && S_ISREG(st.st_mode);
}

bool CMacFS::MakeFSRef(const FSSpec& spec, FSRef& out) {
    if (!Exists(spec)) return false;
    out = FSRef(Normal(spec.path));
    return true;
}

bool CMacFS::CreateFile(const FSSpec& spec) {
    // O_EXCL makes the check for an existing item and the creation one step, so two callers can't
    // both get the same name. CreatePartialFile reads errno after a failure, so nothing may change
    // it on that way out.
    int fd = ::open(spec.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool CMacFS::CreateFolder(const FSSpec& spec) { return !spec.path.empty() && ::mkdir(spec.path.c_str(), 0777) == 0; }

namespace {
// Opens a file without ever blocking in open (a FIFO would wait for its
// other end for good): anything that `accepted` refuses is closed again and
// refused with EINVAL, and the descriptor is made blocking again.
int OpenWithoutWaiting(const std::string& path, int flags, bool (*accepted)(mode_t)) {
    if (path.empty()) return -1;
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // The test is made on the open descriptor and not on the path, so it holds for the very item
    // that will be read or written.
    const bool ok = ::fstat(fd, &st) == 0 && accepted(st.st_mode);
    const int status = ok ? ::fcntl(fd, F_GETFL) : -1;
    if (!ok || status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        // Kept aside because close may overwrite errno, which callers read to learn the cause.
        int reason = ok ? errno : EINVAL;
        ::close(fd);
        errno = reason;
        return -1;
    }
    return fd;
}

bool IsRegular(mode_t mode) { return S_ISREG(mode); }
// What a download may write into: a regular file, or a device such as
// /dev/null; never a FIFO or a socket, whose other end decides when a write
// ends.
bool IsWritable(mode_t mode) { return S_ISREG(mode) || S_ISCHR(mode); }
}   // namespace

int CMacFS::OpenForWriting(const FSSpec& spec) {
    // There is no O_CREAT, so the file must have been made before, by CreateFile or
    // CreatePartialFile. A link as the last component is refused.
    int fd = OpenWithoutWaiting(spec.path, O_WRONLY | O_NOFOLLOW, IsWritable);
    if (fd < 0) return -1;
    // Emptied only when it holds something: truncating a file that is empty
    // already (one just made for the download) would make some file systems
    // write all of it out when it is closed.
    struct stat st {};
    // Only a regular file is emptied; a device has no length to cut.
    if (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && st.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
        int reason = errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    return fd;
}

// Here links are followed, unlike in OpenForWriting, and devices are refused: only a regular file
// has an end that a transfer can count on.
int CMacFS::OpenForReading(const FSSpec& spec) { return OpenWithoutWaiting(spec.path, O_RDONLY, IsRegular); }

// Makes one read and repeats it only when a signal interrupted it. The count can be smaller than
// asked for, 0 is the end of the file and -1 a failure, so callers loop until 0.
long CMacFS::FSRead(int fileRef, long count, void* buffer) {
    for (;;) {
        ssize_t n = ::read(fileRef, buffer, static_cast<std::size_t>(count));
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : static_cast<long>(n);
    }
}

void CMacFS::CloseFile(int fileRef) {
    if (fileRef >= 0) ::close(fileRef);
}

bool CMacFS::DeleteItem(const FSSpec& spec) {
    struct stat st;
    if (!Lstat(spec.path, st)) return false;
    // A folder goes only when it is empty. A link falls through to unlink, which removes the link
    // and leaves its target.
    if (S_ISDIR(st.st_mode)) return ::rmdir(spec.path.c_str()) == 0;
    return ::unlink(spec.path.c_str()) == 0;
}

bool CMacFS::CreatePartialFile(const FSSpec& file, FSSpec& out) {
    if (file.path.empty()) return false;
    // Keeps the last slash, so the partial file lies beside the final one: a rename can't cross
    // file systems. Without a slash, npos + 1 wraps to 0 and the folder part is empty.
    std::string folder = file.path.substr(0, file.path.find_last_of('/') + 1);
    std::string name = LastComponent(file.path);
    // A hidden name that tells what it is: "." + name + ".part", numbered
    // when it is taken, cut to the longest name a folder holds.
    for (int n = 1; n < 1000; ++n) {
        // For "a.txt" the first try is ".a.txt.part", the second ".a.txt-2.part", up to number
        // 999.
        std::string suffix = n == 1 ? ".part" : "-" + std::to_string(n) + ".part";
        // The 1 is for the leading dot: with a NAME_MAX of 255 and the suffix ".part", 249 bytes
        // of the name are kept.
        std::string base = name.substr(0, std::min(name.size(), std::size_t(NAME_MAX) - 1 - suffix.size()));
        FSSpec candidate(folder + "." + base + suffix);
        if (CreateFile(candidate)) {
            out = candidate;
            return true;
        }
        // Only a taken name is worth another number; a missing permission or a full disk would
        // fail for each of them.
        if (errno != EEXIST) return false;
    }
    return false;
}

bool CMacFS::ReplaceItem(const FSSpec& from, const FSSpec& to) {
    // rename puts the new file in place in one step, so others see either the old file or the
    // whole new one. Both paths must lie on the same file system.
    return !from.path.empty() && !to.path.empty() && ::rename(from.path.c_str(), to.path.c_str()) == 0;
}

bool CMacFS::SetModificationTime(const FSSpec& spec, std::int64_t seconds) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;   // the access time stays
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    // A link's own time is set and not its target's, whereas GetModificationTime reads through a
    // link.
    return !spec.path.empty() && ::utimensat(AT_FDCWD, spec.path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool CMacFS::IsSafeFileName(const std::string& fileName) {
    // The set is built with an explicit length of 2, as the NUL would otherwise end it after the
    // slash. A NUL inside the name must be refused because c_str() would pass on only the part
    // before it.
    return !fileName.empty() && fileName != "." && fileName != ".." &&
           fileName.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

namespace {
int LocalError(int error) {
    // Renaming onto a folder that has contents may report ENOTEMPTY instead of EEXIST; both mean
    // that the name is taken.
    if (error == EEXIST || error == ENOTEMPTY) return CMacFS::kDupNameErr;
    if (error == EACCES || error == EPERM) return CMacFS::kAccessErr;
    return CMacFS::kOtherErr;
}
}   // namespace

int CMacFS::RenameItem(const FSSpec& spec, const std::string& newFileName, FSSpec* renamed) {
    std::string path = Normal(spec.path);
    std::string parent = ParentOf(path);
    // A path without a slash has an empty parent and is refused, since the new name could not be
    // placed beside it.
    if (!IsSafeFileName(newFileName) || path.empty() || parent.empty()) return kOtherErr;
    std::string target = Join(parent, newFileName);
    // An unchanged name succeeds without touching the disk.
    if (target == path) {
        if (renamed) *renamed = FSSpec(target);
        return kNoErr;
    }
    // Never replaces: a plain rename would silently take the other item's place.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return LocalError(errno);
        // A file system without the no-replace flag.
        struct stat st;
        // lstat also finds a link that leads nowhere, which a plain rename would replace.
        if (::lstat(target.c_str(), &st) == 0) return kDupNameErr;
        if (::rename(path.c_str(), target.c_str()) != 0) return LocalError(errno);
    }
    if (renamed) *renamed = FSSpec(target);
    return kNoErr;
}

int CMacFS::MakeFolder(const FSSpec& folder, const std::string& fileName, FSSpec* made) {
    std::string path = Normal(folder.path);
    if (!IsSafeFileName(fileName) || path.empty()) return kOtherErr;
    std::string target = Join(path, fileName);
    // mkdir doesn't replace anything: a file, folder or link of that name gives EEXIST and so
    // kDupNameErr.
    if (::mkdir(target.c_str(), 0777) != 0) return LocalError(errno);
    if (made) *made = FSSpec(target);
    return kNoErr;
}

bool CMacFS::ResolveAlias(const FSSpec& spec, FSSpec& target, bool* isFolder) {
    struct stat st;
    if (!Lstat(spec.path, st) || !S_ISLNK(st.st_mode)) return false;
    // Follows a whole chain of links to the final item and fails when the chain is broken or runs
    // in a circle. The text is allocated by the C library and must be freed here.
    char* resolved = ::realpath(spec.path.c_str(), nullptr);
    if (!resolved) return false;
    target = FSSpec(resolved);
    std::free(resolved);
    if (isFolder) *isFolder = IsFolder(target);
    return true;
}

bool CMacFS::ReadNamesAt(int dirfd, std::vector<std::string>& names, std::size_t limit) {
    names.clear();
    // closedir also closes the descriptor it works on, so it gets a duplicate and the caller's
    // stays open. Both share one read position, which is why the folder is rewound before reading;
    // without that a second pass would start where the last one ended.
    int copy = ::dup(dirfd);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    // Names come in the order of the file system, unsorted, and "." and ".." don't count towards
    // the limit.
    while (names.size() < limit) {
        dirent* entry = ::readdir(dir);
        if (!entry) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return true;
}

bool CMacFS::ReadFolder(const FSSpec& folder, std::vector<CatalogItem>& items) {
    items.clear();
    std::string path = Normal(folder.path);
    // A link to a folder is followed here, unlike in OpenFolderAt, so a linked folder can be
    // listed by its path.
    int dirfd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return false;
    bool ok = ReadItemsAt(dirfd, items, path);
    ::close(dirfd);
    return ok;
}

bool CMacFS::ReadItemsAt(int dirfd, std::vector<CatalogItem>& items, const std::string& folderPath) {
    items.clear();
    std::vector<std::string> names;
    if (!ReadNamesAt(dirfd, names)) return false;
    for (auto& name : names) {
        CatalogItem item;
        item.fileName = std::move(name);
        // Without a folder path the spec stays unset, and the item can be reached only by its name
        // relative to the descriptor.
        if (!folderPath.empty()) item.spec = FSSpec(Join(folderPath, item.fileName));
        struct stat st;
        // An item that vanished after its name was read stays in the list with known unset, so
        // callers must check known before they trust the other fields.
        if (::fstatat(dirfd, item.fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            item.known = true;
            item.isFolder = S_ISDIR(st.st_mode);
            item.isLink = S_ISLNK(st.st_mode);
            item.isRegular = S_ISREG(st.st_mode);
            item.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
            item.mode = st.st_mode;
            item.device = st.st_dev;
        }
        items.push_back(std::move(item));
    }
    return true;
}

int CMacFS::OpenFolder(const FSSpec& folder) { return ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Refuses a link, so a walk that descends with this call stays inside the tree it started in. The
// caller closes the descriptor, as with OpenFolder.
int CMacFS::OpenFolderAt(int dirfd, const std::string& fileName) {
    return ::openat(dirfd, fileName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool CMacFS::SetModeAt(int dirfd, const std::string& fileName, mode_t mode) {
    // With 0 as the flags a link is followed and its target gets the mode; the mask drops the file
    // type bits, as in SetAttr.
    return ::fchmodat(dirfd, fileName.c_str(), mode & 07777, 0) == 0;
}

bool CMacFS::SetFolderMode(int dirfd, mode_t mode) { return ::fchmod(dirfd, mode & 07777) == 0; }

// Lets a walk compare devices and notice that it has crossed into another mounted volume; 0 stands
// for a failure.
dev_t CMacFS::DeviceOf(int dirfd) {
    struct stat st;
    return ::fstat(dirfd, &st) == 0 ? st.st_dev : 0;
}

bool CMacFS::SetTypeCreator(const FSSpec& spec, std::uint32_t type, std::uint32_t creator) {
    platform::FinderInfo info{};
    // The other fields of the Finder information (flags) are kept.
    if (spec.path.empty() || platform::readFinderInfo(spec.path, info) != 0) return false;
    platform::setFinderInfoType(info, type);
    platform::setFinderInfoCreator(info, creator);
    return platform::writeFinderInfo(spec.path, info) == 0;
}

bool CMacFS::GetTypeCreator(const FSSpec& spec, std::uint32_t& type, std::uint32_t& creator) {
    platform::FinderInfo info{};
    // When the information can't be read, type and creator keep the caller's values.
    if (spec.path.empty() || platform::readFinderInfo(spec.path, info) != 0) return false;
    type = platform::finderInfoType(info);
    creator = platform::finderInfoCreator(info);
    return true;
}

namespace {

// The program's private folder: "Brimfile" in $XDG_RUNTIME_DIR, else in
// $XDG_CACHE_HOME (~/.cache). It must be a real folder (never a link) owned
// by us, and it gets mode 0700; otherwise there is none. The check and the
// mode change go through one descriptor of the folder itself.
bool PrivateFolder(bool create, FSSpec& out) {
    std::string base = EnvOr("XDG_RUNTIME_DIR", "");
    if (base.empty()) base = EnvOr("XDG_CACHE_HOME", Join(platform::FileManager::homeDirectory(), ".cache"));
    if (base.empty() || base[0] != '/') return false;
    const std::string path = Join(base, "Brimfile");
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Only a missing folder is created. A link or a file in its place fails with another error and
    // is refused below.
    if (fd < 0 && errno == ENOENT && create) {
        struct stat baseInfo;
        if (::stat(base.c_str(), &baseInfo) != 0 && !platform::FileManager::createDirectory(base, 0700, true))
            return false;
        // EEXIST means that another process made the folder in the meantime; it is then opened and
        // examined like one that was there before.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return false;
    struct stat st;
    // The owner is checked before the mode, so the mode is changed only on a folder of our own,
    // and only when it isn't 0700 already.
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
              ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    if (!ok) return false;
    out = FSSpec(Normal(path));
    return true;
}

}   // namespace

bool CMacFS::FindFolder(EFolderKind kind, bool create, FSSpec& out) {
    std::string home = platform::FileManager::homeDirectory();
    std::string path;
    switch (kind) {
    case kPreferencesFolder: path = EnvOr("XDG_CONFIG_HOME", Join(home, ".config")); break;
    case kTemporaryItemsFolder: return PrivateFolder(create, out);
    case kTrashFolder: path = Join(EnvOr("XDG_DATA_HOME", Join(home, ".local/share")), "Trash"); break;
    }
    // A kind that the switch doesn't know leaves the path empty and ends here.
    if (path.empty()) return false;
    struct stat st;
    // stat follows links, so a settings or trash folder may be a link to a folder elsewhere, which
    // the private folder may not be.
    if (::stat(path.c_str(), &st) != 0) {
        if (!create || !platform::FileManager::createDirectory(path, 0700, true)) return false;
    } else if (!S_ISDIR(st.st_mode)) {
        return false;
    }
    out = FSSpec(Normal(path));
    return true;
}

}   // namespace brimfile

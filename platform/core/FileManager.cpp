/*
 * Does file-system work through Linux calls and describes failures in an optional error string.
 * Copy, move and remove recurse over a tree with a shared Walk, which keeps the first error text,
 * asks the caller's handler whether to go on and remembers that something failed. Their recursive
 * steps answer only whether to continue, so success is read from Walk::failed. Attributes come
 * from detail::fillAttributes, which DirectoryReader uses as well, and writeAtomically builds a
 * temporary file beside the target and renames it into place.
 */
#include "platform/core/FileManager.h"

#include "platform/core/CreationMask.h"
#include "platform/core/ErrorText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {

namespace {

// Answers false so that callers can return it directly. The errno value is passed in, because
// cleaning up before the report may change errno.
bool fail(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = "Cannot " + what + " " + path + ": " + errorText(err);
    return false;
}

// Drops trailing slashes so that a path naming a link names the link, not what it points to.
std::string trimmed(const std::string& path) {
    // The root keeps its slash: "a/b//" becomes "a/b", but "//" becomes "/".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Expects a trimmed path, since "a/b/" would give "a/b". "name" gives ".", "/etc" gives "/" and
// "a/b" gives "a".
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Date dateOf(const struct statx_timestamp& t) { return Date::fromUnixTime(double(t.tv_sec) + double(t.tv_nsec) / 1e9); }
Date dateOf(const struct timespec& t) { return Date::fromUnixTime(double(t.tv_sec) + double(t.tv_nsec) / 1e9); }

FileType typeOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return FileType::Regular;
    case S_IFDIR: return FileType::Directory;
    case S_IFLNK: return FileType::SymbolicLink;
    case S_IFSOCK: return FileType::Socket;
    case S_IFCHR: return FileType::CharacterSpecial;
    case S_IFBLK: return FileType::BlockSpecial;
    case S_IFIFO: return FileType::Fifo;
    default: return FileType::Unknown;
    }
}

std::optional<std::string> readLinkAt(int dirfd, const char* path, int* err) {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = readlinkat(dirfd, path, buf.data(), buf.size());
        if (n < 0) {
            *err = errno;
            return std::nullopt;
        }
        // readlinkat cuts a long target without an error and adds no terminator, so only a result
        // shorter than the buffer is known to be whole. A target of exactly 256 bytes is read
        // again with 512.
        if (std::size_t(n) < buf.size()) {
            buf.resize(std::size_t(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

// Names in an open folder (the descriptor is consumed), sorted; nullopt with errno set on failure.
std::optional<std::vector<std::string>> namesIn(int fd) {
    DIR* dir = fdopendir(fd);
    if (!dir) {
        // A failed fdopendir leaves the descriptor to us, and close may change the errno the
        // caller is to see.
        int e = errno;
        close(fd);
        errno = e;
        return std::nullopt;
    }
    std::vector<std::string> names;
    // Cleared because a null from readdir means either the end or a failure, told apart by errno.
    errno = 0;
    while (struct dirent* ent = readdir(dir)) {
        if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
        names.emplace_back(ent->d_name);
    }
    int e = errno;
    closedir(dir);
    if (e != 0) {
        errno = e;
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Walk holds its handler by reference, so a walk without one needs an empty handler that outlives
// it.
const FileManager::ErrorHandler kNoHandler;

// Shared state of one recursive copy, move or remove.
struct Walk {
    // May be null. Callers clear it before the walk, since an empty text stands for no failure so
    // far.
    std::string* error;
    const FileManager::ErrorHandler& handler;
    // Stays true even when the handler chooses to go on, so a walk that skipped items still counts
    // as failed.
    bool failed = false;

    // Records a failure; answers whether to go on.
    bool report(const std::string& what, const std::string& path, int err) {
        failed = true;
        // Later failures reach the handler but don't replace the first text.
        if (error && error->empty()) fail(error, what, path, err);
        // Without a handler the first failure ends the walk.
        return handler ? handler("Cannot " + what + ": " + errorText(err), path) : false;
    }
};

// Removes the item `name` in the folder `dirfd`; `path` is its full path for messages.
// Answers false when the walk must stop.
bool removeAt(int dirfd, const char* name, const std::string& path, Walk& walk) {
    struct stat st;
    // Links are not followed: a link is removed itself and its target is left alone.
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return walk.report("remove", path, errno);
    if (S_ISDIR(st.st_mode)) {
        int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return walk.report("remove", path, errno);
        // The folder may have been replaced since it was looked at; only descend into the same one.
        struct stat opened;
        if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            close(fd);
            return walk.report("remove", path, EAGAIN);
        }
        // The listing needs a descriptor it may close, while fd stays open for reaching the
        // entries. The two share a read position, which does no harm as fd is never read from.
        int listing = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        auto names = listing >= 0 ? namesIn(listing) : std::nullopt;   // namesIn closes its descriptor
        if (!names) {
            int e = errno;
            close(fd);
            return walk.report("remove", path, e);
        }
        // The names were collected beforehand, so the folder is not being listed while its entries
        // disappear. Each level of nesting holds one descriptor open until its entries are done.
        for (const auto& n : *names) {
            if (!removeAt(fd, n.c_str(), join(path, n), walk)) {
                close(fd);
                return false;
            }
        }
        close(fd);
        // When the handler went on past an entry that could not be removed, the folder is not
        // empty, so it fails and is reported as well.
        if (unlinkat(dirfd, name, AT_REMOVEDIR) != 0) return walk.report("remove", path, errno);
        return true;
    }
    if (unlinkat(dirfd, name, 0) != 0) return walk.report("remove", path, errno);
    return true;
}

// How the copy of one item gets its owner and mode. A plain copy belongs to the copier, as any
// new file does: the permission bits less the umask, never a set-ID or sticky bit. A preserving
// copy takes the source's owner and group where it may (as root, or when they are ours already)
// and then its whole mode; without them the set-ID bits go.
struct CopyRights {
    bool preserving;
    mode_t mask;   // the umask of a plain copy

    // The mode for the copy of an item with the status `st`, after `settleOwner`.
    mode_t modeFor(const struct stat& st, bool ownerKept) const {
        // With mask 022, a source mode of 04777 gives 0755.
        if (!preserving) return st.st_mode & 0777 & ~mask;
        // Without the source's owner, 04755 becomes 0755: the copy must not run with the rights of
        // a different user or group. The sticky bit is kept.
        return ownerKept ? st.st_mode & 07777 : st.st_mode & 01777;
    }
    // Gives a preserving copy (the open `fd`, else the path) the source's owner and group;
    // answers whether the copy has them.
    bool settleOwner(int fd, const std::string& path, const struct stat& st) const {
        if (!preserving) return false;
        struct stat now;
        if ((fd >= 0 ? fstat(fd, &now) : lstat(path.c_str(), &now)) != 0) return false;
        // Nothing to change, which also spares an ordinary user a call that could be refused.
        if (now.st_uid == st.st_uid && now.st_gid == st.st_gid) return true;
        const int r = fd >= 0 ? fchown(fd, st.st_uid, st.st_gid) : lchown(path.c_str(), st.st_uid, st.st_gid);
        return r == 0;
    }
};

// Copies one regular file into a new one. The order is contents, owner, mode, times; an error in
// any step but the owner or times removes the partial copy.
bool copyFileContents(const std::string& from, const std::string& to, const struct stat& st, const CopyRights& rights,
                      Walk& walk) {
    // copyItem saw a regular file here; should a link have taken its place, the open fails instead
    // of following it.
    int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return walk.report("copy", from, errno);
    // O_EXCL makes an existing destination an error. Mode 0600 keeps the contents private until
    // the final mode is set.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int e = errno;
        close(in);
        return walk.report("copy to", to, e);
    }
    int err = 0;
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        // A write may take fewer bytes than asked, so the rest is offered again.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf.data() + done, std::size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                err = errno;
                break;
            }
            done += w;
        }
        if (err) break;
    }
    // The owner first: a change of owner clears the set-ID bits.
    if (!err) {
        const bool ownerKept = rights.settleOwner(out, to, st);
        if (fchmod(out, rights.modeFor(st, ownerKept)) != 0) err = errno;
    }
    if (!err) {
        // Set after the last write, which would otherwise renew the modification time. A failure
        // here does not fail the copy.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
    }
    close(in);
    // Some file systems report a failed write only at close, so its result counts too.
    if (close(out) != 0 && !err) err = errno;
    if (err) {
        unlink(to.c_str());
        return walk.report("copy to", to, err);
    }
    return true;
}

// Copies one item by its type, recursing into folders. False means that the walk must stop; true
// may also follow a failure the handler chose to pass over.
bool copyItem(const std::string& from, const std::string& to, const CopyRights& rights, Walk& walk) {
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return walk.report("copy", from, errno);
    struct stat existing;
    // Nothing is overwritten or merged: anything at the destination, even a dangling link, is a
    // failure.
    if (lstat(to.c_str(), &existing) == 0) return walk.report("copy to", to, EEXIST);
    if (S_ISREG(st.st_mode)) return copyFileContents(from, to, st, rights, walk);
    if (S_ISLNK(st.st_mode)) {
        int err = 0;
        // The link's text is copied as it stands, so a relative target is then resolved from the
        // new place.
        auto target = readLinkAt(AT_FDCWD, from.c_str(), &err);
        if (!target) return walk.report("copy", from, err);
        if (symlink(target->c_str(), to.c_str()) != 0) return walk.report("copy to", to, errno);
        rights.settleOwner(-1, to, st);
        return true;
    }
    if (S_ISFIFO(st.st_mode)) {
        // A new pipe is made rather than the old one opened, as opening a pipe may wait for its
        // other end.
        if (mkfifo(to.c_str(), 0600) != 0) return walk.report("copy to", to, errno);
        const bool ownerKept = rights.settleOwner(-1, to, st);
        chmod(to.c_str(), rights.modeFor(st, ownerKept));
        return true;
    }
    // What remains, such as sockets and devices, is not copied.
    if (!S_ISDIR(st.st_mode)) return walk.report("copy", from, ENOTSUP);
    // The folder stays writable for us until its contents are in.
    if (mkdir(to.c_str(), 0700) != 0) return walk.report("copy to", to, errno);
    int fd = open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // If the handler goes on, the folder is still finished below, only without its contents.
        if (!walk.report("copy", from, errno)) return false;
    } else if (auto names = namesIn(fd)) {
        for (const auto& n : *names)
            if (!copyItem(join(from, n), join(to, n), rights, walk)) return false;
    } else if (!walk.report("copy", from, errno)) {
        return false;
    }
    // Rights and times come after the contents: a mode such as 0555 would stop an ordinary user
    // from adding entries, and each added entry renews the folder's modification time.
    const bool ownerKept = rights.settleOwner(-1, to, st);
    chmod(to.c_str(), rights.modeFor(st, ownerKept));
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return true;
}

// Whether `inner` lies inside (or is) the folder `outer`, both resolved.
bool isInside(const std::string& outer, const std::string& inner) {
    // Resolving both sides makes links and ".." irrelevant to the comparison. Only the parent of
    // inner is resolved, since inner itself usually doesn't exist yet. If either cannot be
    // resolved the answer is false.
    char* o = realpath(outer.c_str(), nullptr);
    char* p = realpath(parentOf(inner).c_str(), nullptr);
    bool inside = false;
    if (o && p) {
        std::string ro = o, ri = join(p, lastComponent(inner));
        // A common prefix is not enough: "/a/bc" starts with "/a/b" but is not inside it, so the
        // next character must be a slash. The root already ends in one.
        inside = ri == ro ||
                 (ri.size() > ro.size() && ri.compare(0, ro.size(), ro) == 0 && (ro == "/" || ri[ro.size()] == '/'));
    }
    std::free(o);
    std::free(p);
    return inside;
}

// Adds paths relative to the starting folder, each folder before its contents: "a", "a/b", "c".
// Links are listed but not entered, and a folder that cannot be read is listed without contents
// and without an error. The caller keeps dirfd.
void collectSubpaths(int dirfd, const std::string& prefix, std::vector<std::string>& out) {
    int dup = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return;
    auto names = namesIn(dup);
    if (!names) return;
    for (const auto& n : *names) {
        std::string rel = prefix.empty() ? n : prefix + "/" + n;
        out.push_back(rel);
        struct stat st;
        if (fstatat(dirfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            int sub = openat(dirfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                collectSubpaths(sub, rel, out);
                close(sub);
            }
        }
    }
}

std::string randomSuffix() {
    // Seeded once per process and stepped atomically, so calls from several threads take different
    // values.
    static std::atomic<unsigned> counter{std::random_device{}()};
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The process and thread ids are mixed in as well. Names may still repeat, so the caller must
    // create its file with O_EXCL and try again on a clash.
    unsigned v = counter.fetch_add(0x9E3779B9u) ^ unsigned(getpid()) ^ unsigned(gettid() * 2654435761u);
    std::string s;
    for (int i = 0; i < 8; ++i) {
        s += chars[v % 62];
        v = v / 62 + unsigned(i * 7919);
    }
    return s;
}

}   // namespace

bool FileManager::exists(const std::string& path, bool* isDirectory) {
    struct stat st;
    // stat follows links, so a link whose target is gone counts as not existing.
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        if (isDirectory) *isDirectory = false;
        return false;
    }
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

// access checks with the real user and group ids and follows links. The answer holds only for the
// moment of the call.
bool FileManager::isReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }
bool FileManager::isWritable(const std::string& path) { return access(path.c_str(), W_OK) == 0; }
bool FileManager::isExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

namespace detail {

// The attributes of `name` relative to the folder `dirfd` (AT_FDCWD: the
// current folder), without names; false with errno set when it cannot be read.
bool fillAttributes(int dirfd, const char* name, bool followLinks, FileAttributes& a) {
    struct statx stx;
    if (statx(dirfd, name, followLinks ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &stx) == 0) {
        a.mode = stx.stx_mode;
        a.size = stx.stx_size;
        a.modificationDate = dateOf(stx.stx_mtime);
        a.accessDate = dateOf(stx.stx_atime);
        a.changeDate = dateOf(stx.stx_ctime);
        // Not every file system records a creation time; stx_mask tells whether this one supplied
        // it. Without it the modification date stands in.
        a.hasCreationDate = (stx.stx_mask & STATX_BTIME) != 0;
        a.creationDate = a.hasCreationDate ? dateOf(stx.stx_btime) : a.modificationDate;
        a.ownerId = stx.stx_uid;
        a.groupId = stx.stx_gid;
        a.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
        a.inode = stx.stx_ino;
        a.linkCount = stx.stx_nlink;
    } else if (errno == ENOSYS) {
        // The kernel has no statx. fstatat gives no creation time, so the modification date is
        // used and hasCreationDate is left as it was.
        struct stat st;
        if (fstatat(dirfd, name, &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
        a.mode = st.st_mode;
        a.size = std::uint64_t(st.st_size);
        a.modificationDate = dateOf(st.st_mtim);
        a.accessDate = dateOf(st.st_atim);
        a.changeDate = dateOf(st.st_ctim);
        a.creationDate = a.modificationDate;
        a.ownerId = st.st_uid;
        a.groupId = st.st_gid;
        a.device = st.st_dev;
        a.inode = st.st_ino;
        a.linkCount = st.st_nlink;
    } else {
        return false;
    }
    a.type = typeOf(a.mode);
    a.permissions = a.mode & 07777;
    if (a.type == FileType::SymbolicLink) {
        int err = 0;
        // Only reached when links are not followed. An unreadable target leaves linkTarget
        // unchanged and is not a failure.
        if (auto target = readLinkAt(dirfd, name, &err)) a.linkTarget = *target;
    }
    return true;
}

}   // namespace detail

std::optional<FileAttributes> FileManager::attributes(const std::string& path, bool followLinks, std::string* error) {
    // "link/" names what the link points to, so the slash must go when the link itself is wanted.
    // When following, it stays, and "file/" fails as it does elsewhere in the system.
    std::string p = followLinks ? path : trimmed(path);
    FileAttributes a;
    if (!detail::fillAttributes(AT_FDCWD, p.c_str(), followLinks, a)) {
        fail(error, "read the attributes of", path, errno);
        return std::nullopt;
    }
    a.ownerName = userName(a.ownerId);
    a.groupName = groupName(a.groupId);
    return a;
}

bool FileManager::setPermissions(const std::string& path, mode_t permissions, std::string* error) {
    // The mask lets callers pass a full st_mode, file type bits included. chmod follows links.
    if (chmod(path.c_str(), permissions & 07777) != 0) return fail(error, "change the permissions of", path, errno);
    return true;
}

bool FileManager::setModificationDate(const std::string& path, const Date& date, std::string* error) {
    // Floor keeps the nanoseconds from being negative before 1970: -0.25 becomes second -1 plus
    // 750000000 ns.
    double whole = std::floor(date.unixTime());
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(whole);
    times[1].tv_nsec = long((date.unixTime() - whole) * 1e9);
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return fail(error, "set the date of", path, errno);
    return true;
}

bool FileManager::createDirectory(const std::string& path, mode_t mode, bool intermediate, std::string* error) {
    std::string p = trimmed(path);
    if (p.empty()) return fail(error, "create folder", path, ENOENT);
    if (!intermediate) {
        // Here an existing folder is a failure; with intermediate set it is accepted.
        if (mkdir(p.c_str(), mode) != 0) return fail(error, "create folder", path, errno);
        return true;
    }
    // Each missing component in turn; the first one ("/" or the first name) is a starting point.
    std::size_t pos = p[0] == '/' ? 1 : 0;
    for (;;) {
        std::size_t slash = p.find('/', pos);
        // For "/a/b" the parts are "/a" and then "/a/b". At the last one slash is npos, and substr
        // takes the whole path.
        std::string part = p.substr(0, slash);
        if (!part.empty() && part != "/") {
            struct stat st;
            if (stat(part.c_str(), &st) != 0) {
                // EEXIST is accepted because another thread or process may have made the folder
                // since the stat.
                if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return fail(error, "create folder", part, errno);
            } else if (!S_ISDIR(st.st_mode)) {
                return fail(error, "create folder", part, ENOTDIR);
            }
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return true;
}

bool FileManager::createSymbolicLink(const std::string& path, const std::string& target, std::string* error) {
    // The target is stored as given and need not exist.
    if (symlink(target.c_str(), path.c_str()) != 0) return fail(error, "create link", path, errno);
    return true;
}

std::optional<std::string> FileManager::readLink(const std::string& path, std::string* error) {
    int err = 0;
    auto r = readLinkAt(AT_FDCWD, trimmed(path).c_str(), &err);
    if (!r) fail(error, "read link", path, err);
    return r;
}

bool FileManager::remove(const std::string& path, std::string* error, const ErrorHandler& handler) {
    // Walk::report writes only into an empty text, so one left from an earlier call would hide
    // this failure.
    if (error) error->clear();
    std::string p = trimmed(path);
    Walk walk{error, handler};
    // The root and an empty path are refused before anything is touched.
    if (p.empty() || p == "/") {
        walk.report("remove", path, EPERM);
        return false;
    }
    // The answer only says whether the walk ran to its end; walk.failed also covers the failures
    // the handler passed over.
    removeAt(AT_FDCWD, p.c_str(), p, walk);
    return !walk.failed;
}

bool FileManager::move(const std::string& from, const std::string& to, std::string* error,
                       const ErrorHandler& handler) {
    if (error) error->clear();
    std::string src = trimmed(from), dst = trimmed(to);
    Walk walk{error, handler};
    // The kernel checks for an existing destination and renames in one step, so nothing is
    // replaced.
    if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // File systems without the no-replace flag: look first, then rename.
        struct stat st;
        if (lstat(dst.c_str(), &st) == 0) {
            walk.report("move to", dst, EEXIST);
            return false;
        }
        if (rename(src.c_str(), dst.c_str()) == 0) return true;
        err = errno;
    }
    // Only EXDEV, a destination on another file system, can be helped by copying.
    if (err != EXDEV) {
        walk.report("move", src, err);
        return false;
    }
    // Another file system: copy, then remove the source. A failed copy leaves the source
    // as it was and takes back what it had copied.
    struct stat st;
    if (lstat(dst.c_str(), &st) == 0) {
        walk.report("move to", dst, EEXIST);
        return false;
    }
    // A walk of its own, so that failed speaks for the copy alone. A failure the handler passed
    // over counts too: the source must not be removed after an incomplete copy.
    Walk copyWalk{error, handler};
    copyItem(src, dst, CopyRights{true, 0}, copyWalk);
    if (copyWalk.failed) {
        // With no error string and no handler, the text of the copy failure survives and the
        // caller isn't asked about the clean-up.
        Walk cleanup{nullptr, kNoHandler};
        if (lstat(dst.c_str(), &st) == 0) removeAt(AT_FDCWD, dst.c_str(), dst, cleanup);
        return false;
    }
    // If this fails, the finished copy stays, along with whatever is left of the source.
    Walk removeWalk{error, handler};
    removeAt(AT_FDCWD, src.c_str(), src, removeWalk);
    return !removeWalk.failed;
}

bool FileManager::copy(const std::string& from, const std::string& to, std::string* error, const ErrorHandler& handler,
                       CopyMode mode) {
    if (error) error->clear();
    std::string src = trimmed(from), dst = trimmed(to);
    Walk walk{error, handler};
    struct stat st;
    // copyItem makes the destination folder before it lists the source, so a copy inside its own
    // source would find itself and go on without end.
    if (lstat(src.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && isInside(src, dst)) {
        walk.report("copy a folder into itself:", dst, EINVAL);
        return false;
    }
    const bool preserving = mode == CopyMode::Preserving;
    // The umask matters only to a plain copy, so it is read only then.
    copyItem(src, dst, CopyRights{preserving, preserving ? mode_t(0) : creationMask()}, walk);
    return !walk.failed;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, "read folder", path, errno);
        return std::nullopt;
    }
    // namesIn takes over the descriptor, even on failure, so there is no close here.
    auto names = namesIn(fd);
    if (!names) fail(error, "read folder", path, errno);
    return names;
}

std::optional<std::vector<std::string>> FileManager::subpaths(const std::string& path, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, "read folder", path, errno);
        return std::nullopt;
    }
    std::vector<std::string> out;
    // Only a failure to open the top folder is reported; those further down just leave entries
    // out.
    collectSubpaths(fd, "", out);
    close(fd);
    return out;
}

std::optional<Data> FileManager::contentsOfFile(const std::string& path, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, "read", path, errno);
        return std::nullopt;
    }
    Data data;
    struct stat st;
    // Only a hint: the file may grow meanwhile, and files under /proc give size 0. The loop reads
    // until the end whatever the size.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) data.reserve(std::size_t(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            close(fd);
            fail(error, "read", path, e);
            return std::nullopt;
        }
        if (n == 0) break;
        data.insert(data.end(), buf, buf + n);
    }
    close(fd);
    return data;
}

// Readers of the path see the old contents or the new, never a part. Up to the rename, an error
// removes the temporary file and leaves the target as it was.
bool FileManager::writeAtomically(const std::string& path, const void* bytes, std::size_t length, std::string* error,
                                  std::optional<mode_t> permissions) {
    std::string target = trimmed(path);
    if (target.empty()) return fail(error, "write", path, ENOENT);
    std::string dir = parentOf(target);
    struct stat old;
    bool replacing = stat(target.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) return fail(error, "write", path, EISDIR);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // In the target's own folder, since rename cannot cross file systems.
        temp = join(dir, "." + lastComponent(target) + "." + randomSuffix() + ".tmp");
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);   // the umask applies
        // Only a name already taken is worth another try; other errors would come back.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(error, "write", path, errno);

    int err = 0;
    const char* p = static_cast<const char*>(bytes);
    for (std::size_t done = 0; done < length;) {
        ssize_t w = write(fd, p + done, length - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += std::size_t(w);
    }
    if (!err) {
        if (permissions) {
            // Permissions given by the caller win. Otherwise a replaced file passes on its mode,
            // and a new file keeps 0666 less the umask.
            if (fchmod(fd, *permissions & 07777) != 0) err = errno;
        } else if (replacing) {
            // The owner goes before the mode, as changing it can clear the set-ID bits. An
            // ordinary user may be refused, and the write goes on regardless.
            if (old.st_uid != geteuid() || old.st_gid != getegid()) (void)!fchown(fd, old.st_uid, old.st_gid);
            if (fchmod(fd, old.st_mode & 07777) != 0) err = errno;
        }
    }
    // The data must reach the disk before the rename does, or a crash could leave the name on an
    // empty or partial file.
    if (!err && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    if (!err && rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        unlink(temp.c_str());
        return fail(error, "write", path, err);
    }
    // Syncing the folder makes the rename itself last through a crash. The new file is already in
    // place, so a failure here is not reported.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

bool FileManager::writeAtomically(const std::string& path, const Data& bytes, std::string* error,
                                  std::optional<mode_t> permissions) {
    return writeAtomically(path, bytes.data(), bytes.size(), error, permissions);
}

std::string FileManager::temporaryDirectory() {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return (t && *t) ? trimmed(t) : "/tmp";
}

std::string FileManager::homeDirectory() {
    const char* h = std::getenv("HOME");
    // HOME comes before the user database, so a program's environment can redirect it.
    if (h && *h) return trimmed(h);
    struct passwd pw, *result = nullptr;
    std::vector<char> buf(16384);
    // pw_dir points into buf, so it is copied into the returned string before buf goes.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

std::string FileManager::currentDirectory() {
    std::vector<char> buf(PATH_MAX);
    while (!getcwd(buf.data(), buf.size())) {
        // ERANGE only means that the buffer is too small. Other errors, such as a current folder
        // that was removed, give "".
        if (errno != ERANGE) return "";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

std::string FileManager::userName(uid_t uid) {
    struct passwd pw, *result = nullptr;
    std::vector<char> buf(16384);
    // An unknown id is not an error to getpwuid_r: it returns 0 with a null result. Both cases end
    // in "".
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name) return result->pw_name;
    return "";
}

std::string FileManager::groupName(gid_t gid) {
    struct group gr, *result = nullptr;
    std::vector<char> buf(16384);
    if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &result) == 0 && result && result->gr_name) return result->gr_name;
    return "";
}

}   // namespace platform

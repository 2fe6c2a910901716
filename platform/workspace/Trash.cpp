/*
 * Moves a file, folder or link into a Trash on its own file system and records where it came from.
 * moveItemToTrash first settles the item's real place, then picks the home Trash or one at the top
 * of the volume, and then tries names until one is free. The record in info is written before the
 * item is renamed into files, and is removed again if the rename fails. Helpers report through
 * fail, which sets the optional text and returns false.
 */
#include "platform/workspace/Trash.h"

#include "platform/core/ErrorText.h"
#include "platform/core/FileManager.h"
#include "platform/workspace/DesktopEntries.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Makes the folder (mode 0700) when it is missing; true when it is then a
// folder and, when asked, a real one (not a link) of the user's own.
bool ensureFolder(const std::string& path, bool mustBeOurs, std::string* error) {
    // An existing entry is no error yet; the checks below decide whether it will do. Only the last
    // folder of the path is made, so its parent must exist.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(error, "Cannot create " + path + ": " + errorText(errno));
    struct stat st;
    // The user's own folder may be a link to one; a shared volume's may not.
    const int rc = mustBeOurs ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    if (rc != 0) return fail(error, "Cannot use " + path + ": " + errorText(errno));
    if (!S_ISDIR(st.st_mode)) return fail(error, "Cannot use " + path + ": it is not a folder");
    if (mustBeOurs && st.st_uid != ::geteuid())
        return fail(error, "Cannot use " + path + ": it belongs to another user");
    return true;
}

// The path in the info file: bytes other than letters, digits and -._~/ as
// %XX escapes.
std::string escapePath(const std::string& path) { return percentEncode(path, "-._~/"); }

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The n-th name tried in the Trash: the name itself, then "base.2.ext" ...
std::string candidateName(const std::string& name, int n) {
    if (n == 1) return name;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
    return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

// A write may take only part of the text, so the loop goes on from done. On false, errno still
// holds the reason.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}   // namespace

std::string homeTrashDirectory() { return xdgDataHome() + "/Trash"; }

bool moveItemToTrash(const std::string& pathIn, std::string* error, std::string* trashedPath,
                     const std::string& mountInfoPath) {
    if (pathIn.empty()) return fail(error, "No item to move to the Trash");
    // Without its trailing slashes, a link to a folder is handled as the link itself. "/" keeps
    // its slash, ends up with an empty name and is refused below.
    std::string path = pathIn;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path[0] != '/') path = FileManager::currentDirectory() + "/" + path;
    const auto slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return fail(error, "Cannot move " + pathIn + " to the Trash");

    // The item by its folder's real path, so that its recorded place holds.
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    // Only the parent is resolved. Resolving the item too would move a link's target instead of
    // the link.
    char* real = ::realpath(parent.c_str(), nullptr);
    if (!real) return fail(error, "Cannot move " + pathIn + " to the Trash: " + errorText(errno));
    const std::string realParent = real;
    std::free(real);
    const std::string item = (realParent == "/" ? "" : realParent) + "/" + name;
    struct stat itemStat;
    if (::lstat(item.c_str(), &itemStat) != 0)
        return fail(error, "Cannot move " + pathIn + " to the Trash: " + errorText(errno));

    // Which Trash: the home one on the data folder's file system, else the
    // volume's own.
    std::string trash, recordedPath;
    std::string homeError;
    const std::string home = homeTrashDirectory();
    struct stat homeStat;
    // The home Trash has to exist before its device can be compared. The devices must match
    // because a rename cannot cross file systems. homeError is not passed on, since a failure here
    // just leads to the volume's Trash.
    if (FileManager::createDirectory(xdgDataHome(), 0700, true, &homeError) && ensureFolder(home, false, &homeError) &&
        ::stat(home.c_str(), &homeStat) == 0 && homeStat.st_dev == itemStat.st_dev) {
        trash = home;
        recordedPath = item;
    } else {
        const auto volume = volumeForPath(item, mountInfoPath);
        struct stat topStat;
        if (!volume || ::stat(volume->mountPoint.c_str(), &topStat) != 0 || topStat.st_dev != itemStat.st_dev)
            return fail(error, "Cannot move " + pathIn + " to the Trash: no Trash on its volume");
        const std::string& top = volume->mountPoint;
        if (item == top) return fail(error, "Cannot move " + pathIn + " to the Trash: it is a volume");
        trash = (top == "/" ? "" : top) + "/.Trash-" + std::to_string(::geteuid());
        if (!ensureFolder(trash, true, error)) return false;
        // A volume's Trash records the path relative to its top, so it holds wherever the volume
        // is mounted. With top "/media/disk" (11 characters), "/media/disk/docs/a.txt" is cut at
        // 12 and gives "docs/a.txt".
        recordedPath = item.substr(top == "/" ? 1 : top.size() + 1);
    }
    // Both subfolders must be real folders of the user's own, in the home Trash as well.
    if (!ensureFolder(trash + "/files", true, error) || !ensureFolder(trash + "/info", true, error)) return false;

    const std::string info =
        "[Trash Info]\nPath=" + escapePath(recordedPath) + "\nDeletionDate=" + deletionDate() + "\n";
    for (int n = 1; n <= 1000; ++n) {
        const std::string candidate = candidateName(name, n);
        const std::string infoPath = trash + "/info/" + candidate + ".trashinfo";
        // O_EXCL makes creating the record claim the name, so two moves at the same time cannot
        // both get it.
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(error, "Cannot move " + pathIn + " to the Trash: " + errorText(errno));
        }
        const bool written = writeAll(fd, info);
        // Saved at once, because close may change errno.
        const int writeErrno = errno;
        // close can report a write error that was held back, so a record counts as written only
        // when both succeed.
        if (::close(fd) != 0 || !written) {
            const int err = written ? errno : writeErrno;
            ::unlink(infoPath.c_str());
            return fail(error, "Cannot move " + pathIn + " to the Trash: " + errorText(err));
        }
        const std::string destination = trash + "/files/" + candidate;
        // RENAME_NOREPLACE protects an item in files that has no record in info, which the claim
        // above cannot notice.
        int rc = ::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
        int err = rc == 0 ? 0 : errno;
        if (rc != 0 && (err == EINVAL || err == ENOSYS)) {
            // File systems without the no-replace flag: look first, then rename.
            struct stat st;
            if (::lstat(destination.c_str(), &st) == 0) {
                // Treated like a refusal by renameat2, so that the next name is tried.
                err = EEXIST;
            } else {
                rc = ::rename(item.c_str(), destination.c_str());
                err = rc == 0 ? 0 : errno;
            }
        }
        if (rc == 0) {
            if (trashedPath) *trashedPath = destination;
            return true;
        }
        ::unlink(infoPath.c_str());
        // A taken destination moves on to the next name: if files already holds "a.txt", the item
        // is tried as "a.2.txt". Other errors would come back under any name, so they end the
        // attempt.
        if (err != EEXIST && err != ENOTEMPTY)
            return fail(error, "Cannot move " + pathIn + " to the Trash: " + errorText(err));
    }
    return fail(error, "Cannot move " + pathIn + " to the Trash: every name there is taken");
}

}   // namespace platform

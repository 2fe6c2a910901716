/*
 * Walks folder trees for three jobs: adding up sizes, setting modes and finding names. Each public
 * entry opens the starting folder by path; a recursive helper then reads a folder's entries in one
 * go and opens sub-folders relative to their parent's descriptor, which its opener closes.
 * FindFileStart has to run before FindFiles, which fails without a callback. Sizing and finding
 * share fFileCount and fFolderCount, and GetDirectorySize adds to them without a reset.
 */
#include "ftpclient/engine/CMacFSFinder.h"

#include "ftpclient/engine/CMacFS.h"
#include "ftpclient/engine/MacRoman.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brimfile {

namespace {

// st holds usable data only when known is true; fstatat can fail, for instance when the item
// vanished after the names were read.
struct Entry {
    std::string name;
    struct stat st;
    bool known;
};

// The items of the folder behind dirfd (not "." and ".."), each with its own
// attributes, links not followed. The descriptor stays open.
bool ReadEntries(int dirfd, std::vector<Entry>& entries) {
    entries.clear();
    std::vector<std::string> names;
    if (!CMacFS::ReadNamesAt(dirfd, names))
        return false;
    for (auto& name : names) {
        Entry e;
        e.known = ::fstatat(dirfd, name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) == 0;
        e.name = std::move(name);
        entries.push_back(std::move(e));
    }
    return true;
}

// O_NOFOLLOW makes the open fail if the folder was replaced by a link after its attributes were
// read.
int OpenSubFolder(int dirfd, const std::string& name) {
    return ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Unlike a sub-folder, the starting folder may itself be a link and is then followed.
int OpenTop(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace

// A result of 0 can mean an empty tree, a folder that can't be read, or a stop.
std::uint64_t CMacFSFinder::GetDirectorySize(const FSSpec& folder, StopFunction stop, void* user) {
    int fd = OpenTop(folder.path);
    if (fd < 0)
        return 0;
    std::uint64_t total = SizeAt(fd, stop, user);
    ::close(fd);
    return total;
}

// A folder with a 100-byte file, a link and a sub-folder that can't be opened gives 100 bytes, two
// files and one folder. A stop drops the sum but leaves the counters as they are.
std::uint64_t CMacFSFinder::SizeAt(int dirfd, StopFunction stop, void* user) {
    std::vector<Entry> entries;
    if (!ReadEntries(dirfd, entries))
        return 0;
    std::uint64_t total = 0;
    for (const auto& e : entries) {
        if (stop && stop(user))
            return 0;
        if (e.known && S_ISDIR(e.st.st_mode)) {
            ++fFolderCount;
            int sub = OpenSubFolder(dirfd, e.name);
            if (sub >= 0) {
                // Below the starting folder no stop is looked at.
                total += SizeAt(sub, nullptr, nullptr);
                ::close(sub);
            }
        } else {
            ++fFileCount;
            if (e.known && S_ISREG(e.st.st_mode))
                total += static_cast<std::uint64_t>(e.st.st_size);
        }
    }
    return total;
}

// Changes what is inside the folder; the starting folder keeps its own mode.
bool CMacFSFinder::SetDirectoryAttr(const FSRef& folder, StopFunction stop, void* user) {
    int fd = OpenTop(folder.path);
    if (fd < 0)
        return false;
    bool ok = SetAttrAt(fd, stop, user);
    ::close(fd);
    return ok;
}

// A failure is remembered and the walk goes on, so false means that something failed or that it
// was stopped. Outer levels learn of a stop only by asking again, so stop has to keep answering
// true.
bool CMacFSFinder::SetAttrAt(int dirfd, StopFunction stop, void* user) {
    std::vector<Entry> entries;
    if (!ReadEntries(dirfd, entries))
        return false;
    bool ok = true;
    for (const auto& e : entries) {
        if (stop && stop(user))
            return false;
        if (!e.known) {
            ok = false;
            continue;
        }
        if (S_ISLNK(e.st.st_mode))
            continue;   // a link is never followed out of the tree
        if (S_ISDIR(e.st.st_mode)) {
            int sub = OpenSubFolder(dirfd, e.name);
            if (sub < 0) {
                ok = false;
                continue;
            }
            // The contents first, so that a mode without search rights still
            // lets the walk in.
            if (!SetAttrAt(sub, stop, user))
                ok = false;
            // The mask drops file type bits: 0100644 becomes 0644.
            if (::fchmod(sub, fMode & 07777) != 0)
                ok = false;
            ::close(sub);
        } else if (::fchmodat(dirfd, e.name.c_str(), fMode & 07777, 0) != 0) {
            ok = false;
        }
    }
    return ok;
}

// One start serves several FindFiles calls, whose counts add up.
void CMacFSFinder::FindFileStart(const char* pattern, FindCallback callback, void* user, bool recursive) {
    fCallback = callback;
    fUserData = user;
    fRecursive = recursive;
    ResetFinder();
    SplitFileName(pattern);
}

bool CMacFSFinder::FindFiles(const FSSpec& folder) {
    if (!fCallback)
        return false;
    int fd = OpenTop(folder.path);
    if (fd < 0)
        return false;
    struct stat st;
    dev_t device = ::fstat(fd, &st) == 0 ? st.st_dev : 0;
    std::string path = folder.path;
    // "/Users//" becomes "/Users", while "/" stays whole; Join then adds no second slash.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    bool ok = FindAt(fd, path, device);
    ::close(fd);
    return ok;
}

// False means only that the callback asked to stop, and it ends every level above.
bool CMacFSFinder::FindAt(int dirfd, const std::string& path, dev_t device) {
    std::vector<Entry> entries;
    if (!ReadEntries(dirfd, entries))
        return true;   // an unreadable folder is passed over
    for (const auto& e : entries) {
        if (fCallback(fUserData, nullptr))
            return false;
        bool isFolder = e.known && S_ISDIR(e.st.st_mode);
        std::string macName;
        // A folder whose name fails the conversion is no hit, but its contents are still searched.
        if (MacRoman::FromUTF8(e.name, macName) && SearchingFileMatch(macName.c_str())) {
            FSSpec hit(Join(path, e.name));
            // The hit is counted after the callback, so the one that stops the search is left out.
            if (fCallback(fUserData, &hit))
                return false;
            if (isFolder)
                ++fFolderCount;
            else
                ++fFileCount;
        }
        // A mount point reports the device of the volume mounted there, so it can be a hit without
        // being entered.
        if (isFolder && fRecursive && (!fStayOnDevice || e.st.st_dev == device)) {
            int sub = OpenSubFolder(dirfd, e.name);
            if (sub >= 0) {
                bool go = FindAt(sub, Join(path, e.name), device);
                ::close(sub);
                if (!go)
                    return false;
            }
        }
    }
    return true;
}

} // namespace brimfile

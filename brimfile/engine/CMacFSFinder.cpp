/*
 * Each public walk opens its starting folder, passes the descriptor to a private recursive
 * function and closes it afterwards; subfolders are opened by name relative to their parent's
 * descriptor. FindFileStart has to run before FindFiles, which uses the callback and pattern it
 * stored. The size walk and the search add to the same two counters, which GetDirectorySize
 * doesn't clear, so call ResetFinder first for a fresh count.
 */
#include "brimfile/engine/CMacFSFinder.h"

#include "brimfile/engine/CMacFS.h"

#include <string>
#include <vector>

namespace brimfile {

namespace {

using Entry = CMacFS::CatalogItem;

std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}   // namespace

std::uint64_t CMacFSFinder::GetDirectorySize(const FSSpec& folder, StopFunction stop, void* user) {
    int fd = CMacFS::OpenFolder(folder);
    if (fd < 0) return 0;
    std::uint64_t total = SizeAt(fd, stop, user);
    CMacFS::CloseFile(fd);
    return total;
}

std::uint64_t CMacFSFinder::SizeAt(int dirfd, StopFunction stop, void* user) {
    std::vector<Entry> entries;
    if (!CMacFS::ReadItemsAt(dirfd, entries)) return 0;
    std::uint64_t total = 0;
    for (const auto& e : entries) {
        if (stop && stop(user)) return 0;
        if (e.known && e.isFolder) {
            ++fFolderCount;
            int sub = CMacFS::OpenFolderAt(dirfd, e.fileName);
            if (sub >= 0) {
                // Below the starting folder no stop is looked at.
                total += SizeAt(sub, nullptr, nullptr);
                CMacFS::CloseFile(sub);
            }
        } else {
            // Only known regular files add bytes; anything else that is no known folder is just
            // counted.
            ++fFileCount;
            if (e.known && e.isRegular) total += e.size;
        }
    }
    return total;
}

bool CMacFSFinder::SetDirectoryAttr(const FSRef& folder, StopFunction stop, void* user) {
    int fd = CMacFS::OpenFolder(FSSpec(folder.path));
    if (fd < 0) return false;
    bool ok = SetAttrAt(fd, stop, user);
    CMacFS::CloseFile(fd);
    return ok;
}

bool CMacFSFinder::SetAttrAt(int dirfd, StopFunction stop, void* user) {
    std::vector<Entry> entries;
    if (!CMacFS::ReadItemsAt(dirfd, entries)) return false;
    bool ok = true;
    for (const auto& e : entries) {
        // A stop inside a subfolder comes back only as false, so this level ends when it asks
        // again: stop must keep answering true once it has.
        if (stop && stop(user)) return false;
        if (!e.known) {
            ok = false;
            continue;
        }
        if (e.isLink) continue;   // a link is never followed out of the tree
        if (e.isFolder) {
            int sub = CMacFS::OpenFolderAt(dirfd, e.fileName);
            if (sub < 0) {
                ok = false;
                continue;
            }
            // The contents first, so that a mode without search rights still
            // lets the walk in.
            if (!SetAttrAt(sub, stop, user)) ok = false;
            if (!CMacFS::SetFolderMode(sub, fMode)) ok = false;
            CMacFS::CloseFile(sub);
        } else if (!CMacFS::SetModeAt(dirfd, e.fileName, fMode)) {
            ok = false;
        }
    }
    return ok;
}

void CMacFSFinder::FindFileStart(const char* pattern, FindCallback callback, void* user, bool recursive) {
    fCallback = callback;
    fUserData = user;
    fRecursive = recursive;
    ResetFinder();
    SplitFileName(pattern);
}

bool CMacFSFinder::FindFiles(const FSSpec& folder) {
    if (!fCallback) return false;
    int fd = CMacFS::OpenFolder(folder);
    if (fd < 0) return false;
    dev_t device = CMacFS::DeviceOf(fd);
    // Trailing slashes go so that hits read alike: "/a//" gives "/a/x", while "/" stays and gives
    // "/x".
    std::string path = folder.path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    bool ok = FindAt(fd, path, device);
    CMacFS::CloseFile(fd);
    return ok;
}

// False means only that the callback asked to stop, and it passes up through every level.
bool CMacFSFinder::FindAt(int dirfd, const std::string& path, dev_t device) {
    std::vector<Entry> entries;
    if (!CMacFS::ReadItemsAt(dirfd, entries)) return true;   // an unreadable folder is passed over
    for (const auto& e : entries) {
        if (fCallback(fUserData, nullptr)) return false;
        bool isFolder = e.known && e.isFolder;
        if (SearchingFileMatch(e.fileName.c_str())) {
            FSSpec hit(Join(path, e.fileName));
            // The item lives only for this call, so a callback that needs it later has to copy it.
            // A hit that stops the search is not counted.
            if (fCallback(fUserData, &hit)) return false;
            if (isFolder)
                ++fFolderCount;
            else
                ++fFileCount;
        }
        // The pattern doesn't decide about entering: folders that don't match are searched too.
        if (isFolder && fRecursive && (!fStayOnDevice || e.device == device)) {
            int sub = CMacFS::OpenFolderAt(dirfd, e.fileName);
            if (sub >= 0) {
                bool go = FindAt(sub, Join(path, e.fileName), device);
                // Closed before the result is looked at, so a stop leaves no descriptor open.
                CMacFS::CloseFile(sub);
                if (!go) return false;
            }
        }
    }
    return true;
}

}   // namespace brimfile

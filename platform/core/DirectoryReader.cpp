/*
 * Lists a folder and looks at its entries through one descriptor opened by the constructor.
 * Listings run on separate short-lived descriptors, while attributes and isReadable resolve names
 * relative to the lasting one. The sorted names and the owner and group names are cached in the
 * object without a lock.
 */
#include "platform/core/DirectoryReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace detail {
// Defined in FileManager.cpp and declared again here, so the two signatures must stay the same.
bool fillAttributes(int dirfd, const char* name, bool followLinks, FileAttributes& attributes);
}

DirectoryReader::DirectoryReader(const std::string& path) : path_(path) {
    fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) error_ = errno;
}

DirectoryReader::~DirectoryReader() {
    if (fd_ >= 0) close(fd_);
}

namespace {

// A listing stream of the folder `fd` on a descriptor of its own, so that
// `fd` (the one the entries are looked at through) stays open afterwards;
// null on failure, with `error` set.
DIR* openListing(int fd, int& error) {
    if (fd < 0) return nullptr;
    // Opening "." gives a read position of its own. A duplicate of fd would share one, and a
    // second listing would start where the first had stopped.
    const int listFd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        // Saved before close, which may change errno. After a successful fdopendir the stream owns
        // listFd and closedir closes it.
        error = errno;
        if (listFd >= 0) close(listFd);
    }
    return dir;
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}
}   // namespace

bool DirectoryReader::hasMoreThan(std::size_t count) {
    if (names_) return names_->size() > count;
    DIR* dir = openListing(fd_, error_);
    if (!dir) return false;
    std::size_t seen = 0;
    while (struct dirent* entry = readdir(dir))
        if (!isDotOrDotDot(entry->d_name) && ++seen > count) break;
    closedir(dir);
    return seen > count;
}

const std::vector<std::string>* DirectoryReader::names() {
    if (names_) return &*names_;
    DIR* dir = openListing(fd_, error_);
    if (!dir) return nullptr;
    std::vector<std::string> names;
    // readdir answers null both at the end and on failure; only errno tells them apart.
    errno = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (isDotOrDotDot(entry->d_name)) continue;
        names.emplace_back(entry->d_name);
    }
    const int e = errno;
    closedir(dir);
    if (e != 0) {
        error_ = e;
        // names_ stays unset, so a later call reads the folder again.
        return nullptr;
    }
    std::sort(names.begin(), names.end());
    names_ = std::move(names);
    return &*names_;
}

std::optional<FileAttributes> DirectoryReader::attributes(const std::string& name, bool followLinks) {
    // Only a single path component is accepted.
    if (fd_ < 0 || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    FileAttributes attributes;
    if (!detail::fillAttributes(fd_, name.c_str(), followLinks, attributes)) return std::nullopt;
    attributes.ownerName = userName(attributes.ownerId);
    attributes.groupName = groupName(attributes.groupId);
    return attributes;
}

bool DirectoryReader::isReadable(const std::string& name) const {
    if (fd_ < 0 || name.empty() || name.find('/') != std::string::npos) return false;
    // With no flags, faccessat checks the real user and group ids, not the effective ones.
    return faccessat(fd_, name.c_str(), R_OK, 0) == 0;
}

const std::string& DirectoryReader::userName(uid_t uid) {
    // An empty answer is cached too. References into a std::map stay valid when other ids are
    // added.
    auto it = users_.find(uid);
    if (it == users_.end()) it = users_.emplace(uid, FileManager::userName(uid)).first;
    return it->second;
}

const std::string& DirectoryReader::groupName(gid_t gid) {
    auto it = groups_.find(gid);
    if (it == groups_.end()) it = groups_.emplace(gid, FileManager::groupName(gid)).first;
    return it->second;
}

}   // namespace platform

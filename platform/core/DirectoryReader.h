// Reads the entries of one folder with their attributes. The folder is
// opened once and every entry is looked at relative to it, so no entry
// costs a walk of the whole path; owner and group names are looked up once
// per id for the life of the reader. Any thread; one reader per thread.
#pragma once

#include "platform/core/FileManager.h"

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

class DirectoryReader {
public:
    // Opens the folder (links followed); see isOpen().
    explicit DirectoryReader(const std::string& path);
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The errno value of the failed open or read; 0 when none failed.
    int error() const { return error_; }
    const std::string& path() const { return path_; }

    // Every name in the folder (without "." and ".."), sorted; null when the
    // folder cannot be read (error() says why). Reads the folder once: later
    // calls answer what the first one read. Good while the reader lives.
    const std::vector<std::string>* names();
    // Whether the folder holds more than `count` entries (besides "." and
    // ".."), found by reading no further than that; false when it cannot be read.
    bool hasMoreThan(std::size_t count);

    // The attributes of the entry named `name` (followLinks false: of a link
    // itself, with its target text), its owner and group named.
    std::optional<FileAttributes> attributes(const std::string& name, bool followLinks);
    // Whether the process may read the entry (links followed).
    bool isReadable(const std::string& name) const;

    // Owner and group names of ids, each looked up once; "" when unknown.
    const std::string& userName(uid_t uid);
    const std::string& groupName(gid_t gid);

private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    std::optional<std::vector<std::string>> names_;
    std::map<uid_t, std::string> users_;
    std::map<gid_t, std::string> groups_;
};

}   // namespace platform

// The local file system: existence, attributes, folders, links, copying,
// moving, removing, enumerating and atomic writes.
//
// Every function is safe to call from any thread and never changes the
// process's current folder. Failures answer false (or nullopt) and, when an
// error pointer is given, a text such as "Cannot remove /a/b: Permission denied"
// that callers can show. Symbolic links are never followed by remove, copy,
// move or the enumerations: a link is handled as the link itself.
#pragma once

#include "platform/core/Date.h"
#include "platform/core/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

enum class FileType { Regular, Directory, SymbolicLink, Socket, CharacterSpecial, BlockSpecial, Fifo, Unknown };

struct FileAttributes {
    FileType type = FileType::Unknown;
    std::uint64_t size = 0;
    Date modificationDate;
    Date accessDate;
    Date changeDate;                // status change (inode) time
    Date creationDate;              // birth time; the modification date when the file system has none
    bool hasCreationDate = false;   // whether creationDate is a real birth time
    mode_t permissions = 0;         // the twelve permission bits (07777)
    mode_t mode = 0;                // the whole st_mode, type bits included
    uid_t ownerId = 0;
    gid_t groupId = 0;
    std::string ownerName;   // "" when the user database has no name for the id
    std::string groupName;
    std::string linkTarget;   // content of a symbolic link; "" for anything else
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t linkCount = 0;

    bool isDirectory() const { return type == FileType::Directory; }
    bool isRegular() const { return type == FileType::Regular; }
    bool isSymbolicLink() const { return type == FileType::SymbolicLink; }
};

class FileManager {
public:
    // Called for each failure of copy, move and remove with the error text ("Cannot remove:
    // Permission denied") and the path it concerns; answering true goes on with the rest,
    // false stops. Without a handler the first failure stops.
    using ErrorHandler = std::function<bool(const std::string& error, const std::string& path)>;

    // Whether something exists at the path, links followed (a dangling link does not exist).
    static bool exists(const std::string& path, bool* isDirectory = nullptr);
    static bool isReadable(const std::string& path);
    static bool isWritable(const std::string& path);
    static bool isExecutable(const std::string& path);

    // Attributes with links followed, or of the item itself (followLinks false).
    static std::optional<FileAttributes> attributes(const std::string& path, bool followLinks = true,
                                                    std::string* error = nullptr);
    static bool setPermissions(const std::string& path, mode_t permissions, std::string* error = nullptr);
    static bool setModificationDate(const std::string& path, const Date& date, std::string* error = nullptr);

    // Creates a folder with the mode (less the umask). With intermediate, missing parents are
    // created too and an existing folder is a success; without, an existing item is a failure.
    static bool createDirectory(const std::string& path, mode_t mode = 0777, bool intermediate = false,
                                std::string* error = nullptr);
    static bool createSymbolicLink(const std::string& path, const std::string& target, std::string* error = nullptr);
    static std::optional<std::string> readLink(const std::string& path, std::string* error = nullptr);

    // Removes a file, link or whole folder tree. Links inside the tree are removed as links;
    // what they point to is never touched.
    static bool remove(const std::string& path, std::string* error = nullptr, const ErrorHandler& handler = {});
    // Moves (renames) an item; across file systems it is copied and the source removed.
    // Fails when something exists at the destination.
    static bool move(const std::string& from, const std::string& to, std::string* error = nullptr,
                     const ErrorHandler& handler = {});
    // How a copy settles its owner and mode.
    enum class CopyMode {
        // Owned by the copier, as any new file: the permission bits less the umask, without
        // set-user-ID, set-group-ID or sticky bits.
        Plain,
        // The source's owner and group where they can be kept (as root, or when they are the
        // copier's), and then its whole mode; where they cannot, the set-ID bits are dropped.
        // For copies that stand for the original (backups put back after a failure).
        Preserving,
    };
    // Copies a file or a folder tree, keeping modification dates; links are copied as links.
    // Fails when something exists at the destination. Moves across file systems copy as
    // Preserving.
    static bool copy(const std::string& from, const std::string& to, std::string* error = nullptr,
                     const ErrorHandler& handler = {}, CopyMode mode = CopyMode::Plain);

    // Names in a folder (without "." and ".."), sorted.
    static std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path,
                                                                       std::string* error = nullptr);
    // Every item below a folder as a path relative to it ("a", "a/b", ...), each folder before its
    // contents, names sorted within a folder. Links to folders are listed, not entered.
    static std::optional<std::vector<std::string>> subpaths(const std::string& path, std::string* error = nullptr);

    static std::optional<Data> contentsOfFile(const std::string& path, std::string* error = nullptr);
    // Writes the bytes to a temporary file in the same folder, flushes it to disk and renames it
    // over the path, so readers see the old or the new contents, never a part. When anything
    // fails the old file stays as it was and no temporary file is left. The new file gets the
    // given permissions, else those (and the owner) of the file it replaces, else 0666 less
    // the umask. A symbolic link at the path is replaced by the new file.
    static bool writeAtomically(const std::string& path, const void* bytes, std::size_t length,
                                std::string* error = nullptr, std::optional<mode_t> permissions = std::nullopt);
    static bool writeAtomically(const std::string& path, const Data& bytes, std::string* error = nullptr,
                                std::optional<mode_t> permissions = std::nullopt);

    // $TMPDIR, else /tmp.
    static std::string temporaryDirectory();
    // $HOME, else the user database's home of the real user.
    static std::string homeDirectory();
    static std::string currentDirectory();
    // User and group names of ids; "" when unknown.
    static std::string userName(uid_t uid);
    static std::string groupName(gid_t gid);
};

}   // namespace platform

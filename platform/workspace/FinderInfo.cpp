/*
 * Reads and writes a fixed block of Finder information kept as an extended attribute of a file,
 * and picks its type, creator and flags out of the bytes. Reading treats an absent or unsupported
 * attribute as an all-zero block, while writing reports every failure. The field functions touch
 * only the block in memory, so changing one field means read, set, then write.
 */
#include "platform/workspace/FinderInfo.h"

#include <cerrno>
#include <sys/xattr.h>

namespace platform {

namespace {

// Puts the high byte first whatever the machine's byte order: bytes 01 02 03 04 give 0x01020304.
// `at` and the three bytes after it must lie within the block.
std::uint32_t get32(const FinderInfo& info, std::size_t at) {
    return (std::uint32_t(info[at]) << 24) | (std::uint32_t(info[at + 1]) << 16) | (std::uint32_t(info[at + 2]) << 8) |
           std::uint32_t(info[at + 3]);
}

void put32(FinderInfo& info, std::size_t at, std::uint32_t v) {
    info[at] = std::uint8_t(v >> 24);
    info[at + 1] = std::uint8_t(v >> 16);
    info[at + 2] = std::uint8_t(v >> 8);
    info[at + 3] = std::uint8_t(v);
}

// Both names are tested because some systems give them different numbers; on Linux they are the
// same.
bool noAttributeSupport(int e) { return e == ENOTSUP || e == EOPNOTSUPP; }

}   // namespace

// Answers 0 or an errno value; `info` is changed only when the answer is 0.
int readFinderInfo(const std::string& path, FinderInfo& info, bool followLinks) {
    const auto get = [&](void* into, std::size_t size) {
        return followLinks ? getxattr(path.c_str(), kFinderInfoAttributeName, into, size)
                           : lgetxattr(path.c_str(), kFinderInfoAttributeName, into, size);
    };
    FinderInfo buffer{};
    const ssize_t n = get(buffer.data(), buffer.size());
    if (n >= 0) {
        // A shorter attribute leaves the remaining bytes zero.
        for (std::size_t i = static_cast<std::size_t>(n); i < buffer.size(); ++i) buffer[i] = 0;
        info = buffer;
        return 0;
    }
    // Saved at once, as the calls below may overwrite errno.
    const int e = errno;
    if (e == ERANGE) {
        // Longer than the layout: take its first 32 bytes.
        const ssize_t full = get(nullptr, 0);
        // A size of 0 asks only for the attribute's length.
        if (full > 0) {
            std::string big(static_cast<std::size_t>(full), '\0');
            const ssize_t got = get(big.data(), big.size());
            // The attribute may have changed between the two calls; fewer than 32 bytes, or a
            // failure, ends in EIO.
            if (got >= static_cast<ssize_t>(buffer.size())) {
                for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(big[i]);
                info = buffer;
                return 0;
            }
        }
        return EIO;
    }
    if (e == ENODATA || noAttributeSupport(e) || (!followLinks && e == EPERM)) {
        // No attribute (a symbolic link cannot carry user attributes). The
        // call found the file: a missing one answers ENOENT before these.
        info = FinderInfo{};
        return 0;
    }
    return e;
}

// Writes the whole block; flags of 0 let it create the attribute or replace the one there. Follows
// symbolic links.
int writeFinderInfo(const std::string& path, const FinderInfo& info) {
    if (setxattr(path.c_str(), kFinderInfoAttributeName, info.data(), info.size(), 0) == 0) return 0;
    return errno;
}

// The type takes bytes 0 to 3, the creator 4 to 7 and the flags 8 and 9; the setters leave all
// other bytes as they were.
std::uint32_t finderInfoType(const FinderInfo& info) { return get32(info, 0); }
std::uint32_t finderInfoCreator(const FinderInfo& info) { return get32(info, 4); }
std::uint16_t finderInfoFlags(const FinderInfo& info) { return std::uint16_t((info[8] << 8) | info[9]); }
void setFinderInfoType(FinderInfo& info, std::uint32_t type) { put32(info, 0, type); }
void setFinderInfoCreator(FinderInfo& info, std::uint32_t creator) { put32(info, 4, creator); }
void setFinderInfoFlags(FinderInfo& info, std::uint16_t flags) {
    // High byte first here too: 0x0102 is stored as 01 02.
    info[8] = std::uint8_t(flags >> 8);
    info[9] = std::uint8_t(flags);
}

}   // namespace platform

// Type and creator codes and Finder flags of local files.
//
// Linux file systems keep no such metadata, so it lives in one user extended
// attribute of the file holding the 32-byte Finder information layout of the
// original system (big-endian fields): bytes 0-3 the file type, 4-7 the
// creator, 8-9 the Finder flags (for files and folders alike), the rest kept
// as written. A MacBinary download can so store its header's Finder
// information whole. A file without the attribute has no type, no creator and
// no flags.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

// The name of the extended attribute.
inline constexpr const char* kFinderInfoAttributeName = "user.tessaray.finderinfo";

using FinderInfo = std::array<std::uint8_t, 32>;

// The has-bundle bit of the Finder flags.
inline constexpr std::uint16_t kFinderFlagHasBundle = 0x2000;

// Reads the Finder information of the file at path into info. Answers 0 on
// success, with info all zeros when the file has none (or its file system
// keeps no user attributes); otherwise the errno value (ENOENT, EACCES, ...),
// leaving info untouched. followLinks reads the target of a symbolic link.
int readFinderInfo(const std::string& path, FinderInfo& info, bool followLinks = true);

// Writes the Finder information of the file at path (following symbolic
// links). Answers 0 or the errno value (ENOTSUP when the file system keeps
// no user attributes).
int writeFinderInfo(const std::string& path, const FinderInfo& info);

// Fields of the layout.
std::uint32_t finderInfoType(const FinderInfo& info);
std::uint32_t finderInfoCreator(const FinderInfo& info);
std::uint16_t finderInfoFlags(const FinderInfo& info);
void setFinderInfoType(FinderInfo& info, std::uint32_t type);
void setFinderInfoCreator(FinderInfo& info, std::uint32_t creator);
void setFinderInfoFlags(FinderInfo& info, std::uint16_t flags);

}   // namespace platform

// Resource forks of classic Mac files as they reach other disks: an
// AppleDouble file "._name" beside the file holds its Finder information
// and its resource fork. The resource fork is read as a resource file (a
// data area and a resource map with type and reference lists).
//
// Everything here comes from files of unknown origin: every count and
// offset is checked against the size of what holds it, and what points
// outside itself is refused (the whole fork, or the one resource whose data
// lies outside the data area). Nothing follows symbolic links. Any thread.
#pragma once

#include "platform/core/Value.h"
#include "platform/workspace/FinderInfo.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A four-character code as a big-endian number ("BNDL" -> 0x424E444C);
// texts that are not four bytes long give 0.
std::uint32_t fourCharCode(const std::string& code);
// The four characters of a code.
std::string fourCharString(std::uint32_t code);

// The AppleDouble companion of a file: "dir/._name".
std::string appleDoublePath(const std::string& path);

struct AppleDouble {
    std::optional<FinderInfo> finderInfo;   // entry 9 (its first 32 bytes)
    std::optional<Data> resourceFork;       // entry 2
};

// The entries of AppleDouble bytes (version 1 or 2); none when the header is
// not one or its entry table or an entry lies outside the bytes.
std::optional<AppleDouble> parseAppleDouble(const Data& bytes);

// The AppleDouble companion of the file at path, read without following a
// link at the companion's place; none when there is no regular file there or
// it is not an AppleDouble file.
std::optional<AppleDouble> readAppleDouble(const std::string& path);

class ResourceFile {
public:
    // The resource map of the fork; none when the header, the map, the type
    // list or a reference list lies outside the fork or the map.
    static std::optional<ResourceFile> parse(Data fork);

    // The resource types, in the order of the type list.
    std::vector<std::uint32_t> types() const { return typeOrder_; }
    // How many resources of the type there are.
    int count(std::uint32_t type) const;
    // The data of the index-th resource of the type (1 to count, in map
    // order); none when there is no such resource or its data lies outside
    // the data area.
    std::optional<Data> resourceAt(std::uint32_t type, int index) const;
    // The data of the resource of the type with the ID; none as above.
    std::optional<Data> resource(std::uint32_t type, std::int16_t id) const;

private:
    struct Reference {
        std::int16_t id = 0;
        std::uint32_t dataOffset = 0;   // from the start of the data area
    };
    std::optional<Data> dataAt(const Reference& ref) const;

    Data fork_;
    std::uint64_t dataStart_ = 0, dataLength_ = 0;
    std::vector<std::uint32_t> typeOrder_;
    std::map<std::uint32_t, std::vector<Reference>> references_;
};

}   // namespace platform

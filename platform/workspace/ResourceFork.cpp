/*
 * Turns the bytes of an AppleDouble companion into Finder information and a resource fork, and a
 * resource fork into an index from which single resources are copied out. readAppleDouble builds
 * the companion's path, reads the file whole and hands it to parseAppleDouble; a caller can pass
 * the fork it finds to ResourceFile::parse. Parsing checks and records only the map, while a
 * resource's own data is checked when it is asked for. The get helpers check nothing, so the
 * bounds must be proved before each read.
 */
#include "platform/workspace/ResourceFork.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::uint32_t kAppleDoubleMagic = 0x00051607;
constexpr std::uint32_t kResourceForkEntry = 2;
constexpr std::uint32_t kFinderInfoEntry = 9;

// Big-endian reads; the caller has checked that the bytes are there.
std::uint32_t get32(const Data& d, std::uint64_t at) {
    // Each byte is widened before its shift, so the top byte moves in unsigned 32-bit arithmetic.
    return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) |
           std::uint32_t(d[at + 3]);
}
std::uint32_t get24(const Data& d, std::uint64_t at) {
    return (std::uint32_t(d[at]) << 16) | (std::uint32_t(d[at + 1]) << 8) | std::uint32_t(d[at + 2]);
}
std::uint16_t get16(const Data& d, std::uint64_t at) {
    return static_cast<std::uint16_t>((std::uint16_t(d[at]) << 8) | std::uint16_t(d[at + 1]));
}

// Whether [offset, offset + length) lies inside [0, size). 64-bit sums of
// 32-bit values cannot overflow.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // The subtraction runs only once offset <= size is known, so it cannot wrap. With size 100 and
    // offset 90, length 10 passes and 11 does not; offset 100 with length 0 passes as an empty
    // range.
    return offset <= size && length <= size - offset;
}

// The whole regular file, never through a link; none otherwise.
std::optional<Data> readRegularFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting when a FIFO stands at the path. The type is checked
    // on the open descriptor, so the file checked is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<Data> result;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        Data bytes;
        std::uint8_t buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // Only reaching the end of the file sets result, so a read error drops the bytes read
            // so far.
            if (n < 0) break;
            if (n == 0) {
                result = std::move(bytes);
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
    }
    ::close(fd);
    return result;
}

}   // namespace

std::uint32_t fourCharCode(const std::string& code) {
    if (code.size() != 4) return 0;
    // Going through uint8_t keeps bytes of 0x80 and above from being sign-extended over the other
    // bytes.
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

std::string fourCharString(std::uint32_t code) {
    return std::string{char(code >> 24), char((code >> 16) & 0xFF), char((code >> 8) & 0xFF), char(code & 0xFF)};
}

std::string appleDoublePath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "._" + path;
    return path.substr(0, slash + 1) + "._" + path.substr(slash + 1);
}

std::optional<AppleDouble> parseAppleDouble(const Data& bytes) {
    const std::uint64_t size = bytes.size();
    // 26 bytes hold the fixed header: the magic at 0, the version at 4 and the entry count at 24.
    // The 12-byte entries follow.
    if (size < 26 || get32(bytes, 0) != kAppleDoubleMagic) return std::nullopt;
    const std::uint32_t version = get32(bytes, 4);
    if (version != 0x00010000 && version != 0x00020000) return std::nullopt;
    const std::uint64_t entries = get16(bytes, 24);
    if (!inside(26, entries * 12, size)) return std::nullopt;
    AppleDouble result;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t at = 26 + i * 12;
        const std::uint32_t id = get32(bytes, at), offset = get32(bytes, at + 4), length = get32(bytes, at + 8);
        // An entry outside the bytes refuses the whole file, even when its ID is not one used
        // below.
        if (!inside(offset, length, size)) return std::nullopt;
        // The first entry of each kind wins. A fork of length 0 still counts as present, with
        // empty data; Finder information shorter than 32 bytes is passed over.
        if (id == kResourceForkEntry && !result.resourceFork) {
            result.resourceFork = Data(bytes.begin() + offset, bytes.begin() + offset + length);
        } else if (id == kFinderInfoEntry && !result.finderInfo && length >= 32) {
            FinderInfo info{};
            std::copy(bytes.begin() + offset, bytes.begin() + offset + 32, info.begin());
            result.finderInfo = info;
        }
    }
    return result;
}

std::optional<AppleDouble> readAppleDouble(const std::string& path) {
    auto bytes = readRegularFile(appleDoublePath(path));
    if (!bytes) return std::nullopt;
    return parseAppleDouble(*bytes);
}

std::optional<ResourceFile> ResourceFile::parse(Data fork) {
    const std::uint64_t size = fork.size();
    if (size < 16) return std::nullopt;
    const std::uint64_t dataStart = get32(fork, 0), mapStart = get32(fork, 4);
    const std::uint64_t dataLength = get32(fork, 8), mapLength = get32(fork, 12);
    // The minimum of 28 covers the fixed part of the map, so the type list offset at byte 24 can
    // be read without another check.
    if (!inside(dataStart, dataLength, size) || !inside(mapStart, mapLength, size) || mapLength < 28)
        return std::nullopt;
    // The map: 16 bytes (a copy of the header), next-map handle, file
    // reference, attributes, then the offsets of the type and name lists
    // from the start of the map.
    const std::uint64_t typeList = get16(fork, mapStart + 24);
    if (!inside(typeList, 2, mapLength)) return std::nullopt;
    const std::uint64_t typeListAt = mapStart + typeList;
    // Counts are stored less one; 0xFFFF is an empty list.
    const std::uint64_t typeCount = (get16(fork, typeListAt) + 1u) & 0xFFFFu;
    if (!inside(typeList + 2, typeCount * 8, mapLength)) return std::nullopt;

    ResourceFile file;
    file.dataStart_ = dataStart;
    file.dataLength_ = dataLength;
    for (std::uint64_t t = 0; t < typeCount; ++t) {
        const std::uint64_t at = typeListAt + 2 + t * 8;
        const std::uint32_t type = get32(fork, at);
        // Stored less one as well, but without the wrap of the type count: 0xFFFF means 65536
        // references here, so a listed type has at least one.
        const std::uint64_t refCount = std::uint64_t(get16(fork, at + 4)) + 1;
        // Reference lists are placed from the start of the type list.
        const std::uint64_t refList = typeList + get16(fork, at + 6);
        if (!inside(refList, refCount * 12, mapLength)) return std::nullopt;
        // A type listed twice gets one joined list and one place in typeOrder_. The test for an
        // empty list is enough, since each pass adds at least one reference.
        auto& refs = file.references_[type];
        if (refs.empty()) file.typeOrder_.push_back(type);
        for (std::uint64_t r = 0; r < refCount; ++r) {
            const std::uint64_t refAt = mapStart + refList + r * 12;
            // Of the 12 bytes of a reference only the ID at 0 and the 3-byte data offset at 5 are
            // kept. That offset is not checked until dataAt.
            refs.push_back(Reference{static_cast<std::int16_t>(get16(fork, refAt)), get24(fork, refAt + 5)});
        }
    }
    // Moved last, because the loops above still read from fork.
    file.fork_ = std::move(fork);
    return file;
}

int ResourceFile::count(std::uint32_t type) const {
    const auto it = references_.find(type);
    return it == references_.end() ? 0 : static_cast<int>(it->second.size());
}

std::optional<Data> ResourceFile::dataAt(const Reference& ref) const {
    // Each resource's data: a 4-byte length, then the bytes, inside the data area.
    if (!inside(ref.dataOffset, 4, dataLength_)) return std::nullopt;
    const std::uint64_t at = dataStart_ + ref.dataOffset;
    const std::uint64_t length = get32(fork_, at);
    // The length field itself was read from the file, so the range is checked again with it. For
    // dataOffset 16 and length 5 the data area must hold bytes 20 to 24; with dataStart_ 256 the
    // copy runs from 276 up to 281.
    if (!inside(std::uint64_t(ref.dataOffset) + 4, length, dataLength_)) return std::nullopt;
    return Data(fork_.begin() + static_cast<std::ptrdiff_t>(at + 4),
                fork_.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
}

std::optional<Data> ResourceFile::resourceAt(std::uint32_t type, int index) const {
    const auto it = references_.find(type);
    if (it == references_.end() || index < 1 || index > static_cast<int>(it->second.size())) return std::nullopt;
    return dataAt(it->second[static_cast<std::size_t>(index - 1)]);
}

std::optional<Data> ResourceFile::resource(std::uint32_t type, std::int16_t id) const {
    const auto it = references_.find(type);
    if (it == references_.end()) return std::nullopt;
    // With duplicate IDs the first in map order decides, even when its data turns out to be out of
    // range.
    for (const auto& ref : it->second)
        if (ref.id == id) return dataAt(ref);
    return std::nullopt;
}

}   // namespace platform

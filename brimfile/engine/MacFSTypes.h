// The engine's local file-system value types. A file location (FSSpec) is a
// POSIX path; two volume references stand for the list of volumes (-1) and
// for "no folder" (-2). Times count seconds since 1904-01-01 00:00 UTC in 48
// bits; zero means unknown.
#pragma once

#include <cstdint>
#include <string>

namespace brimfile {

struct FSSpec {
    static constexpr std::int16_t kVolumeList = -1;   // the list of mounted volumes
    static constexpr std::int16_t kNone = -2;         // no folder chosen

    std::int16_t vRefNum = 0;   // 0 for a real item; -1 / -2 as above
    std::string path;           // absolute POSIX path (file-system bytes)

    FSSpec() = default;
    explicit FSSpec(std::string p) : path(std::move(p)) {}
    static FSSpec Special(std::int16_t ref) {
        FSSpec s;
        s.vRefNum = ref;
        return s;
    }

    bool IsEmpty() const { return vRefNum == 0 && path.empty(); }
    bool operator==(const FSSpec& o) const = default;
};

// A reference to an existing item.
struct FSRef {
    std::string path;

    FSRef() = default;
    explicit FSRef(std::string p) : path(std::move(p)) {}
    bool operator==(const FSRef& o) const = default;
};

struct UTCDateTime {
    std::uint16_t highSeconds = 0;
    std::uint32_t lowSeconds = 0;
    std::uint16_t fraction = 0;

    bool operator==(const UTCDateTime& o) const = default;
};

// A Unicode name: a length and up to 255 UTF-16 units.
struct HFSUniStr255 {
    std::uint16_t length = 0;
    std::uint16_t unicode[255] = {};
};

// Broken-down local time of a listing: year (full, or short: below 50 means
// 2000 + year, 50..1899 means 1900 + year), month 1..12, day, hour, minute, second.
struct FTIME_T {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
};

}   // namespace brimfile

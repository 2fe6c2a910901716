// Small resource forks and AppleDouble files for tests: the bytes of a
// resource file holding the given resources, with the places of its parts,
// so that a test can damage one count or offset exactly.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v >> 24);
    b[at + 1] = std::uint8_t(v >> 16);
    b[at + 2] = std::uint8_t(v >> 8);
    b[at + 3] = std::uint8_t(v);
}
inline void append16(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
inline void appendCode(Bytes& b, const std::string& code) {
    for (std::size_t i = 0; i < 4; ++i) b.push_back(i < code.size() ? std::uint8_t(code[i]) : 0);
}

struct TestResource {
    std::string type;   // four characters
    std::int16_t id = 0;
    Bytes data;
};

// Where the parts of a built fork are (offsets from the start of the fork).
struct ForkLayout {
    std::size_t dataStart = 0, mapStart = 0, typeListAt = 0;
    std::map<std::string, std::size_t> typeEntryAt;   // type -> its 8-byte entry in the type list
    std::vector<std::size_t> referenceAt;             // each resource's 12-byte reference, in the given order
    std::vector<std::size_t> dataAt;                  // each resource's length field in the data area
};

// A resource file of the resources (types in order of first appearance).
inline Bytes buildResourceFork(const std::vector<TestResource>& resources, ForkLayout* layout = nullptr) {
    ForkLayout l;
    Bytes data;
    std::vector<std::uint32_t> offsets;
    for (const auto& r : resources) {
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        const std::size_t at = data.size();
        data.resize(at + 4);
        put32(data, at, static_cast<std::uint32_t>(r.data.size()));
        data.insert(data.end(), r.data.begin(), r.data.end());
    }
    std::vector<std::string> types;
    std::map<std::string, std::vector<std::size_t>> byType;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        if (!byType.count(resources[i].type)) types.push_back(resources[i].type);
        byType[resources[i].type].push_back(i);
    }
    l.dataStart = 256;
    l.mapStart = l.dataStart + data.size();
    Bytes map(28, 0);
    const std::size_t typeList = 28;
    put16(map, 24, static_cast<std::uint16_t>(typeList));
    append16(map, static_cast<std::uint16_t>(types.size() - 1));   // 0xFFFF when empty
    std::size_t refList = 2 + types.size() * 8;                    // from the type list
    for (const auto& t : types) {
        l.typeEntryAt[t] = l.mapStart + map.size();
        appendCode(map, t);
        append16(map, static_cast<std::uint16_t>(byType[t].size() - 1));
        append16(map, static_cast<std::uint16_t>(refList));
        refList += byType[t].size() * 12;
    }
    l.referenceAt.resize(resources.size());
    l.dataAt.resize(resources.size());
    for (const auto& t : types) {
        for (std::size_t i : byType[t]) {
            l.referenceAt[i] = l.mapStart + map.size();
            l.dataAt[i] = l.dataStart + offsets[i];
            append16(map, static_cast<std::uint16_t>(resources[i].id));
            append16(map, 0xFFFF);   // no name
            map.push_back(0);        // attributes
            map.push_back(std::uint8_t(offsets[i] >> 16));
            map.push_back(std::uint8_t(offsets[i] >> 8));
            map.push_back(std::uint8_t(offsets[i]));
            map.insert(map.end(), 4, 0);   // handle
        }
    }
    put16(map, 26, static_cast<std::uint16_t>(map.size()));   // name list: empty, at the end
    l.typeListAt = l.mapStart + typeList;

    Bytes fork(l.dataStart, 0);
    put32(fork, 0, static_cast<std::uint32_t>(l.dataStart));
    put32(fork, 4, static_cast<std::uint32_t>(l.mapStart));
    put32(fork, 8, static_cast<std::uint32_t>(data.size()));
    put32(fork, 12, static_cast<std::uint32_t>(map.size()));
    fork.insert(fork.end(), data.begin(), data.end());
    // The map begins with a copy of the header.
    std::copy(fork.begin(), fork.begin() + 16, map.begin());
    fork.insert(fork.end(), map.begin(), map.end());
    if (layout) *layout = l;
    return fork;
}

// A BNDL resource: owner, signature ID, then per type its (local ID,
// resource ID) pairs. Counts are stored less one.
inline Bytes bndlResource(const std::string& owner,
                          const std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>>& types) {
    Bytes b;
    appendCode(b, owner);
    append16(b, 0);
    append16(b, static_cast<std::uint16_t>(types.size() - 1));
    for (const auto& [type, pairs] : types) {
        appendCode(b, type);
        append16(b, static_cast<std::uint16_t>(pairs.size() - 1));
        for (const auto& [local, id] : pairs) {
            append16(b, static_cast<std::uint16_t>(local));
            append16(b, static_cast<std::uint16_t>(id));
        }
    }
    return b;
}

// A FREF resource of a document type (icon local ID 0, no name).
inline Bytes frefResource(const std::string& type) {
    Bytes b;
    appendCode(b, type);
    append16(b, 0);
    b.push_back(0);
    return b;
}

// An AppleDouble file (version 2) with a Finder information entry of the
// type and creator (when given) and the resource fork (when given).
inline Bytes buildAppleDouble(const std::optional<std::pair<std::string, std::string>>& typeAndCreator,
                              const std::optional<Bytes>& fork) {
    Bytes b(26, 0);
    put32(b, 0, 0x00051607);
    put32(b, 4, 0x00020000);
    const std::uint16_t entries = static_cast<std::uint16_t>((typeAndCreator ? 1 : 0) + (fork ? 1 : 0));
    put16(b, 24, entries);
    std::size_t at = 26 + entries * 12;
    b.resize(at, 0);
    std::size_t entry = 26;
    if (typeAndCreator) {
        put32(b, entry, 9);
        put32(b, entry + 4, static_cast<std::uint32_t>(at));
        put32(b, entry + 8, 32);
        entry += 12;
        Bytes info;
        appendCode(info, typeAndCreator->first);
        appendCode(info, typeAndCreator->second);
        info.resize(32, 0);
        b.insert(b.end(), info.begin(), info.end());
        at += 32;
    }
    if (fork) {
        put32(b, entry, 2);
        put32(b, entry + 4, static_cast<std::uint32_t>(at));
        put32(b, entry + 8, static_cast<std::uint32_t>(fork->size()));
        b.insert(b.end(), fork->begin(), fork->end());
    }
    return b;
}

}   // namespace testsupport

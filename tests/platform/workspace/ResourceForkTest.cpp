/*
 * Checks the parsing of resource forks and of the AppleDouble files that carry them. Most tests
 * build their bytes in memory: a builder makes a well-formed fork and records in a ForkLayout
 * where its parts landed, and a damage function then overwrites one count, offset or length before
 * the parser runs. The AppleDouble tests wrap the same sample fork, and the last one puts it on
 * disk to test the lookup of the companion file. Results come back as optionals, so a refusal
 * shows as an empty value.
 */
#include "platform/workspace/ResourceFork.h"
#include "support/ResourceForkBuilder.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

using platform::fourCharCode;
using testsupport::Bytes;
using testsupport::put16;
using testsupport::put32;

const std::uint32_t BNDL = fourCharCode("BNDL"), FREF = fourCharCode("FREF");

// The order of the list matters: FREF 129 comes before FREF 128, so index order and ID order
// differ, and the BNDL is entry 1, which the damage cases rely on. A non-null layout receives the
// positions of the parts.
Bytes sampleFork(testsupport::ForkLayout* layout = nullptr) {
    return testsupport::buildResourceFork(
        {{"FREF", 129, testsupport::frefResource("TEXT")},
         {"BNDL", 128, testsupport::bndlResource("ttxt", {{"FREF", {{0, 128}, {1, 129}}}})},
         {"FREF", 128, testsupport::frefResource("APPL")}},
        layout);
}

std::string text(const std::optional<platform::Data>& d, std::size_t n = 4) {
    return d ? std::string(d->begin(), d->begin() + static_cast<std::ptrdiff_t>(std::min(n, d->size()))) : "<none>";
}

TEST(ResourceFile, ReadsTypesCountsAndResourcesByIndexAndId) {
    auto file = platform::ResourceFile::parse(sampleFork());
    ASSERT_TRUE(file);
    // Types come in order of first appearance in sampleFork(); sorted by name, BNDL would be
    // first.
    EXPECT_EQ(file->types(), (std::vector<std::uint32_t>{FREF, BNDL}));
    EXPECT_EQ(file->count(FREF), 2);
    EXPECT_EQ(file->count(BNDL), 1);
    EXPECT_EQ(file->count(fourCharCode("ICN#")), 0);
    // Index order is the map's; IDs find their own resource.
    EXPECT_EQ(text(file->resourceAt(FREF, 1)), "TEXT");
    EXPECT_EQ(text(file->resourceAt(FREF, 2)), "APPL");
    EXPECT_EQ(text(file->resource(FREF, 128)), "APPL");
    EXPECT_EQ(text(file->resource(FREF, 129)), "TEXT");
    EXPECT_EQ(text(file->resourceAt(BNDL, 1)), "ttxt");
    // Indexes start at 1, so with two FREFs both 0 and 3 lie just outside the range.
    EXPECT_FALSE(file->resourceAt(FREF, 0));
    EXPECT_FALSE(file->resourceAt(FREF, 3));
    EXPECT_FALSE(file->resource(FREF, 130));
}

TEST(ResourceFile, AnEmptyTypeListHoldsNoTypes) {
    // No resources is still a valid fork: parse() succeeds with an empty list, unlike the damaged
    // forks below.
    auto file = platform::ResourceFile::parse(testsupport::buildResourceFork({}));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->types().empty());
}

// Every count and offset of the fork is checked against what holds it.
TEST(ResourceFile, DamagedForksAreRefusedOrLoseOnlyTheDamagedResource) {
    struct Case {
        const char* name;
        // Takes the layout too, because the header fields sit at fixed offsets while the positions
        // inside the map depend on the resources built.
        std::function<void(Bytes&, const testsupport::ForkLayout&)> damage;
        bool mapReadable;   // the map still parses (only a resource's data is damaged)
    };
    // The header holds four 32-bit numbers: data offset at 0, map offset at 4, data length at 8,
    // map length at 12. The values near 2^32 test for wrapping sums: 0xFFFFFFF0 + 0x20 gives 0x10
    // in 32 bits, which would pass a plain "end is within the fork" check. Likewise a data length
    // of 0xFFFFFFFF plus its 4-byte prefix wraps to 3.
    const std::vector<Case> cases = {
        {"fork shorter than its header", [](Bytes& b, auto&) { b.resize(10); }, false},
        {"data area past the end", [](Bytes& b, auto&) { put32(b, 8, static_cast<std::uint32_t>(b.size())); }, false},
        {"map offset past the end", [](Bytes& b, auto&) { put32(b, 4, 0xFFFFFFF0u); }, false},
        {"map length past the end", [](Bytes& b, auto&) { put32(b, 12, 0xFFFFFFFFu); }, false},
        {"map too short for its fields", [](Bytes& b, auto&) { put32(b, 12, 20); }, false},
        {"type list outside the map", [](Bytes& b, const auto& l) { put16(b, l.mapStart + 24, 0x7FFF); }, false},
        {"type count past the map", [](Bytes& b, const auto& l) { put16(b, l.typeListAt, 0x0FFF); }, false},
        {"reference count past the map",
         [](Bytes& b, const auto& l) { put16(b, l.typeEntryAt.at("FREF") + 4, 0x00FF); }, false},
        {"reference list outside the map",
         [](Bytes& b, const auto& l) { put16(b, l.typeEntryAt.at("BNDL") + 6, 0xFFF0); }, false},
        {"data offset outside the data area",
         [](Bytes& b, const auto& l) {
             // Bytes 5 to 7 of a reference entry hold the offset, high byte first, so 0x7F here
             // makes it at least 0x7F0000, over 8 million.
             b[l.referenceAt[1] + 5] = 0x7F;   // 24-bit offset of the BNDL's data
         },
         true},
        {"data length past the data area", [](Bytes& b, const auto& l) { put32(b, l.dataAt[1], 0x7FFFFFFF); }, true},
        {"data length of 2^32-1", [](Bytes& b, const auto& l) { put32(b, l.dataAt[1], 0xFFFFFFFFu); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ForkLayout layout;
        // Built anew for every case, so damage does not add up, and the layout belongs to exactly
        // these bytes.
        Bytes fork = sampleFork(&layout);
        c.damage(fork, layout);
        auto file = platform::ResourceFile::parse(fork);
        if (!c.mapReadable) {
            EXPECT_FALSE(file);
            continue;
        }
        ASSERT_TRUE(file);
        // Entry 1 of referenceAt and dataAt is the BNDL, the second resource in sampleFork().
        EXPECT_FALSE(file->resourceAt(BNDL, 1));              // the damaged resource gives nothing
        EXPECT_EQ(text(file->resource(FREF, 128)), "APPL");   // the others are still read
    }
}

TEST(AppleDouble, ReadsFinderInformationAndResourceFork) {
    const Bytes fork = sampleFork();
    auto ad = platform::parseAppleDouble(testsupport::buildAppleDouble(std::pair{"APPL", "ttxt"}, fork));
    ASSERT_TRUE(ad);
    ASSERT_TRUE(ad->finderInfo);
    EXPECT_EQ(platform::fourCharString(platform::finderInfoType(*ad->finderInfo)), "APPL");
    EXPECT_EQ(platform::fourCharString(platform::finderInfoCreator(*ad->finderInfo)), "ttxt");
    ASSERT_TRUE(ad->resourceFork);
    EXPECT_EQ(*ad->resourceFork, fork);

    // With neither entry the file is still valid; the missing parts show as empty optionals, not
    // as a refusal.
    auto bare = platform::parseAppleDouble(testsupport::buildAppleDouble(std::nullopt, std::nullopt));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->finderInfo);
    EXPECT_FALSE(bare->resourceFork);
}

TEST(AppleDouble, DamagedHeadersAreRefused) {
    const Bytes good = testsupport::buildAppleDouble(std::pair{"APPL", "ttxt"}, sampleFork());
    // The entry count is at 24, and from 26 on follow entries of 12 bytes: ID, offset, length. So
    // 26 + 12 + 4 is the offset field of the second entry and 26 + 12 + 8 its length. A count of
    // 0x4000 would need a table of 196,608 bytes, and a cut to 20 bytes ends before the count.
    const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> cases = {
        {"not AppleDouble", [](Bytes& b) { put32(b, 0, 0x00051600); }},   // AppleSingle
        {"unknown version", [](Bytes& b) { put32(b, 4, 0x00030000); }},
        {"shorter than the header", [](Bytes& b) { b.resize(20); }},
        {"entry table past the end", [](Bytes& b) { put16(b, 24, 0x4000); }},
        {"entry offset past the end", [](Bytes& b) { put32(b, 26 + 12 + 4, 0xFFFFFFF0u); }},
        {"entry length past the end", [](Bytes& b) { put32(b, 26 + 12 + 8, 0xFFFFFFFFu); }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        Bytes b = good;
        damage(b);
        EXPECT_FALSE(platform::parseAppleDouble(b));
    }
}

class AppleDoubleFiles : public testsupport::ScratchFolder {};

TEST_F(AppleDoubleFiles, TheCompanionIsReadBesideTheFileAndNeverThroughALink) {
    EXPECT_EQ(platform::appleDoublePath("/a/b/Editor"), "/a/b/._Editor");
    const Bytes bytes = testsupport::buildAppleDouble(std::pair{"APPL", "ttxt"}, sampleFork());
    {
        // The inner scope closes the stream, so all bytes are written before the file is renamed
        // and read.
        std::ofstream out(dir + "/real", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_EQ(::rename((dir + "/real").c_str(), (dir + "/._Editor").c_str()), 0);
    // The path given is that of the main file, which does not exist here: the companion alone is
    // enough.
    auto ad = platform::readAppleDouble(dir + "/Editor");
    ASSERT_TRUE(ad);
    EXPECT_TRUE(ad->resourceFork);

    // A link in the companion's place is not followed; a folder is no file.
    ASSERT_EQ(::symlink((dir + "/._Editor").c_str(), (dir + "/._Linked").c_str()), 0);
    // The link leads to the valid companion read above, so the refusal can come from nothing but
    // the link.
    EXPECT_FALSE(platform::readAppleDouble(dir + "/Linked"));
    ASSERT_EQ(::mkdir((dir + "/._Folder").c_str(), 0700), 0);
    EXPECT_FALSE(platform::readAppleDouble(dir + "/Folder"));
    EXPECT_FALSE(platform::readAppleDouble(dir + "/Missing"));
}

}   // namespace

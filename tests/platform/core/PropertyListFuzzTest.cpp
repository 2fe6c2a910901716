// Damaged and hostile property lists: every one gives a value or an error
// text, none ends the process. The binary cases are built byte by byte;
// the fuzz loop mutates real files of all three forms with a fixed seed
// (run it under the address and undefined-behaviour sanitizers to see
// reads out of bounds, not only crashes).
#include "platform/core/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

// A binary property list of the given objects (their bytes from the marker
// on), one-byte offsets and references unless said otherwise.
std::string bplist(const std::vector<std::string>& objects, std::uint64_t top = 0, unsigned refSize = 1,
                   std::uint64_t count = 0, std::int64_t tableShift = 0) {
    // A file is the 8-byte header, the objects one after another, the offset table and a 32-byte
    // trailer. The offset of an object is the string's length just before it is appended.
    std::string data = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(data.size());
        data += o;
    }
    std::uint64_t table = data.size();
    // Offsets are cut to one byte, so the last object must start below position 256. The largest
    // file built here, the forty doubling arrays, puts it at 8 + 40 * 3 = 128.
    for (auto at : offsets) data += static_cast<char>(at);
    auto be64 = [](std::uint64_t v) {
        std::string out(8, '\0');
        // Fills from the last byte to the first, so the highest byte comes first: 1000 gives six
        // zero bytes, then 0x03 and 0xE8.
        for (int k = 7; k >= 0; --k, v >>= 8) out[std::size_t(k)] = static_cast<char>(v & 0xFF);
        return out;
    };
    // The trailer is 6 unused bytes, the two sizes, then count, top object and table position of 8
    // bytes each: 6 + 2 + 24 = 32.
    data += std::string(6, '\0');
    data += static_cast<char>(1);
    data += static_cast<char>(refSize);
    // A count of 0 stands for the real number of objects, so a file that claims none cannot be
    // asked for here; the "no objects" case overwrites the field afterwards.
    data += be64(count ? count : objects.size());
    data += be64(top);
    // Added as signed numbers so that the table can also move back: with a one-byte object it sits
    // at 9, and a shift of -8 makes the trailer say 1, inside the header.
    data += be64(std::uint64_t(std::int64_t(table) + tableShift));
    return data;
}

// Takes int because a value such as 0xD1 does not fit a signed char and could not stand in a
// braced list of char.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
}

std::optional<Value> parse(const std::string& data, std::string* error) {
    // Passes pointer and length, so zero bytes inside the data reach the reader instead of ending
    // it.
    return PropertyList::fromBytes(data.data(), data.size(), error);
}

Value sample() {
    return Value::dictionary({
        {"text", "plain"},
        {"accents", "Grüße, café"},
        {"emoji", "file \xF0\x9F\x98\x80.txt"},
        {"big", 5000000000LL},
        {"negative", -5},
        {"real", 3.25},
        {"yes", true},
        {"date", Date::fromReferenceTime(123456789.5)},
        {"data", Value(Data{0, 1, 2, 0xfe, 0xff})},
        {"list", Value::array({"one", 2, Value::array({"nested", Value::dictionary({{"k", "v"}})}), Value::array()})},
    });
}

}   // namespace

TEST(PropertyListBinary, AUTF16KeyHoldingNulReadsAsText) {
    // A dictionary whose key is the UTF-16 string U+0000 U+0041 (53 bytes).
    std::string data = bplist({bytes({0xD1, 1, 2}), bytes({0x62, 0, 0, 0, 0x41}), bytes({0x10, 1})});
    // 8 bytes of header, 10 of objects, 3 table entries and 32 of trailer. A mistake in the
    // builder shows here and not as a puzzling read error.
    ASSERT_EQ(data.size(), 53u);
    std::string error;
    auto v = parse(data, &error);
    ASSERT_TRUE(v) << error;
    // The length 2 is needed: built from the bare literal, the string would end at its leading NUL
    // and be empty.
    EXPECT_EQ(*v, Value::dictionary({{std::string("\0A", 2), 1}}));
}

TEST(PropertyListBinary, ValuesOfEveryKindRead) {
    std::string error;
    // The low four bits of the first marker give the array's count, 10, and the ten bytes after it
    // refer to objects 1 to 10. Item i of the result therefore comes from object i + 1.
    auto v = parse(
        bplist({
            bytes({0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), bytes({0x08}), bytes({0x09}),
            bytes({0x11, 0x01, 0x00}),                                                            // 256
            bytes({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}),                        // -2
            bytes({0x22, 0x40, 0x20, 0x00, 0x00}),                                                // 2.5f
            bytes({0x33, 0x41, 0xD2, 0x6F, 0xE1, 0x20, 0x00, 0x00, 0x00}),                        // a date
            bytes({0x42, 0xAB, 0xCD}), bytes({0x53, 'a', 'b', 'c'}), bytes({0x61, 0xD8, 0x3D}),   // a lone surrogate
            bytes({0x80, 0x07}),                                                                  // a UID
        }),
        &error);
    ASSERT_TRUE(v) << error;
    ASSERT_TRUE(v->isArray());
    ASSERT_EQ(v->count(), 10u);
    EXPECT_EQ(v->at(0), Value(false));
    EXPECT_EQ(v->at(1), Value(true));
    EXPECT_EQ(v->at(2), Value(256));
    EXPECT_EQ(v->at(3), Value(-2));
    // 0x40200000 has the exponent for 2^1 and a fraction of 0.25, so it reads as 1.25 * 2 = 2.5.
    EXPECT_EQ(v->at(4), Value(2.5));
    EXPECT_TRUE(v->at(5).isDate());
    EXPECT_EQ(v->at(6), Value(Data{0xAB, 0xCD}));
    EXPECT_EQ(v->at(7), Value("abc"));
    // Half of a surrogate pair does not fail the file; it becomes U+FFFD, whose UTF-8 form is EF
    // BF BD.
    EXPECT_EQ(v->at(8), Value("\xEF\xBF\xBD"));
    EXPECT_EQ(v->at(9), Value(7));
}

TEST(PropertyListBinary, DamagedAndHostileInputIsAnError) {
    // Each case starts from a tiny file and spoils one property of it. The offset 8 + 1 + 1 + 6 +
    // 2 = 18 skips header, object, table entry, unused bytes and sizes, and so lands on the object
    // count. Lengths go up to 2^63 - 1, where a careless addition or multiplication in a bounds
    // check would overflow.
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"too short", "bplist00"},
        {"another version", bplist({bytes({0x09})}).replace(6, 2, "01")},
        {"no objects", bplist({bytes({0x09})}).replace(8 + 1 + 1 + 6 + 2, 8, std::string(8, '\0'))},
        {"top object missing", bplist({bytes({0x09})}, 5)},
        {"count beyond the table", bplist({bytes({0x09})}, 0, 1, 1000)},
        {"table beyond the data", bplist({bytes({0x09})}, 0, 1, 0, 100)},
        {"table before the header", bplist({bytes({0x09})}, 0, 1, 0, -8)},
        {"reference size 0", bplist({bytes({0xA1, 1}), bytes({0x09})}, 0, 0)},
        {"reference to a missing object", bplist({bytes({0xA1, 9}), bytes({0x09})})},
        {"an array holding itself", bplist({bytes({0xA1, 0})})},
        {"a cycle of two", bplist({bytes({0xA1, 1}), bytes({0xA1, 0})})},
        {"a dictionary holding itself", bplist({bytes({0xD1, 1, 0}), bytes({0x51, 'k'})})},
        {"a key that is no string", bplist({bytes({0xD1, 1, 1}), bytes({0x10, 1})})},
        {"an array longer than the data",
         bplist({bytes({0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})})},
        {"data longer than the data", bplist({bytes({0x4F, 0x12, 0x7F, 0xFF, 0xFF, 0xFF})})},
        {"a string past the end", bplist({bytes({0x5E, 'a'})})},
        {"a UTF-16 string past the end", bplist({bytes({0x6F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})})},
        {"a bad length marker", bplist({bytes({0x4F, 0x25, 0})})},
        {"an integer past the end", bplist({bytes({0x13, 1, 2})})},
        {"an integer of 32 bytes", bplist({bytes({0x15, 1, 2})})},
        {"a real of one byte", bplist({bytes({0x20, 1})})},
        {"an ASCII string with a high byte", bplist({bytes({0x51, 0xE9})})},
        {"an unknown marker", bplist({bytes({0x70})})},
        {"a set", bplist({bytes({0xC1, 1}), bytes({0x09})})},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.data, &error)) << c.name;
        // The wording shows that the binary reader refused the data. Without it, a case taken for
        // the text form and rejected there would pass as well.
        EXPECT_NE(error.find("damaged binary property list"), std::string::npos) << c.name << ": " << error;
    }
}

TEST(PropertyListBinary, NestingAndSharingHaveLimits) {
    std::string error;
    // Arrays nested 2000 deep, each holding the next.
    std::string deep = "bplist00";
    // Written by hand because bplist() has one-byte offsets, while the last array here starts at 8
    // + 1998 * 3 = 6002 and references run up to 1999. Offsets take four bytes and references two.
    std::vector<std::uint64_t> offsets;
    for (int k = 0; k < 2000; ++k) {
        offsets.push_back(deep.size());
        if (k + 1 < 2000) {
            deep += static_cast<char>(0xA1);
            deep += static_cast<char>((k + 1) >> 8);
            deep += static_cast<char>((k + 1) & 0xFF);
        } else {
            // The innermost object is a plain true, so the chain is complete and its depth is the
            // only thing to object to.
            deep += static_cast<char>(0x09);
        }
    }
    std::uint64_t table = deep.size();
    for (auto at : offsets) {
        for (int k = 3; k >= 0; --k) deep += static_cast<char>((at >> (8 * k)) & 0xFF);
    }
    // Bytes 6 and 7 hold the offset and reference sizes, 8 to 15 the count, 16 to 23 the top
    // object (left at 0, the outermost array) and 24 to 31 the table position.
    std::string trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = 2;
    // 2000 is 0x07D0, so these two bytes become 0x07 and 0xD0.
    trailer[14] = static_cast<char>(2000 >> 8);
    trailer[15] = static_cast<char>(2000 & 0xFF);
    for (int k = 0; k < 8; ++k) trailer[31 - k] = static_cast<char>((table >> (8 * k)) & 0xFF);
    deep += trailer;
    EXPECT_FALSE(parse(deep, &error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;

    // Forty arrays, each holding the next one twice: 2^40 values if copied out.
    std::vector<std::string> doubling;
    // Object k refers twice to object k + 1. There is no cycle and the depth is only 41, so a
    // limit on the total number of values has to stop it.
    for (int k = 0; k < 40; ++k) doubling.push_back(bytes({0xA2, k + 1, k + 1}));
    doubling.push_back(bytes({0x09}));
    error.clear();
    EXPECT_FALSE(parse(bplist(doubling), &error));
    EXPECT_NE(error.find("too many values"), std::string::npos) << error;

    // The same in XML and in the text form.
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // Each array is closed again below, which keeps the XML well formed and leaves depth as the
    // only reason to refuse it.
    for (int k = 0; k < 100000; ++k) xml += "<array>";
    for (int k = 0; k < 100000; ++k) xml += "</array>";
    xml += "</plist>";
    error.clear();
    EXPECT_FALSE(parse(xml, &error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
    error.clear();
    // The lists are left open, yet the expected error is the depth: the reader has to give up on
    // the way in, before it meets the end of the text.
    EXPECT_FALSE(PropertyList::fromText(std::string(100000, '('), &error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
    // Nesting within the limit reads.
    EXPECT_TRUE(PropertyList::fromText(std::string(100, '(') + std::string(100, ')'), &error)) << error;
}

TEST(PropertyListFuzz, MutatedFilesGiveAValueOrAnError) {
    // Filled in the order binary, XML, text, which must match the order of the numbers in rounds,
    // as both are indexed by s.
    std::vector<std::pair<const char*, std::string>> seeds;
    for (auto format : {PropertyListFormat::Binary, PropertyListFormat::XML, PropertyListFormat::Text}) {
        auto data = PropertyList::toData(sample(), format);
        ASSERT_TRUE(data);
        seeds.emplace_back(format == PropertyListFormat::Binary ? "binary"
                           : format == PropertyListFormat::XML  ? "XML"
                                                                : "text",
                           std::string(data->begin(), data->end()));
    }
    std::mt19937 random(20261214);
    // Gives 0 to n - 1, and 0 for n = 0, where the remainder would be undefined.
    auto pick = [&](std::size_t n) { return n ? std::size_t(random() % n) : 0; };
    // Mostly binary: that reader is ours; XML and the text form are mutated too.
    const int rounds[] = {100000, 20000, 20000};
    for (std::size_t s = 0; s < seeds.size(); ++s) {
        const std::string& seed = seeds[s].second;
        int values = 0;
        for (int round = 0; round < rounds[s]; ++round) {
            // Starts from the undamaged seed each round, so damage does not pile up and most of
            // the structure survives for the reader to walk into.
            std::string data = seed;
            int edits = 1 + int(pick(4));
            // A cut or removal can empty the data; the loop then ends, as there is no byte left to
            // change.
            for (int e = 0; e < edits && !data.empty(); ++e) {
                switch (pick(6)) {
                case 0:   // a random byte
                    data[pick(data.size())] = static_cast<char>(random());
                    break;
                case 1:   // a flipped bit
                    data[pick(data.size())] ^= static_cast<char>(1 << pick(8));
                    break;
                case 2:   // a byte that often means something: a marker, a size, an extreme
                    // The literal holds twelve chosen bytes; pick(12) keeps the index off its
                    // closing NUL.
                    data[pick(data.size())] =
                        static_cast<char>("\x00\x01\x0F\x10\x13\x1F\x4F\x5F\x6F\xAF\xDF\xFF"[pick(12)]);
                    break;
                case 3:   // cut short
                    // The new length is below the old one, so at least one byte goes and the data
                    // may end up empty.
                    data.resize(pick(data.size()));
                    break;
                case 4: {   // a piece copied elsewhere
                    std::size_t from = pick(data.size()), length = pick(16);
                    // substr stops at the end of the data and returns a separate string, so
                    // inserting it into the same data is sound.
                    data.insert(pick(data.size()), data.substr(from, length));
                    break;
                }
                default:   // a piece removed
                    data.erase(pick(data.size()), pick(16));
                    break;
                }
            }
            std::string error;
            // The form is found from the bytes, so a damaged beginning can send a binary or XML
            // seed to a different reader.
            auto v = PropertyList::fromBytes(data.data(), data.size(), &error);
            if (v) {
                ++values;
                (void)v->description();
            } else {
                ASSERT_FALSE(error.empty()) << seeds[s].first << " round " << round;
            }
        }
        // The mutations leave some files readable and damage others.
        EXPECT_GT(values, 0) << seeds[s].first;
        // If each round were readable, the edits would not be reaching anything the reader checks.
        EXPECT_LT(values, rounds[s]) << seeds[s].first;
    }
}

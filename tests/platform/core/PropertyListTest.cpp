/*
 * Checks that values survive being written as a property list and read back, and that what cannot
 * be written or read is refused with an error text. Most tests turn a Value into bytes with toData
 * or toXML and hand these to fromData, which finds the form from the bytes and can report it; the
 * file tests take the same route through write and read. Results are compared by kind as well as
 * by value where a number could pass for another type. The failing-write test changes a limit and
 * a signal handler of the whole process and restores both before it checks the outcome.
 */
#include "CoreDataTestSupport.h"

#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace platform;
using coretest::readFile;
using coretest::TempDir;
using coretest::writeFile;

namespace {

// Gathers values at the edges of what the forms must carry: both ends of the 64-bit range, a very
// small real, empty strings, data and containers, text outside ASCII, and a key that needs
// escaping in XML. The dates are whole seconds, since XML drops fractions and the round trip would
// otherwise differ.
Value sample() {
    return Value::dictionary({
        {"text", "plain"},
        {"accents", "Grüße, café, naïve"},
        {"cjk", "日本語のファイル"},
        {"emoji", "file \xF0\x9F\x98\x80.txt"},
        {"escaped <&> \"key\"", "a < b & c > \"d\""},
        {"empty", ""},
        {"big", 5000000000LL},
        {"negative", -5000000000LL},
        {"max", std::numeric_limits<long long>::max()},
        {"min", std::numeric_limits<long long>::min()},
        {"zero", 0},
        {"real", 3.25},
        {"tiny", 1e-300},
        {"yes", true},
        {"no", false},
        {"date", Date::fromReferenceTime(123456789)},
        {"old date", Date::fromReferenceTime(-86400.0 * 365 * 20)},
        {"data", Value(Data{0, 1, 2, 0xfe, 0xff})},
        {"no data", Value(Data{})},
        {"list", Value::array({"one", 2, Value::array({"nested", Value::dictionary()}), Value::array()})},
        {"site", Value::dictionary({{"TYRemoteHostName", "ftp.example.org"},
                                    {"TYViewerDisplayList", Value::array({Value::dictionary({{"w", 640}})})},
                                    {"deeper", Value::dictionary({{"deepest", Value::dictionary({{"k", "v"}})}})}})},
    });
}

// Equality plus the kind of every scalar, which number equality alone does not see.
void expectSameKinds(const Value& a, const Value& b, const std::string& where = "") {
    // A failed ASSERT leaves only this call, so the remaining siblings are still compared. It also
    // keeps the code below from treating one kind of value as another.
    ASSERT_EQ(a.type(), b.type()) << where;
    if (a.isArray()) {
        ASSERT_EQ(a.count(), b.count()) << where;
        // The path grows on the way down, so a failure names its place: "/list/2/0" is the string
        // "nested" in sample().
        for (std::size_t i = 0; i < a.count(); ++i) expectSameKinds(a.at(i), b.at(i), where + "/" + std::to_string(i));
    } else if (a.isDictionary()) {
        ASSERT_EQ(a.count(), b.count()) << where;
        // The second dictionary is looked up by key, so the order in which the two keep their
        // entries does not matter.
        for (const auto& [k, v] : a.asDictionary()) expectSameKinds(v, b[k], where + "/" + k);
    } else {
        EXPECT_EQ(a, b) << where;
    }
}

}   // namespace

TEST(PropertyList, RoundTripsInXMLAndBinary) {
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        std::string error;
        auto data = PropertyList::toData(sample(), format, &error);
        ASSERT_TRUE(data) << error;
        // Starts as one fixed value; a reader that left it unset would fail for at least one of
        // the two formats.
        PropertyListFormat found{};
        auto back = PropertyList::fromData(*data, &error, &found);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(found, format);
        expectSameKinds(sample(), *back);
    }
}

// Looks for fragments and not the whole text, so layout may change. The number must be written out
// in full, and "<" is escaped while "é" stays as it is.
TEST(PropertyList, XMLTextIsTheStandardForm) {
    std::string xml = PropertyList::toXML(Value::dictionary({{"big", 5000000000LL}, {"s", "é<"}}));
    EXPECT_NE(xml.find("<?xml"), std::string::npos);
    EXPECT_NE(xml.find("<key>big</key>"), std::string::npos);
    EXPECT_NE(xml.find("<integer>5000000000</integer>"), std::string::npos);
    EXPECT_NE(xml.find("<string>é&lt;</string>"), std::string::npos);
}

TEST(PropertyList, BinaryKeepsFractionsOfSecondsXMLKeepsWholeSeconds) {
    // These fractions are exact in binary, so the binary form can be held to the same value.
    for (double t : {100.25, -99.75, -3000.5, 2.0}) {
        Value v = Value::array({Date::fromReferenceTime(t)});
        auto bin = PropertyList::fromData(*PropertyList::toData(v, PropertyListFormat::Binary));
        ASSERT_TRUE(bin);
        EXPECT_DOUBLE_EQ(bin->at(0).dateValue().referenceTime(), t);
        auto xml = PropertyList::fromData(*PropertyList::toData(v, PropertyListFormat::XML));
        ASSERT_TRUE(xml);
        // Rounds towards the earlier second and not towards zero: -99.75 comes back as -100 and
        // -3000.5 as -3001, while 100.25 gives 100.
        EXPECT_DOUBLE_EQ(xml->at(0).dateValue().referenceTime(), std::floor(t));
    }
}

TEST(PropertyList, RefusesWhatItCannotHold) {
    std::string error;
    // A null value as the whole list is refused, unlike a null inside a dictionary, which is
    // dropped further down.
    EXPECT_FALSE(PropertyList::toData(Value(), PropertyListFormat::XML, &error));
    EXPECT_FALSE(error.empty());
    // Emptied so that the text found next belongs to the date and not to the call before.
    error.clear();
    EXPECT_FALSE(PropertyList::toData(Value::array({Date::distantFuture()}), PropertyListFormat::Binary, &error));
    EXPECT_NE(error.find("range"), std::string::npos);

    // Null items are left out.
    auto back = PropertyList::fromData(*PropertyList::toData(Value::dictionary({{"a", 1}, {"b", Value()}})));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value::dictionary({{"a", 1}}));
}

TEST(PropertyList, DamagedInputIsAnError) {
    // The first case is XML with a missing end tag and the second is binary by its first bytes.
    // The others go wrong in the text form: something left open, a missing "=" or comma, three hex
    // digits where bytes need pairs, a list used as a key, or text left over after a complete
    // value.
    const char* damaged[] = {
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</array></plist>",
        "bplist00garbage",
        "( a, b",
        "{ k = v; ",
        "{ k v; }",
        "( a b )",
        "<0a0>",
        "\"unterminated",
        "{ (a) = b; }",
        "a = b c",
        "/* open comment",
        "( a, b ) trailing",
    };
    for (const char* text : damaged) {
        std::string error;
        EXPECT_FALSE(PropertyList::fromData(Data(text, text + std::strlen(text)), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::string error;
    // C3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte.
    EXPECT_FALSE(PropertyList::fromText("\xC3\x28", &error));   // not UTF-8
}

TEST(PropertyList, ReadsTheTextForm) {
    // Unquoted words are strings, even digits: 1 reads as "1". A comma or semicolon may follow the
    // last item, an entry without "=" has its key as value, and empty input is an empty
    // dictionary. The two \U escapes D83D and DE00 are a surrogate pair and make one character:
    // 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    struct Case {
        const char* text;
        Value expected;
    } cases[] = {
        {"( a, b )", Value::array({"a", "b"})},
        {"(a,b,)", Value::array({"a", "b"})},
        {"()", Value::array()},
        {"( \"10.0.0.\", .example.com, 192.168.1.0/24 )", Value::array({"10.0.0.", ".example.com", "192.168.1.0/24"})},
        {"{ k = v; \"q k\" = ( 1, <0a 0B> ); inner = { x = \"\"; }; }",
         Value::dictionary({{"k", "v"},
                            {"q k", Value::array({"1", Value(Data{0x0a, 0x0b})})},
                            {"inner", Value::dictionary({{"x", ""}})}})},
        {"{ last = v }", Value::dictionary({{"last", "v"}})},
        {"// a comment\n( a, /* inside */ b ) // after", Value::array({"a", "b"})},
        {"\"a\\nb\\t\\\"c\\\"\\\\ \\U00e9\\u20AC\"", Value("a\nb\t\"c\"\\ é€")},
        {"\"\\UD83D\\UDE00\"", Value("\xF0\x9F\x98\x80")},
        {"\"\\101\\335\\351\"", Value("Aé\xC3\x98")},   // octal escapes are NEXTSTEP bytes (0335 é, 0351 Ø)
        {"'single \"quoted\"'", Value("single \"quoted\"")},
        {"\"café 日本\"", Value("café 日本")},
        {"plain", Value("plain")},
        {"<>", Value(Data{})},
        {"", Value(Dictionary())},
        // Strings files: a dictionary without braces.
        {"/* title */\n\"Open\" = \"Öffnen\";\n\"Cancel\" = \"Abbrechen\";\n",
         Value::dictionary({{"Open", "Öffnen"}, {"Cancel", "Abbrechen"}})},
        {"\"Same\";\nkey = value;", Value::dictionary({{"Same", "Same"}, {"key", "value"}})},
    };
    for (const auto& c : cases) {
        std::string error;
        auto v = PropertyList::fromText(c.text, &error);
        // Stops at the first case that does not read, because the next line dereferences the
        // result.
        ASSERT_TRUE(v) << c.text << ": " << error;
        EXPECT_EQ(*v, c.expected) << c.text << " gave " << v->description();
    }
}

TEST(PropertyList, DetectsTheFormOfBytes) {
    std::string utf16le = std::string("\xFF\xFE", 2);
    // Puts a zero byte after each ASCII character, which is its little-endian UTF-16 form: "("
    // becomes 28 00.
    for (char c : std::string("(a, b)")) utf16le += std::string(1, c) + '\0';
    PropertyListFormat format{};
    auto v = PropertyList::fromData(Data(utf16le.begin(), utf16le.end()), nullptr, &format);
    ASSERT_TRUE(v);
    // The encoding is not part of the form: UTF-16 text is reported as plain Text.
    EXPECT_EQ(format, PropertyListFormat::Text);
    EXPECT_EQ(*v, Value::array({"a", "b"}));

    // XML allows nothing but a byte order mark before its declaration, so the spaces and the line
    // break have to be skipped both when the form is found and when it is parsed.
    std::string xml = "\xEF\xBB\xBF  \n" + PropertyList::toXML(Value::array({"x"}));
    v = PropertyList::fromData(Data(xml.begin(), xml.end()), nullptr, &format);
    ASSERT_TRUE(v);
    EXPECT_EQ(format, PropertyListFormat::XML);
    EXPECT_EQ(*v, Value::array({"x"}));
}

TEST(PropertyList, WritesAndReadsFiles) {
    TempDir dir;
    std::string path = dir / "site.plist";
    std::string error;
    ASSERT_TRUE(PropertyList::write(sample(), path, PropertyListFormat::XML, &error)) << error;
    auto back = PropertyList::read(path, &error);
    ASSERT_TRUE(back) << error;
    expectSameKinds(sample(), *back);

    // Writes over the XML file under the same name, so the form found next must come from the
    // contents and not from the path.
    ASSERT_TRUE(PropertyList::write(sample(), path, PropertyListFormat::Binary, &error)) << error;
    PropertyListFormat format{};
    back = PropertyList::read(path, &error, &format);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(format, PropertyListFormat::Binary);
    expectSameKinds(sample(), *back);

    // Only strings here, because the text form does not tell numbers from strings when it is read.
    ASSERT_TRUE(PropertyList::write(Value::array({"a b", "c"}), path, PropertyListFormat::Text, &error));
    back = PropertyList::read(path, &error, &format);
    ASSERT_TRUE(back);
    EXPECT_EQ(format, PropertyListFormat::Text);
    EXPECT_EQ(*back, Value::array({"a b", "c"}));

    ASSERT_TRUE(
        PropertyList::write(Value::dictionary({{"k", 1}}), dir / "private.tyd", PropertyListFormat::XML, &error, 0600));
    struct stat st;
    ASSERT_EQ(stat((dir / "private.tyd").c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. 0600 grants nothing to group or
    // others, so a usual umask such as 022 takes nothing away from it.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    EXPECT_FALSE(PropertyList::read(dir / "missing.plist", &error));
    EXPECT_NE(error.find("missing.plist"), std::string::npos);
}

// When the write fails part-way (the file size limit stands in for a full disk, and
// works when the tests run as root), the old file stays and no temporary file is left.
TEST(PropertyList, FailedWriteLeavesTheOldFile) {
    TempDir dir;
    std::string path = dir / "defaults.plist";
    ASSERT_TRUE(PropertyList::write(Value::dictionary({{"old", "value"}}), path));
    std::string before = readFile(path);

    // As base64 in XML the 100000 bytes grow to about 133000 characters, far past the limit of
    // 4096 set below.
    Value big = Value::dictionary({{"blob", Value(Data(100000, 0x41))}});
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call fails with an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copies the hard limit and lowers only the soft one, so the old value can be set again
    // without special rights.
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    bool written = PropertyList::write(big, path, PropertyListFormat::XML, &error);
    // Both are restored before any check, since the limit holds for the whole process and would
    // also hit files the test run itself writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    // The message has to name the file the caller asked for.
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_EQ(readFile(path), before);
    auto names = FileManager::contentsOfDirectory(dir.path());
    ASSERT_TRUE(names);
    // Comparing the whole listing also catches a leftover temporary file under any name.
    EXPECT_EQ(*names, std::vector<std::string>{"defaults.plist"});

    // Other failures: the path is a folder; the folder is missing; the folder is a file.
    ASSERT_TRUE(FileManager::createDirectory(dir / "folder"));
    EXPECT_FALSE(PropertyList::write(Value::array({"x"}), dir / "folder", PropertyListFormat::XML, &error));
    bool isDir = false;
    // && runs left to right, so isDir is read only after exists has had the chance to set it.
    EXPECT_TRUE(FileManager::exists(dir / "folder", &isDir) && isDir);
    EXPECT_FALSE(PropertyList::write(Value::array({"x"}), dir / "nowhere/x.plist", PropertyListFormat::XML, &error));
    // Uses the existing file defaults.plist as if it were a folder; the check below shows that it
    // is unharmed.
    EXPECT_FALSE(PropertyList::write(Value::array({"x"}), path + "/x.plist", PropertyListFormat::XML, &error));
    EXPECT_EQ(readFile(path), before);
    // A value that cannot be written does not touch the file either.
    EXPECT_FALSE(PropertyList::write(Value::array({Date::distantPast()}), path, PropertyListFormat::XML, &error));
    EXPECT_EQ(readFile(path), before);
}

// MacBinary II headers against golden bytes, the type table and the text test.
#include "platform/core/Bundle.h"
#include "tessaray/remote/ftp/TYFTPFileHandle.h"
#include "tessaray/remote/ftp/TYMacBinary.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tessaray;

// Takes two hex digits per byte, so "000a" gives 0x00, 0x0A. An odd digit at the end is ignored,
// and std::stoi throws on a pair that does not start with a hex digit.
std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Reads four bytes, high byte first, as the header stores its numbers: 00 00 01 2C gives 300. The
// casts come before the shifts because a byte of 0x80 or more moved up 24 places would not fit a
// signed int. The caller must have four readable bytes at the pointer.
std::uint32_t big32(const unsigned char* at) {
    return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) | at[3];
}

// Runs the test body in a fixed zone one hour east of UTC without daylight saving.
class MacBinaryTest : public ::testing::Test {
protected:
    std::string savedTZ;
    // Kept apart from savedTZ because an empty TZ and an unset one are different settings, and
    // TearDown has to restore the right one.
    bool hadTZ = false;
    std::filesystem::path folder;

    void SetUp() override {
        // The value is copied before setenv below, which may invalidate the pointer getenv
        // returned. The sign in a POSIX zone string is reversed: "UTC-1" lies one hour east of
        // UTC.
        if (const char* tz = std::getenv("TZ")) {
            hadTZ = true;
            savedTZ = tz;
        }
        ::setenv("TZ", "UTC-1", 1);
        ::tzset();
        // The process id keeps test processes that run at the same time out of each other's files;
        // a leftover folder under the same id is removed first.
        folder = std::filesystem::temp_directory_path() / ("ty-macbinary-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        platform::Bundle::setUpMain("tessaray");
        resetMacBinTypeDict();
    }
    // Without the second tzset the C library could keep using the test's zone for later tests in
    // this process.
    void TearDown() override {
        if (hadTZ)
            ::setenv("TZ", savedTZ.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        std::filesystem::remove_all(folder);
    }
    std::string file(const std::string& name, const std::string& contents) {
        const auto path = (folder / name).string();
        // The stream is a temporary that closes at the end of this statement, so the contents are
        // on disk before the path is returned. An existing file of that name is replaced, which
        // lets a loop reuse one name.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // Sends the header of the file through a socket pair; the bytes that arrived.
    std::vector<unsigned char> sendHeader(const std::string& path, int expect, platform::Data* padding, int* text,
                                          std::string* error) {
        // One end goes to the code under test as its stream, the other is read here. The error
        // string is dereferenced for the failure message, so callers must pass one even where
        // padding and text are null.
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        TYSocketStreamPtr stream = tyFDOpen(platform::net::Socket(pair[0]));
        EXPECT_EQ(writeMacBinaryHeader(path, stream.get(), padding, text, error), expect) << *error;
        tyFDClose(&stream);
        // Twice the size of a header, so surplus bytes would show up in the size of the result
        // instead of being cut off.
        std::vector<unsigned char> got(256);
        // The sending end is closed before this read. Bytes already sent stay readable, and where
        // nothing was sent recv reports the end of the stream instead of blocking.
        const ssize_t n = ::recv(pair[1], got.data(), got.size(), 0);
        ::close(pair[1]);
        // Both an end of stream (0) and an error (-1) become an empty vector, which the refusal
        // tests expect.
        got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return got;
    }
};

// 0x31C3 is the published check value of CRC-16/XMODEM for the nine digits; another start value or
// bit order would give a different number.
TEST_F(MacBinaryTest, CrcIsXmodem) {
    const std::string check = "123456789";
    EXPECT_EQ(macBinaryCRC(reinterpret_cast<const unsigned char*>(check.data()), check.size()), 0x31C3);
}

TEST_F(MacBinaryTest, HeaderMatchesGoldenBytes) {
    // Leading dot as 0xA5, colon as slash, 300 bytes, Unix time 0 at UTC+1.
    unsigned char header[128] = {};
    // The name has ten characters, hence the 0x0A at offset 1. Type and creator follow at 65 and
    // 69, the length 300 (0x12C) at 83, the two dates at 91 and 95, and the checksum at 124.
    mbhinit(header, ".profile:x", "TEXT", "ttxt", 300, 0, 0);
    const auto golden = fromHex("000aa570726f66696c652f780000000000000000000000000000000000000000"
                                "0000000000000000000000000000000000000000000000000000000000000000"
                                "005445585474747874000000000000000000000000012c000000007c25be907c"
                                "25be9000000000000000000000000000000000000000000000008181a3d40000");
    ASSERT_EQ(golden.size(), 128u);
    EXPECT_EQ(std::vector<unsigned char>(header, header + 128), golden);
    // Mac dates count seconds of local time from 1904. Unix time 0 is 2082844800 on that scale,
    // and the fixed zone adds 3600.
    EXPECT_EQ(big32(header + 91), 2082848400u);
    // The checksum covers the 124 bytes before it and is stored high byte first.
    EXPECT_EQ(macBinaryCRC(header, 124), (header[124] << 8) | header[125]);
}

// A dot is translated only in first place, while colons are translated wherever they stand. The
// name field holds at most 63 bytes, so the 64-letter name loses its last letter.
TEST_F(MacBinaryTest, NamesAreCutAndTranslated) {
    struct Case {
        std::string name;
        std::string bytes;   // the name bytes expected
    } cases[] = {
        {".profile", "\xA5profile"},
        {"a:b:c", "a/b/c"},
        {std::string(64, 'n'), std::string(63, 'n')},
        {"mid.dot", "mid.dot"},
    };
    for (const auto& c : cases) {
        unsigned char header[128] = {};
        mbhinit(header, c.name, "????", "????", 0, 0, 0);
        EXPECT_EQ(header[1], c.bytes.size()) << c.name;
        // The name has no terminator to rely on; its length byte at offset 1 says how much to read
        // from offset 2.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(header + 2), header[1]), c.bytes) << c.name;
        EXPECT_EQ(macBinaryCRC(header, 124), (header[124] << 8) | header[125]) << c.name;
    }
}

TEST_F(MacBinaryTest, WritesHeaderPaddingAndTextFlag) {
    // Extension in the table: its codes and text mark.
    {
        const std::string path = file(".profile.txt", std::string(300, 'a'));
        platform::Data padding;
        // Neither of the two valid answers, so a call that leaves the flag unset fails the check
        // below.
        int text = -1;
        std::string error;
        const auto sent = sendHeader(path, 1, &padding, &text, &error);
        ASSERT_EQ(sent.size(), 128u);
        EXPECT_EQ(sent[2], 0xA5);
        EXPECT_EQ(std::string(sent.begin() + 65, sent.begin() + 73), "TEXTttxt");
        EXPECT_EQ(big32(sent.data() + 83), 300u);
        // 300 bytes are two blocks of 128 and 44 more, so 84 bytes fill the third block.
        EXPECT_EQ(padding.size(), 84u);
        EXPECT_EQ(text, 1);
    }
    // Unknown extension, a NUL in the first kilobyte: binary, unknown codes.
    {
        // The explicit length is needed because a string built from the bare literal would end at
        // the NUL and the file would look like text.
        const std::string path = file("blob.qqq", std::string("ab\0cd", 5));
        platform::Data padding;
        int text = -1;
        std::string error;
        const auto sent = sendHeader(path, 1, &padding, &text, &error);
        ASSERT_EQ(sent.size(), 128u);
        EXPECT_EQ(std::string(sent.begin() + 65, sent.begin() + 73), "????????");
        EXPECT_EQ(text, 0);
        // Five bytes of content leave 123 to fill the first block.
        EXPECT_EQ(padding.size(), 123u);
    }
    // Unknown extension, plain text: TEXT by R*ch; a multiple of 128 needs no padding.
    {
        const std::string path = file("notes", std::string(256, 'x'));
        // Starts with two stale bytes, so the empty result below proves that the call clears the
        // buffer.
        platform::Data padding{1, 2};
        int text = -1;
        std::string error;
        const auto sent = sendHeader(path, 1, &padding, &text, &error);
        EXPECT_EQ(std::string(sent.begin() + 65, sent.begin() + 73), "TEXTR*ch");
        EXPECT_TRUE(padding.empty());
        EXPECT_EQ(text, 1);
    }
    // A folder gets no header.
    {
        std::string error;
        // Result 2 stands for a refusal: nothing is sent and the reason is in the error string.
        const auto sent = sendHeader(folder.string(), 2, nullptr, nullptr, &error);
        EXPECT_TRUE(sent.empty());
        EXPECT_NE(error.find("is not a regular file cannot transfer"), std::string::npos) << error;
    }
}

TEST_F(MacBinaryTest, RefusesFilesOf4GiBOrMore) {
    const std::string path = file("huge.bin", "");
    // This is 2 to the power 32, one more than the four-byte length field can hold. Extending the
    // file with truncate needs no 4 GiB of data to be written.
    ASSERT_EQ(::truncate(path.c_str(), 0x100000000LL), 0);   // sparse
    std::string error;
    const auto sent = sendHeader(path, 2, nullptr, nullptr, &error);
    EXPECT_TRUE(sent.empty());
    EXPECT_NE(error.find("4 GB"), std::string::npos) << error;
}

TEST_F(MacBinaryTest, RecognisesTextAndMacBinaryFiles) {
    unsigned char header[128] = {};
    mbhinit(header, "x", "TEXT", "ttxt", 1, 0, 0);
    // A 128-byte header and one byte of data, 129 in all, matching the length the header declares.
    const std::string mac = file("mac.bin", std::string(reinterpret_cast<char*>(header), 128) + "x");
    EXPECT_EQ(isMacBinary(mac, 129), 1);
    // The size comes from the caller: 127 is less than a header, so the same file is now rejected.
    EXPECT_EQ(isMacBinary(mac, 127), 0);
    EXPECT_EQ(isMacBinary(file("plain", std::string(200, 'a')), 200), 0);
    EXPECT_EQ(isMacBinary((folder / "missing").string(), 200), 0);

    // Tab, line ends, escape, bell and bytes above 0x7F count as text, and so does an empty file.
    // NUL and 0x06 do not.
    struct Case {
        std::string contents;
        int text;
    } cases[] = {
        {"", 1},
        {"line\r\nnext\ttab\x1b[0m\n", 1},
        {"caf\xc3\xa9", 1},
        {std::string("a\0b", 3), 0},
        {"bell\x07ok", 1},
        {"ctrl\x06", 0},
        {std::string(1024, 'a') + std::string(1, '\0'), 1},   // only the first kilobyte is read
    };
    for (const auto& c : cases) {
        const std::string path = file("t", c.contents);
        EXPECT_EQ(isAsciiFile(path, static_cast<double>(c.contents.size())), c.text) << c.contents;
    }
    // A file that cannot be opened is not text, unlike an empty one.
    EXPECT_EQ(isAsciiFile((folder / "missing").string(), 10), 0);
}

TEST_F(MacBinaryTest, TypeTableEntriesHaveTheFormat) {
    const auto table = macBinTypeDict();
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->count("txt"));
    // An entry holds the type code, the creator code and a mark. Both codes must have four
    // characters because the header has exactly four bytes for each.
    for (const auto& [extension, entry] : *table) {
        ASSERT_TRUE(entry.isArray()) << extension;
        ASSERT_GE(entry.asArray().size(), 3u) << extension;
        EXPECT_EQ(entry.asArray()[0].stringValue().size(), 4u) << extension;
        EXPECT_EQ(entry.asArray()[1].stringValue().size(), 4u) << extension;
    }
    // The mark "A" stands for text; other marks are not text.
    EXPECT_EQ(table->at("html").asArray()[2].stringValue(), "A");
    EXPECT_NE(table->at("png").asArray()[2].stringValue(), "A");
}

}   // namespace

// The readers of Fetch shortcuts and Transmit favorites over byte fixtures,
// and the %-decoding of their fields.
#include "brimfile/ui/BookmarkImportParsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brimfile {
namespace {

using Records = std::vector<BookmarkRecord>;

// Puts the records into one string, so that a single comparison covers their number, order and
// fields. No records give "", and a port of 0 stands for an address without a usable port.
std::string Describe(const Records& records) {
    std::string out;
    for (const auto& r : records)
        out += "[" + r.name + "|" + r.user + "|" + r.host + "|" + std::to_string(r.port) + "|" + r.path + "|" + r.pass +
               "]";
    return out;
}

struct Case {
    const char* what;
    // A std::string, not a pointer, because fixtures contain NUL bytes. Literals with such bytes
    // need the s suffix, as without it the text would end at the first NUL.
    std::string bytes;
    std::string expected;   // Describe() of the records, in reading order
};

Records Fetch(const std::string& bytes) {
    // The length is passed along with the bytes, so a NUL inside the data does not end it.
    return ParseFetchShortcuts(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
Records Transmit(const std::string& bytes) {
    return ParseTransmitFavorites(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(BookmarkParsers, FetchShortcuts) {
    using namespace std::string_literals;
    // A record is a name, a tab, the address, a second tab and a line end; without that line end
    // it is dropped, as B is in the case with "more". The user stands before ":@", and the path
    // loses its first '/'. %41 is decoded to 'A', while incomplete escapes and %00 stay as typed.
    const Case cases[] = {
        {"a user, the port 2121 and a path", "Home\tftp://joe:@ftp.example.org:2121/pub/\tmore text\r",
         "[Home|joe|ftp.example.org|2121|pub/|]"},
        {"a one-digit port", "One\tftp://h.example:7/x\t\r", "[One||h.example|7|x|]"},
        {"no user", "Anon\tftp://files.example.net/\t\n", "[Anon||files.example.net|0||]"},
        {"a user and no port", "U\tftp://ann:@h/\t\r", "[U|ann|h|0||]"},
        {"a '/' right after ftp://", "Empty\tftp:///path\t\r", "[Empty|||0|path|]"},
        {"two lines, in reading order", "A\tftp://a/\t\rB\tftp://b/\t\r", "[A||a|0||][B||b|0||]"},
        {"%41 decoded in every decoded field", "%41\tftp://%41:@h%41/p%41\t\r", "[A|A|hA|0|pA|]"},
        {"a trailing %", "N%\tftp://h/p%\t\r", "[N%||h|0|p%|]"},
        {"%4 at the end and %4 before a non-digit", "N%4\tftp://h/%4g\t\r", "[N%4||h|0|%4g|]"},
        {"%00 stays as it is", "a%00b\tftp://h/\t\r", "[a%00b||h|0||]"},
        {"lower-case hexadecimal digits", "%6a\tftp://h/\t\r", "[j||h|0||]"},
        {"a NUL byte of the file is left out", "a\0b\tftp://h/\t\r"s, "[ab||h|0||]"},
        {"the end of the data before the line's end", "A\tftp://a/\t\rB\tftp://b/\tmore", "[A||a|0||]"},
        {"cut inside the address", "A\tftp://a", ""},
        {"a port beyond 65535 is none", "P\tftp://h:99999999999/\t\r", "[P||h|0||]"},
        {"empty data", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Describe(Fetch(c.bytes)), c.expected);
    }
}

TEST(BookmarkParsers, TransmitFavorites) {
    using namespace std::string_literals;
    // The fields come as host, path, password, user and name, ended by control bytes or bytes
    // above 127. Separators before host and user are skipped in runs, but path and password may be
    // empty: in "h\0\0pw" the second NUL ends an empty path. "h\xe9st\0" yields nothing, since it
    // holds only the host "h" and the path "st". The user needs a separator after it; the name may
    // end with the data.
    const Case cases[] = {
        {"host, path, password, user, name",
         "\x01"
         "ftp.example.org\0/pub\0secret\0\0joe\0Home\0"s,
         "[Home|joe|ftp.example.org|0|/pub|secret]"},
        {"an empty password still reads user and name", "\x01h\0path\0\0\0\0user\0name\x02"s, "[name|user|h|0|path|]"},
        {"an empty path", "h\0\0pw\0u\0n\0"s, "[n|u|h|0||pw]"},
        {"runs of separators before host and user", "\x01\x02\x03h\0p\0w\x05\x06\x07u\0n\0"s, "[n|u|h|0|p|w]"},
        {"bytes above 127 separate fields", "h\xe9st\0"s, ""},
        {"bytes above 127 end host and name", "h\xe9p\0w\0u\0n\xffm"s, "[n|u|h|0|p|w]"},
        {"the name may end with the data", "h\0p\0w\0u\0name"s, "[name|u|h|0|p|w]"},
        {"two records, in reading order", "h1\0p\0w\0u\0n1\0h2\0p\0w\0u\0n2\0"s, "[n1|u|h1|0|p|w][n2|u|h2|0|p|w]"},
        {"decoding, but not of the password", "h%41\0p%41\0w%41\0u%41\0n%41\0"s, "[nA|uA|hA|0|pA|w%41]"},
        {"the data ends inside the user", "h\0p\0w\0us"s, ""},
        {"separators only", "\xff\xfe\x01"s, ""},
    };
    for (const Case& c : cases) {
        // Adds the case's description to a failure message, as the loop's line number alone would
        // not tell which row failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Describe(Transmit(c.bytes)), c.expected);
    }
}

}   // namespace
}   // namespace brimfile

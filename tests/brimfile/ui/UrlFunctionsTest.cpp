// Addresses for other programs: names percent-encoded byte for byte, the
// site's user encoded, its address and port as stored.
#include "brimfile/ui/CServerInfo.h"
#include "brimfile/ui/UrlFunctions.h"

#include <gtest/gtest.h>

#include <string>

namespace brimfile {

namespace {

// Checks the address builders against tables of input and exact expected text, first the encoder
// alone, then the FTP and file addresses made with it. Each row carries a label that is printed
// when it fails.
TEST(UrlFunctions, NamesArePercentEncodedByteForByte) {
    struct Case {
        const char* what;
        // A std::string and not a char pointer, so the control-byte row can give its length of 5
        // and keep the zero byte inside.
        std::string bytes;
        bool keepSlash;
        std::string expected;
    } cases[] = {
        {"unreserved characters stay", "AZaz09-._~", true, "AZaz09-._~"},
        {"a space", "a b", true, "a%20b"},
        {"an accent in UTF-8", "caf\u00e9", true, "caf%C3%A9"},
        {"a Latin-1 byte", "caf\xE9.txt", true, "caf%E9.txt"},
        {"characters an address reads itself", "%#?;@:&=+$,", true, "%25%23%3F%3B%40%3A%26%3D%2B%24%2C"},
        {"slashes kept in a path", "/a b/c", true, "/a%20b/c"},
        {"slashes encoded elsewhere", "a/b", false, "a%2Fb"},
        {"control bytes", std::string("a\r\n\0b", 5), true, "a%0D%0A%00b"},
        {"the empty text", "", true, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentEncoded(c.bytes, c.keepSlash), c.expected) << c.what;
}

TEST(UrlFunctions, FtpAndFileAddresses) {
    CServerInfo site;
    site.fUser = "ann";
    site.fAddr = "files.example:2121";
    struct Case {
        const char* what;
        const char* user;
        // With 1 the path's UTF-8 bytes are encoded as they are, é giving %C3%A9; with 0 the name
        // is first turned into Mac Roman, where é is the single byte 8E.
        std::int16_t unicode;
        std::string path;
        // One slash ends the host and a second begins the absolute path, so "/pub" and "pub" give
        // the same address and an empty path still ends in "//".
        std::string expected;
    } cases[] = {
        {"an absolute folder", "ann", 1, "/pub", "ftp://ann@files.example:2121//pub"},
        {"a folder without a leading slash", "ann", 1, "pub", "ftp://ann@files.example:2121//pub"},
        {"no folder", "ann", 1, "", "ftp://ann@files.example:2121//"},
        {"names with a space and an accent", "ann", 1, "/a b/caf\u00e9.txt",
         "ftp://ann@files.example:2121//a%20b/caf%C3%A9.txt"},
        {"a user with '@' and ':'", "ann@home:x", 1, "/p", "ftp://ann%40home%3Ax@files.example:2121//p"},
        {"a site naming its files in Mac Roman", "ann", 0, "/caf\u00e9", "ftp://ann@files.example:2121//caf%8E"},
    };
    for (const auto& c : cases) {
        site.fUser = c.user;
        site.fUnicode = c.unicode;
        EXPECT_EQ(FtpAddress(site, c.path), c.expected) << c.what;
    }
    // A local path keeps its own bytes: the lone E9 is not valid UTF-8 and still comes out as %E9.
    EXPECT_EQ(FileAddress("/home/u/a b/caf\xE9.txt"), "file://localhost/home/u/a%20b/caf%E9.txt");
    EXPECT_EQ(FileAddress("/"), "file://localhost/");
}

}   // namespace

}   // namespace brimfile

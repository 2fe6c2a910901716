#include "platform/core/URL.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(URL, SplitsEveryPart) {
    struct Case {
        std::string text;
        std::string scheme, user, password, host, port, path, query, fragment;
        bool hasUser, hasPassword;
    } cases[] = {
        {"http://example.com/a/b.tar.gz", "http", "", "", "example.com", "", "/a/b.tar.gz", "", "", false, false},
        {"HTTPS://Example.com:8443", "https", "", "", "Example.com", "8443", "", "", "", false, false},
        {"ftp://me:pw@ftp.example.com:2121/pub/x.tgz", "ftp", "me", "pw", "ftp.example.com", "2121", "/pub/x.tgz", "",
         "", true, true},
        {"ftp://me@host/", "ftp", "me", "", "host", "", "/", "", "", true, false},
        {"ftp://me:@host/", "ftp", "me", "", "host", "", "/", "", "", true, true},
        // Escapes are removed only after the split: an escaped "@", ":" or "/" stays in its part.
        {"ftp://a%40b:p%3Aq%2Fr@host/d%20e/f", "ftp", "a@b", "p:q/r", "host", "", "/d e/f", "", "", true, true},
        // The last "@" ends the user part.
        {"ftp://u:p@ss@host/x", "ftp", "u", "p@ss", "host", "", "/x", "", "", true, true},
        {"http://h/f.gz?x=1&y=/z#top", "http", "", "", "h", "", "/f.gz", "x=1&y=/z", "top", false, false},
        {"http://h?q", "http", "", "", "h", "", "", "q", "", false, false},
        {"http://[::1]:8080/p", "http", "", "", "::1", "8080", "/p", "", "", false, false},
        {"http://h:/p", "http", "", "", "h", "", "/p", "", "", false, false},
        {"ftp://", "ftp", "", "", "", "", "", "", "", false, false},
        {"file:///etc/passwd", "file", "", "", "", "", "/etc/passwd", "", "", false, false},
        {"http://h/100%/%zz%4", "http", "", "", "h", "", "/100%/%zz%4", "", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = splitURL(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->user, c.user);
        EXPECT_EQ(url->password, c.password);
        EXPECT_EQ(url->hasUser, c.hasUser);
        EXPECT_EQ(url->hasPassword, c.hasPassword);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->query, c.query);
        EXPECT_EQ(url->fragment, c.fragment);
        EXPECT_EQ(url->text, c.text);
    }
}

TEST(URL, RefusesWhatIsNoAbsoluteURL) {
    const std::string refused[] = {
        "",
        "-o/etc/x",
        "example.com/a",
        "mailto:me@example.com",   // no authority
        "1http://h/",
        "ht tp://h/",
        "http://h:80a/",
        "http://h:65536/",
        "http://h:1234567/",
        "http://[::1/",
        "http://[::1]x/",
        "http://h/a\nb",
        "http://h/a\rb",
        std::string("http://h/a\0b", 12),
        "http://h/a\x7f",
    };
    for (const auto& text : refused) EXPECT_FALSE(splitURL(text)) << text;
}

TEST(URL, LastComponentAndMaskKeepWhatWasWritten) {
    struct Case {
        std::string text, last, masked;
    } cases[] = {
        {"http://h/a%20b.txt?x=1", "a%20b.txt", "http://h/a%20b.txt?x=1"},
        {"http://h/dir/", "", "http://h/dir/"},
        {"http://h", "", "http://h"},
        {"ftp://me:secret@h:21/pub/f", "f", "ftp://me:***@h:21/pub/f"},
        {"ftp://me:p%40ss@h/f", "f", "ftp://me:***@h/f"},
        {"ftp://me@h/f", "f", "ftp://me@h/f"},
        {"ftp://me:@h/f", "f", "ftp://me:***@h/f"},
        {"ftp://u:p@ss@h/f", "f", "ftp://u:***@h/f"},
    };
    for (const auto& c : cases) {
        const auto url = splitURL(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->lastEncodedPathComponent(), c.last) << c.text;
        EXPECT_EQ(url->maskedText(), c.masked) << c.text;
    }
}

TEST(URL, EscapesNeedTwoHexDigits) {
    EXPECT_EQ(removePercentEscapes("a%2Fb%2fc"), "a/b/c");
    EXPECT_EQ(removePercentEscapes("%00"), std::string("\0", 1));
    EXPECT_EQ(removePercentEscapes("%"), "%");
    EXPECT_EQ(removePercentEscapes("%4"), "%4");
    EXPECT_EQ(removePercentEscapes("%g1%41"), "%g1A");
    EXPECT_EQ(removePercentEscapes("%%41"), "%A");
}

}   // namespace

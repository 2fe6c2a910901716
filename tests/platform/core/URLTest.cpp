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

TEST(URL, RefusesWhatIsNoAbsoluteURLAndSaysWhy) {
    const std::pair<std::string, std::string> refused[] = {
        {"", "no scheme"},
        {"-o/etc/x", "no scheme"},
        {"example.com/a", "no scheme"},
        {"mailto:me@example.com", "no \"//\" after the scheme"},
        {"1http://h/", "no scheme"},
        {"ht tp://h/", "no scheme"},
        {"http://h:80a/", "port is not a number"},
        {"http://h:65536/", "port out of range"},
        {"http://h:-1/", "port out of range"},
        {"http://h:1234567/", "port out of range"},
        {"ftp://u:p@h:18446744073709551616/", "port out of range"},
        {"http://[::1/", "unclosed ["},
        {"http://[::1]x/", "text after ]"},
        {"http://h/a\nb", "control character"},
        {"http://h/a\rb", "control character"},
        {std::string("http://h/a\0b", 12), "control character"},
        {"http://h/a\x7f", "control character"},
    };
    for (const auto& [text, why] : refused) {
        std::string problem;
        EXPECT_FALSE(splitURL(text, &problem)) << text;
        EXPECT_EQ(problem, why) << text;
        EXPECT_FALSE(splitURL(text)) << text;
    }
}

TEST(URL, PasswordsAreFoundAlsoInRefusedTexts) {
    struct Case {
        std::string text, masked, withoutPassword;
    } cases[] = {
        {"ftp://me:secret@h:21/pub/f", "ftp://me:***@h:21/pub/f", "ftp://me@h:21/pub/f"},
        {"ftp://u:p@ss@h/f", "ftp://u:***@h/f", "ftp://u@h/f"},
        {"ftp://me:@h/f", "ftp://me:***@h/f", "ftp://me@h/f"},
        {"ftp://:pw@h", "ftp://:***@h", "ftp://@h"},
        {"ftp://me@h/a:b@c", "ftp://me@h/a:b@c", "ftp://me@h/a:b@c"},   // the path's "@" is no user part
        {"ftp://h:21/", "ftp://h:21/", "ftp://h:21/"},
        // Refused by splitURL, masked all the same.
        {"ftp://u:p@[::1/", "ftp://u:***@[::1/", ""},
        {"ftp://u:p@h:65536", "ftp://u:***@h:65536", ""},
        {"no url u:p@h", "no url u:p@h", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(maskPassword(c.text), c.masked) << c.text;
        if (c.withoutPassword.empty()) continue;
        const auto url = splitURL(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->textWithoutPassword(), c.withoutPassword) << c.text;
    }
    const auto range = passwordRange("ftp://me:s3cret@h/");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 9u);
    EXPECT_EQ(range->second, 6u);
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

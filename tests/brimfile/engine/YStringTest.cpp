/*
 * Pins down the engine's small text helpers through their results: building and cutting strings,
 * splitting a text into tokens, matching names against '*' patterns, taking paths apart and
 * looking up texts by key. Much of it is tables, where a row holds the input and the expected
 * answer and a loop makes a fresh object for it, so that one row cannot disturb the next. The
 * token tests instead make calls in sequence on one object, which moves through its text. The
 * lookup tests depend on order too, since the returned pointers lead into a small set of reused
 * buffers.
 */
#include "brimfile/engine/CDir.h"
#include "brimfile/engine/CToken.h"
#include "brimfile/engine/TextFromResource.h"
#include "brimfile/engine/YString.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace brimfile {

namespace {

TEST(YString, ConstructionCutsStartAndCountToTheText) {
    struct Case {
        const char* text;
        int start;
        int count;
        const char* expected;
    } cases[] = {
        {nullptr, -1, -1, ""},   {"ab", 3, -1, ""},       {"abc", 0, 0, ""},       {"abcdef", 2, -1, "cdef"},
        {"abcdef", 2, 3, "cde"}, {"abcdef", 4, 10, "ef"}, {"abcdef", -1, 2, "ab"}, {"abc", 3, 1, ""},
    };
    // A count of -1 takes the rest, and a count that is too large is cut: "abcdef" from 4 with 10
    // gives "ef". A start of -1 counts as 0, and a start at or past the end gives "". The message
    // replaces a null text, which must not be streamed as a C string.
    for (const auto& c : cases)
        EXPECT_EQ(YString(c.text, c.start, c.count), c.expected)
            << (c.text ? c.text : "(null)") << " " << c.start << " " << c.count;
}

TEST(YString, AssignmentConcatenationAndCopies) {
    YString a("abc");
    YString b(a);
    // Changing the copy must leave the source alone, so the two may not share one writable buffer.
    b += "def";
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "abcdef");
    // Assigning null empties the string, and c_str() must still give a readable "" afterwards.
    a = static_cast<const char*>(nullptr);
    EXPECT_EQ(a, "");
    EXPECT_NE(a.c_str(), nullptr);
    YString& self = b;
    // An assignment that dropped its old buffer before copying would lose the text here.
    b = self;
    EXPECT_EQ(b, "abcdef");
    // The source lies inside the destination, so the text must be copied out before the buffer is
    // reused or released.
    b = b.c_str() + 3;   // from its own buffer
    EXPECT_EQ(b, "def");
    YString x("x");
    EXPECT_EQ(x + YString("y"), "xy");
    EXPECT_EQ(x + "z", "xz");
    EXPECT_EQ("w" + x, "wx");
    EXPECT_EQ(x, "x");
}

TEST(YString, FromAndToPlatformText) {
    // The program's text is UTF-8: it passes as it is, every character.
    YString s;
    // The first two texts look alike but differ in bytes: one composed character against a letter
    // with a combining accent. Neither may be turned into the other.
    for (const char* text : {"caf\xC3\xA9", "cafe\xCC\x81", "\xC3\xBCn\xC3\xAF \xE7\x9B\xAE\xE5\xBD\x95", "x"}) {
        s.SetUTF8(text);
        EXPECT_EQ(s, text);
        EXPECT_EQ(s.UTF8(), text);
    }
    s.SetUTF8(nullptr);
    EXPECT_EQ(s, "");
    // Bytes that are no UTF-8 (a server's name in another encoding) keep
    // their bytes; shown, each such byte is the Latin-1 character of its value.
    YString latin("caf\xE9 \xC3\xA9 \xE6\x97");
    // E9 before a space starts no valid sequence and becomes C3 A9. The real C3 A9 passes
    // unchanged. E6 97 is a three-byte sequence cut short, so its two bytes are converted singly,
    // to C3 A6 and C2 97.
    EXPECT_EQ(latin.UTF8(), "caf\xC3\xA9 \xC3\xA9 \xC3\xA6\xC2\x97");
    EXPECT_EQ(latin, "caf\xE9 \xC3\xA9 \xE6\x97");
}

TEST(YString, LeftRightFind) {
    YString s("abcabc");
    EXPECT_EQ(YString("abc").Right(10), "abc");
    EXPECT_EQ(s.Right(2), "bc");
    EXPECT_EQ(s.Right(0), "");
    EXPECT_EQ(s.Left(0), "");
    EXPECT_EQ(s.Left(4), "abca");
    EXPECT_EQ(s.Left(40), "abcabc");
    EXPECT_EQ(s.Find('b'), 1);
    EXPECT_EQ(s.FindRev('b'), 4);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(s.FindRev('z'), -1);
}

TEST(YString, TrimWhiteRemovesControlCharactersAndSpacesAtBothEnds) {
    YString s(" \tftp.example.org:21\r\n");
    EXPECT_EQ(s.TrimWhite(), "ftp.example.org:21");
    YString inner("a b");
    EXPECT_EQ(inner.TrimWhite(), "a b");
    YString blank(" \r\n\t ");
    EXPECT_EQ(blank.TrimWhite(), "");
    // Letters beyond ASCII are text, not white space.
    YString accented(" caf\xE9 ");
    // Where char is signed, E9 is a negative value, and a plain comparison with the space would
    // trim it as a control character.
    EXPECT_EQ(accented.TrimWhite(), "caf\xE9");
}

TEST(YString, SlashesAndFileNames) {
    struct Case {
        const char* text;
        const char* added;
        const char* removed;
        const char* fileName;
    } cases[] = {
        {"", "/", "", ""},
        {"/", "/", "", ""},
        {"/pub", "/pub/", "/pub", "pub"},
        {"/pub/", "/pub/", "/pub", "pub"},
        {"/pub/a.txt", "/pub/a.txt/", "/pub/a.txt", "a.txt"},
        {"name", "name/", "name", "name"},
    };
    for (const auto& c : cases) {
        // Each call gets its own copy, so that a call that edits its string cannot spoil the next
        // check.
        YString added(c.text), removed(c.text), name(c.text);
        EXPECT_EQ(added.AddFinishedSlash("/"), c.added) << c.text;
        EXPECT_EQ(removed.RemoveFinishedSlash(), c.removed) << c.text;
        EXPECT_EQ(name.ExtractFileName(), c.fileName) << c.text;
    }
}

TEST(CToken, SkipsDelimitersAndTellsWhetherTheTokenRanToTheEnd) {
    CToken tokens("  a  b");
    int length = -1;
    char* t = tokens.GetNextToken(" \t", &length);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "a");
    // The length is 0 when a delimiter ended the token. It is the token's length when the token
    // ran to the end of the text, as "b" does below with 1.
    EXPECT_EQ(length, 0);
    t = tokens.GetNextToken(" \t", &length);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "b");
    EXPECT_EQ(length, 1);
    EXPECT_EQ(tokens.GetNextToken(" \t", &length), nullptr);

    CToken empty("");
    EXPECT_EQ(empty.GetNextToken(" "), nullptr);
    CToken nothing(nullptr);
    EXPECT_EQ(nothing.GetNextToken(" "), nullptr);
}

TEST(CToken, DelimitersMayChangeFromCallToCall) {
    CToken tokens("drwxr-xr-x 2 user  group 4096 Jan 1 file name.txt\r\nnext");
    EXPECT_STREQ(tokens.GetNextToken(" "), "drwxr-xr-x");
    EXPECT_STREQ(tokens.GetNextToken(" "), "2");
    EXPECT_STREQ(tokens.GetNextToken(" "), "user");
    EXPECT_STREQ(tokens.GetNextToken(" "), "group");
    EXPECT_STREQ(tokens.GetNextToken(" "), "4096");
    EXPECT_STREQ(tokens.GetNextToken(" "), "Jan");
    EXPECT_STREQ(tokens.GetNextToken(" "), "1");
    // Seven tokens were cut at spaces. With the line end as delimiter, the rest comes out whole,
    // its inner space included. The space that ended "1" is already used up, so the name does not
    // begin with one.
    EXPECT_STREQ(tokens.GetNextToken("\r\n"), "file name.txt");
    int length = 0;
    EXPECT_STREQ(tokens.GetNextToken("\r\n", &length), "next");
    EXPECT_EQ(length, 4);
}

TEST(CDir, NamePatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.txt", "readme.TXT", true},
        {"*.txt", "Notes.txt", true},
        {"*.txt", "notes.txt.bak", false},
        {"*.txt", "txt", false},
        {"a*", "a", true},
        {"a*", "abc", true},
        {"a*", "ba", false},
        {"ab*b", "ab", true},   // the second part is looked for one character after the first's start
        {"ab*b", "abxb", true},
        {"ab*b", "abx", false},
        {"", "anything", true},
        {"", "", true},
        {"***", "anything", true},
        {"*b*", "abc", true},
        {"*b*", "ac", false},
        {"a**c", "abc", true},
        {"a*c", "abcd", false},
        {"*a*c*", "xaxcx", true},
        {"read*me", "README", true},
        {"exact", "exact", true},
        {"exact", "exactly", false},
        {"exact", "inexact", false},
    };
    for (const auto& c : cases) {
        CDir dir;
        ASSERT_TRUE(dir.SplitFileName(c.pattern));
        // Case is ignored, and a pattern that is empty or only stars fits any name. In "ab*b" on
        // "ab", the first part is found at 0 and the second is searched from 1, where the 'b' ends
        // the name.
        EXPECT_EQ(dir.SearchingFileMatch(c.name), c.matches) << c.pattern << " / " << c.name;
    }
}

TEST(CDir, APatternUsesAtMostFifteenParts) {
    // 20 parts: a*b*c*...*t; only a..o count, and the name must end with "o".
    std::string pattern;
    for (char c = 'a'; c <= 't'; ++c) {
        if (c != 'a') pattern += '*';
        pattern += c;
    }
    CDir dir;
    dir.SplitFileName(pattern.c_str());
    EXPECT_EQ(dir.PartCount(), 15);
    EXPECT_TRUE(dir.SearchingFileMatch("abcdefghijklmno"));
    EXPECT_FALSE(dir.SearchingFileMatch("abcdefghijklmnop"));
    EXPECT_FALSE(dir.SearchingFileMatch("abcdefghijklmn"));
}

TEST(CDir, CopiesKeepTheirOwnPattern) {
    CDir a;
    a.SplitFileName("*.txt");
    // The copy is taken between the two splits, so parts shared between the objects would show up
    // as "*.bin" in b.
    CDir b(a);
    a.SplitFileName("*.bin");
    EXPECT_TRUE(b.SearchingFileMatch("x.txt"));
    EXPECT_FALSE(b.SearchingFileMatch("x.bin"));
    EXPECT_TRUE(a.SearchingFileMatch("x.bin"));
}

TEST(CDir, SubAndSuperFolderNames) {
    struct Case {
        const char* path;
        const char* sub;
        const char* super;
    } cases[] = {
        {"/pub/incoming/", "incoming", "/pub/"},
        {"/pub/incoming", "incoming", "/pub/"},
        {"/pub", "pub", "/"},
        {"/", "", ""},
        {"name", "name", "name"},
        {"C:\\dir\\sub", "sub", "C:\\dir\\"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // A slash at the end does not count as an empty last name: "/pub/incoming/" and
        // "/pub/incoming" give the same pair. A path without a separator is its own super folder
        // name.
        EXPECT_EQ(CDir::SubDirName(c.path), c.sub) << c.path;
        EXPECT_EQ(CDir::SuperDirName(c.path), c.super) << c.path;
    }
}

TEST(TextFromResource, LooksUpTheStringTableAndFallsBackToTheKey) {
    EXPECT_STREQ(TextFromResource("MsgDisksView"), "Volumes");
    EXPECT_STREQ(TextFromResource("NoSuchKeyInTheTable"), "NoSuchKeyInTheTable");
}

TEST(TextFromResource, FiveSlotsAreUsedInTurn) {
    const char* first = TextFromResource("FtpNoErr");
    // The text is copied because the pointer's slot is written again by the sixth call.
    std::string firstText = first;
    const char* texts[4];
    for (auto& t : texts) t = TextFromResource("FtpUserErr");
    for (const char* t : texts) EXPECT_NE(t, first);
    EXPECT_EQ(std::string(first), firstText);   // still valid after four more calls
    const char* sixth = TextFromResource("FtpConnErr");
    EXPECT_EQ(sixth, first);   // the sixth call takes the first slot again
}

TEST(TextFromResource, CallsOnAnotherThreadLeaveATextAlone) {
    // The window's thread and a worker both look texts up; neither one's
    // calls may overwrite the other's text while it is still in use.
    const char* mine = TextFromResource("FtpUserErr");
    const std::string expected = mine;
    // Ten calls go twice round five slots, so slots shared between threads would certainly have
    // been overwritten by the time of the comparison.
    std::thread worker([] {
        for (int i = 0; i < 10; ++i) TextFromResource("MsgDisksView");
    });
    worker.join();
    EXPECT_EQ(std::string(mine), expected);
}

TEST(TextFromResource, ResultsAreCutTo255Bytes) {
    // The key is not in the table, so the lookup falls back to the key itself, which gives a text
    // of 300 bytes to cut.
    std::string longKey(300, 'k');
    EXPECT_EQ(std::string(TextFromResource(longKey.c_str())).size(), 255u);
}

}   // namespace

}   // namespace brimfile

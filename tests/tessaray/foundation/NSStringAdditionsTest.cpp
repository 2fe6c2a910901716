/*
 * Checks the string helpers mostly through tables of input and expected output, and checks shell
 * quoting a second time against real shells. There, each name goes through bourneString, shellEcho
 * has a shell print the resulting word between brackets, and the bytes must equal the original
 * name. The remaining tests cover conversion, searching, trimming, tokenizing, path handling and
 * the shortening of display text. charWidth takes the place of font measurement, so the widths in
 * the shortening tests can be counted by hand.
 */
#include "tessaray/foundation/NSStringAdditions.h"

#include "platform/core/Process.h"
#include "support/RealPeer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <type_traits>

using namespace tessaray;

namespace {

// ---- bourneString ------------------------------------------------------------

TEST(BourneString, KeepsPlainNamesAndBackslashesTheRest) {
    // The table shows three forms. Plain characters stay bare, other ASCII characters get a
    // backslash, and a text with a newline or a byte above 0x7F goes into single quotes. A newline
    // cannot take the backslash form, because a shell removes backslash plus newline as a line
    // continuation. Inside quotes, a single quote must close, escape and reopen them: '\''.
    // Position matters too: # and = are escaped only as the first character, so "a#b" stays bare
    // while "#c" does not.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain_Name-1=2+3@4%5:6/7.8,9", "plain_Name-1=2+3@4%5:6/7.8,9"},
        {"a#b", "a#b"},
        {"a b", "a\\ b"},
        {"a\\b", "a\\\\b"},
        {"#c", "\\#c"},
        {"#a b", "\\#a\\ b"},
        {"~", "\\~"},
        {"a=~", "a=\\~"},
        {"$(id)", "\\$\\(id\\)"},
        {"it's", "it\\'s"},
        {"a!b", "a\\!b"},
        {"tab\there", "tab\\\there"},
        {"", "''"},
        {"a\nb", "'a\nb'"},
        {"it's\n", "'it'\\''s\n'"},
        {"caf\xC3\xA9", "'caf\xC3\xA9'"},
        {"=ls", "\\=ls"},
        {"a=ls", "a=ls"},
        {"=a b", "\\=a\\ b"},
        {"-rf", "-rf"},
    };
    for (const auto& c : cases) EXPECT_EQ(bourneString(c.in).text(), c.out) << c.in;
}

// A quoted word is not a plain string: it cannot be quoted again, and a
// plain string cannot pass for one.
static_assert(!std::is_invocable_v<decltype(&bourneString), BourneWord>);
static_assert(!std::is_convertible_v<BourneWord, std::string>);
static_assert(!std::is_convertible_v<std::string, BourneWord>);

// What a shell prints for `printf '[%s]' WORD`.
std::string shellEcho(const std::vector<std::string>& shell, const std::string& word, bool interactive) {
    // The word goes into the command without further quoting, so the shell itself must read it
    // back as one argument. If it were split, printf would reuse its format and print [a][b]
    // instead of [a b].
    const std::string command = "printf '[%s]' " + word;
    platform::Process::Options options;
    options.program = shell[0];
    // The vector must not be empty: its first element is the program and the rest are fixed
    // arguments, such as --posix for bash.
    options.arguments.assign(shell.begin() + 1, shell.end());
    options.output = platform::Process::Stream::pipe();
    // Interactive shells write prompts and diagnostics to standard error, which is kept apart from
    // the output being compared.
    options.error = platform::Process::Stream::null();
    // A tilde or $HOME that slips through the quoting expands to /nonexistent-home, which equals
    // none of the tested names.
    options.environment = {{"HOME", "/nonexistent-home"}, {"HISTFILE", "/dev/null"}, {"ENV", ""}};
    std::string input;
    if (interactive) {
        // By default bash expands history only in interactive sessions, so here the command
        // arrives as session input and a final exit ends the session.
        options.input = platform::Process::Stream::pipe();
        // Line editing off, as the session set-up leaves it: a line editor
        // reading the session would take control characters as keys.
        input = "set +o emacs +o vi\n" + command + "\nexit\n";
    } else {
        // bash wants long options such as --posix before single-letter ones, so -c and the command
        // come last.
        options.arguments.push_back("-c");
        options.arguments.push_back(command);
        options.input = platform::Process::Stream::null();
    }
    const auto result = platform::Process::run(options, input);
    // ASSERT_TRUE cannot be used in a function that returns a value. A failed start is recorded,
    // and the caller still gets whatever output there is.
    EXPECT_TRUE(result.started) << result.errorText;
    return result.output;
}

// The interactive flag selects how shellEcho hands over the command, as session input or after -c,
// and must agree with an -i in argv.
struct Shell {
    std::vector<std::string> argv;
    bool interactive;
};

std::vector<Shell> shells() {
    return {
        {{"/bin/sh"}, false},
        {{"dash"}, false},
        {{"bash"}, false},
        {{"bash", "--posix"}, false},
        // Interactive shells expand history ("!") as remote sessions do.
        {{"bash", "--norc", "--noprofile", "-i"}, true},
        {{"dash", "-i"}, true},
        // zsh (which expands a leading "=") and mksh, where installed
        // (scripts/install-deps test installs them).
        {{"zsh", "-f"}, false},
        {{"zsh", "-f", "-i"}, true},
        {{"mksh"}, false},
        {{"mksh", "-i"}, true},
    };
}

// Looks in three fixed folders instead of PATH, so a shell installed elsewhere counts as absent.
bool installed(const std::string& program) {
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (::access((folder + program).c_str(), X_OK) == 0) return true;
    return false;
}

TEST(BourneString, EveryShellReadsHostileNamesBackAsOneWord) {
    // The names aim at different shell features: tilde expansion at the start and after = or :,
    // command and parameter substitution, history (!!, !$, ^x^y), globbing, braces, operators and
    // comments. Others hold control characters or bytes that are not valid UTF-8, which must come
    // back unchanged.
    const std::string names[] = {
        "~",
        "~root",
        "~/x",
        "a=~",
        "x=a:~",
        "-rf",
        "a b",
        " lead",
        "trail ",
        "$(id)",
        "`id`",
        "${HOME}",
        "$HOME",
        "a\nb",
        "\n",
        "a\n!!b",
        "'",
        "\"",
        "it's",
        "\\",
        "\\\n",
        "#c",
        "a#b",
        "!!",
        "!$",
        "a!b",
        "^x^y",
        "*",
        "?",
        "[a]",
        "{a,b}",
        "a;b",
        "a|b",
        "a&b",
        "<x>",
        "(x)",
        "\t",
        "a\rb",
        "%1",
        "",
        "\xE9t\xE9",     // Latin-1 bytes, not UTF-8
        "caf\xC3\xA9",   // UTF-8
        "\x81\\x",
        "\x81'x",   // a high byte before a backslash or quote
        "\x7f\x01\x1b[0m",
        "=ls",
        "=",
        "==x",
    };
    // The interactive check is only meaningful when history expansion is on.
    ASSERT_NE(shellEcho({"bash", "--norc", "--noprofile", "-i"}, "a!!b", true), "[a!!b]");

    for (const auto& shell : shells()) {
        // A program given by absolute path, such as /bin/sh, is taken as present and needs no
        // search.
        if (!installed(shell.argv[0]) && shell.argv[0][0] != '/') {
            // A missing zsh or mksh fails under CI (where the packages are installed).
            if (testsupport::RunningUnderCI()) ADD_FAILURE() << shell.argv[0] << " is not installed";
            // ADD_FAILURE records the failure without leaving the test, so the remaining shells
            // are still tried.
            continue;
        }
        for (const auto& name : names) {
            const std::string word = bourneString(name).text();
            // The brackets make lost blanks visible: " lead" has to come back as "[ lead]".
            EXPECT_EQ(shellEcho(shell.argv, word, shell.interactive), "[" + name + "]")
                << shell.argv[0] << (shell.interactive ? " -i" : "") << " word: " << word;
        }
    }
}

// ---- Conversion and small tests ------------------------------------------------

TEST(StringAdditions, LocalStringAndQuoting) {
    EXPECT_EQ(localString(""), "");
    // The conversion ends at the first NUL byte. The length 5 is passed because a string built
    // from the literal alone would already stop there, and the test would prove nothing.
    EXPECT_EQ(localString(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(localString("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(quotedString(""), "");
    // Text that already has its quotes does not get a second pair, and empty text gets none.
    EXPECT_EQ(quotedString("\"x\""), "\"x\"");
    EXPECT_EQ(quotedString("a b"), "\"a b\"");
    // Works on bytes, not characters: the two bytes of é each get a backslash. The blank that is
    // already escaped stays as it is.
    EXPECT_EQ(escapedCharString(" a\\ b\xC3\xA9"), "\\ a\\ b\\\xC3\\\xA9");
}

TEST(StringAdditions, Searching) {
    EXPECT_TRUE(containsString("Hello World", "o W"));
    EXPECT_FALSE(containsString("Hello World", "o w"));
    // A true third argument makes the search ignore case, beyond ASCII too, as the É in the
    // following check shows.
    EXPECT_TRUE(containsString("Hello World", "o w", true, true));
    EXPECT_TRUE(containsString("\xC3\x89t\xC3\xA9", "\xC3\xA9T", true, false));   // Été / éT
    // An empty search text is not found, unlike with std::string::find, which reports position 0.
    // startsWithString follows the same rule.
    EXPECT_FALSE(containsString("abc", ""));
    EXPECT_TRUE(isContainedIn("b", "abc"));
    EXPECT_TRUE(startsWithString("abc", "ab"));
    EXPECT_FALSE(startsWithString("abc", "bc"));
    EXPECT_FALSE(startsWithString("abc", ""));
    EXPECT_TRUE(includesPath("/usr/local", "/usr/lo"));   // no separator check
    EXPECT_TRUE(includesPath("/usr", "/usr"));
    EXPECT_FALSE(includesPath("/us", "/usr"));

    // The result is relative to the start index: the c at index 5 gives 5 - 3 = 2, and in the next
    // check the a at index 3 gives 3 - 1 = 2. A caller who needs the position in the whole text
    // has to add the start again.
    EXPECT_EQ(indexOfCharacter("abcabc", 'c', 3), 2u);   // counted from the start
    EXPECT_EQ(indexOfCharacter("abcabc", 'a', 1), 2u);
    EXPECT_EQ(indexOfCharacter("abcabc", 'c'), 2u);
    EXPECT_EQ(indexOfCharacter("abc", 'z'), NSNotFound);
    EXPECT_EQ(indexOfCharacter("abc", 'a', 9), NSNotFound);

    EXPECT_EQ(stringToChar("user@host", '@'), "user");
    // A missing separator gives nullopt, not the whole text.
    EXPECT_EQ(stringToChar("userhost", '@'), std::nullopt);
    EXPECT_EQ(stringToCharsInSet("a b\tc", " \t"), "a");

    // Only text with a 0x prefix is read as hexadecimal, and just the low 32 bits remain:
    // 0x123456789A gives 0x3456789A. Other text is read as decimal up to the first character that
    // does not fit, so " -7x" gives -7, and a value too large for an int stops at 2147483647.
    struct HexCase {
        std::string in;
        long long out;
    } hex[] = {{"0x1F", 31},
               {"0xffffffff", 0xffffffffLL},
               {"0x123456789A", 0x3456789A},
               {"0x", 0},
               {"0xzz", 0},
               {"42", 42},
               {" -7x", -7},
               {"x", 0},
               {"99999999999", 2147483647}};
    for (const auto& c : hex) EXPECT_EQ(hexValue(c.in), c.out) << c.in;

    EXPECT_TRUE(hasDigits("ab3"));
    EXPECT_FALSE(hasDigits("abc"));
    // Capital letters play no part here: the text with a byte above 0x7F gives true and the plain
    // ASCII one false.
    EXPECT_TRUE(isUpperAscii("caf\xC3\xA9"));
    EXPECT_FALSE(isUpperAscii("cafe"));
    EXPECT_TRUE(isEmpty(""));
    EXPECT_TRUE(isNotEmpty(" "));
    EXPECT_TRUE(isEqualToStringIgnoreCase("ReadMe", "README"));
    EXPECT_TRUE(isEqualToStringIgnoreCase("\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(caseInsensitiveCompare("apple", "Banana"), -1);
    // Comparing bytes would put B (0x42) before a (0x61); ignoring case reverses that.
    EXPECT_EQ(caseInsensitiveCompare("B", "a"), 1);
    EXPECT_EQ(caseInsensitiveCompare("Same", "sAME"), 0);
}

TEST(StringAdditions, ClassAndSelectorValues) {
    EXPECT_FALSE(classValue("NoSuchClassAnywhere"));
    // The registry is shared by the whole process, so the test class gets a distinctive name and
    // is removed again below.
    platform::ClassRegistry::shared().registerClass<platform::Object>("ZZFoundationTestObject");
    auto factory = classValue("ZZFoundationTestObject");
    ASSERT_TRUE(factory);
    EXPECT_NE(factory(), nullptr);
    platform::ClassRegistry::shared().unregisterClass("ZZFoundationTestObject");
    EXPECT_EQ(selectorValue("updateDisplays").name(), "updateDisplays");
}

TEST(StringAdditions, Trimming) {
    EXPECT_EQ(stripLeadingTrailingSpaces(" \t\r\n\v\fab c \n"), "ab c");
    EXPECT_EQ(stripLeadingTrailingSpaces(" \t "), "");
    EXPECT_EQ(stripLeadingTrailingSpaces("x"), "x");
    // The first ( and the first ) are removed, whatever their order, so "(a)(b)" keeps its second
    // pair. Without a ( the text stays unchanged, even if it has a ).
    EXPECT_EQ(stripParentheses("(x)"), "x");
    EXPECT_EQ(stripParentheses("a)b(c"), "abc");
    EXPECT_EQ(stripParentheses("(a"), "a");
    EXPECT_EQ(stripParentheses("no parens)"), "no parens)");
    EXPECT_EQ(stripParentheses("(a)(b)"), "a(b)");
}

// ---- Tokenizers ------------------------------------------------------------------

TEST(StringAdditions, Tokenizers) {
    // Runs of delimiters count as one, so "a:b::c" has no empty token. After a run, white space is
    // skipped and a token must follow: in "a; ;b" a second ; comes instead, and the scan ends with
    // {"a"}. When no token is found at all, the whole input is the only element, as for "|x" and
    // the empty text.
    struct Case {
        StringArray (*fn)(const std::string&);
        std::string in;
        StringArray out;
    } cases[] = {
        {colonArray, "a:b::c", {"a", "b", "c"}},
        {colonArray, ":a:b", {":a:b"}},       // a leading delimiter yields the whole text
        {colonArray, "a : b", {"a ", "b"}},   // leading white space dropped, trailing kept
        {colonArray, "", {""}},
        {semicolonArray, "x;y;", {"x", "y"}},
        {semicolonArray, "a; ;b", {"a"}},   // a delimiter after white space ends the scan
        {lineArray, "one\ntwo\n\nthree\n", {"one", "two", "three"}},
        {lineArray, "  indented\n\tnext", {"indented", "next"}},
        {wordArray, "a b\tc\nd  e", {"a", "b", "c", "d", "e"}},
        {wordArray, "   ", {"   "}},
        {tabArray, "a\tb\nc", {"a", "b", "c"}},
        {barArray, "a|b||c\nd", {"a", "b", "c", "d"}},
        {barArray, "|x", {"|x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // separators of macro arguments.
    EXPECT_EQ(tokenizeStringWithDelimiters("1,2,,3", ","), (StringArray{"1", "2", "3"}));
    // Unicode white space (no-break space) is skipped like blanks.
    EXPECT_EQ(colonArray("\xC2\xA0"
                         "a:b"),
              (StringArray{"a", "b"}));
}

// ---- Paths -------------------------------------------------------------------------

TEST(StringAdditions, PathComponents) {
    // A leading separator is a component of its own, while repeated and trailing ones add nothing.
    struct Case {
        std::string path;
        char sep;
        StringArray out;
    } cases[] = {
        {"/usr/local/bin", '/', {"/", "usr", "local", "bin"}},
        {"/usr//local/", '/', {"/", "usr", "local"}},
        {"a/b", '/', {"a", "b"}},
        {"/", '/', {"/"}},
        {"", '/', {}},
        {":Disk:Folder::File", ':', {":", "Disk", "Folder", "File"}},
        {"Disk:Folder:", ':', {"Disk", "Folder"}},
        {"3.0.8", '.', {"3", "0", "8"}},
    };
    for (const auto& c : cases) EXPECT_EQ(pathComponentsWithSeparator(c.path, c.sep), c.out) << c.path;
}

TEST(StringAdditions, SeparatorAwarePathMethods) {
    // One trailing separator is dropped before the split, so "/usr/local/" has the parent "/usr",
    // and "a::" becomes "a:" with an empty last part. Without a separator in the path, '/' gives
    // "/" as parent, but "NoSeparator" with ':' gives empty text.
    struct Case {
        std::string path;
        char sep;
        std::string parent, last;
    } cases[] = {
        {"/usr/local/bin", '/', "/usr/local", "bin"},
        {"/usr/local/", '/', "/usr", "local"},
        {"/usr", '/', "/", "usr"},
        {"/", '/', "/", "/"},
        {"name", '/', "/", "name"},
        {"", '/', "/", ""},
        {"Disk:Folder:File", ':', "Disk:Folder", "File"},
        {"Disk:Folder:", ':', "Disk", "Folder"},
        {":Disk", ':', ":", "Disk"},
        {":", ':', ":", ":"},
        {"x", ':', ":", "x"},
        {"NoSeparator", ':', "", "NoSeparator"},
        {"a::", ':', "a", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringByDeletingLastPathComponent(c.path, c.sep), c.parent) << c.path;
        EXPECT_EQ(lastPathComponent(c.path, c.sep), c.last) << c.path;
    }

    // With '/', doubled and trailing separators disappear from the result. An empty path differs
    // by separator: with '/' the component alone comes back, with ':' the result stays empty.
    struct Join {
        std::string path, component;
        char sep;
        std::string out;
    } joins[] = {
        {"/tmp", "a", '/', "/tmp/a"},
        {"/tmp/", "a", '/', "/tmp/a"},
        {"/", "a", '/', "/a"},
        {"", "a", '/', "a"},
        {"/tmp", "", '/', "/tmp"},
        {"/tmp//x/", "b/", '/', "/tmp/x/b"},
        {"Disk:Dir", "f", ':', "Disk:Dir:f"},
        {"Disk:", "f", ':', "Disk:f"},
        {"", "f", ':', ""},
        {"Disk", "", ':', "Disk"},
    };
    for (const auto& j : joins)
        EXPECT_EQ(stringByAppendingPathComponent(j.path, j.component, j.sep), j.out) << j.path << " + " << j.component;

    EXPECT_TRUE(isValidPath("/a"));
    EXPECT_FALSE(isValidPath("a/b"));
    EXPECT_FALSE(isValidPath(""));
    EXPECT_TRUE(isValidPathWithSeparator(":a", ':'));
    EXPECT_FALSE(isValidPathWithSeparator("/a", ':'));
    // With NUL or 0xA5 as separator a leading slash is accepted, whereas ':' demands a leading
    // colon.
    EXPECT_TRUE(isValidPathWithSeparator("/a", '\0'));
    EXPECT_TRUE(isValidPathWithSeparator("/a", static_cast<char>(0xA5)));

    EXPECT_EQ(pathExtension("/a/b.tar.gz"), "gz");
    EXPECT_EQ(pathExtension("/a.d/b"), "");
    EXPECT_EQ(pathExtension(".profile"), "");
}

// ---- Display -------------------------------------------------------------------------

// One point per character (code point).
double charWidth(const std::string& s) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so skipping them counts one per character:
    // the three bytes of the ellipsis measure 1.
    double w = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) w += 1;
    return w;
}

TEST(StringAdditions, ReduceToLength) {
    EXPECT_EQ(reduceToLength("anything", 9.9, charWidth), "");
    EXPECT_EQ(reduceToLength("fits", 10, charWidth), "fits");
    // Each side may fill half the width, 10 / 2 = 5 points, and the ellipsis comes on top, so the
    // result measures 11.
    EXPECT_EQ(reduceToLength("abcdefghijklmnopqrst", 10, charWidth), "abcde\xE2\x80\xA6pqrst");
    // An odd length gives the right part the extra character.
    EXPECT_EQ(reduceToLength("abcdefghijklmnopqrstu", 10, charWidth), "abcde\xE2\x80\xA6qrstu");
    // An ellipsis already present splits the text there.
    EXPECT_EQ(reduceToLength("abcdefgh\xE2\x80\xA6xyz", 10, charWidth), "abcde\xE2\x80\xA6xyz");
    // Each part keeps two characters however narrow.
    EXPECT_EQ(reduceToLength("abcdefgh", 10, [](const std::string& s) { return charWidth(s) * 100; }),
              "ab\xE2\x80\xA6gh");
    // Multi-byte characters are never cut.
    EXPECT_EQ(reduceToLength("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9xxxxxx", 10, charWidth),
              "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6xxxxx");
}

TEST(StringAdditions, ReduceBeginningToLength) {
    EXPECT_EQ(reduceBeginningToLength("anything", 5, charWidth), "");
    EXPECT_EQ(reduceBeginningToLength("short", 10, charWidth), "short");
    // width 10: the tail must fit 10 - 3 - 1 = 6 points.
    EXPECT_EQ(reduceBeginningToLength("/usr/local/share/doc", 10, charWidth), "\xE2\x80\xA6"
                                                                              "re/doc");
    // The literal is split because a hex escape takes in every hex digit after it: \xA6 followed
    // directly by 0 would be read as one larger number.
    EXPECT_EQ(reduceBeginningToLength("abc\xE2\x80\xA6"
                                      "0123456789",
                                      10, charWidth),
              "\xE2\x80\xA6"
              "456789");
    // At 100 points a character no tail fits, so nothing is left, while reduceToLength would still
    // keep two characters on each side.
    EXPECT_EQ(reduceBeginningToLength("wide", 10, [](const std::string& s) { return charWidth(s) * 100; }), "");
}

}   // namespace

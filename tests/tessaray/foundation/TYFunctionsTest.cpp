/*
 * Checks helpers that sort and describe files, read listing dates and mode columns, kill process
 * groups and store Finder type and creator codes. Tables drive the pure functions, while the
 * process tests start real children and the metadata tests work on real files with extended
 * attributes. The sort direction, the clock for listing dates and the log sink are shared by the
 * whole process, so tests that replace them must put them back. SortFlip does so in its
 * destructor, ListingDates in TearDown, and the error message test by hand.
 */
#include "support/XattrTestFile.h"
#include "tessaray/foundation/TYFunctions.h"

#include "platform/core/Log.h"
#include "platform/core/Process.h"
#include "platform/workspace/FinderInfo.h"
#include "platform/workspace/MimeTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace tessaray;

namespace fs = std::filesystem;

namespace {

// ---- compareItem -------------------------------------------------------------

struct FakeRep {
    // The defaults mean "not known": no date and a size of -1, which the orderings below treat as
    // a group of their own.
    FakeRep(std::string n, std::optional<platform::Date> d = {}, double s = -1, std::string o = "", std::string g = "")
        : name(std::move(n)), date(d), size(s), owner(std::move(o)), group(std::move(g)) {}
    std::string name;
    std::optional<platform::Date> date;
    double size = -1;
    std::string owner, group;

    // FakeRep has no base class, so compareItem depends on these accessor names; renaming one
    // breaks the template, not an override.
    std::string filename() const { return name; }
    std::optional<platform::Date> modifyDate() const { return date; }
    double fSize() const { return size; }
    std::string fileOwner() const { return owner; }
    std::string fileGroup() const { return group; }
};

// Sets the global sort direction for one scope, 1 for the normal order and -1 for the reverse.
// Nested objects restore in reverse order of creation, so an inner one gives back the outer one's
// value. It needs a variable name, since a temporary would restore the old value at once.
struct SortFlip {
    explicit SortFlip(int v) : saved(_globalSortFlip) { _globalSortFlip = v; }
    ~SortFlip() { _globalSortFlip = saved; }
    int saved;
};

// The sort is stable, so items that compare equal keep their input order. The tests list tied
// items in the wrong order on purpose: a correct result then proves that compareItem itself breaks
// the tie.
std::vector<std::string> sortedNames(std::vector<FakeRep> reps, TYSortKey key) {
    std::stable_sort(reps.begin(), reps.end(),
                     [key](const FakeRep& a, const FakeRep& b) { return compareItem(a, b, key) < 0; });
    std::vector<std::string> names;
    for (const auto& r : reps) names.push_back(r.name);
    return names;
}

platform::Date at(double t) { return platform::Date::fromUnixTime(t); }

TEST(CompareItem, ByName) {
    const std::vector<FakeRep> reps = {{"beta"}, {".hidden"}, {"Alpha"}, {"gamma"}};
    {
        SortFlip flip(1);
        // Case is ignored, and names with a leading dot come after all others. Direction -1
        // reverses that as well and puts .hidden first.
        EXPECT_EQ(sortedNames(reps, 1), (std::vector<std::string>{"Alpha", "beta", "gamma", ".hidden"}));
        // Names that differ only in case compare as equal; there is no further tie-break.
        EXPECT_EQ(compareItem(FakeRep{"readme"}, FakeRep{"README"}, 1), 0);
        EXPECT_EQ(compareItem(FakeRep{"a"}, FakeRep{"b"}, 6), 0);   // unknown key
    }
    {
        SortFlip flip(-1);
        EXPECT_EQ(sortedNames(reps, 1), (std::vector<std::string>{".hidden", "gamma", "beta", "Alpha"}));
    }
}

TEST(CompareItem, BySizeDateOwnerAndGroup) {
    SortFlip flip(1);
    const std::vector<FakeRep> sizes = {{"small", {}, 1024}, {"unknownB", {}, -1}, {"big", {}, 2048},
                                        {"same", {}, 1024},  {"zero", {}, 0},      {"unknownA", {}, -1}};
    // Sizes run from large to small. The two files of 1024 are ordered by name, and a known size
    // of 0 still comes before the unknown -1.
    EXPECT_EQ(sortedNames(sizes, 3),
              (std::vector<std::string>{"big", "same", "small", "zero", "unknownA", "unknownB"}));

    const std::vector<FakeRep> dates = {{"old", at(100)}, {"b-new", at(300)}, {"none"}, {"a-new", at(300)}};
    // Newest first, equal dates by name, and a missing date last.
    EXPECT_EQ(sortedNames(dates, 2), (std::vector<std::string>{"a-new", "b-new", "old", "none"}));

    const std::vector<FakeRep> owners = {
        {"x", {}, -1, "root", "wheel"}, {"y", {}, -1, "Alice", "staff"}, {"a", {}, -1, "alice", "Wheel"}};
    // Key 4 compares owners and key 5 groups, both ignoring case. Alice and alice tie, so the
    // names decide and a comes before y; under key 5 staff puts y first.
    EXPECT_EQ(sortedNames(owners, 4), (std::vector<std::string>{"a", "y", "x"}));
    EXPECT_EQ(sortedNames(owners, 5), (std::vector<std::string>{"y", "a", "x"}));

    // The whole order is mirrored, including name ties and unknown values, so the unknown sizes
    // now come first.
    SortFlip reversed(-1);
    EXPECT_EQ(sortedNames(sizes, 3),
              (std::vector<std::string>{"unknownB", "unknownA", "zero", "small", "same", "big"}));
    EXPECT_EQ(sortedNames(dates, 2), (std::vector<std::string>{"none", "old", "b-new", "a-new"}));
    EXPECT_EQ(sortedNames(owners, 4), (std::vector<std::string>{"x", "y", "a"}));
}

TEST(CompareItem, TakesReferencesToReps) {
    SortFlip flip(1);
    auto a = std::make_shared<FakeRep>(FakeRep{"a"});
    auto b = std::make_shared<FakeRep>(FakeRep{"b"});
    // Shared pointers are compared by the reps they point to, not by address.
    EXPECT_EQ(compareItem(a, b, 1), -1);
    // Swaps the usual result for plain values, so the larger one sorts first.
    EXPECT_EQ(inverseCompareItem(1, 2), 1);
    EXPECT_EQ(inverseCompareItem(std::string("b"), std::string("a")), -1);
}

// ---- Listing dates --------------------------------------------------------------

double gFakeNow = 0;
// Reads the clock from a global, so a test can move time forward by adding seconds to gFakeNow.
platform::Date fakeNow() { return platform::Date::fromUnixTime(gFakeNow); }

// Runs the listing-date code on a fake clock. Setting the clock alone does not renew the cached
// cutoff date, which is why tests that look at the cutoff call resetStaticDates afterwards.
class ListingDates : public ::testing::Test {
protected:
    void setNow(int y, int mo, int d, int h, int mi) {
        gFakeNow = platform::CalendarDate::fromComponents(y, mo, d, h, mi, 0).unixTime();
    }
    void SetUp() override { setListingDateNow(&fakeNow); }
    void TearDown() override { setListingDateNow(nullptr); }

    static std::string text(const std::optional<platform::CalendarDate>& d) {
        // A missing date becomes the word "none", so successes and failures fit into the same
        // table.
        return d ? d->format("%Y-%m-%d %H:%M") : "none";
    }
};

TEST_F(ListingDates, YearRule) {
    // Dates with a time carry no year. The current year is assumed unless the date would then lie
    // more than two days ahead. With this clock the cutoff is 17 June 12:00, so 11:59 on that day
    // stays in 2024 and 12:01 falls back to 2023.
    setNow(2024, 6, 15, 12, 0);
    resetStaticDates();
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Jun 18 10:00", "2023-06-18 10:00"},   // three days ahead: last year
        {"Jun 14 10:00", "2024-06-14 10:00"},   // yesterday: this year
        {"Jun 17 11:59", "2024-06-17 11:59"},   // within the two days
        {"Jun 17 12:01", "2023-06-17 12:01"},   // just beyond the cutoff
        {"Dec 31 23:59", "2023-12-31 23:59"},
        {"Jan  5  2003", "2003-01-05 00:00"},
        {"Nov 30  1999", "1999-11-30 00:00"},
        {"jun 14 10:00", "2024-06-14 10:00"},
        {"Foo 12 10:00", "none"},
        {"garbage", "none"},
        {"", "none"},
    };
    // An entry with a year in place of the time keeps that year and gets midnight. Month names
    // match in lower case too, and an unknown month gives no date.
    for (const auto& c : cases) EXPECT_EQ(text(getDateFromUnixString(c.in)), c.out) << c.in;
    EXPECT_EQ(getDateFromUnixString(nullptr), std::nullopt);
}

TEST_F(ListingDates, LeapDayOfLastYear) {
    // 2025 has no 29 February, so the day can be checked only after the year has been settled.
    // February lies past the cutoff of 12 January, the year becomes 2024, and there the day
    // exists.
    setNow(2025, 1, 10, 9, 0);
    EXPECT_EQ(text(getDateFromUnixString("Feb 29 10:00")), "2024-02-29 10:00");
}

TEST_F(ListingDates, CutoffRefreshedAtMostHourly) {
    setNow(2024, 6, 15, 12, 0);
    resetStaticDates();
    const double first = curDate()->unixTime();
    EXPECT_DOUBLE_EQ(first, gFakeNow + 2 * 86400);
    // After 1800 seconds the reset keeps the old cutoff. The next step brings the total to 3700,
    // more than an hour, and the cutoff is computed anew.
    gFakeNow += 1800;
    resetStaticDates();
    EXPECT_DOUBLE_EQ(curDate()->unixTime(), first);
    gFakeNow += 1900;
    resetStaticDates();
    EXPECT_DOUBLE_EQ(curDate()->unixTime(), gFakeNow + 2 * 86400);
}

// ---- Texts ---------------------------------------------------------------------------

TEST(Texts, TimeString) {
    // A unit is used up to and including its limit: 60 is still seconds, and 3600 is still
    // minutes. The remainder after the hours follows the same rule, so 3660 leaves 60 and gives "0
    // minutes, 60 seconds".
    struct Case {
        unsigned in;
        const char* out;
    } cases[] = {
        {0, ""},
        {1, "1 seconds"},
        {60, "60 seconds"},
        {61, "1 minutes, 1 seconds"},
        {3600, "60 minutes, 0 seconds"},
        {3601, "1 hours, 0 minutes, 1 seconds"},
        {3660, "1 hours, 0 minutes, 60 seconds"},
        {3661, "1 hours, 1 minutes, 1 seconds"},
        {7322, "2 hours, 2 minutes, 2 seconds"},
    };
    for (const auto& c : cases) EXPECT_EQ(timeString(c.in), c.out) << c.in;
}

TEST(Texts, StringForSize) {
    // Up to 10240 the size is given in bytes with the fraction cut off, up to 102400 in KB with
    // one decimal, and above that in MB with two. There is no larger unit: 5.5 * 1024 gives
    // 5632.00MB.
    struct Case {
        double in;
        const char* out;
    } cases[] = {
        {0, "0 bytes"},      {1023.9, "1023 bytes"}, {10240, "10240 bytes"}, {10241, "10.0KB"},
        {102400, "100.0KB"}, {102401, "0.10MB"},     {1048576, "1.00MB"},    {5.5 * 1073741824.0, "5632.00MB"},
        {-1, "-1 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(stringForSize(c.in), c.out) << c.in;
}

TEST(Texts, VersionNumberFromString) {
    struct Case {
        const char* in;
        int out;
    } cases[] = {{"3.0.8", 3080}, {"3.1", 3100}, {"3.0.8.2", 3082}, {"3.0.8.2.9", 3082},
                 {"", 0},         {"10", 10000}, {"3.0b2", 3000},   {"x.y", 0}};
    for (const auto& c : cases) EXPECT_EQ(versionNumberFromString(c.in), c.out) << c.in;
}

TEST(Texts, DecodingRawBytes) {
    using platform::TextEncoding;
    EXPECT_EQ(getStringFromCharBuffer(nullptr, TextEncoding::UTF8), std::nullopt);
    EXPECT_EQ(getStringFromCharBuffer("", TextEncoding::UTF8), std::nullopt);
    EXPECT_EQ(getStringFromCharBuffer("plain", TextEncoding::ISOLatin1), "plain");
    EXPECT_EQ(getStringFromCharBuffer("caf\xC3\xA9", TextEncoding::UTF8), "caf\xC3\xA9");
    // The result is UTF-8 whatever the input encoding: the single byte 0xE9 becomes C3 A9.
    EXPECT_EQ(getStringFromCharBuffer("\xE9t\xE9", TextEncoding::ISOLatin1), "\xC3\xA9t\xC3\xA9");
    // Invalid UTF-8 and invalid in the given encoding: the default C-string
    // encoding (Mac OS Roman, 0xE9 is E with grave) takes over.
    EXPECT_EQ(getStringFromCharBuffer("\xE9t\xE9", TextEncoding::UTF8), "\xC3\x88t\xC3\x88");
    EXPECT_EQ(getStringFromData({}, TextEncoding::UTF8), std::nullopt);
    // Unlike the C-string variant above, this one has no fallback encoding, so undecodable data
    // gives nullopt.
    EXPECT_EQ(getStringFromData({0xFF}, TextEncoding::UTF8), std::nullopt);
}

TEST(Texts, ConvertValueIsThePassThrough) {
    const platform::Value v = platform::Value::dictionary(
        {{"a", platform::Value::array({"x", 1})}, {"b", platform::Value::dictionary({{"c", "d"}})}});
    EXPECT_EQ(convertValue(v), v);
    EXPECT_EQ(convertValue(platform::Value()), platform::Value());
}

// ---- Killing child process groups -------------------------------------------------

bool alive(pid_t pid) { return kill(pid, 0) == 0; }

TEST(KillProcessGroup, KillsTheGroupsOfTheChildren) {
    // sh starts a child in a new session (a group of its own), which tells
    // its pid once setsid has run and then becomes sleep.
    platform::Process sh({.program = "/bin/sh",
                          .arguments = {"-c", "setsid sh -c 'echo $$; exec sleep 1000' & wait $!"},
                          .output = platform::Process::Stream::pipe()});
    ASSERT_TRUE(sh.start()) << sh.errorText();
    std::string line;
    // Blocks until the child has printed its pid, so the kill cannot come before the new group
    // exists.
    ASSERT_TRUE(sh.readLine(line));
    const pid_t sleeper = std::atoi(line.c_str());
    // atoi gives 0 for text that is no number, and kill(-0, ...) further down would signal the
    // test's own group.
    ASSERT_GT(sleeper, 0);
    // A pid equal to its group id marks a group leader, and exec keeps the pid, so this is the
    // group that must be killed.
    ASSERT_EQ(getpgid(sleeper), sleeper);

    const int result = killProcessGroupWithTerm(sh.pid());
    EXPECT_EQ(result, 1);
    // A negative pid addresses the whole process group.
    if (result != 1) kill(-sleeper, SIGKILL);   // do not leave it behind
    // sh's wait ends once sleep is gone and answers how it ended.
    const auto status = sh.wait();
    EXPECT_TRUE(status.exited);
    // A shell reports a child ended by a signal as 128 plus its number, here 128 + 9 = 137. The
    // signal is therefore SIGKILL, although the function's name speaks of Term.
    EXPECT_EQ(status.exitCode, 128 + SIGKILL);
    // A killed process still answers to signal 0 until it has been reaped; here sh has already
    // done that through its wait.
    EXPECT_FALSE(alive(sleeper));
}

TEST(KillProcessGroup, NeverKillsTheCallersOwnGroup) {
    // In a child with a group of its own, a grandchild shares that group.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The call runs in a forked child, so a kill that hits the caller's own group ends this child
    // and not the test runner.
    if (child == 0) {
        // Makes the child leader of a new group, which the grandchild then inherits. It must come
        // before the second fork.
        setpgid(0, 0);
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            pause();
            _exit(0);
        }
        const int r = killProcessGroupWithTerm(getpid());
        // This has to be asked before the clean-up below kills the grandchild.
        const bool grandchildAlive = kill(grandchild, 0) == 0;
        kill(grandchild, SIGKILL);
        waitpid(grandchild, nullptr, 0);
        // The outcome travels in the exit status, since a failed check in this process would not
        // reach the parent's results. _exit avoids flushing buffers and running exit handlers
        // copied by fork.
        _exit(r == 1 && grandchildAlive ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the caller was killed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- Permissions and escaping --------------------------------------------------------

TEST(Permissions, ParsingModeColumns) {
    // With flag 1 the text starts with a file type character, which must be a known one; with flag
    // 0 it starts at the permissions. A lower-case s or t sets the special bit and execute, a
    // capital S or T the special bit alone. In the group column l and L count like S, so
    // "-rwSr-lr-T" gives 07644. A trailing + is ignored, but a text that is too short or has an
    // unknown letter gives -1.
    struct Case {
        const char* in;
        int flag;
        int out;
    } cases[] = {
        {"drwxr-xr-x", 1, 0755},  {"-rwsr-sr-t", 1, 07755},
        {"-rw-r-Sr--", 1, 02644}, {"-rw-r--r--+", 1, 0644},
        {"?rw-r--r--", 1, -1},    {"rw-r--r--", 0, 0644},
        {"lrwxrwxrwx", 1, 0777},  {"-rwSr-lr-T", 1, 07644},
        {"-rw-r-Lr-x", 1, 02645}, {"-rwxr-sr-x", 1, 02755},
        {"-rw-r--r", 1, -1},      {"-rwxr-xr-q", 1, -1},
        {"-r-xr-xr-x", 1, 0555},  {"", 1, -1},
        {"crw-rw----", 1, 0660},  {"-rwxrwxrwt", 1, 01777},
    };
    for (const auto& c : cases) EXPECT_EQ(permsFromString(c.in, c.flag), c.out) << c.in;
    EXPECT_EQ(permsFromString(nullptr, 0), -1);
}

TEST(Permissions, ModeTextsAndChanges) {
    struct Case {
        int mode;
        const char* text;
    } cases[] = {{0, "---------"},
                 {07777, "rwsrwsrwt"},
                 {04755, "rwsr-xr-x"},
                 {01776, "rwxrwxrwT"},
                 {02640, "rw-r-S---"},
                 {0644, "rw-r--r--"},
                 {-1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(permissionString(c.mode), c.text) << std::oct << c.mode;
        if (c.mode >= 0) {
            // Flag 0, since permissionString writes no file type character. The mode -1 is left
            // out because its text is empty.
            EXPECT_EQ(permsFromString(c.text, 0), c.mode) << c.text;   // round trip
        }
    }
    // Bits in the mask keep their old value and the others take the new one: 0644 without 0070 is
    // 0604, and the old 0600 adds nothing under the mask.
    EXPECT_EQ(getChangedPermissions(0600, 0644, 0070), 0604);
    EXPECT_EQ(getChangedPermissions(0600, 0644, 0), 0644);
    EXPECT_EQ(getChangedPermissions(04777, 0, 04000), 04000);
    EXPECT_TRUE(isExecutablePerms(0001));
    EXPECT_TRUE(isExecutablePerms(0010));
    // Any one of the three execute bits is enough; the special bits do not count.
    EXPECT_FALSE(isExecutablePerms(07666));
}

TEST(Permissions, ChmodArguments) {
    // Without a mask the mode is written in octal, with at least three digits. Otherwise the
    // masked bits must stay as they are on disk, so the text is symbolic and leaves them out. A
    // class with no masked bit is set with =, while a partly masked one uses + and -. For 0755
    // with mask 022 that gives u=rwx but go+rx, and nothing is said about w. When every bit is
    // masked, the text is empty.
    struct Case {
        int mode, mask;
        const char* out;
    } cases[] = {
        {0644, 0, "644"},
        {04755, 0, "4755"},
        {0, 0, "000"},
        {0755, 022, "u=rwx,go+rx,g-s,o-t"},
        {0644, 0700, "u-s,go=r"},
        {0640, 07, "u=rw,g=r,o-t"},
        {0755, 0777, "ug-s,o-t"},
        {0750, 070, "u=rwx,g-s,o="},
        {0664, 0100, "u+rw,u-s,g=rw,o=r"},
        {01777, 070, "u=rwx,g-s,o=rwxt"},
        {04751, 020, "u=rwxs,g+rx,g-s,o=x"},
        {0755, 07777, ""},
        {0777, 0222, "a+rx,ug-s,o-t"},
        {0644, 04000, "u+rw,u-x,go=r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getPermChangeString(c.mode, c.mask), c.out) << std::oct << c.mode << " " << c.mask;
}

TEST(Escaping, BackslashesBeforeSpacesControlAndHighBytes) {
    EXPECT_EQ(needs_escape(' ', 0), 1);
    EXPECT_EQ(needs_escape('\t', 0), 1);
    EXPECT_EQ(needs_escape(0x01, 0), 1);
    EXPECT_EQ(needs_escape(0x7F, 0), 1);
    EXPECT_EQ(needs_escape(0xE9, 0), 1);
    EXPECT_EQ(needs_escape('\\', 0), 0);
    EXPECT_EQ(needs_escape('a', 0), 0);
    // Flag 1 exempts only the space in these checks; high bytes are still escaped.
    EXPECT_EQ(needs_escape(' ', 1), 0);
    EXPECT_EQ(needs_escape(0xE9, 1), 1);
    EXPECT_EQ(check_for_escaped_chars("abc", 3), 0);
    EXPECT_EQ(check_for_escaped_chars("a c", 3), 1);
    // Only the given number of characters is examined, so the space at index 1 is not seen.
    EXPECT_EQ(check_for_escaped_chars("a c", 1), 0);

    struct Case {
        std::string in;
        int flag;
        std::string out;
    } cases[] = {
        {" lead", 0, "\\ lead"},
        {"a\\ b", 0, "a\\ b"},   // an escape already present stays as it is
        {"a b\tc", 0, "a\\ b\\\tc"},
        {"\xC3\xA9 x", 1, "\\\xC3\\\xA9 x"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        // In the worst case each byte gets a backslash, so the buffer needs twice the length plus
        // one for the final NUL. The filler 0x55 makes sure that the NUL checked below was really
        // written.
        std::string buffer(c.in.size() * 2 + 1, '\x55');
        const std::size_t n = new_escaped_string(c.in.data(), buffer.data(), c.in.size(), c.flag);
        EXPECT_EQ(std::string(buffer.data(), n), c.out) << c.in;
        EXPECT_EQ(buffer[n], '\0');
    }
}

// ---- HFS metadata ------------------------------------------------------------------------

class HfsMetadata : public testsupport::XattrTestFile {
protected:
    HfsMetadata() : XattrTestFile("notes.txt", "some text\n") {}
};

TEST(HfsCodes, FourCharacterCodes) {
    EXPECT_EQ(osTypeToFourCharCode(0x4150504C), "APPL");
    // The first character goes into the highest byte. Shorter text is filled up with zero bytes at
    // the low end, so "ab" gives 0x61620000, and longer text is cut after four.
    EXPECT_EQ(stringToOSType("APPL"), 0x4150504Cu);
    EXPECT_EQ(stringToOSType("ab"), 0x61620000u);
    EXPECT_EQ(stringToOSType(""), 0u);
    EXPECT_EQ(stringToOSType("TEXTmore"), stringToOSType("TEXT"));
    EXPECT_EQ(stringToOSType("\xC2\xA9"
                             "abc"),
              0xA9616263u);   // the copyright sign is 0xA9 in Mac OS Roman
    EXPECT_EQ(osTypeToFourCharCode(0xA9616263), "\xC2\xA9"
                                                "abc");
    EXPECT_EQ(stringToOSType("\xE4\xB8\xAD"), 0u);   // not in Mac OS Roman
}

TEST(HfsCodes, ErrorMessages) {
    std::vector<std::string> lines;
    auto previous = platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
    // Until the old sink is back, these checks must not leave the test early: the lambda refers to
    // the local lines, which would be gone when the next message is logged.
    EXPECT_EQ(errorMessageForOSErr(-43), "File not found");
    EXPECT_EQ(errorMessageForOSErr(-5025), "Object was a directory");
    EXPECT_EQ(errorMessageForOSErr(-120), "Directory not found or incomplete pathname");
    EXPECT_EQ(errorMessageForOSErr(0), std::nullopt);
    // Known codes and 0 log nothing; only the unknown code -1 below produces a line.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(errorMessageForOSErr(-1), std::nullopt);
    platform::setLogSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("UNKNOWN ERROR -1"), std::string::npos);
}

TEST_F(HfsMetadata, TypeAndCreatorSurviveWriteAndRead) {
    EXPECT_EQ(typeCodeForPath(file), std::nullopt);
    EXPECT_EQ(creatorCodeForPath(file), std::nullopt);

    // Flags and the rest of the layout written by a MacBinary download stay.
    platform::FinderInfo info{};
    platform::setFinderInfoFlags(info, 0x0400);
    info[31] = 0x7E;
    ASSERT_EQ(platform::writeFinderInfo(file, info), 0);

    EXPECT_EQ(setTypeStringForPath("TEXT", file), 0);
    EXPECT_EQ(setCreatorStringForPath("ttxt", file), 0);
    EXPECT_EQ(typeCodeForPath(file), "TEXT");
    EXPECT_EQ(creatorCodeForPath(file), "ttxt");
    EXPECT_EQ(setTypeCodeForPath(0x3F3F3F3F, file), 0);
    EXPECT_EQ(typeCodeForPath(file), "????");

    // The attribute itself: one 32-byte value in the Finder layout.
    unsigned char raw[64] = {};
    // The buffer is larger than the expected value, so an attribute that is too long would show in
    // the returned size. Type and creator fill bytes 0 to 7, and the flags follow with the high
    // byte first: 0x0400 puts 0x04 into byte 8.
    ASSERT_EQ(getxattr(file.c_str(), platform::kFinderInfoAttributeName, raw, sizeof raw), 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 8), "????ttxt");
    EXPECT_EQ(raw[8], 0x04);
    EXPECT_EQ(raw[31], 0x7E);

    // The word "unset" tells an output that was left alone from one that was written as empty
    // text.
    std::string kind, type = "unset", creator = "unset", alias = "unset";
    EXPECT_EQ(hfsInfoForPath(file, &kind, &type, &creator, &alias), 0);
    EXPECT_EQ(kind, platform::kindStringForPath(file));
    EXPECT_FALSE(kind.empty());
    EXPECT_EQ(type, "????");
    EXPECT_EQ(creator, "ttxt");
    EXPECT_EQ(alias, "unset");   // no aliases on Linux
}

TEST_F(HfsMetadata, FilesWithoutInformationAndErrors) {
    std::string kind, type = "unset", creator = "unset";
    // A file without Finder information is no error: the call succeeds and leaves the type and
    // creator strings as they were. Outputs that are not wanted may be null.
    EXPECT_EQ(hfsInfoForPath(file, &kind, &type, &creator, nullptr), 0);
    EXPECT_EQ(type, "unset");
    EXPECT_EQ(creator, "unset");
    EXPECT_EQ(hfsInfoForPath("", &kind, &type, nullptr, nullptr), 0);

    const std::string missing = dir + "/missing";
    // A missing file and a missing folder on the way both give -43, while using a file as a folder
    // gives -120.
    EXPECT_EQ(setTypeStringForPath("TEXT", missing), -43);
    EXPECT_EQ(setCreatorCodeForPath(1, dir + "/missing/deeper"), -43);
    EXPECT_EQ(setTypeStringForPath("TEXT", file + "/below-a-file"), -120);
    EXPECT_EQ(hfsInfoForPath(missing, &kind, nullptr, nullptr, nullptr), -43);
    EXPECT_EQ(typeCodeForPath(missing), std::nullopt);
    // Setting a code on an empty path reports success and does nothing more, while reading one
    // gives nullopt.
    EXPECT_EQ(setTypeStringForPath("TEXT", ""), 0);
    EXPECT_EQ(typeCodeForPath(""), std::nullopt);

    // Folders give their kind and end there.
    std::string folderKind;
    // The kind is filled in before -5025 is returned, so callers can use it despite the error
    // code.
    EXPECT_EQ(hfsInfoForPath(dir, &folderKind, &type, nullptr, nullptr), -5025);
    EXPECT_EQ(folderKind, platform::mimeTypeDescription("inode/directory"));
    EXPECT_EQ(setTypeStringForPath("fold", dir), -5025);
}

TEST_F(HfsMetadata, CodesFollowSymbolicLinks) {
    const std::string link = dir + "/link";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    EXPECT_EQ(setTypeStringForPath("TEXT", link), 0);
    // Reading through the file's own path shows that the code was stored on the target, not on the
    // link.
    EXPECT_EQ(typeCodeForPath(file), "TEXT");
    EXPECT_EQ(typeCodeForPath(link), "TEXT");
}

TEST_F(HfsMetadata, HasBundleBit) {
    const std::string folder = dir + "/App.app";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // There are three answers: 1 for a set bit, 0 for a clear bit or no Finder information, and -1
    // for a path that is missing or empty.
    EXPECT_EQ(hasBundleBit(folder), 0);
    platform::FinderInfo info{};
    platform::setFinderInfoFlags(info, platform::kFinderFlagHasBundle);
    ASSERT_EQ(platform::writeFinderInfo(folder, info), 0);
    EXPECT_EQ(hasBundleBit(folder), 1);
    // Another flag alone must not count as the bundle bit, and setting the flags replaces the
    // earlier value.
    platform::setFinderInfoFlags(info, 0x0400);
    ASSERT_EQ(platform::writeFinderInfo(folder, info), 0);
    EXPECT_EQ(hasBundleBit(folder), 0);
    EXPECT_EQ(hasBundleBit(dir + "/nothing"), -1);
    EXPECT_EQ(hasBundleBit(""), -1);
}

TEST_F(HfsMetadata, CreationDateOfThePathItself) {
    std::optional<platform::CalendarDate> created, backup;
    EXPECT_EQ(getHFSDatesForPath("", &created, &backup), 0);
    EXPECT_FALSE(created);

    // A dangling link still has its own dates: the link is not followed.
    const std::string link = dir + "/dangling";
    ASSERT_EQ(symlink("/nonexistent/target", link.c_str()), 0);
    struct statx stx {};
    // Asks for the birth time of the link itself, to have an independent value for comparison.
    ASSERT_EQ(statx(AT_FDCWD, link.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx), 0);
    EXPECT_EQ(getHFSDatesForPath(link, &created, &backup), 0);
    // statx can succeed on a file system that records no birth time and then leaves this bit
    // clear; in that case no creation date is expected.
    if (stx.stx_mask & STATX_BTIME) {
        ASSERT_TRUE(created);
        // Compares whole seconds, so a fraction kept on one side does not matter.
        EXPECT_EQ(static_cast<long long>(created->unixTime()), static_cast<long long>(stx.stx_btime.tv_sec));
        EXPECT_EQ(created->secondsFromGMT(), 0);
    } else {
        EXPECT_FALSE(created);
    }
    EXPECT_FALSE(backup);   // no backup dates on Linux

    // A missing path gives -1 here, not the -43 of the type and creator calls.
    EXPECT_EQ(getHFSDatesForPath(dir + "/missing", &created, nullptr), -1);
}

}   // namespace

// The reader of long listing lines: what a host's ls prints (GNU ls on a
// prepared folder, and canned lines for what this host does not print), each
// line's type, size, owner, group, date, name and link text, the lines that
// are skipped and those that end the listing.
#include "ListingTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

namespace {

using namespace listingtest;
using namespace std::string_literals;
using FT = codes::TYFileType;

struct Canned {
    const char* what;
    std::string line;
    int ownerWidth;
    bool markers;
    // Expected (when accepted).
    FT type;
    std::string owner, group, name, target;
    double size;
    int year, month, day;   // 0: no date expected
};

TEST(ListingLineTest, CannedLinesGiveEveryField) {
    const std::vector<Canned> table = {
        {"plain file", "-rw-r--r-- 1 alice staff 1234 Jan  5  2020 notes.txt", 0, false, FT::PlainFile, "alice",
         "staff", "notes.txt", "", 1234, 2020, 1, 5},
        {"executable", "-rwxr-x--- 2 bob wheel 77 Feb 29  2016 run", 0, false, FT::ExecutableFile, "bob", "wheel",
         "run", "", 77, 2016, 2, 29},
        {"folder", "drwxr-xr-x 12 root root 4096 Mar 10  2019 etc", 0, false, FT::Folder, "root", "root", "etc", "",
         4096, 2019, 3, 10},
        {"link", "lrwxrwxrwx 1 a b 9 Mar  3  2021 ln -> the target", 0, false, FT::UnknownLink, "a", "b", "ln",
         "the target", 9, 2021, 3, 3},
        {"link to dot", "lrwxrwxrwx 1 a b 1 Mar  3  2021 here -> .", 0, false, FT::DotLink, "a", "b", "here", ".", 1,
         2021, 3, 3},
        {"link text never interpreted", "lrwxrwxrwx 1 a b 9 Mar  3  2021 x -> $(touch pwned)`id`", 0, false,
         FT::UnknownLink, "a", "b", "x", "$(touch pwned)`id`", 9, 2021, 3, 3},
        {"character device", "crw-rw-rw- 1 root root 1, 3 Dec  1  2020 null", 0, false, FT::Device, "root", "root",
         "null", "", 0, 2020, 12, 1},
        {"block device, hex minor", "brw-r----- 1 root operator  14, 0x00000040 Jun  7  2004 disk0s2", 0, false,
         FT::Device, "root", "operator", "disk0s2", "", 0, 2004, 6, 7},
        {"device without group", "crw-rw-rw- 1 root 1, 3 Dec  1  2020 null", 0, false, FT::Device, "root", "", "null",
         "", 0, 2020, 12, 1},
        {"fifo", "prw-r--r-- 1 u g 0 Apr  1  2022 pipe", 0, false, FT::Device, "u", "g", "pipe", "", 0, 2022, 4, 1},
        {"no group column", "-rw-r--r-- 1 alice 1234 Jan  5  2020 notes.txt", 9, false, FT::PlainFile, "alice", "",
         "notes.txt", "", 1234, 2020, 1, 5},
        {"owner touching the group", "-rw-r--r--   1 abcdefghstaff     1234 Jan  5  2020 f", 8, false, FT::PlainFile,
         "abcdefgh", "staff", "f", "", 1234, 2020, 1, 5},
        {"owner with a blank", "-rw-r--r-- 1 john doe  staff 1234 Jan  5  2020 f", 10, false, FT::PlainFile, "john doe",
         "staff", "f", "", 1234, 2020, 1, 5},
        {"access list mark", "-rw-r--r--+ 1 u g 5 Jan  5  2020 acl", 0, false, FT::PlainFile, "u", "g", "acl", "", 5,
         2020, 1, 5},
        {"security context mark", "-rw-r--r--. 1 u g 5 Jan  5  2020 selinux", 0, false, FT::PlainFile, "u", "g",
         "selinux", "", 5, 2020, 1, 5},
        {"leading blanks kept", "-rw-r--r-- 1 u g 5 Jan  5  2020   spaced  ", 0, false, FT::PlainFile, "u", "g",
         "  spaced  ", "", 5, 2020, 1, 5},
        {"marker of a folder", "drwxr-xr-x 2 u g 4096 Jan  5  2020 dir/", 0, true, FT::Folder, "u", "g", "dir", "",
         4096, 2020, 1, 5},
        {"marker of an executable", "-rwxr-xr-x 1 u g 5 Jan  5  2020 tool*", 0, true, FT::ExecutableFile, "u", "g",
         "tool", "", 5, 2020, 1, 5},
        {"a star that is the name's own", "-rwxr-xr-x 1 u g 5 Jan  5  2020 run*", 0, false, FT::ExecutableFile, "u",
         "g", "run*", "", 5, 2020, 1, 5},
        {"escaped slash kept", "-rw-r--r-- 1 u g 5 Jan  5  2020 odd\\/", 0, true, FT::PlainFile, "u", "g", "odd\\/", "",
         5, 2020, 1, 5},
        {"marker of a link's target", "lrwxrwxrwx 1 u g 3 Jan  5  2020 l -> dir/", 0, true, FT::UnknownLink, "u", "g",
         "l", "dir", 3, 2020, 1, 5},
        {"line end after the date", "-rw-r--r-- 1 u g 5 Jan  5  2020 x\n-rw", 0, false, FT::PlainFile, "u", "g", "x",
         "", 5, 2020, 1, 5},
        {"no group, date unreadable", "-rw-r--r-- 1 u 5 Xyz 99 99:99 x", 0, false, FT::PlainFile, "u", "", "x", "", 5,
         0, 0, 0},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        auto read = parseListingLine(c.line, 0, c.ownerWidth, c.markers);
        ASSERT_TRUE(read.entry) << c.line;
        const auto& e = *read.entry;
        EXPECT_EQ(e.fileType(), c.type);
        EXPECT_EQ(e.owner, c.owner);
        EXPECT_EQ(e.group, c.group);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.linkTarget, c.target);
        EXPECT_EQ(e.size, c.size);
        if (c.year) {
            ASSERT_TRUE(e.date);
            EXPECT_EQ(e.date->year(), c.year);
            EXPECT_EQ(e.date->month(), c.month);
            EXPECT_EQ(e.date->day(), c.day);
        } else {
            EXPECT_FALSE(e.date);
        }
    }
}

TEST(ListingLineTest, LinesThatAreNoEntriesEndTheListing) {
    const std::vector<std::pair<const char*, std::string>> table = {
        {"empty", ""},
        {"total line", "total 48"},
        {"error text", "ls: cannot open directory '.': Permission denied"},
        {"bad mode", "-rw-r--rZ- 1 u g 5 Jan  5  2020 x"},
        {"no separator after the mode", "-rw-r--r--1 u g 5 Jan  5  2020 x"},
        {"no link count", "-rw-r--r-- u g 5 Jan  5  2020 x"},
        {"size never a number, no owner width", "-rw-r--r-- 1 john doe staff 1234 Jan  5  2020 f"},
        {"device that is no device number", "crw-rw-rw- 1 root root x, 3 Dec  1  2020 null"},
        {"no name", "-rw-r--r-- 1 u g 5 Jan  5  2020"},
        {"cut in the date", "-rw-r--r-- 1 u g 5 Jan  5"},
        {"month of another language", "-rw-r--r-- 1 u g 5 Dez  5  2020 x"},
    };
    for (const auto& [what, line] : table) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(parseListingLine(line, 0, 0, false).entry);
    }
    // An owner width does not make a number of what is none.
    EXPECT_FALSE(parseListingLine("-rw-r--r-- 1 john doe staff xyz Jan  5  2020 f", 0, 10, false).entry);
}

TEST(ListingLineTest, OwnerColumnWidthIsMeasuredToTheGroup) {
    auto read = parseListingLine("drwxr-xr-x  20 root     wheel   680 Jan  5  2020 /", 0, 0, false);
    ASSERT_TRUE(read.entry);
    EXPECT_EQ(read.entry->ownerColumnWidth, 9);
    EXPECT_EQ(read.entry->name, "/");
    EXPECT_FALSE(isListableName(read.entry->name));
}

class TokenizeTest : public ListingFixture {};

// The tree the lines make: "." updates the folder, ".." and names holding "/"
// or NUL make nothing (the line after them is still read), names that are
// no text in the site's encoding keep their bytes.
// The dates of a listing are the moments the local clock showed them, on
// every day of a year whose clock changes twice (an hour forward in March,
// back in October), the hours of the changes and the days after them too.
TEST(ListingDateTest, EveryDayOfAYearWithClockChangesIsItsLocalMoment) {
    const char* const saved = std::getenv("TZ");
    const std::string savedTZ = saved ? saved : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    {
        TYListingDateMaker dates;
        const auto zone = platform::TimeZone::local();
        int wrong = 0;
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day)
                for (const auto& [hour, minute] :
                     {std::pair{0, 0}, std::pair{2, 30}, std::pair{12, 34}, std::pair{23, 59}}) {
                    TYListedDate parts;
                    parts.year = 2021;
                    parts.month = month;
                    parts.day = day;
                    parts.hour = hour;
                    parts.minute = minute;
                    const auto made = dates.date(parts);
                    const auto want = platform::CalendarDate::fromComponents(2021, month, day, hour, minute, 0, zone);
                    if (day > 28 && want.month() != month) {
                        EXPECT_FALSE(made) << month << "-" << day << " is no day";
                        continue;
                    }
                    if (wrong < 3 && (!made || made->unixTime() != want.unixTime())) {
                        ++wrong;
                        ADD_FAILURE() << "2021-" << month << "-" << day << " " << hour << ":" << minute << ": "
                                      << (made ? made->unixTime() : -1) << ", not " << want.unixTime();
                    }
                }
    }
    if (saved)
        ::setenv("TZ", savedTZ.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(TokenizeTest, LinesMakeChildrenAndSkipWhatIsNoNameOfTheFolder) {
    auto dir = folder("/srv/data");
    ASSERT_TRUE(dir);
    site->characterEncoding(platform::TextEncoding::UTF8);
    const std::string listing = "total 8\n"s
                                "drwxr-x--- 3 owner team 4096 Jan  5  2020 .\n"
                                "drwxr-xr-x 9 root root 4096 Jan  5  2020 ..\n"
                                "drwxr-xr-x 2 mallory evil 4096 Jan  5  2020 ../../etc\n"
                                "drwxr-xr-x 2 mallory evil 4096 Jan  5  2020 x/y\n"
                                "-rw-r--r-- 1 mallory evil 1 Jan  5  2020 a\0b\n"s
                                "-rw-r--r-- 1 u g 5 Jan  5  2020 bad\xff\xfename\n"
                                "drwxr-xr-x 2 u g 4096 Jan  5  2020 sub\n"
                                "lrwxrwxrwx 1 u g 12 Jan  5  2020 ln -> ../$(reboot)\n"s;
    const std::string_view text(listing);
    ASSERT_NE(text.find('\0'), std::string_view::npos);
    std::string error;
    ASSERT_EQ(dir->tokenize(text, site, dir->fullPath(), 0, &error, 0), 1);
    auto children = dir->fileDict().value_or(TYFileRep::FileDict{});
    std::vector<std::string> names;
    for (const auto& [name, rep] : children) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"bad\xff\xfename", "ln", "sub"}));
    ASSERT_TRUE(children["bad\xff\xfename"]);
    EXPECT_EQ(children["bad\xff\xfename"]->fileType(), FT::PlainFile);
    EXPECT_EQ(children["sub"]->fileType(), FT::Folder);
    EXPECT_EQ(children["sub"]->repStatus(), TYRepStatus::NotLoaded);
    EXPECT_EQ(children["sub"]->fSize(), -1);
    EXPECT_EQ(children["sub"]->parent(), dir);
    EXPECT_EQ(children["ln"]->linkTo(), "../$(reboot)");
    EXPECT_EQ(children["ln"]->opfilename(), "ln");
    // "." told the folder its own values.
    EXPECT_EQ(dir->fileOwner(), "owner");
    EXPECT_EQ(dir->fileGroup(), "team");
    EXPECT_EQ(dir->permissions(), 0750);
    // No folder was made elsewhere by the hostile lines.
    EXPECT_FALSE(site->_directoryForPath("/etc"));
    EXPECT_FALSE(site->_directoryForPath("/srv/data/x"));
    EXPECT_FALSE(site->_directoryForPath("/srv/data/.."));
    StringArray owners = site->ownerNames();
    EXPECT_NE(std::find(owners.begin(), owners.end(), "u"), owners.end());
}

TEST_F(TokenizeTest, TheRootIgnoresItsDotLine) {
    std::string error;
    ASSERT_EQ(root->tokenize("total 1\ndrwx------ 3 intruder team 4096 Jan  5  2020 .\n", site, "/", 1, &error, 0), 1);
    EXPECT_NE(root->fileOwner(), "intruder");
}

TEST_F(TokenizeTest, ATextThatIsNoListing) {
    auto dir = folder("/d");
    dir->addFileRep(TYFileRep::newWithType<TYRexecFileRep>(FT::PlainFile, "old", site));
    std::string error;
    // Error text came with the reply: the children go, the answer is 2.
    EXPECT_EQ(dir->tokenize("No such file or directory\n", site, "/d", 0, &error, 1), 2);
    EXPECT_EQ(dir->childCount(), 0u);
    // Without it, the first line is the failure text.
    EXPECT_EQ(dir->tokenize("ls: cannot open directory '.': Permission denied\nmore\n", site, "/d", 0, &error, 0), 1);
    EXPECT_EQ(error, "ls: cannot open directory '.': Permission denied");
    EXPECT_EQ(dir->repStatus(), TYRepStatus::Unreadable);
}

// A line that is no listing line is dropped and the lines after it are
// read. When it is the rest of the line before it (a name holding a line
// feed), it is joined to that line's name, which keeps its exact bytes.
TEST_F(TokenizeTest, ALineThatDoesNotParseCostsNothingElse) {
    auto dir = folder("/d");
    dir->addFileRep(TYFileRep::newWithType<TYRexecFileRep>(FT::PlainFile, "first", site));
    std::string error;
    ASSERT_EQ(dir->tokenize("total 1\n-rw-r--r-- 1 u g 5 Jan  5  2020 first\nrest of the name\n"
                            "-rw-r--r-- 1 u g 5 Jan  5  2020 after\n"
                            "-rw-r--r-- 1 u g 5 Jan  5  2020 ends with a line feed\n\n"
                            "-rw-r--r-- 1 u g 5 Jan  5  2020 before a bad line\n"
                            "crw-rw-rw- 1 root root x, 3 Dec  1  2020 bad-device\n"
                            "-rw-r--r-- 1 u g 5 Jan  5  2020 last\n",
                            site, "/d", 0, &error, 0),
              1);
    std::vector<std::string> names;
    for (const auto& child : dir->fileArray()) names.push_back(child->filename());
    EXPECT_EQ(names, (std::vector<std::string>{"after", "before a bad line", "ends with a line feed\n",
                                               "first\nrest of the name", "last"}));
}

// The "ls -F" rule follows the site's flags: a file really named "run*" keeps
// its name unless the listing was made with markers.
TEST_F(TokenizeTest, TypeMarkersAreDroppedOnlyForListingsMadeWithThem) {
    auto dir = folder("/d");
    std::string error;
    const char* listing = "total 1\n-rwxr-xr-x 1 u g 5 Jan  5  2020 run*\ndrwxr-xr-x 2 u g 9 Jan  5  2020 sub/\n";
    site->lsFlags("-la");
    ASSERT_EQ(dir->tokenize(listing, site, "/d", 0, &error, 0), 1);
    EXPECT_TRUE(dir->fileWithCSName("run*"));
    EXPECT_FALSE(dir->fileWithCSName("sub"));   // "sub/" holds "/": not a name of this folder
    site->lsFlags("-laF");
    ASSERT_EQ(dir->tokenize(listing, site, "/d", 0, &error, 0), 1);
    EXPECT_TRUE(dir->fileWithCSName("run"));
    EXPECT_TRUE(dir->fileWithCSName("sub"));
}

// The real thing: GNU ls in the C locale on a prepared folder, with and
// without type markers.
TEST_F(TokenizeTest, RealGnuListing) {
    const std::string d = scratch + "/site";
    run("mkdir " + q(d) + " && cd " + q(d) +
        " && mkdir sub && printf 12345 > plain && printf 'echo' > tool && "
        "chmod 755 tool && ln -s plain ln && ln -s . dot && mkfifo pipe && printf x > '  spaced' && "
        "printf y > 'a b' && printf z > 'run*' && printf w > \"$(printf 'caf\\303\\251')\" && "
        "printf v > \"$(printf 'bad\\351')\" && touch -t 202001051230 plain sub && chmod 750 . && "
        // Names holding line feeds: in the middle, at the end, and one whose
        // second part looks like the rest of a listing line.
        "printf u > 'two\nlines' && printf t > 'ends\n' && printf s > 'a\n 1 u g 5 Jan  5  2020 x'");
    std::string owner = run("id -un"), group = run("id -gn");
    owner.pop_back();
    group.pop_back();
    for (const char* flags : {"-la", "-laF"}) {
        SCOPED_TRACE(flags);
        site->lsFlags(flags);
        auto dir = folder(d);
        ASSERT_TRUE(dir);
        const std::string listing = run("cd " + q(d) + " && ls " + flags);
        std::string error;
        ASSERT_EQ(dir->tokenize(listing, site, d, 0, &error, 0), 1) << listing;
        auto kids = dir->fileDict().value_or(TYFileRep::FileDict{});
        std::vector<std::string> names;
        for (const auto& [name, rep] : kids) names.push_back(name);
        // ls -F marks a fifo with "|", which is not one of the markers
        // dropped; a file really named "run*" cannot be told from a marked
        // "run" in such a listing, which is why the rule follows the flags.
        const bool marked = std::string(flags) == "-laF";
        const std::string pipe = marked ? "pipe|" : "pipe";
        const std::string star = marked ? "run" : "run*";
        EXPECT_EQ(names,
                  (std::vector<std::string>{"  spaced", "a\n 1 u g 5 Jan  5  2020 x", "a b", "bad\xe9", "caf\xc3\xa9",
                                            "dot", "ends\n", "ln", pipe, "plain", star, "sub", "tool", "two\nlines"}))
            << listing;
        EXPECT_EQ(kids["plain"]->fileType(), FT::PlainFile);
        EXPECT_EQ(kids["plain"]->fSize(), 5);
        EXPECT_EQ(kids["plain"]->fileOwner(), owner);
        EXPECT_EQ(kids["plain"]->fileGroup(), group);
        ASSERT_TRUE(kids["plain"]->modifyDate());
        EXPECT_EQ(kids["plain"]->modifyDate()->year(), 2020);
        EXPECT_EQ(kids["plain"]->modifyDate()->day(), 5);
        EXPECT_EQ(kids["tool"]->fileType(), FT::ExecutableFile);
        EXPECT_EQ(kids["sub"]->fileType(), FT::Folder);
        EXPECT_EQ(kids["ln"]->fileType(), FT::UnknownLink);
        EXPECT_EQ(kids["ln"]->linkTo(), "plain");
        EXPECT_EQ(kids["dot"]->fileType(), FT::DotLink);
        EXPECT_EQ(kids[pipe]->fileType(), FT::Device);
        // A name that is no UTF-8 keeps its bytes.
        ASSERT_TRUE(kids["bad\xe9"]);
        EXPECT_EQ(kids["bad\xe9"]->fileType(), FT::PlainFile);
        EXPECT_EQ(kids[star]->fileType(), FT::PlainFile);
        ASSERT_TRUE(kids["tool"]->modifyDate());   // a recent date: time of day, this year
        EXPECT_EQ(dir->permissions(), 0750);
        EXPECT_EQ(dir->fileOwner(), owner);
    }
    // A device of the host.
    auto dev = folder("/dev");
    std::string error;
    ASSERT_EQ(dev->tokenize(run("ls -l /dev/null"), site, "/dev", 0, &error, 0), 1);
    // "ls -l /dev/null" names the entry by its path: not a name of the folder.
    EXPECT_EQ(dev->childCount(), 0u);
    auto line = parseListingLine(run("ls -l /dev/null"), 0, 0, false);
    ASSERT_TRUE(line.entry);
    EXPECT_EQ(line.entry->fileType(), FT::Device);
    EXPECT_EQ(line.entry->size, 0);
}

}   // namespace

namespace {

// Hostile and damaged lines (every cut of real lines, and random bytes
// written over them) never make a child whose name is no name of the folder,
// and the reader always moves on.
TEST_F(TokenizeTest, DamagedListingsStayInsideTheFolder) {
    const std::string base = "total 8\n"
                             "drwxr-xr-x 2 u g 4096 Jan  5  2020 .\n"
                             "crw-rw-rw- 1 root root 1, 3 Dec  1  2020 null\n"
                             "brw-r----- 1 root op  14, 0x00000040 Jun  7  2004 disk\n"
                             "lrwxrwxrwx 1 a b 9 Mar  3 12:00 ln -> the target\n"
                             "-rw-r--r--   1 abcdefghstaff     1234 Jan  5  2020 f\n"
                             "-rw-r--r-- 1 alice 1234 Jan  5  2020 notes.txt\n";
    auto dir = folder("/d");
    site->ownerNameLength(8);
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const char alphabet[] = {' ', '\n', '/', '\0', '-', ',', ':', 'x', '0', '9', '>', '*', '\xff', 'd', 'l', 'c'};
    for (int round = 0; round < 3000; ++round) {
        std::string text = base.substr(0, round < static_cast<int>(base.size()) ? round : base.size());
        if (round >= static_cast<int>(base.size()))
            for (int k = 0; k < 4; ++k) text[next() % text.size()] = alphabet[next() % sizeof alphabet];
        for (std::size_t at = 0; at < text.size();) {
            auto line = parseListingLine(text, at, 8, next() % 2 == 0);
            ASSERT_GT(line.next, at);
            ASSERT_LE(line.next, text.size());
            at = line.next;
        }
        std::string error;
        dir->tokenize(text, site, "/d", 0, &error, 0);
        for (const auto& [name, rep] : dir->fileDict().value_or(TYFileRep::FileDict{})) {
            ASSERT_TRUE(isListableName(name)) << name;
            ASSERT_NE(name, "..");
            ASSERT_EQ(rep->parent(), dir);
        }
    }
    EXPECT_EQ(site->_directoryForPath("/d")->fileArray().size(), dir->childCount());
}

}   // namespace

// The FTP listing tokenizer: one table of lines over every style (lines as
// real servers print them, and the edge cases of each style's columns), the
// lines that make no entry, hostile names, and the walk over a listing
// (reuse of entries, "." and "..", the last line without a line feed).
#include "SiteTestSupport.h"

#include "tessaray/model/TYEntryPool.h"

#include <cstring>
#include <tuple>

namespace {

using namespace ftpsitetest;
using FT = TYFileType;
using S = TYFTPStyle;
using platform::Weak;

// One expectation: the listing line, without its line feed, and what the entry read from it must
// report. Rows are filled by position, so a new member has to be added to each row in the same
// place.
struct Row {
    const char* what;
    TYFTPStyle style;
    std::string line;
    // Zero leaves the owner to be told apart by blanks. The "Domain Users" row gives 13, its
    // twelve characters and one blank, because splitting at the first blank would take "Domain"
    // for the owner.
    int ownerWidth;
    std::string name;
    TYFileType type;
    // Folders expect -1 whatever number the line shows, and so do files of the styles that print
    // no size. Devices expect 0, since major and minor numbers stand where the size would be.
    double size;
    // A style without these columns gives empty strings, except FTPStyleMacNoOwner, whose entries
    // carry "-" for both.
    std::string owner, group;
    int perms;                            // -1: not checked
    // A line with a time but no year gets its year from the fixed now: Jan 1 12:00 becomes 2024,
    // while Dec 24 18:30 becomes 2023, because that day of 2024 would still lie ahead of June. A
    // line with a year has no time and expects 0:00.
    int year, month, day, hour, minute;   // year 0: no date
    // The text after " -> " as the server printed it, and empty for an entry that is no link.
    std::string linkTo;
};

// Adds nothing to the fixture but the suite name. GoogleTest builds a new fixture object for each
// test and SetUp makes a new site with its root and /pub, so entries never carry over between
// tests. Process-wide settings such as ftpListingLimits() are not remade and have to be put back
// by the test that changes them.
class Tokenizer : public FtpSiteFixture {};

// Reads each row as a listing of a single line into the emptied /pub and compares the one
// resulting entry field by field. Parent and load state are checked as well, since later loading
// of a folder depends on them.
TEST_F(Tokenizer, EveryStyleReadsItsLines) {
    // Some values are converted on the way. A size of 4 in the fixed-column and VMS lines counts
    // blocks of 512 bytes, so it reads as 2048. VMS protection has four fields and the first is
    // not used: (RWE,RWE,RE,E) gives 7, 5 and 1, so 0751. [STAFF,ANN] is group, then owner, and
    // ";1" and ".DIR" leave the name. The NetPresenz size is the third number, 1392298, the sum of
    // 326 and 1391972. An "s" in the owner's execute place adds 04000.
    const std::vector<Row> table = {
        // Unix long listings, as vsftpd, proftpd and pure-ftpd print them.
        {"vsftpd folder", S::FTPStyleUnix, "drwxr-xr-x    2 1000     1000         4096 Jan 01 12:00 src", 0, "src",
         FT::Folder, -1, "1000", "1000", 0755, 2024, 1, 1, 12, 0, ""},
        {"proftpd file", S::FTPStyleUnix, "-rw-r--r--   1 ann      staff         512 Jan  1 12:00 notes.txt", 0,
         "notes.txt", FT::PlainFile, 512, "ann", "staff", 0644, 2024, 1, 1, 12, 0, ""},
        {"pure-ftpd file of last year", S::FTPStyleUnix,
         "-rw-r--r--    1 ann        staff          70000 Dec 24 18:30 gift", 0, "gift", FT::PlainFile, 70000, "ann",
         "staff", 0644, 2023, 12, 24, 18, 30, ""},
        {"year instead of a time, blanks in the name", S::FTPStyleUnix,
         "-rw-r--r--   1 ann staff 5 Mar  5  1999 two  words ", 0, "two  words ", FT::PlainFile, 5, "ann", "staff",
         0644, 1999, 3, 5, 0, 0, ""},
        {"CR LF line end", S::FTPStyleUnix, "-rw-r--r--   1 ann staff 5 Mar  5  2020 dos\r", 0, "dos", FT::PlainFile, 5,
         "ann", "staff", 0644, 2020, 3, 5, 0, 0, ""},
        {"access list mark", S::FTPStyleUnix, "drwxr-xr-x+  2 ann staff 4096 Jan  5  2020 acl", 0, "acl", FT::Folder,
         -1, "ann", "staff", 0755, 2020, 1, 5, 0, 0, ""},
        {"link count running into the mode", S::FTPStyleUnix, "drwxr-xr-x123 ann staff 4096 Jan  5  2020 many", 0,
         "many", FT::Folder, -1, "ann", "staff", 0755, 2020, 1, 5, 0, 0, ""},
        {"folder marker of -F", S::FTPStyleUnix, "drwxr-xr-x   2 ann staff 512 Jan  1 12:00 src/", 0, "src", FT::Folder,
         -1, "ann", "staff", 0755, 2024, 1, 1, 12, 0, ""},
        {"executable marker of -F", S::FTPStyleUnix, "-rwxr-xr-x   1 ann staff 100 Jan  1 12:00 run*", 0, "run",
         FT::ExecutableFile, 100, "ann", "staff", 0755, 2024, 1, 1, 12, 0, ""},
        {"setuid file", S::FTPStyleUnix, "-rwsr-xr-x   1 root root 100 Jan  1 12:00 su", 0, "su", FT::ExecutableFile,
         100, "root", "root", 04755, 2024, 1, 1, 12, 0, ""},
        {"link to itself", S::FTPStyleUnix, "lrwxrwxrwx   1 ann staff 1 Jan  1 12:00 here -> .", 0, "here", FT::DotLink,
         1, "ann", "staff", 0777, 2024, 1, 1, 12, 0, "."},
        {"link with the -F marker", S::FTPStyleUnix, "lrwxrwxrwx   1 ann staff 8 Jan  1 12:00 lib@ -> /usr/lib", 0,
         "lib", FT::UnknownLink, 8, "ann", "staff", 0777, 2024, 1, 1, 12, 0, "/usr/lib"},
        {"character device, hexadecimal minor", S::FTPStyleUnix,
         "crw-rw-rw-   1 root tty    3, 0x1f Jan  1 12:00 ttyp1", 0, "ttyp1", FT::Device, 0, "root", "tty", 0666, 2024,
         1, 1, 12, 0, ""},
        {"block device", S::FTPStyleUnix, "brw-rw----   1 root disk   8,   1 Jan  1 12:00 sda1", 0, "sda1", FT::Device,
         0, "root", "disk", 0660, 2024, 1, 1, 12, 0, ""},
        {"owner holding a blank, read by its column width", S::FTPStyleUnix,
         "-rw-r--r--   1 Domain Users staff 512 Jan  1 12:00 shared", 13, "shared", FT::PlainFile, 512, "Domain Users",
         "staff", 0644, 2024, 1, 1, 12, 0, ""},
        {"WebTen reads like Unix", S::FTPStyleWebTen, "-rw-r--r--   1 owner    group      1024 Jan  1 12:00 Page", 0,
         "Page", FT::PlainFile, 1024, "owner", "group", 0644, 2024, 1, 1, 12, 0, ""},
        {"default permissions: mode 0 is 0666", S::FTPStyleUnixDefaultPerms,
         "----------   1 ann staff 5 Jan  1 12:00 blank", 0, "blank", FT::PlainFile, 5, "ann", "staff", 0666, 2024, 1,
         1, 12, 0, ""},
        {"no group column", S::FTPStyleUnixNoGroup, "-rw-r--r--   1 ann        512 Jan  1 12:00 nogroup", 0, "nogroup",
         FT::PlainFile, 512, "ann", "", 0644, 2024, 1, 1, 12, 0, ""},
        {"no owner and group: folder", S::FTPStyleMacNoOwner, "drwxr-xr-x  folder        3 Jan  1 12:00 Stuff", 0,
         "Stuff", FT::Folder, -1, "-", "-", 0755, 2024, 1, 1, 12, 0, ""},
        {"no owner and group: file", S::FTPStyleMacNoOwner, "-rw-r--r--  TEXT ttxt    1234 Jan  1 12:00 Letter", 0,
         "Letter", FT::PlainFile, 1234, "-", "-", 0644, 2024, 1, 1, 12, 0, ""},
        // The other families.
        {"DOS folder", S::FTPStyleDOS, "01-02-03  04:05PM       <DIR>          Docs", 0, "Docs", FT::Folder, -1, "", "",
         0666, 2003, 1, 2, 16, 5, ""},
        {"DOS file of 1999", S::FTPStyleDOS, "12-31-99  11:59AM                 1234 read me.txt", 0, "read me.txt",
         FT::PlainFile, 1234, "", "", 0666, 1999, 12, 31, 11, 59, ""},
        {"DOS year 69 is 2069", S::FTPStyleDOS, "07-04-69  09:00AM                    1 future", 0, "future",
         FT::PlainFile, 1, "", "", 0666, 2069, 7, 4, 9, 0, ""},
        {"fixed columns", S::FTPStyleFixedColumns, "README   TXT       A1 B2       4 01/02/03  04:05:06", 0,
         "README.TXT", FT::PlainFile, 2048, "", "", 0666, 2003, 1, 2, 4, 5, ""},
        {"VMS folder", S::FTPStyleVMSDir, "ANN.DIR;1           1  1-JAN-2003 12:00  [STAFF,ANN]  (RWE,RWE,RE,E)", 0,
         "ANN", FT::Folder, -1, "ANN", "STAFF", 0751, 2003, 1, 1, 12, 0, ""},
        {"VMS file", S::FTPStyleVMSDir, "README.TXT;3        4  2-FEB-1999 08:30  [STAFF,ANN]  (RWED,RWED,R,)", 0,
         "README.TXT", FT::PlainFile, 2048, "ANN", "STAFF", 0740, 1999, 2, 2, 8, 30, ""},
        {"generic Mac folder", S::FTPStyleGenericMac, "Applications/", 0, "Applications", FT::Folder, -1, "", "", 0666,
         0, 0, 0, 0, 0, ""},
        {"generic Mac file", S::FTPStyleGenericMac, "Read Me", 0, "Read Me", FT::PlainFile, -1, "", "", 0666, 0, 0, 0,
         0, 0, ""},
        {"name only", S::FTPStyleNameOnly, "anything at all", 0, "anything at all", FT::UnknownTypeFile, -1, "", "",
         0666, 0, 0, 0, 0, 0, ""},
        {"NetPresenz file", S::FTPStyleNetPresenz,
         "-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit", 0, "MegaPhone.sit", FT::PlainFile,
         1392298, "", "", 04, 1995, 11, 22, 0, 0, ""},
        {"NetPresenz folder", S::FTPStyleNetPresenz, "drwxrwxr-x               folder        2 May 10  1996 network", 0,
         "network", FT::Folder, -1, "", "", 0775, 1996, 5, 10, 0, 0, ""},
        {"WebSTAR file", S::FTPStyleWebSTAR, "-rwxrwxrwx       1536 TEXT ttxt Jan  1 12:00 Read Me", 0, "Read Me",
         FT::ExecutableFile, 1536, "", "", 0777, 2024, 1, 1, 12, 0, ""},
        {"WebSTAR folder", S::FTPStyleWebSTAR, "drwxrwxrwx          0 folder x Jan  1 12:00 Pages", 0, "Pages",
         FT::Folder, -1, "", "", 0777, 2024, 1, 1, 12, 0, ""},
        {"NetWare folder, letter case kept", S::FTPStyleNetWare,
         "d [RWCEAFMS] Ann                     512 Jan 01 12:00 Public", 0, "Public", FT::Folder, -1, "Ann", "", -1,
         2024, 1, 1, 12, 0, ""},
        {"NetWare file", S::FTPStyleNetWare, "- [RWCEAFMS] ann                    1024 Jan 01 12:00 File.txt", 0,
         "File.txt", FT::PlainFile, 1024, "ann", "", -1, 2024, 1, 1, 12, 0, ""},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(std::string(r.what) + ": " + r.line);
        // Empties the folder so that the entry comes from this row alone. Names such as "src" and
        // "README.TXT" occur in more than one row, and a listing reuses the entries a folder
        // already holds.
        pub->fileDict(TYFileRep::FileDict{});
        read(pub, r.line + "\n", r.style, r.ownerWidth);
        // An ASSERT rather than an EXPECT, because the lookup below would give no entry to read
        // from if the name had come out differently. Comparing the whole list also catches a line
        // that makes two entries.
        ASSERT_EQ(names(pub), std::vector<std::string>{r.name});
        auto e = pub->fileWithCSName(r.name);
        EXPECT_EQ(e->fileType(), r.type);
        EXPECT_EQ(e->fSize(), r.size);
        EXPECT_EQ(e->fileOwner(), r.owner);
        EXPECT_EQ(e->fileGroup(), r.group);
        // The NetWare rows give -1, as their bracketed rights letters are not a Unix mode and the
        // test makes no claim about the resulting permissions.
        if (r.perms >= 0) {
            EXPECT_EQ(e->permissions(), r.perms);
        }
        EXPECT_EQ(e->linkTo(), r.linkTo);
        EXPECT_EQ(e->parent(), pub);
        if (r.year) {
            // Stops the test before an empty date is dereferenced on the next line.
            ASSERT_TRUE(e->modifyDate());
            const platform::CalendarDate d = *e->modifyDate();
            EXPECT_EQ(d.year(), r.year);
            EXPECT_EQ(d.month(), r.month);
            EXPECT_EQ(d.day(), r.day);
            EXPECT_EQ(d.hour(), r.hour);
            EXPECT_EQ(d.minute(), r.minute);
        } else {
            // Styles that print names alone must leave the date unset instead of filling in the
            // current time.
            EXPECT_FALSE(e->modifyDate());
        }
        if (r.type == FT::Folder) {
            EXPECT_EQ(e->repStatus(), TYRepStatus::NotLoaded) << "a new folder is to be loaded";
        }
    }
}

// A rejected line must neither make an entry nor end the walk. Each case therefore puts a
// well-formed line after the bad one, and the folder has to hold exactly the entry of that second
// line.
TEST_F(Tokenizer, LinesThatMakeNoEntryCostNothing) {
    // Each listing: the line under test, then a good line that shows that
    // the parse went on.
    const std::string good = "-rw-r--r--   1 ann staff 5 Jan  1 12:00 after\n";
    struct Case {
        const char* what;
        TYFTPStyle style;
        std::string line;
    };
    // Each line breaks one thing its style relies on. In "john doe staff xyz" no column after the
    // owner turns out to be a number, and in the device line the major number is "x". A carriage
    // return inside a name rejects the line, whereas one at the very end is part of the line end
    // and is dropped, as the "CR LF line end" row above shows.
    const std::vector<Case> table = {
        {"total line", S::FTPStyleUnix, "total 48"},
        {"bad mode", S::FTPStyleUnix, "-rw-r--rZ- 1 ann staff 5 Jan  1 12:00 x"},
        {"nothing after the mode", S::FTPStyleUnix, "-rw-r--r--    "},
        {"malformed device number", S::FTPStyleUnix, "crw-rw-rw- 1 root root x, 3 Dec  1  2020 null"},
        {"size never a number", S::FTPStyleUnix, "-rw-r--r-- 1 john doe staff xyz Jan  5  2020 f"},
        {"no name after the date", S::FTPStyleUnix, "-rw-r--r-- 1 ann staff 5 Jan  1 12:00"},
        {"parent folder", S::FTPStyleUnix, "drwxr-xr-x   2 ann staff 512 Jan  1 12:00 .."},
        {"name with a carriage return", S::FTPStyleUnix, "-rw-r--r--   1 ann staff 5 Jan  1 12:00 x\rDELE y"},
        {"VMS line without ';'", S::FTPStyleVMSDir, "Total of 3 files, 12 blocks."},
        {"VMS header", S::FTPStyleVMSDir, "Directory USER1:[TEMP]"},
        {"DOS line without a size", S::FTPStyleDOS, "01-02-03  04:05PM        Docs"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        pub->fileDict(TYFileRep::FileDict{});
        std::string after = good;
        std::string name = "after";
        // The good line has to be written in the style under test, since read() sets a single
        // style for the whole listing. VMS also needs its own expected name, because the extension
        // stays and ";1" goes.
        if (c.style == S::FTPStyleVMSDir) {
            after = "AFTER.TXT;1  1  1-JAN-2003 12:00  [S,A]  (R,R,R,R)\n";
            name = "AFTER.TXT";
        } else if (c.style == S::FTPStyleDOS) {
            after = "01-02-03  04:05PM       <DIR>          after\n";
        }
        read(pub, c.line + "\n" + after, c.style);
        // One comparison covers both halves: an extra name means the bad line was accepted, and an
        // empty list means the parse stopped there.
        EXPECT_EQ(names(pub), std::vector<std::string>{name});
    }
}

// A name holding a line feed splits its line: the part before is no name of
// the folder either, and neither part makes an entry; what follows is read.
TEST_F(Tokenizer, ANameWithALineFeedMakesNoEntry) {
    // The folder already knows "a", so this also checks that an earlier entry is not kept alive by
    // the first half of a split name.
    pub->addFileRep(TYFileRep::newWithType<TYFTPFileRep>(FT::PlainFile, "a", site));
    // Whole lines here end in CR LF, and a bare line feed occurs only inside the two split names,
    // which sets the first halves "a" and "trailing" apart. Listings that end every line in a bare
    // line feed, as in other tests, do give entries. The second split name ends in its line feed,
    // so its other half is an empty line.
    read(pub,
         "total 3\r\n"
         "-rw-r--r--   1 ann staff 5 Jan  1 12:00 a\n"
         "b\r\n"
         "-rw-r--r--   1 ann staff 6 Jan  1 12:00 trailing\n"
         "\r\n"
         "-rw-r--r--   1 ann staff 7 Jan  1 12:00 kept\r\n"
         "-rw-r--r--   1 ann staff 8 Jan  1 12:00 kept too\r\n",
         S::FTPStyleUnix);
    EXPECT_EQ(names(pub), (std::vector<std::string>{"kept", "kept too"}));
    read(pub, "01-02-03  04:05PM                  12 two\nlines\r\n01-02-03  04:05PM       <DIR>          dir\r\n",
         S::FTPStyleDOS);
    // The entries "kept" and "kept too" from the first listing are gone as well, because a listing
    // replaces the folder's contents instead of adding to them.
    EXPECT_EQ(names(pub), std::vector<std::string>{"dir"});
}

// A name from the server becomes part of a path, and folders are registered with the site under
// their paths. A name holding a separator could thus create or change a folder elsewhere, so such
// lines have to be dropped whole, not shortened to their last part.
TEST_F(Tokenizer, HostileNamesMakeNothingOutsideTheFolder) {
    // The explicit length keeps the zero byte. Built from the literal alone, the string would end
    // at that byte and be empty.
    const auto sub = std::string("\0", 1);
    struct Case {
        TYFTPStyle style;
        std::string line;
    };
    const std::vector<Case> table = {
        {S::FTPStyleUnix, "drwxr-xr-x   2 ann staff 512 Jan  1 12:00 ../../x"},
        {S::FTPStyleUnix, "drwxr-xr-x   2 ann staff 512 Jan  1 12:00 a/b"},
        {S::FTPStyleUnix, "-rw-r--r--   1 ann staff 5 Jan  1 12:00 /etc/passwd"},
        {S::FTPStyleUnix, "drwxr-xr-x   2 ann staff 512 Jan  1 12:00 x" + sub + "y"},
        {S::FTPStyleUnix, "lrwxrwxrwx   1 ann staff 5 Jan  1 12:00 a/b -> /etc"},
        {S::FTPStyleDOS, "01-02-03  04:05PM       <DIR>          ..\\../x/y"},
        {S::FTPStyleDOS, "01-02-03  04:05PM       <DIR>          ../x"},
        {S::FTPStyleGenericMac, "x/y/"},
        {S::FTPStyleGenericMac, "../../x/"},
        {S::FTPStyleNameOnly, "../x"},
        {S::FTPStyleVMSDir, "X/Y.DIR;1  1  1-JAN-2003 12:00  [S,A]  (R,R,R,R)"},
    };
    // Checks both places where a stray folder could turn up: the children of /pub and the root,
    // and the site's own lookup by path. From /pub, "../x" would lead to /x, "x/y/" to /pub/x and
    // "a/b" to /pub/a, which are the three paths asked for.
    for (const Case& c : table) {
        SCOPED_TRACE(c.line);
        pub->fileDict(TYFileRep::FileDict{});
        read(pub, c.line + "\n", c.style);
        EXPECT_TRUE(names(pub).empty());
        EXPECT_EQ(names(root), std::vector<std::string>{"pub"}) << "no folder made through the site";
        // _directoryForPath looks a folder up without making it. The directoryForPath used by the
        // fixture creates what is missing, as it does for /pub, and would spoil this check.
        EXPECT_EQ(site->_directoryForPath("/x"), nullptr);
        EXPECT_EQ(site->_directoryForPath("/pub/x"), nullptr);
        EXPECT_EQ(site->_directoryForPath("/pub/a"), nullptr);
    }
}

TEST_F(Tokenizer, ListingWalkReusesEntriesAndKnowsItsFolder) {
    // A value that no line holds, so that the owner read from the "." line shows as a change.
    pub->fileOwner("nobody");
    const std::string listing = "total 12\r\n"
                                "drwxr-xr-x   4 ann staff 512 Jan  1 12:00 .\r\n"
                                "drwxr-xr-x  40 root wheel 512 Jan  1 12:00 ..\r\n"
                                "drwxr-xr-x   2 ann staff 512 Jan  1 12:00 src\r\n"
                                "-rw-r--r--   1 bob staff 10 Jan  1 12:00 a.txt\r\n"
                                "-rw-r--r--   1 ann staff 20 Jan  1 12:00 \xff\xfe\r\n"
                                "-rw-r--r--   1 ann staff 30 Jan  1 12:00 last-without-line-feed";
    read(pub, listing, S::FTPStyleUnix);
    // The entry of the last line is absent: without its line feed the line counts as unfinished,
    // and its name might be cut short. The order is by bytes, which puts 0xff after the letters.
    EXPECT_EQ(names(pub), (std::vector<std::string>{"a.txt", "src", "\xff\xfe"}));
    EXPECT_EQ(pub->fileOwner(), "ann") << "\".\" describes the listed folder";
    // A name that is no text in the site's encoding keeps its bytes.
    ASSERT_TRUE(pub->fileWithCSName("\xff\xfe"));
    EXPECT_EQ(pub->fileWithCSName("\xff\xfe")->fileType(), FT::PlainFile);
    auto src = pub->fileWithCSName("src");
    auto text = pub->fileWithCSName("a.txt");
    // The child in the folder's list and the folder found by path must be one object. With two,
    // loading one would leave the other stale.
    EXPECT_EQ(site->_directoryForPath("/pub/src"), src) << "folders are the site's folders of their paths";
    // The owner "root" is missing since it stands only on the ".." line, which is skipped before
    // its owner is collected.
    EXPECT_EQ(site->ownerNames(), (StringArray{"ann", "bob"}));

    // A loaded folder stays loaded across a reload; entries that stay are
    // the same objects; a vanished name is dropped and marked deleted.
    src->repStatus(TYRepStatus::Valid);
    read(pub,
         "drwxr-xr-x   2 ann staff 512 Jan  1 12:00 src\n"
         "-rw-r--r--   1 bob staff 99 Jan  1 12:00 a.txt\n"
         "-rw-r--r--   1 bob staff 99 Jan  1 12:00 A.TXT\n",
         S::FTPStyleUnix);
    // Capital letters have lower byte values than small ones, so "A.TXT" sorts before "a.txt".
    EXPECT_EQ(names(pub), (std::vector<std::string>{"A.TXT", "a.txt", "src"}));
    EXPECT_EQ(pub->fileWithCSName("src"), src);
    EXPECT_EQ(src->repStatus(), TYRepStatus::Valid);
    EXPECT_EQ(pub->fileWithCSName("a.txt"), text);
    // The size went from 10 to 99 in the same object, so holders of the old reference see the new
    // values.
    EXPECT_EQ(text->fSize(), 99);
    EXPECT_NE(pub->fileWithCSName("A.TXT"), text) << "Unix servers tell letter case apart";
}

// A listing in no order of names: the folder holds each name once, in byte
// order (names alike in their first bytes, letters beyond ASCII), with the
// last line that named it; a folder listed twice is one folder. At the
// limit on entries a name listed again still counts once and takes its
// later line, and a new name is left out.
TEST_F(Tokenizer, AListingInNoOrderOfNamesHoldsEachNameOnce) {
    // Builds one Unix line; kind is the type letter, and "d" also selects a folder's mode. The CR
    // LF is included, so the pieces can be joined as they are.
    const auto line = [](char kind, int size, const std::string& name) {
        return std::string(1, kind) + (kind == 'd' ? "rwxr-xr-x" : "rw-r--r--") + "   1 ann staff " +
               std::to_string(size) + " Jan  1 12:00 " + name + "\r\n";
    };
    std::string listing = "total 9\r\n";
    // "abcdefgh", "abcdefghi" and "abcdefghij" share their first eight bytes, so an order that
    // looked at those alone could not separate them. The name starting with 0xc3 has to come last,
    // which holds only if bytes compare as unsigned. "b.txt" and "src" come twice, with other
    // names in between.
    for (const auto& [kind, size, name] : std::vector<std::tuple<char, int, std::string>>{
             {'-', 1, "z.txt"},
             {'d', 512, "src"},
             {'-', 5, "b.txt"},
             {'-', 2, "abcdefghij"},
             {'-', 3, "\xc3\xa9t\xc3\xa9"},
             {'-', 4, "abcdefgh"},
             {'-', 6, "ab"},
             {'-', 9, "b.txt"},
             {'d', 512, "src"},
             {'-', 7, "abcdefghi"},
         })
        listing += line(kind, size, name);
    read(pub, listing, S::FTPStyleUnix);
    EXPECT_EQ(names(pub), (std::vector<std::string>{"ab", "abcdefgh", "abcdefghi", "abcdefghij", "b.txt", "src",
                                                    "z.txt", "\xc3\xa9t\xc3\xa9"}));
    ASSERT_TRUE(pub->fileWithCSName("b.txt"));
    EXPECT_EQ(pub->fileWithCSName("b.txt")->fSize(), 9) << "the later line of a name listed twice";
    EXPECT_EQ(pub->fileWithCSName("abcdefgh")->fSize(), 4);
    EXPECT_EQ(pub->fileWithCSName("abcdefghi")->fSize(), 7);
    EXPECT_EQ(site->_directoryForPath("/pub/src"), pub->fileWithCSName("src"));

    // ftpListingLimits() gives a reference to shared settings, so the old values are copied first
    // and put back right after the call. Otherwise later listings would stop at three entries too.
    const TYFTPListingLimits saved = ftpListingLimits();
    ftpListingLimits().entries = 3;
    std::vector<char> bytes;
    // With a limit of 3, the names c, a and b fill it. The second "a" is already counted, so it
    // passes and sets the size to 8, while "d" would be the fourth name and is left out. The eight
    // entries still in the folder from the first part do not use up the limit.
    for (const char* text :
         {"-rw-r--r--   1 ann staff 1 Jan  1 12:00 c\r\n", "-rw-r--r--   1 ann staff 1 Jan  1 12:00 a\r\n",
          "-rw-r--r--   1 ann staff 1 Jan  1 12:00 b\r\n", "-rw-r--r--   1 ann staff 8 Jan  1 12:00 a\r\n",
          "-rw-r--r--   1 ann staff 1 Jan  1 12:00 d\r\n"})
        bytes.insert(bytes.end(), text, text + std::strlen(text));
    // The zero byte is counted in the size, just as read() does it. read() itself is not used here
    // because it keeps the error text to itself.
    bytes.push_back('\0');
    std::string error;
    // Reaching the limit is still a success: the result is 1, and the error text carries the
    // notice.
    EXPECT_EQ(pub->tokenize(bytes.data(), bytes.size(), site, pub->fullPath(), 0, 0, &error), 1);
    ftpListingLimits() = saved;
    EXPECT_EQ(names(pub), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_TRUE(pub->fileWithCSName("a"));
    EXPECT_EQ(pub->fileWithCSName("a")->fSize(), 8);
    EXPECT_NE(error.find("only the first 3"), std::string::npos) << error;
}

TEST_F(Tokenizer, ALargeListingsEntriesLiveAsLongAsTheyAreHeld) {
    // Past its first thousand entries a listing's entries are made in
    // blocks of their own; each lives as long as something holds it.
    const int count = static_cast<int>(TYEntryPool::kHeapEntries) + 6001;
    // Every fifth entry is a folder, and a file's size is the given base plus its number, so each
    // file can be checked by itself and a reload with another base changes them all.
    const auto listing = [count](int size) {
        std::string text = "total 1\r\n";
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            if (i % 5 == 0)
                text += "drwxr-xr-x   2 ann staff 512 Jan  1 12:00 dir" + n + "\r\n";
            else
                text += "-rw-r--r--   1 bob staff " + std::to_string(size + i) + " Jan  1 12:00 file" + n + "\r\n";
        }
        return text;
    };
    read(pub, listing(10), S::FTPStyleUnix);
    ASSERT_EQ(pub->childCount(), static_cast<std::size_t>(count));
    const std::string lastName = "file" + std::to_string(count - 1);
    auto last = pub->fileWithCSName(lastName);
    // Integer division rounds down to the last multiple of 5, which is the number of the last
    // folder: 7024 / 5 * 5 gives 7020.
    const std::string dirName = "dir" + std::to_string((count - 1) / 5 * 5);
    auto dir = pub->fileWithCSName(dirName);
    ASSERT_TRUE(last && dir);
    EXPECT_EQ(last->fSize(), 10 + count - 1);
    EXPECT_EQ(dir->parent(), pub);
    EXPECT_EQ(site->_directoryForPath(dir->fullPath()), dir);

    // A reload keeps the entries; a listing without them lets them go.
    read(pub, listing(20), S::FTPStyleUnix);
    EXPECT_EQ(pub->fileWithCSName(lastName), last);
    EXPECT_EQ(last->fSize(), 20 + count - 1);
    // A weak reference, so the folder's list alone keeps this entry alive. The strong one returned
    // by the lookup ends with the statement.
    const Weak<TYFileRep> gone = pub->fileWithCSName("file" + std::to_string(count - 2));
    read(pub, "-rw-r--r--   1 bob staff 5 Jan  1 12:00 only\r\n", S::FTPStyleUnix);
    EXPECT_EQ(names(pub), std::vector<std::string>{"only"});
    // Entries made in a shared block must still be released one by one: "last" and "dir" are held
    // by the test at this moment, and neither may keep this one alive.
    EXPECT_FALSE(gone.lock());
    EXPECT_EQ(last->filename(), lastName) << "held by the test, the entry outlives its folder's list";
    EXPECT_EQ(last->fileOwner(), "bob");
    EXPECT_EQ(dir->filename(), dirName);
}

// The root has no parent folder to describe it, so its own "." line is where its owner and mode
// come from. "rwxr-x---" gives 7, 5 and 0. The line must not add a child to the root either.
TEST_F(Tokenizer, RootDotLineUpdatesTheRoot) {
    read(root, "drwxr-x---   9 root wheel 512 Jan  1 12:00 .\ndrwxr-xr-x   2 ann staff 512 Jan  1 12:00 pub\n",
         S::FTPStyleUnix);
    EXPECT_EQ(root->fileOwner(), "root");
    EXPECT_EQ(root->permissions(), 0750);
    EXPECT_EQ(names(root), std::vector<std::string>{"pub"});
    EXPECT_EQ(root->fileWithCSName("pub"), pub) << "the known folder is reused";
}

// A "." line names the listed folder: it may tell its owner and mode, never
// make it a file or a link (the folder would then be fetched as a file).
TEST_F(Tokenizer, ADotLineNeverChangesTheKindOfTheListedFolder) {
    // The first line claims a plain file and the second a link to /etc. In both cases the owner is
    // taken over, while type and link target stay those of a folder, and the walk goes on to
    // a.txt.
    for (const char* dot :
         {"-rw-r--r--   1 ann staff 12 Jan  1 12:00 .\n", "lrwxrwxrwx   1 ann staff 4 Jan  1 12:00 . -> /etc\n"}) {
        SCOPED_TRACE(dot);
        read(pub, std::string(dot) + "-rw-r--r--   1 ann staff 5 Jan  1 12:00 a.txt\n", S::FTPStyleUnix);
        EXPECT_EQ(pub->fileType(), FT::Folder);
        EXPECT_EQ(pub->linkTo(), "");
        EXPECT_EQ(names(pub), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(pub->fileOwner(), "ann");
    }
}

TEST_F(Tokenizer, VmsProtectionFields) {
    // R counts 4, W 2 and E 1, the same bits as a Unix mode digit, so "RE" is 5. D has no Unix
    // counterpart and adds nothing, which is why "D" gives 0 and "RWED" no more than 7.
    const std::vector<std::pair<std::string, int>> table = {{"RWED", 7}, {"RE", 5}, {"W", 2}, {"", 0}, {"D", 0}};
    for (const auto& [field, bits] : table) EXPECT_EQ(_vmsPermValue(field), bits) << field;
}

TEST_F(Tokenizer, OwnerColumnIsMeasurableFromTheCutLine) {
    // Discovery measures the site's owner column on the first line.
    char line[] = "-rw-r--r--   1 ann      staff         512 Jan  1 12:00 notes.txt\n";
    TYFTPLineFields f;
    char* next = ftpCutLine(line, line + std::strlen(line), 100, S::FTPStyleUnix, &f);
    // The returned pointer stands on the line feed, not behind it, so the caller has to step over
    // the line end itself.
    ASSERT_EQ(next, line + std::strlen(line) - 1);
    ASSERT_EQ(f.outcome, TYFTPLineFields::Entry);
    // The width includes the padding, as "ann" alone would be 3. That is what makes it usable for
    // other lines of the listing whose owners are longer or hold a blank.
    EXPECT_EQ(f.afterOwner - f.ownerColumnStart, 10);
    EXPECT_EQ(f.owner, "ann");
    EXPECT_EQ(f.group, "staff");
}

}   // namespace

namespace {

// Real lines of every style cut short at every byte and with single bytes
// replaced by the characters the column rules look for: no read past the
// listing (the sanitizer builds check), and no entry whose name could lead
// out of the folder.
TEST_F(Tokenizer, DamagedLinesStayInsideTheListingAndTheFolder) {
    const std::vector<std::pair<TYFTPStyle, std::string>> lines = {
        {S::FTPStyleUnix, "drwxr-xr-x   2 ann staff 512 Jan  1 12:00 src"},
        {S::FTPStyleUnix, "lrwxrwxrwx   1 ann staff 8 Jan  1 12:00 lib@ -> /usr/lib"},
        {S::FTPStyleUnix, "crw-rw-rw-   1 root tty    3, 0x1f Jan  1 12:00 ttyp1"},
        {S::FTPStyleUnixNoGroup, "-rw-r--r--   1 ann        512 Jan  1 12:00 nogroup"},
        {S::FTPStyleMacNoOwner, "drwxr-xr-x  folder        3 Jan  1 12:00 Stuff"},
        {S::FTPStyleDOS, "01-02-03  04:05PM       <DIR>          Docs"},
        {S::FTPStyleFixedColumns, "README   TXT       A1 B2       4 01/02/03  04:05:06"},
        {S::FTPStyleVMSDir, "README.TXT;3        4  2-FEB-1999 08:30  [STAFF,ANN]  (RWED,RWED,R,)"},
        {S::FTPStyleGenericMac, "Applications/"},
        {S::FTPStyleNetPresenz, "-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit"},
        {S::FTPStyleWebSTAR, "-rwxrwxrwx       1536 TEXT ttxt Jan  1 12:00 Read Me"},
        {S::FTPStyleNetWare, "d [RWCEAFMS] Ann                     512 Jan 01 12:00 Public"},
    };
    // The length is given because the second character is a zero byte, which would otherwise end
    // the string after "/". The blank after "\0" also matters: an octal digit there would become
    // part of the escape.
    const std::string replacements("/\0 \t-;[](),.>@\r", 15);
    for (const auto& [style, line] : lines) {
        std::vector<std::string> damaged;
        // Runs up to and including the full length, so both the empty line and the undamaged one
        // are tried. "Applications/" with its 13 bytes gives 14 cuts and 13 times 15 replacements,
        // 209 texts, each read with and without a line feed.
        for (std::size_t cut = 0; cut <= line.size(); ++cut) damaged.push_back(line.substr(0, cut));
        for (std::size_t at = 0; at < line.size(); ++at)
            for (char c : replacements) {
                std::string one = line;
                one[at] = c;
                damaged.push_back(one);
            }
        for (const std::string& text : damaged) {
            // Exactly as long as the listing: no line feed, no NUL after it.
            for (const std::string& listing : {text + "\n", text}) {
                // Unlike read(), this adds no zero byte, so the buffer ends with the listing and a
                // sanitizer can report a read of even one byte more. For the empty text the size
                // is 0 and data() may be null.
                std::vector<char> bytes(listing.begin(), listing.end());
                site->ftpStyle(style);
                // A fixed owner width makes the Unix lines go through reading by column even where
                // the cut line is shorter than that or the column falls in the wrong place.
                site->ownerNameLength(10);
                std::string error;
                // The result is not checked, since a damaged listing may be refused or give
                // nothing. What counts is that no entry with an unusable name comes out of it.
                pub->tokenize(bytes.data(), bytes.size(), site, "/pub", 0, 0, &error);
                for (const auto& child : pub->fileArray()) {
                    const std::string name = child->filename();
                    EXPECT_TRUE(!name.empty() && name.find('/') == std::string::npos &&
                                name.find('\0') == std::string::npos && name != "." && name != "..")
                        << "style " << style << ": " << listing;
                    EXPECT_EQ(child->parent(), pub);
                }
            }
        }
    }
    // Checked once after all the texts, because a folder created under the root by any of them
    // would still be there.
    EXPECT_EQ(names(root), std::vector<std::string>{"pub"});
}

}   // namespace

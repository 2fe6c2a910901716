// Listing lines as servers print them: one table per format, each line with
// the entry it must give or none. Each table runs line by line through
// DecodeLine and as a whole listing through LIST on the scripted server,
// once with a SYST reply that names no format and once with the format's
// own; lines of formats the engine does not read are dropped; and every
// line with its blanks mutated goes through every parser (a run for the
// sanitizers).
#include "EngineWindow.h"
#include "support/FtpTestServer.h"

#include "brimfile/engine/CFtpClient.h"
#include "brimfile/engine/CMacFS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace brimfile {

namespace {

// One line (a VMS name and its fields: two lines joined by "\n") and the
// entry it gives; name null: no entry.
struct Line {
    // Written as the server prints it, without the line end; ListingText adds CR LF where a whole
    // listing is sent.
    const char* text;
    const char* name = nullptr;
    // The size in bytes after conversion, not the digits of the line. VMS counts blocks of 512
    // bytes, so 2/4 (used and allocated) gives 2 * 512 = 1024, and 2KB gives 2048. The MACOS rows
    // take the total: 326 + 1391972 = 1392298. Folders are expected with 0, whatever number their
    // line shows.
    std::uint64_t size = 0;
    // Compared as a whole, so an extra flag fails the row. The link rows with an arrow expect
    // kAttrLink without kAttrFolder, also through LIST, because the tests that run the table make
    // no folder on the server for their targets.
    std::uint32_t attributes = 0;
    // "YYYY-MM-DD HH:MM:SS" in local time, "*" for the current year; null:
    // not checked.
    const char* date = nullptr;
    const char* owner = nullptr;   // null: not checked
    // Null skips the check, but an empty string is a real expectation: the UNIX rows without a
    // group column must give "".
    const char* group = nullptr;
};

// The rows are used twice, alone with a new client each and together as one listing. A row must
// therefore give the same entry in both settings, whatever rows stand before it.
struct Family {
    const char* title;
    // The format that the engine must settle on from the lines: after any single row that gives an
    // entry, and after the whole listing.
    EServerType type;
    const char* syst;   // the format's own SYST reply
    // The order counts. The whole listing is compared entry by entry in this order, and the rows
    // that give an entry have to come before and after the odd ones to show that an odd line does
    // no harm to its neighbours.
    std::vector<Line> lines;
};

// Names none of the formats in the table, so that in a session with this reply the lines alone
// have to lead the engine to the right one.
constexpr const char* kNeutralSyst = "215 Type: L8";

// The rows without a name are near misses: each differs from a readable line in one field or is a
// heading or summary. A date must exist (Feb 29 2004 is read, Feb 30 2003 is not), and a size must
// be well formed (9,730 is read as 9730, 9,73 is dropped). Percent codes in MACOS names are
// decoded only where they are codes: Read%2FMe becomes Read/Me, 100%sure stays as it is.
const std::vector<Family>& Families() {
    // Some rows sit on a limit. The size 18446744073709551615 is the largest that 64 bits hold,
    // and one more is dropped instead of wrapping to 0. The time 24:00 on Jan 5 means 00:00 on Jan
    // 6, while 24:01 is no time. In the DOS rows 12:05AM is 00:05 and 12:30PM stays 12:30, but
    // 13:30PM is refused.
    static const std::vector<Family> families = {
        {"UNIX",
         kServerUNIX,
         "215 UNIX Type: L8",
         {
             // GNU ls -l with numeric owner and group that are the same number
             // first: it decides the listing's format.
             {"-rw-r--r-- 1 500 500 21 Aug  8 14:14 JB3-TES1.gz", "JB3-TES1.gz", 21, 0, "*-08-08 14:14:00", "500",
              "500"},
             {"total 24"},
             {"drwxr-xr-x 2 500 500 4096 Aug  8 14:14 ."},
             {"drwxr-xr-x 9 0 0 4096 Feb  7  2001 .."},
             // vsftpd
             {"-rw-r--r--    1 1000     1000            3 Aug 08 14:14 file.txt", "file.txt", 3, 0, "*-08-08 14:14:00",
              "1000", "1000"},
             {"drwxr-xr-x    2 1000     1000         4096 Jan 05  2003 sub", "sub", 0, kAttrFolder,
              "2003-01-05 00:00:00"},
             {"lrwxrwxrwx    1 1000     1000            3 Aug 08 14:14 to-sub -> sub", "to-sub", 3, kAttrLink},
             // proftpd
             {"-rw-r--r--   1 ftp      ftp          1024 Jan  5  2003 readme.txt", "readme.txt", 1024, 0,
              "2003-01-05 00:00:00", "ftp", "ftp"},
             {"drwxrwxr-x   2 ftp      ftp          4096 Mar 14 09:26 incoming", "incoming", 0, kAttrFolder,
              "*-03-14 09:26:00"},
             // Blanks in names; leading blanks only where the columns show them.
             {"-rw-r--r-- 1 0 0 1048576 Feb 29  2004 my big file.iso", "my big file.iso", 1048576, 0,
              "2004-02-29 00:00:00"},
             {"-rw-r--r-- 1 0 0 12 Jan  5  2003  leading blank", " leading blank", 12, 0},
             {"-rw-r--r-- 1 0 0 12 Jan 5 2003   not proven", "not proven", 12, 0},
             {"-rw-r--r-- 1 0 0 5 Jan  5  2003 Jan  5  2003 notes", "Jan  5  2003 notes", 5, 0, "2003-01-05 00:00:00"},
             {"-rw-r--r-- 1 0 0 5 Jan  5  2003 a -> b", "a -> b", 5, 0},
             // Owners and groups with blanks, no group column, numeric group.
             {"-rw-r--r-- 1 John Smith  staff 4321 Mar 14 09:26 report.pdf", "report.pdf", 4321, 0, nullptr,
              "John Smith", "staff"},
             {"-rwxrwxrwx 1 owner    Domain Users 2048 Jul  4  2010 setup.exe", "setup.exe", 2048, 0,
              "2010-07-04 00:00:00", "owner", "Domain Users"},
             {"-rw-r--r--   1 owner   12345 Mar 14 09:26 notes.txt", "notes.txt", 12345, 0, nullptr, "owner", ""},
             {"-rw-r--r--   1 500   21 Mar 14 09:26 numeric owner", "numeric owner", 21, 0, nullptr, "500", ""},
             {"-rw-r--r--+  1 u g 7 Dec 31  1999 acl.txt", "acl.txt", 7, 0, "1999-12-31 00:00:00"},
             {"crw-rw-rw-   1 0 0 1,   3 Aug  8 14:14 null", "null", 0, 0},
             {"lrwxrwxrwx 1 0 0 7 Aug  8 14:14 bin -> usr/bin", "bin", 7, kAttrLink},
             {"-rw-r--r-- 1 u g 0 Jan  1  2001 .profile"},   // hidden
             {"srwxrwxrwx 1 u g 0 Jan  1  2001 socket"},
             // Dates in the other forms servers print.
             {"-rw-r--r-- 1 u g 5 2003-01-05 14:14 iso.txt", "iso.txt", 5, 0, "2003-01-05 14:14:00"},
             {"-rw-r--r--    1 u g 6 2003-01-05 14:14:33.250000000 +0000 full-iso.txt", "full-iso.txt", 6, 0},
             {"-rw-r--r-- 1 u g 7 2003-01-05  iso-old.txt", "iso-old.txt", 7, 0, "2003-01-05 00:00:00"},
             {"-rw-r--r-- 1 u g 8 04-08 11:22 iso-recent.txt", "iso-recent.txt", 8, 0, "*-04-08 11:22:00"},
             {"-rw-r--r-- 1 u g 9 09-26 2000 month-day-year", "month-day-year", 9, 0, "2000-09-26 00:00:00"},
             {"-rw-r--r-- 1 u g 10 3 29 03:26 numeric-month-day", "numeric-month-day", 10, 0, "*-03-29 03:26:00"},
             {"-rw-r--r-- 1 u g 11 Jan  5 24:00 end-of-day", "end-of-day", 11, 0, "*-01-06 00:00:00"},
             {"-rw-r--r-- 1 u g 12 5 Jan  2003 day-first", "day-first", 12, 0, "2003-01-05 00:00:00"},
             {"-rw-r--r-- 1 u g 13 1999/10/12 slashed", "slashed", 13, 0, "1999-10-12 00:00:00"},
             {"-rw-r--r-- 1 u g 14 Mar  2 0:23 one-digit-hour", "one-digit-hour", 14, 0, "*-03-02 00:23:00"},
             {"-rw-r--r-- 1 u g 15 Mar  2 2014 one-blank-before-the-year", "one-blank-before-the-year", 15, 0,
              "2014-03-02 00:00:00"},
             {"-rw-r--r-- 1 u g 18446744073709551615 Jan  5  2003 largest", "largest", 18446744073709551615ULL, 0},
             // Fields that are not what they claim.
             {"-rw-r--r-- 1 u g 18446744073709551616 Jan  5  2003 too-large"},
             {"-rw-r--r-- 1 u g 5 Jan  5  2003 a/b"},
             {"-rw-r--r-- 1 u g 100 Jan  5 24:01 after-midnight"},
             {"-rw-r--r-- 1 u g 33.5k Jan  5  2003 human.txt"},
             {"-rw-r--r-- 1 u g 100 Foo  5  2003 month"},
             {"-rw-r--r-- 1 u g 100 Feb 30  2003 day"},
             {"-rw-r--r-- 1 u g 100 Jan  5 25:61 time"},
             {"-rw-r--r-- 1 u g 100 Jan  5  203 year"},
             {"-rwxr-xr-q 1 u g 100 Jan  5  2003 permission"},
             {"-rw-r--r-- x u g 100 Jan  5  2003 links"},
         }},
        {"MACOS",
         kServerMACOS,
         "215 MACOS Peter's Server Version 6.0",
         {
             // A file with a resource fork first: resource, data, total.
             {"-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit", "MegaPhone.sit", 1392298, 0,
              "1995-11-22 00:00:00"},
             {"drwxrwxrwx               folder        2 May 10  1996 Network%20Stuff", "Network Stuff", 0, kAttrFolder,
              "1996-05-10 00:00:00"},
             {"-rw-r--r--    0      13      13 Jan 02  2002 Read%2FMe", "Read/Me", 13, 0, "2002-01-02 00:00:00"},
             {"drwxrwxr-x               folder        4 Mar 14 09:26 Incoming", "Incoming", 0, kAttrFolder,
              "*-03-14 09:26:00"},
             {"-rw-rw-rw-    0    12345    12345 Mar 14  2003 100%sure", "100%sure", 12345, 0},
             {"-rw-r--r--    0      13      13 Jan 02  2002 a/b"},
             {"-rw-r--r--    0      13      13 Foo 02  2002 month"},
             {"-rw-r--r--    0      13    13.5 Jan 02  2002 size"},
             {"drwxrwxrwx               folder        2 May 32  1996 day"},
         }},
        {"DOS",
         kServerDOS,
         "215 Windows_NT",
         {
             {"01-05-03  12:30PM       <DIR>          Program Files", "Program Files", 0, kAttrFolder,
              "2003-01-05 12:30:00"},
             {"11-20-98  12:05AM                 1024 old.txt", "old.txt", 1024, 0, "1998-11-20 00:05:00"},
             {"07-04-10  03:15PM                 2048 report.doc", "report.doc", 2048, 0, "2010-07-04 15:15:00"},
             {"02-29-2004  14:30                9,730 big numbers.txt", "big numbers.txt", 9730, 0,
              "2004-02-29 14:30:00"},
             {"12-31-1999  12:00       <DIR>          y2k", "y2k", 0, kAttrFolder, "1999-12-31 12:00:00"},
             {"03-14-2003  09:26AM            1,234,567 setup.exe", "setup.exe", 1234567, 0, "2003-03-14 09:26:00"},
             {"10-01-2020  11:59 PM                100 apart.txt", "apart.txt", 100, 0, "2020-10-01 23:59:00"},
             {"2002-09-02  19:06       <DIR>          four-digit-year", "four-digit-year", 0, kAttrFolder,
              "2002-09-02 19:06:00"},
             {"2002-09-02  07:06PM             9,730 four-digit-year.txt", "four-digit-year.txt", 9730, 0,
              "2002-09-02 19:06:00"},
             {"01-05-03  12:30PM                  100 ..\\x/y"},
             {" Volume in drive C has no label."},
             {"               2 File(s)          3,072 bytes"},
             {"13-01-03  12:30PM                  100 month"},
             {"02-30-03  12:30PM                  100 day"},
             {"01-05-03  13:30PM                  100 hour"},
             {"01-05-03  24:00                    100 clock"},
             {"01-05-03  12:30PM                 9,73 grouping"},
             {"01-05-03  12:30PM                33.5k size"},
         }},
        {"VMS",
         kServerVMS,
         "215 VMS MultiNet V3.5",
         {
             {"Directory DISK$USER:[ANONYMOUS]"},
             {"README.TXT;1         2/4        12-MAR-2003 10:22:33  [SYSTEM]   (RWED,RWED,RE,)", "README.TXT;1", 1024,
              0, "2003-03-12 10:22:33", "[SYSTEM]"},
             // A name that begins with a digit.
             {"1-JUN.LIS;1              9/9    2-JUN-1998 09:35:42 [GROUP,OWNER]    (RWED,RWED,RWED,RE)", "1-JUN.LIS;1",
              4608, 0, "1998-06-02 09:35:42", "[GROUP,OWNER]"},
             {"SUBDIR.DIR;1         1/3        12-MAR-2003 10:22  [ANON]", "SUBDIR.DIR;1", 0, kAttrFolder,
              "2003-03-12 10:22:00"},
             {"NOALLOC.TXT;3        7          5-JAN-2003 14:14:00.55 [ANON]", "NOALLOC.TXT;3", 3584, 0,
              "2003-01-05 14:14:00"},
             {"UNITS.ZIP;1          2KB        5-JAN-2003 14:14", "UNITS.ZIP;1", 2048, 0, "2003-01-05 14:14:00", " "},
             {"A_VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;2\n                     5/6        1-JAN-2001 00:00:01  [X]",
              "A_VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;2", 2560, 0, "2001-01-01 00:00:01"},
             // Columns the listing may leave out, and owners with blanks.
             {"NOTIME.LIS;1          9         2-JUN-1998  [GROUP,OWNER]  (RWED,RWED,RWED,RE)", "NOTIME.LIS;1", 4608, 0,
              "1998-06-02 00:00:00", "[GROUP,OWNER]"},
             {"SIZEONLY.DAT;2        7", "SIZEONLY.DAT;2", 3584, 0},
             {"SPACED.TXT;1          1/2       1-JAN-2003 12:00  [GROUP, OWNER]  (RWED,RWED,RE,)", "SPACED.TXT;1", 512,
              0, "2003-01-01 12:00:00", "[GROUP, OWNER]"},
             {"DISK$USER:[ANN]PATH.TXT;1  1    1-JAN-2003 12:00", "DISK$USER:[ANN]PATH.TXT;1", 512, 0},
             // Lines that are no entries.
             {"NOVERSION.TXT         1/2       1-JAN-2003 12:00  [X]"},
             {"USER1:[TEMP]"},
             {"WORDS.TXT;1           hello world"},
             {"TAIL.TXT;1            1/2       1-JAN-2003 12:00  [X]  (RWED,RWED,RE,)  more"},
             {"Total of 5 files, 26/40 blocks."},
             {"Grand total of 1 directory, 5 files, 26/40 blocks."},
             {"BAD.TXT;1            2/4        31-FEB-2003 10:22  [X]"},
             {"BAD.TXT;2            2/4        12-MAR-2003 25:00  [X]"},
             {"BAD.TXT;3            2.5/4      12-MAR-2003 10:22  [X]"},
             {"BAD.TXT;4            2/4        12-MAR-03 10:22  [X]"},
             {"%RMS-E-FNF, file not found"},
         }},
    };
    return families;
}

// Lines of formats the engine does not read.
const std::vector<const char*>& UnclaimedLines() {
    // Several of these come close to a format that is read: the last is an ls line whose only
    // fault is the size 1.2M, and the OS/2 lines have a date and a time in the manner of DOS, but
    // after the size. A parser that is made more lenient may start to take one of them, and the
    // tests below then fail.
    static const std::vector<const char*> lines = {
        // EPLF
        "+i8388621.29609,m824255902,/,\tdev",
        "+i8388621.44468,m839956783,r,s10376,\tRFCEPLF",
        // MLSD facts
        "type=file;size=1234;modify=20030105141400;perm=r; notes.txt",
        "type=dir;modify=20030105141400;perm=el; pub",
        "modify=20030105141400;perm=adfr;size=21;type=file;unique=801U5AA; JB3-TES1.gz",
        // MVS data sets and members
        "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname",
        "WYOSPT 3420   2003/01/05  1  200  FB      80  8053  PS  'JOHN.DATA'",
        "Migrated                                                'JOHN.OLD'",
        " Name     VV.MM   Created       Changed      Size  Init   Mod   Id",
        " PDSMEM1  01.01 2003/01/05 2003/01/05 14:14    10    10     0 JOHN",
        // OS/2
        "           0           DIR   05-12-97   16:44  PSFONTS",
        "       36611      A          04-23-103  10:57  OS2KRNL",
        "         1123      A          07-14-99   12:37  CONFIG.SYS",
        // ls with human sizes
        "-rw-r--r-- 1 u g 1.2M Jan  5  2003 human.iso",
    };
    return lines;
}

// Cuts at each "\n" and keeps what follows the last one, so a text without a line end gives one
// line and the wrapped VMS row gives two: the name, then the fields with their leading blanks. The
// result is never empty; an empty text gives one empty line.
std::vector<std::string> PhysicalLines(const char* text) {
    std::vector<std::string> lines;
    std::string all(text);
    std::size_t start = 0;
    // The end is found in the loop's condition and the next search starts one beyond it, so the
    // "\n" itself lands in neither line.
    for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(all.substr(start, end - start));
    lines.push_back(all.substr(start));
    return lines;
}

// Turns the engine's time back into local time, in the same form as the table's dates. Both sides
// are then local, and the expectations hold in whichever time zone the tests run.
std::string LocalDate(const UTCDateTime& time) {
    std::time_t t = static_cast<std::time_t>(CMacFS::UnixTimeFromUTC(time));
    std::tm local{};
    ::localtime_r(&t, &local);
    // Room for six numbers of the greatest int width: 6 * 11 characters, 5 separators and the
    // closing zero make 72. A wildly wrong time is thus printed whole in the failure message.
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Replaces a leading "*" by the year at the time of the run: in 2030, "*-08-08 14:14:00" becomes
// "2030-08-08 14:14:00". The rows with "*" therefore expect the current year for a date without
// one, even when that day is still to come.
std::string ExpectedDate(const char* date) {
    std::string text(date);
    if (text[0] == '*') {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        text.replace(0, 1, std::to_string(local.tm_year + 1900));
    }
    return text;
}

// Needs a row with a name; callers sort out the others first. Name, size and attributes are
// compared for each row, the date, owner and group only where the table gives them. The checks are
// EXPECT, so one run shows all the fields that differ.
void ExpectEntry(const FileInfoClass& entry, const Line& line) {
    EXPECT_EQ(entry.name, line.name);
    EXPECT_EQ(entry.size, line.size);
    EXPECT_EQ(entry.attributes, line.attributes);
    if (line.date) {
        EXPECT_EQ(LocalDate(entry.modTime), ExpectedDate(line.date));
    }
    if (line.owner) {
        EXPECT_EQ(entry.owner, line.owner);
    }
    if (line.group) {
        EXPECT_EQ(entry.group, line.group);
    }
}

// Collects the entries in the order of the list. The references are shared, so they stay valid
// after the list or its client is gone.
std::vector<FileInfoRef> EntriesOf(const CFileInfoList& list) {
    std::vector<FileInfoRef> entries;
    FileInfoRef entry;
    // The loop has no step of its own because Get moves i on; adding one would skip every second
    // entry.
    for (int i = 0; list.Get(entry, i);) entries.push_back(entry);
    return entries;
}

// Each row gets a new client and list, so that its format has to be recognised from the row alone,
// with no help from a SYST reply or from earlier lines.
TEST(ListingFamilies, EachLineGivesItsEntryOrNone) {
    for (const Family& family : Families()) {
        for (const Line& line : family.lines) {
            SCOPED_TRACE(std::string(family.title) + ": " + line.text);
            CFtpClient client;
            client.fShowAlias = true;
            CFileInfoList list;
            // Holds the answer for the last physical line. For a wrapped VMS row that is the line
            // with the fields, which completes the entry; the answer to the name alone is not
            // checked.
            bool taken = false;
            // Both halves of a wrapped row go to the same client, which keeps the name until the
            // fields arrive.
            for (const std::string& physical : PhysicalLines(line.text))
                taken = client.DecodeLine(physical.c_str(), list);
            auto entries = EntriesOf(list);
            // For a row without a name it only matters that no entry comes out; what DecodeLine
            // returns and which format it settles on are left open, as a heading may well be
            // recognised.
            if (!line.name) {
                // The text after << is evaluated only when the check fails, and then there is an
                // entry for front() to name.
                EXPECT_TRUE(entries.empty()) << entries.front()->name.c_str();
                continue;
            }
            EXPECT_TRUE(taken);
            EXPECT_EQ(client.ServerType(), family.type);
            // An ASSERT, because front() below needs an entry; it ends the whole test and not just
            // this row.
            ASSERT_EQ(entries.size(), 1u);
            ExpectEntry(*entries.front(), line);
        }
    }
}

// Dropping a line must leave no trace: no entry, and the server type still unknown, so that the
// next line is judged afresh.
TEST(ListingFamilies, LinesOfUnclaimedFormatsAreDropped) {
    for (const char* text : UnclaimedLines()) {
        SCOPED_TRACE(text);
        CFtpClient client;
        client.fShowAlias = true;
        client.fShowPer = true;
        CFileInfoList list;
        EXPECT_FALSE(client.DecodeLine(text, list));
        EXPECT_EQ(list.Count(), 0) << EntriesOf(list).front()->name.c_str();
        EXPECT_EQ(client.ServerType(), kServerUnknown);
        // Nor does any parser take it on its own.
        EXPECT_FALSE(client.UnixListing(text, list));
        // Calls the parsers directly because DecodeLine may choose among them: a refusal there
        // does not show that each one refuses the line.
        EXPECT_FALSE(client.MacOSListing(text, list));
        EXPECT_FALSE(client.DOSListing(text, list));
        EXPECT_FALSE(client.VMSListing(text, list));
        EXPECT_EQ(list.Count(), 0);
    }
}

// The text a server sends for the whole table, each line ended by CR LF.
std::string ListingText(const Family& family, bool withUnclaimed) {
    // The odd lines go in once, after the row at index size / 2: with the 9 rows of MACOS that is
    // index 4, so they follow the fifth row. They come after all physical lines of that row, which
    // keeps a wrapped VMS name next to its fields.
    std::string text;
    for (const Line& line : family.lines) {
        for (const std::string& physical : PhysicalLines(line.text)) text += physical + "\r\n";
        // Odd lines between the others change nothing.
        if (withUnclaimed && &line == &family.lines[family.lines.size() / 2])
            for (const char* odd : UnclaimedLines()) text += std::string(odd) + "\r\n";
    }
    return text;
}

// JSON string contents.
std::string Json(const std::string& text) {
    std::string out;
    // As unsigned char, bytes from 0x80 up stay above 0x20; as a signed char they would be
    // negative and be taken for control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Runs 4 formats with 2 SYST replies, each with and without the odd lines: 16 sessions, each with
// a server and a client of its own so that no format is carried over.
TEST(ListingFamilies, WholeListingsGiveTheSameEntriesWhateverTheSystemSays) {
    REQUIRE_SCRIPTED();
    for (const Family& family : Families()) {
        for (const char* syst : {kNeutralSyst, family.syst}) {
            for (bool withUnclaimed : {false, true}) {
                SCOPED_TRACE(std::string(family.title) + " / " + syst + (withUnclaimed ? " / odd lines" : ""));
                // The keys are the inside of a JSON object without its braces. Both texts go
                // through Json, since a raw line end, tab or backslash from the table would break
                // the configuration.
                auto server = Scripted("\"replies\": {\"SYST\": \"" + Json(syst) + "\"}, \"list_text\": \"" +
                                       Json(ListingText(family, withUnclaimed)) + "\"");
                ASSERT_TRUE(server);
                CFtpClient client;
                client.fPassive = true;
                client.fShowAlias = true;
                EngineWindow window(client);
                ASSERT_TRUE(window.LogIn(*server));
                ASSERT_EQ(window.Run(cmd::LIST{}), FtpNoErr) << client.Reply().Message();
                // Also holds after the neutral reply, so the format comes from the lines, and
                // after the odd lines, so these do not change it.
                EXPECT_EQ(client.ServerType(), family.type);
                auto entries = EntriesOf(client.FileList());
                // Index of the next entry to compare. It moves only for rows with a name, so an
                // entry made from a row that should give none shifts all that follow and shows up
                // at the next comparison.
                std::size_t next = 0;
                for (const Line& line : family.lines) {
                    if (!line.name) continue;
                    SCOPED_TRACE(line.text);
                    // Guards the index below: when entries are missing, the test ends here instead
                    // of reading beyond the vector.
                    ASSERT_LT(next, entries.size());
                    ExpectEntry(*entries[next++], line);
                }
                // Catches surplus entries after the last named row, where the loop has nothing
                // left to compare them with.
                EXPECT_EQ(next, entries.size());
            }
        }
    }
}

TEST(ListingFamilies, AnOddLineNeitherGarblesAnEntryNorChangesTheFormat) {
    CFtpClient client;
    // One client and one list for all the lines, because the format is remembered in the client
    // from line to line.
    CFileInfoList list;
    EXPECT_TRUE(client.DecodeLine("-rw-r--r-- 1 500 500 21 Aug  8 14:14 first", list));
    EXPECT_EQ(client.ServerType(), kServerUNIX);
    // A line of another format is read as that format...
    EXPECT_TRUE(client.DecodeLine("01-05-03  12:30PM       <DIR>          Program Files", list));
    // ... and one of none is dropped ...
    EXPECT_FALSE(client.DecodeLine("+i8388621.29609,m824255902,/,\tdev", list));
    // ... while the listing stays UNIX.
    EXPECT_TRUE(client.DecodeLine("-rw-r--r-- 1 500 500 22 Aug  8 14:14 last", list));
    EXPECT_EQ(client.ServerType(), kServerUNIX);
    std::vector<std::string> names;
    for (const auto& entry : EntriesOf(list)) names.emplace_back(entry->name.c_str());
    // The dropped line leaves no gap, and the DOS entry keeps its place between the UNIX ones.
    EXPECT_EQ(names, (std::vector<std::string>{"first", "Program Files", "last"}));
}

// The listing ends with a DOS line and a VMS summary, so the work on the links has to be right
// even though the last lines are of other formats than the links.
TEST(ListingFamilies, LinksAreSplitAndCheckedWhateverTheLastLine) {
    REQUIRE_SCRIPTED();
    // In these raw strings \r\n reaches the server as a JSON escape and becomes a line end only
    // when the keys are parsed. The name "gone-" ends in the character the arrow begins with, so a
    // split that takes away too much would show.
    auto server = Scripted(R"("list_text": "lrwxrwxrwx 1 0 0 7 Aug  8 14:14 bin -> usr/bin\r\n)"
                           R"(lrwxrwxrwx 1 0 0 7 Aug  8 14:14 gone- -> nowhere\r\n)"
                           R"(lrwxrwxrwx 1 0 0 7 Aug  8 14:14 bare\r\n)"
                           R"(drwxr-xr-x 2 0 0 4096 Aug  8 14:14 usr\r\n)"
                           R"(01-05-03  12:30PM       <DIR>          Program Files\r\n)"
                           R"(Total of 5 files, 26/40 blocks.\r\n")");
    ASSERT_TRUE(server);
    ASSERT_EQ(::mkdir((server->Root() + "/usr").c_str(), 0755), 0);
    // The listing is only text, but the check of a link's target needs a real folder: usr/bin
    // exists, so "bin" becomes a folder as well, while "nowhere" is not made and "gone-" stays a
    // plain link.
    ASSERT_EQ(::mkdir((server->Root() + "/usr/bin").c_str(), 0755), 0);
    CFtpClient client;
    client.fPassive = true;
    client.fShowAlias = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    ASSERT_EQ(window.Run(cmd::LIST{}), FtpNoErr) << client.Reply().Message();
    // Comparing names and attributes as one list also checks the order and that the summary line
    // gave no entry. "bare" has no arrow and so no target to check, which kAttrLinkUnchecked
    // records.
    std::vector<std::pair<std::string, std::uint32_t>> got;
    for (const auto& entry : EntriesOf(client.FileList())) got.emplace_back(entry->name.c_str(), entry->attributes);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint32_t>>{
                       {"bin", kAttrLink | kAttrFolder},
                       {"gone-", kAttrLink},
                       {"bare", kAttrLink | kAttrLinkUnchecked},
                       {"usr", kAttrFolder},
                       {"Program Files", kAttrFolder},
                   }));
    // The engine is back in the listed folder.
    ASSERT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
    EXPECT_EQ(client.CurrentDir(), "/");
}

// Names that trip a parser counting columns, as real servers list them.
TEST(ListingFamilies, RealServersListOddNamesRight) {
    REQUIRE_VSFTPD();
    REQUIRE_SCRIPTED();
    for (bool vsftpd : {true, false}) {
        SCOPED_TRACE(vsftpd ? "vsftpd" : "scripted server listing for real");
        std::string error;
        auto server = vsftpd ? FtpTestServer::StartVsftpd(&error) : FtpTestServer::StartScripted("", &error);
        ASSERT_TRUE(server) << error;
        const std::string root = server->Root() + "/";
        // The contents differ in length (3, 5, 1 and 2 bytes), so an entry with the size of
        // another file is noticed.
        WriteLocalFile(root + "my file.txt", "abc");
        WriteLocalFile(root + " leading blank", "12345");
        WriteLocalFile(root + "Jan  5  2003 notes", "1");
        // A regular file whose name looks like a link with its target; only entries that are links
        // may be split at the arrow.
        WriteLocalFile(root + "a -> b", "22");
        ASSERT_EQ(::mkdir((root + "sub dir").c_str(), 0755), 0);
        ASSERT_EQ(::symlink("sub dir", (root + "to sub").c_str()), 0);

        CFtpClient client;
        client.fPassive = true;
        client.fShowAlias = true;
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*server));
        ASSERT_EQ(window.Run(cmd::LIST{}), FtpNoErr) << client.Reply().Message();
        EXPECT_EQ(client.ServerType(), kServerUNIX);
        // Sizes follow from what was made above: the link has the length of its target's name, 7
        // for "sub dir", and the folder is given as 0.
        std::vector<std::tuple<std::string, std::uint64_t, std::uint32_t>> got;
        for (const auto& entry : EntriesOf(client.FileList()))
            if (entry->name != "..") got.emplace_back(entry->name.c_str(), entry->size, entry->attributes);
        // The two servers need not list in the same order. Sorting by bytes puts the blank first,
        // then the capital J, then the small letters, which is the order of the expected list.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::uint64_t, std::uint32_t>>{
                           {" leading blank", 5, 0},
                           {"Jan  5  2003 notes", 1, 0},
                           {"a -> b", 2, 0},
                           {"my file.txt", 3, 0},
                           {"sub dir", 0, kAttrFolder},
                           {"to sub", 7, kAttrLink | kAttrFolder},
                       }));
    }
}

// Every line of the tables with its blanks changed one run at a time and
// all at once (removed, one space, a tab, many spaces), with blanks before
// and after, and cut after every character, through DecodeLine and each
// parser on its own, a pending VMS name among them.
TEST(ListingFamilies, MutatedBlanksNeverCrashAParser) {
    // A wrapped VMS row goes in as two separate lines, so the name and the fields are mutated each
    // on their own.
    std::vector<std::string> originals;
    for (const Family& family : Families())
        for (const Line& line : family.lines)
            for (const std::string& physical : PhysicalLines(line.text)) originals.push_back(physical);
    for (const char* text : UnclaimedLines()) originals.emplace_back(text);

    // The empty text joins two neighbouring fields into one; the others keep them apart but move
    // the columns.
    const char* const replacements[] = {"", " ", "\t", "    ", " \t "};
    for (const std::string& original : originals) {
        // Starts with the padded forms. A line with R runs of blanks and N characters gives 3 + 5
        // * (R + 1) + N mutations in all: 8 runs and 60 characters make 3 + 45 + 60 = 108.
        std::vector<std::string> mutations = {"  " + original, original + " \t", "\t" + original + "\r\n"};
        // The runs of blanks.
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        // Records each run of spaces and tabs as start and length: "a  b c" gives (1, 2) and (4,
        // 1). The index moves on in both branches of the body, so the loop needs no step of its
        // own.
        for (std::size_t i = 0; i < original.size();) {
            if (original[i] != ' ' && original[i] != '\t') {
                ++i;
                continue;
            }
            std::size_t start = i;
            while (i < original.size() && (original[i] == ' ' || original[i] == '\t')) ++i;
            runs.emplace_back(start, i - start);
        }
        for (const char* replacement : replacements) {
            std::string all = original;
            // Goes from the last run to the first, because a replacement of another length moves
            // everything behind it. Working backwards keeps the recorded starts of the runs still
            // to come valid in "all".
            for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
                std::string one = original;
                one.replace(run->first, run->second, replacement);
                mutations.push_back(one);
                all.replace(run->first, run->second, replacement);
            }
            mutations.push_back(all);
        }
        // Starts with the empty line and ends one character short of the whole, so that each field
        // is cut off at every place within it.
        for (std::size_t cut = 0; cut < original.size(); ++cut) mutations.push_back(original.substr(0, cut));

        // One client takes all the mutations of a line, so what the parsers remember, such as a
        // pending VMS name, meets lines that do not fit it.
        CFtpClient client;
        client.fShowAlias = true;
        client.fShowPer = true;
        CFileInfoList list;
        for (const std::string& mutation : mutations) {
            const char* line = mutation.c_str();
            client.DecodeLine(line, list);
            client.UnixListing(line, list);
            client.MacOSListing(line, list);
            client.DOSListing(line, list);
            client.VMSListing(line, list);
            client.VMSListing(line, list);   // a name alone before: this line holds its fields
        }
        // Looks at the entries after all the mutations; a mutated line may well still give one. A
        // "/" in a name is not refused here, because the table's Read%2FMe rightly gives Read/Me.
        for (const auto& entry : EntriesOf(list)) {
            SCOPED_TRACE(original);
            std::string name = entry->name.c_str();
            EXPECT_FALSE(name.empty());
            EXPECT_EQ(name.find_first_of("\r\n"), std::string::npos) << name;
            // Holds for folders from any parser, also when a changed blank has moved another
            // number into the size column.
            if (entry->attributes & kAttrFolder) {
                EXPECT_EQ(entry->size, 0u) << name;
            }
        }
    }
}

// Every line of the tables with random bytes changed (the characters the
// parsers look for, and any byte), inserted or removed, through DecodeLine
// and each parser on its own: no crash, and no entry whose name is empty,
// "." or "..", or holds a "/" or a line end.
TEST(ListingFamilies, ChangedBytesNeverMakeAPathChangingName) {
    std::vector<std::string> originals;
    for (const Family& family : Families())
        for (const Line& line : family.lines)
            for (const std::string& physical : PhysicalLines(line.text)) originals.push_back(physical);
    // Separators, brackets, signs, digits and letters that carry meaning in one format or another.
    // Drawing from these more often than from all bytes keeps many lines close enough to a format
    // to get deep into its parser.
    const std::string telling = "/ \t-;:.,[]()<>%@*+0129xJMd";
    // A fixed start, so each run makes the same lines and a failure can be repeated.
    std::uint64_t seed = 0x1234abcd5678ULL;
    auto next = [&seed] {
        // The product wraps at 64 bits, which unsigned arithmetic defines. The low bits of such a
        // generator repeat after short periods, so the shift by 33 keeps only the upper 31.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(seed >> 33);
    };
    CFtpClient client;
    client.fShowAlias = true;
    client.fShowPer = true;
    // With percent codes decoded, Read%2FMe would give a name with a "/" and fail the check below.
    // With decoding off, a "/" in a name can only have come through a parser unnoticed.
    client.fConvPercent = false;
    CFileInfoList list;
    for (int round = 0; round < 4000; ++round) {
        std::string text = originals[next() % originals.size()];
        // From 1 to 6 changes, made one after the other on the same text.
        const int changes = 1 + static_cast<int>(next() % 6);
        // Removals can use up a short line; the loop then stops, since the remainder by a size of
        // 0 below would be undefined.
        for (int k = 0; k < changes && !text.empty(); ++k) {
            const std::size_t at = next() % text.size();
            switch (next() % 4) {
            case 0: text[at] = telling[next() % telling.size()]; break;
            // Gives 1 to 255 and never 0, which would end the line early when it is passed on as a
            // C string.
            case 1: text[at] = static_cast<char>(1 + next() % 255); break;
            // Removes up to 3 bytes; erase stops at the end of the text by itself.
            case 2: text.erase(at, 1 + next() % 3); break;
            default: text.insert(at, 1, telling[next() % telling.size()]); break;
            }
        }
        const char* line = text.c_str();
        client.DecodeLine(line, list);
        client.UnixListing(line, list);
        client.MacOSListing(line, list);
        client.DOSListing(line, list);
        client.VMSListing(line, list);
        for (const auto& entry : EntriesOf(list)) {
            std::string name = entry->name.c_str();
            // Ends at the first bad name and prints the line read last. The names "." and ".." and
            // those with a "/" would lead out of the folder they are listed in when used as part
            // of a path.
            ASSERT_TRUE(!name.empty() && name != "." && name != ".." &&
                        name.find_first_of("/\r\n") == std::string::npos)
                << name << " from " << text;
        }
        // Emptied every round, so that the check looks only at entries made in that round; the
        // client stays and carries what it remembers into the next one.
        list.RemoveAll();
    }
}

}   // namespace

}   // namespace brimfile

// Listings of every family as servers send them, read through the site's
// own recognition: the scripted server answers SYST and LIST with the
// family's text, the server test and the LIST discovery pick the style, and
// the listing becomes the entries of a folder. Each table row is one line
// and the entry it must give, or none; a line that gives none never costs
// the lines after it. Then the same listings with random bytes changed,
// read in every style: no crash (the sanitizer builds check), and no entry
// whose name is empty or leads out of the folder.
#include "ConnectionTestSupport.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/ftp/TYFTPListing.h"

#include <cstdint>
#include <ctime>
#include <limits>

namespace ftpconntest {
namespace {

using FT = TYFileType;
using S = TYFTPStyle;

// 15 June 2024, noon UTC: dates without a year are of 2024, or of 2023 when
// they lie more than two days ahead.
platform::Date listingNow() { return platform::Date::fromUnixTime(1718452800.0); }

// The largest size a listing line may carry. 18446744073709551615 must come through exactly in the
// Unix and DOS rows named "largest", while the Unix row with one more, 18446744073709551616, must
// give no entry instead of wrapping round to 0.
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// One line and the entry it gives; name null: none.
struct Row {
    // Written without its line end, which listingOf adds. A VMS entry whose name fills a line has
    // a CR LF inside the text, so one row may cover two lines of the listing.
    const char* text;
    // The name the entry has after reading, not the text in the line: "ANN.DIR;1" gives "ANN", and
    // "DISK$USER:[ANN]PATH.TXT;1" gives "PATH.TXT". Entries are looked up by this name, so it must
    // be unique among the rows of a family.
    const char* name = nullptr;
    FT type = FT::PlainFile;
    // The size in bytes, also where the server counts otherwise: "4/6" in a VMS row means 4 used
    // blocks of 512 bytes, so 2048, and "2KB" is 2048 too.
    std::uint64_t bytes = 0;   // files only
    // "YYYY-MM-DD HH:MM:SS" local time; "@<seconds since 1970>" for a date
    // that names its zone; null: no date.
    const char* date = nullptr;
    const char* owner = nullptr;   // null: not checked
    // Null leaves the group unchecked, but "" demands an empty one, as in the family without a
    // group column.
    const char* group = nullptr;
    // Checked for each named row: null demands that the entry has no link target.
    const char* linkTo = nullptr;
};

// What one server answers and what must come of it. The texts go to the scripted server; the style
// and the rows are only compared with the result, so the site has to find the style by itself.
struct Family {
    const char* title;
    // Sent with its reply code. It need not settle the style: the three classic Mac families share
    // one reply and differ only in their listing, yet each expects another style.
    const char* syst;     // the SYST reply
    TYFTPStyle style;     // the style the site finds
    // Goes into the listing as it stands, so it must bring its own line ends. Headers and "total"
    // lines belong here, as they must give no entries.
    const char* before;   // lines before the entries ("" for none)
    std::vector<Row> rows;
    // Also copied unchanged, with its own line ends. The VMS totals stand here and must not be
    // taken for files.
    const char* after = "";   // lines after them
};

// Built once, on the first call, and shared by both tests, so a new row is also used as raw
// material for the random changes. Dates without a year follow listingNow: "Mar  2 10:41" is of
// 2024, but "Nov 30 0:23" would lie months ahead of June 2024 and is therefore of 2023. "Jun 14
// 24:00" is midnight at the start of 15 June.
const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {"UNIX, every date form",
         "215 UNIX Type: L8",
         S::FTPStyleUnix,
         "total 96\r\n",
         {
             {"drwxr-xr-x   5 ann      staff        4096 Mar  2  2014 classic-year", "classic-year", FT::Folder, 0,
              "2014-03-02 00:00:00", "ann", "staff"},
             {"-rw-r--r--   1 ann      staff       12345 Mar  2 10:41 classic-time", "classic-time", FT::PlainFile,
              12345, "2024-03-02 10:41:00", "ann", "staff"},
             {"-rw-r--r--   1 ann      staff           7 Mar  2 2014 year-after-one-blank", "year-after-one-blank",
              FT::PlainFile, 7, "2014-03-02 00:00:00"},
             {"-rw-r--r--   1 ann      staff           8 Nov 30 0:23 one-digit-hour", "one-digit-hour", FT::PlainFile,
              8, "2023-11-30 00:23:00"},
             {"-rw-r--r--   1 ann      staff           9 2005-04-08 11:22 long-iso", "long-iso", FT::PlainFile, 9,
              "2005-04-08 11:22:00"},
             {"-rw-r--r--   1 ann      staff          10 2005-04-08 11:22:33.123456789 +0200 full-iso", "full-iso",
              FT::PlainFile, 10, "@1112952153"},
             {"-rw-r--r--   1 ann      staff          11 04-08 11:22 iso-this-year", "iso-this-year", FT::PlainFile, 11,
              "2024-04-08 11:22:00"},
             {"-rw-r--r--   1 ann      staff          12 2005-04-08  iso-old", "iso-old", FT::PlainFile, 12,
              "2005-04-08 00:00:00"},
             {"-rw-r--r--   1 ann      staff          13 3 29 03:26 numeric-month-day", "numeric-month-day",
              FT::PlainFile, 13, "2024-03-29 03:26:00"},
             {"-rw-r--r--   1 ann      staff          14 09-26 2000 month-day-year", "month-day-year", FT::PlainFile,
              14, "2000-09-26 00:00:00"},
             {"-rw-r--r--   1 ann      staff          15 1999/10/12 slashed", "slashed", FT::PlainFile, 15,
              "1999-10-12 00:00:00"},
             {"-rw-r--r--   1 ann      staff          16 Jun 14 24:00 end-of-day", "end-of-day", FT::PlainFile, 16,
              "2024-06-15 00:00:00"},
             {"-rw-r--r--   1 ann      staff          17 14 Jun 12:00 day-first", "day-first", FT::PlainFile, 17,
              "2024-06-14 12:00:00"},
             {"-rw-r--r--   1 ann      staff          18 Jan  5  2003 Jan  5  2003 notes", "Jan  5  2003 notes",
              FT::PlainFile, 18, "2003-01-05 00:00:00"},
             {"-rw-r--r--   1 ann      staff          19 Jan  5  2003  leading blank", " leading blank", FT::PlainFile,
              19},
             {"-rwxr-x---   1 ann      staff          20 Jan  5  2003 tool", "tool", FT::ExecutableFile, 20},
             {"lrwxrwxrwx   1 ann      staff          11 2005-04-08 11:22 iso-link -> target file", "iso-link",
              FT::UnknownLink, 11, "2005-04-08 11:22:00", "ann", "staff", "target file"},
             {"crw-rw-rw-   1 root     root       1,   3 Dec  1  2020 null", "null", FT::Device, 0,
              "2020-12-01 00:00:00", "root", "root"},
             {"brw-rw----   1 root     disk       8, 0x10 Dec  1  2020 sdb", "sdb", FT::Device, 0, nullptr, "root",
              "disk"},
             // A device listed with a size: read, no size.
             {"crw-rw-rw-   1 root     root            0 Dec  1  2020 no-numbers", "no-numbers", FT::Device, 0,
              "2020-12-01 00:00:00", "root", "root"},
             {"-rw-r--r--   1 ann      staff 18446744073709551615 Jan  1  2020 largest", "largest", FT::PlainFile,
              kMax64},
             // Lines that give nothing: none of them costs the lines after it.
             {"-rw-r--r--   1 ann      staff 18446744073709551616 Jan  1  2020 too-large"},
             {"-rw-r--r--   1 ann      staff        1.2M Jan  1  2020 human-size"},
             {"-rw-r--r--   1 ann      staff         100 Foo  5  2003 no-month"},
             {"-rw-r--r--   1 ann      staff         100 Feb 30  2003 no-day"},
             {"-rw-r--r--   1 ann      staff         100 Jan  5 25:61 no-time"},
             {"crw-rw-rw-   1 root     root       x,   3 Dec  1  2020 bad-device"},
             {"-rw-r--r--   1 ann      staff         100 Jan  5  2003"},
             {"-rw-r--rZ-   1 ann      staff         100 Jan  5  2003 bad-mode"},
             {"-rw-r--r--    "},
             {"drwxr-xr-x   2 ann      staff        4096 Jan  5  2003 ../escape"},
             {"-rw-r--r--   1 ann      staff         100 Jan  5  2003 a/b"},
             {"-rw-r--r--   1 ann      staff         100 Jan  5  2003 x\rDELE y"},
             {"drwxr-xr-x   2 ann      staff        4096 Jan  5  2003 .."},
             {"-rw-r--r--   1 ann      staff          21 Jan  5  2003 after-the-bad-lines", "after-the-bad-lines",
              FT::PlainFile, 21},
         }},
        {"UNIX without a group column",
         "215 UNIX Type: L8",
         S::FTPStyleUnixNoGroup,
         "",
         {
             {"-rw-r--r--   1 ann         512 Jan  1 12:00 nogroup", "nogroup", FT::PlainFile, 512,
              "2024-01-01 12:00:00", "ann", ""},
             {"drwxr-xr-x   2 bob        4096 2019-12-24 18:30 folder", "folder", FT::Folder, 0, "2019-12-24 18:30:00",
              "bob", ""},
         }},
        {"DOS",
         "215 Windows_NT",
         S::FTPStyleDOS,
         "",
         {
             {"01-02-03  04:05PM       <DIR>          Docs", "Docs", FT::Folder, 0, "2003-01-02 16:05:00"},
             {"12-31-99  11:59AM                 1234 read me.txt", "read me.txt", FT::PlainFile, 1234,
              "1999-12-31 11:59:00"},
             {"07-04-10  03:15PM                9,730 grouped.txt", "grouped.txt", FT::PlainFile, 9730,
              "2010-07-04 15:15:00"},
             {"03-14-2003  09:26AM     1,234,567,890 big.iso", "big.iso", FT::PlainFile, 1234567890,
              "2003-03-14 09:26:00"},
             {"2002-09-02  19:06       <DIR>          four-digit-year", "four-digit-year", FT::Folder, 0,
              "2002-09-02 19:06:00"},
             {"2002-09-02  07:06                  512 four-digit-year.txt", "four-digit-year.txt", FT::PlainFile, 512,
              "2002-09-02 07:06:00"},
             {"10-01-2020  11:59 PM                100 apart.txt", "apart.txt", FT::PlainFile, 100,
              "2020-10-01 23:59:00"},
             {"07-04-69  09:00AM                    1 sixty-nine", "sixty-nine", FT::PlainFile, 1,
              "2069-07-04 09:00:00"},
             {"01-05-03  12:30PM 18446744073709551615 largest", "largest", FT::PlainFile, kMax64},
             {"02-30-03  12:30PM                  100 no-day"},
             {"01-05-03  13:30PM                  100 no-hour"},
             {"01-05-03  12:30PM                 9,73 bad-grouping"},
             {"01-05-03  12:30PM                33.5k no-size"},
             {"01-05-03  12:30PM                  100 ..\\..\\x/y"},
             {" Volume in drive C has no label."},
             {"07-04-10  03:15PM                   22 last.txt", "last.txt", FT::PlainFile, 22},
         }},
        {"DOS with a four-digit year first",
         "215 Windows_NT",
         S::FTPStyleDOS,
         "",
         {
             {"2002-09-02  19:06       <DIR>          first-folder", "first-folder", FT::Folder, 0,
              "2002-09-02 19:06:00"},
             {"2002-09-03  08:00                9,730 file.txt", "file.txt", FT::PlainFile, 9730,
              "2002-09-03 08:00:00"},
         }},
        {"VMS with folders",
         "215 VMS MultiNet V4.4",
         S::FTPStyleVMSDir,
         "\r\nDirectory USER1:[TEMP]\r\n\r\n",
         {
             {"ANN.DIR;1             1/3       1-JAN-2003 12:00:00  [STAFF,ANN]  (RWE,RWE,RE,E)", "ANN", FT::Folder, 0,
              "2003-01-01 12:00:00", "ANN", "STAFF"},
             {"README.TXT;3          4/6       2-FEB-1999 08:30:15.27  [STAFF,ANN]  (RWED,RWED,R,)", "README.TXT",
              FT::PlainFile, 2048, "1999-02-02 08:30:15", "ANN", "STAFF"},
             {"UNITS.ZIP;1           2KB       5-JAN-2003 14:14  [STAFF,ANN]  (RWED,RWED,,)", "UNITS.ZIP",
              FT::PlainFile, 2048, "2003-01-05 14:14:00"},
             {"A_VERY_LONG_FILE_NAME_THAT_DOES_NOT_FIT.TXT;2\r\n"
              "                      5/6       1-JAN-2001 00:00:01  [STAFF,ANN]  (RWED,RWED,RE,)",
              "A_VERY_LONG_FILE_NAME_THAT_DOES_NOT_FIT.TXT", FT::PlainFile, 2560, "2001-01-01 00:00:01"},
             {"NOTIME.LIS;1          9         2-JUN-1998  [GROUP,OWNER]  (RWED,RWED,RWED,RE)", "NOTIME.LIS",
              FT::PlainFile, 4608, "1998-06-02 00:00:00", "OWNER", "GROUP"},
             {"BAD.TXT;1             2/4       31-FEB-2003 10:22  [X]  (RWED,RWED,RE,)"},
             {"BAD.TXT;2             2.5/4     12-MAR-2003 10:22  [X]  (RWED,RWED,RE,)"},
             {"%RMS-E-PRV, insufficient privilege or file protection violation"},
             {"LAST.TXT;1            1         3-MAR-2003 10:22  [STAFF,ANN]  (RWED,RWED,RE,)", "LAST.TXT",
              FT::PlainFile, 512},
         },
         "\r\nTotal of 6 files, 21/27 blocks.\r\n"},
        {"VMS without folders",
         "215 VMS MultiNet V4.4",
         S::FTPStyleVMSDir,
         "\r\nDirectory DISK$USER:[ANONYMOUS]\r\n\r\n",
         {
             {"README.TXT;1          2         12-MAR-2003 10:22:33", "README.TXT", FT::PlainFile, 1024,
              "2003-03-12 10:22:33"},
         },
         "\r\nTotal of 1 file, 2 blocks.\r\n"},
        // The lines of real VMS servers: a name alone on its line with its
        // fields on the next, sizes as used/allocated blocks or with a unit,
        // times with hundredths, owners of one word or with a blank, names
        // behind their device and folder, and lines that are no entries.
        {"VMS as servers send it",
         "215 VMS MultiNet V3.5",
         S::FTPStyleVMSDir,
         "Directory DISK$USER:[ANONYMOUS]\r\n\r\n",
         {
             {"README.TXT;1         2/4        12-MAR-2003 10:22:33  [SYSTEM]   (RWED,RWED,RE,)", "README.TXT",
              FT::PlainFile, 1024, "2003-03-12 10:22:33"},
             {"1-JUN.LIS;1              9/9    2-JUN-1998 09:35:42 [GROUP,OWNER]    (RWED,RWED,RWED,RE)", "1-JUN.LIS",
              FT::PlainFile, 4608, "1998-06-02 09:35:42", "OWNER", "GROUP"},
             {"SUBDIR.DIR;1         1/3        12-MAR-2003 10:22  [ANON]", "SUBDIR", FT::Folder, 0,
              "2003-03-12 10:22:00"},
             {"NOALLOC.TXT;3        7          5-JAN-2003 14:14:00.55 [ANON]", "NOALLOC.TXT", FT::PlainFile, 3584,
              "2003-01-05 14:14:00"},
             {"UNITS.ZIP;1          2KB        5-JAN-2003 14:14", "UNITS.ZIP", FT::PlainFile, 2048,
              "2003-01-05 14:14:00"},
             {"A_VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;2\r\n                     5/6        1-JAN-2001 00:00:01  [X]",
              "A_VERY_LONG_FILE_NAME_THAT_WRAPS.TXT", FT::PlainFile, 2560, "2001-01-01 00:00:01"},
             {"NOTIME.LIS;1          9         2-JUN-1998  [GROUP,OWNER]  (RWED,RWED,RWED,RE)", "NOTIME.LIS",
              FT::PlainFile, 4608, "1998-06-02 00:00:00", "OWNER", "GROUP"},
             {"SIZEONLY.DAT;2        7", "SIZEONLY.DAT", FT::PlainFile, 3584},
             {"SPACED.TXT;1          1/2       1-JAN-2003 12:00  [GROUP, OWNER]  (RWED,RWED,RE,)", "SPACED.TXT",
              FT::PlainFile, 512, "2003-01-01 12:00:00", "OWNER", "GROUP"},
             {"DISK$USER:[ANN]PATH.TXT;1  1    1-JAN-2003 12:00", "PATH.TXT", FT::PlainFile, 512},
             {"NOVERSION.TXT         1/2       1-JAN-2003 12:00  [X]"},
             {"USER1:[TEMP]"},
             {"WORDS.TXT;1           hello world"},
             {"TAIL.TXT;1            1/2       1-JAN-2003 12:00  [X]  (RWED,RWED,RE,)  more"},
             {"BAD.TXT;1            2/4        31-FEB-2003 10:22  [X]"},
             {"BAD.TXT;2            2/4        12-MAR-2003 25:00  [X]"},
             {"BAD.TXT;3            2.5/4      12-MAR-2003 10:22  [X]"},
             {"LAST.TXT;1            1         3-MAR-2003 10:22  [STAFF,ANN]  (RWED,RWED,RE,)", "LAST.TXT",
              FT::PlainFile, 512},
         },
         "\r\nTotal of 5 files, 26/40 blocks.\r\nGrand total of 1 directory, 5 files, 26/40 blocks.\r\n"},
        // Without a header and without folders, the style comes from the
        // first line that reads as a VMS entry.
        {"VMS from its first entry",
         "215 VMS MultiNet V3.5",
         S::FTPStyleVMSDir,
         "",
         {
             {"README.TXT;1         2/4        12-MAR-2003 10:22:33  [SYSTEM]   (RWED,RWED,RE,)", "README.TXT",
              FT::PlainFile, 1024, "2003-03-12 10:22:33"},
             {"SIZEONLY.DAT;2        7", "SIZEONLY.DAT", FT::PlainFile, 3584},
         }},
        {"NetWare",
         "215 NETWARE Type: L8",
         S::FTPStyleNetWare,
         "total 0\r\n",
         {
             {"d [RWCEAFMS] Ann                     512 Jan 01 12:00 Public", "Public", FT::Folder, 0,
              "2024-01-01 12:00:00", "Ann"},
             {"- [RWCEAFMS] ann                    1024 Mar 14  2003 File.TXT", "File.TXT", FT::PlainFile, 1024,
              "2003-03-14 00:00:00", "ann"},
             {"d [R----F--] supervisor              512 Feb 03 09:00 Login", "Login", FT::Folder, 0,
              "2024-02-03 09:00:00", "supervisor"},
         }},
        {"NetWare without a total line",
         "215 NETWARE Type: L8",
         S::FTPStyleNetWare,
         "",
         {
             {"- [RWCEAFMS] Ann                     300 Jan 01 12:00 First.txt", "First.txt", FT::PlainFile, 300},
             {"- [RWCEAFMS] Ann                     301 Jan 01 12:00 totals.txt", "totals.txt", FT::PlainFile, 301},
             {"- [RWCEAFMS] Ann                     302 Jan 01 12:00 Third.txt", "Third.txt", FT::PlainFile, 302},
         }},
        {"classic Mac, fork columns",
         "215 MACOS Peter's Server Version 6.0",
         S::FTPStyleNetPresenz,
         "",
         {
             {"-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit", "MegaPhone.sit", FT::PlainFile,
              1392298, "1995-11-22 00:00:00"},
             {"drwxrwxr-x               folder        2 May 10  1996 Network Stuff", "Network Stuff", FT::Folder, 0,
              "1996-05-10 00:00:00"},
             {"-rw-r--r--           0       13       13 Jan 02  2002 Read Me", "Read Me", FT::PlainFile, 13},
             // The forks do not add up: no entry of this listing.
             {"-rw-r--r--           5       13       13 Jan 02  2002 Not Summed"},
         }},
        {"classic Mac, long listing",
         "215 MACOS Peter's Server Version 6.0",
         S::FTPStyleUnix,
         "",
         {
             {"-rw-r--r--   1 owner    group        1234 Jan  2  2002 Read Me", "Read Me", FT::PlainFile, 1234,
              "2002-01-02 00:00:00", "owner", "group"},
         }},
        {"classic Mac, names only",
         "215 MACOS Peter's Server Version 6.0",
         S::FTPStyleGenericMac,
         "",
         {
             {"Applications/", "Applications", FT::Folder},
             {"Read Me", "Read Me", FT::PlainFile},
         }},
    };
    return families;
}

// Joins the parts into the exact bytes the server is to send. The first test compares the received
// data with this same text, so nothing may be added here that the server would not send.
std::string listingOf(const Family& family) {
    std::string text = family.before;
    for (const Row& row : family.rows) text += std::string(row.text) + "\r\n";
    return text + family.after;
}

// Listing times without a zone are read as local time, so they are compared as local text. The
// expected strings then hold in whatever zone the tests run.
std::string localText(const platform::CalendarDate& date) {
    return date.inTimeZone(platform::TimeZone::local()).format("%Y-%m-%d %H:%M:%S");
}

// Fixes the present for the date rules while a test runs. Without that, rows that name no year
// would expect another year depending on the day of the run.
class ListingFormats : public FtpConnectionFixture {
protected:
    void SetUp() override {
        FtpConnectionFixture::SetUp();
        // Must be set before any listing is read, because the year is worked out while a line
        // becomes an entry.
        setListingDateNow(&listingNow);
    }
    void TearDown() override {
        // Takes the fixed time away again, so that tests run later in the same process do not read
        // their dates as if it were June 2024.
        setListingDateNow(nullptr);
        FtpConnectionFixture::TearDown();
    }
    // JSON string contents.
    static std::string json(const std::string& text) {
        std::string out;
        // The bytes are taken as unsigned: where char is signed, a byte from 0x80 up would be
        // negative, count as less than 0x20 and be escaped as a control character.
        for (unsigned char c : text) {
            // The DOS row "..\..\x/y" needs this: its backslashes would otherwise start JSON
            // escapes and the server would send another text.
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
};

// Compares one entry with its row. It returns void because the ASSERT macros leave a function with
// a plain return; a failed one ends only this call, and the caller's loop goes on with the next
// row.
void expectEntry(const Ref<TYFileRep>& entry, const Row& row) {
    SCOPED_TRACE(row.text);
    // A line that was dropped by mistake arrives here as a null entry, and everything below
    // dereferences it.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->fileType(), row.type);
    auto ftp = std::dynamic_pointer_cast<TYFTPFileRep>(entry);
    ASSERT_TRUE(ftp);
    if (row.type == FT::Folder) {
        // The number in a folder's line is not its size: "4096" for classic-year must end as -1,
        // the mark for an unknown size, and the folder stays unread until someone opens it.
        EXPECT_EQ(entry->fSize(), -1);
        EXPECT_EQ(entry->repStatus(), TYRepStatus::NotLoaded);
    } else if (row.type == FT::Device) {
        // Devices show two device numbers where files show a size, and neither may end up as the
        // size. The row that does list a single number expects 0 as well.
        EXPECT_EQ(entry->fSize(), 0);
    } else if (entry->fSize() >= 0) {
        // The exact count is checked apart from fSize, which is compared as a double. A double
        // cannot hold 18446744073709551615 and rounds it to 2 to the power 64, so only the integer
        // shows that no digit was lost.
        EXPECT_EQ(ftp->listedBytes(), std::optional<std::uint64_t>(row.bytes));
        EXPECT_EQ(entry->fSize(), static_cast<double>(row.bytes));
    }
    // A row without a date leaves the entry's date unchecked, even if its line shows one, as with
    // " leading blank".
    if (row.date) {
        ASSERT_TRUE(entry->modifyDate());
        if (row.date[0] == '@') {
            // A line that names its zone is a fixed moment, so seconds are compared and the local
            // zone plays no part. 11:22:33 at +0200 is 09:22:33 UTC, which is 1112952153; the
            // fraction of a second is dropped.
            EXPECT_EQ(entry->modifyDate()->unixTime(), std::strtod(row.date + 1, nullptr));
        } else {
            EXPECT_EQ(localText(*entry->modifyDate()), row.date);
        }
    }
    if (row.owner) {
        EXPECT_EQ(entry->fileOwner(), row.owner);
    }
    if (row.group) {
        EXPECT_EQ(entry->fileGroup(), row.group);
    }
    EXPECT_EQ(entry->linkTo(), row.linkTo ? row.linkTo : "");
}

// Takes each family the whole way: the server test and, if needed, the LIST discovery settle the
// style, the listing is fetched and parsed into a folder, and the folder is compared with the
// rows. Server and site are new for each family, so a style found for one cannot help the next.
TEST_F(ListingFormats, EachFamilyIsFoundAndEveryLineReadRightOrDropped) {
    REQUIRE_SCRIPTED();
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.title);
        const std::string listing = listingOf(family);
        // The options are JSON members, so both texts must be escaped before they are put between
        // the quotes. The listings contain line ends, backslashes and a bare carriage return.
        auto server = brimfile::Scripted("\"replies\": {\"SYST\": \"" + json(family.syst) + "\"}, \"list_text\": \"" +
                                         json(listing) + "\"");
        ASSERT_TRUE(server);
        auto site = ftpSite(*server);
        site->isPassive(1);
        auto op = operation(site);
        ASSERT_TRUE(op->ftpTargetHandle()) << op->errorString();
        ASSERT_EQ(op->remoteTest(), TYRetCode::Done) << op->errorString();
        // The server test may already have settled the style, and then the discovery is not run.
        // Either way the next check sees the final choice.
        if (site->ftpStyle() == S::FTPStyleUnknown) {
            ASSERT_EQ(op->findListCommand(), 1) << op->errorString();
        }
        EXPECT_EQ(site->ftpStyle(), family.style);
        platform::Data data;
        // Uses the list command the site holds after the recognition, so the listing is fetched
        // the way the site itself would do it.
        ASSERT_EQ(op->loadDir(std::nullopt, site->dirCommand(), &data), 1) << op->errorString();
        op->releaseHandle();
        // Shows that the transfer changed nothing, not even the bare carriage return in "x\rDELE
        // y". A wrong entry further down is then the fault of the reading and not of the
        // connection.
        EXPECT_EQ(text(data), listing);

        auto folder = std::dynamic_pointer_cast<TYFTPFileRep>(site->directoryForPath("/pub"));
        ASSERT_TRUE(folder);
        std::string error;
        // Must report success although many listings hold lines that give no entry: a bad line is
        // dropped by itself and does not fail the folder.
        ASSERT_EQ(folder->parseData(platform::Value(data), TYOpCode::ListFolder, site, "/pub", 1, &error), 1) << error;
        std::size_t expected = 0;
        for (const Row& row : family.rows) {
            // Rows without a name only lower the expected count. The listing with fork columns has
            // four rows, but 5 + 13 is not 13 in the last one, so three entries are expected.
            if (!row.name) continue;
            ++expected;
            expectEntry(folder->fileWithCSName(row.name), row);
        }
        std::vector<std::string> names;
        for (const auto& child : folder->fileArray()) names.push_back(child->filename());
        // Looking up names finds missing entries but not surplus ones. The count catches a bad
        // line that became an entry after all, and the printed names show which.
        EXPECT_EQ(names.size(), expected) << ::testing::PrintToString(names);
        // Nothing was made outside the folder.
        EXPECT_EQ(site->_directoryForPath("/escape"), nullptr);
        // The line named "a/b" must be dropped whole, not turned into a folder "a" with "b"
        // inside.
        EXPECT_EQ(site->_directoryForPath("/pub/a"), nullptr);
        site->unload();
    }
}

// The same listings with bytes changed at random, read in every style.
TEST_F(ListingFormats, ChangedBytesNeverMakeAnEntryOutsideTheFolder) {
    // Needs no server: no operation is made, and the listings go straight from memory to the
    // folder.
    auto site = ftpSite(21, "user", "password");
    // Lies two levels down so that a name leading upwards has somewhere visible to land: the
    // counts at the end would show a neighbour of "in" or of "pub".
    auto folder = std::dynamic_pointer_cast<TYFTPFileRep>(site->directoryForPath("/pub/in"));
    ASSERT_TRUE(folder);
    std::vector<std::string> listings;
    for (const Family& family : Families()) listings.push_back(listingOf(family));
    // Holds more styles than the families expect, such as the WebSTAR and fixed column ones, so
    // readers without a table of their own are run here too.
    const std::vector<TYFTPStyle> styles = {
        S::FTPStyleUnix,         S::FTPStyleUnixNoGroup,      S::FTPStyleMacNoOwner, S::FTPStyleWebTen,
        S::FTPStyleDOS,          S::FTPStyleVMSDir,           S::FTPStyleVMSOther,   S::FTPStyleNetWare,
        S::FTPStyleNetPresenz,   S::FTPStyleWebSTAR,          S::FTPStyleGenericMac, S::FTPStyleNameOnly,
        S::FTPStyleFixedColumns, S::FTPStyleUnixDefaultPerms,
    };
    // Bytes the column rules look for, and any byte.
    static const char kTelling[] = "/\0 \t\r\n-;:.,[]()<>@*+0129xJMd";
    // The length is given because the second byte is a zero, at which a plain C string would end,
    // leaving only "/". The 1 taken off is the closing zero of the literal.
    const std::string telling(kTelling, sizeof kTelling - 1);
    // A fixed start gives the same changes in each run, so a failure can be repeated.
    std::uint64_t seed = 0x5eed1234abcdULL;
    // A linear congruential generator whose product wraps modulo 2 to the power 64, which is well
    // defined for unsigned numbers. The upper 31 bits are used because the low bits of such a
    // generator repeat after few steps, and the small remainders taken below would show it.
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(seed >> 33);
    };
    for (int round = 0; round < 1500; ++round) {
        std::string text = listings[next() % listings.size()];
        const int changes = 1 + static_cast<int>(next() % 8);
        // Makes one to eight changes, but stops once the text is empty, since the remainder by its
        // size would then divide by zero.
        for (int k = 0; k < changes && !text.empty(); ++k) {
            const std::size_t at = next() % text.size();
            switch (next() % 4) {
            case 0: text[at] = telling[next() % telling.size()]; break;
            case 1: text[at] = static_cast<char>(next() & 0xff); break;
            // Removes up to four bytes. Near the end erase takes only what is left, so the count
            // needs no limit.
            case 2: text.erase(at, 1 + next() % 4); break;
            default: text.insert(at, 1, telling[next() % telling.size()]); break;
            }
        }
        // In about one round of five the listing breaks off, as after a cut transfer. The added 1
        // permits the full length and keeps the divisor above zero for an empty text; the text can
        // only get shorter here.
        if (next() % 5 == 0) text.resize(next() % (text.size() + 1));
        // Chosen apart from the listing, so DOS lines are also read by the VMS rules, and so on. A
        // site may hold a style that does not fit what the server sends.
        const TYFTPStyle style = styles[next() % styles.size()];
        site->ftpStyle(style);
        site->ownerNameLength(static_cast<int>(next() % 16));
        // Exactly as long as the listing: nothing after it to read into.
        std::vector<char> bytes(text.begin(), text.end());
        std::string error;
        // The result is not checked, as refusing a damaged listing is a proper outcome. What
        // counts is what the folder holds afterwards.
        folder->tokenize(bytes.data(), bytes.size(), site, "/pub/in", 0, 1, &error);
        for (const auto& child : folder->fileArray()) {
            const std::string name = child->filename();
            // No name may be empty, point to the folder itself or its parent, or hold a slash, a
            // zero or a line end. The length 4 is needed for the set of bytes, because the zero in
            // it would otherwise end the string after the slash.
            ASSERT_TRUE(!name.empty() && name != "." && name != ".." &&
                        name.find_first_of(std::string("/\0\r\n", 4)) == std::string::npos)
                << "style " << style << ": " << ::testing::PrintToString(name) << " from "
                << ::testing::PrintToString(text);
            // An entry in the folder's list must also name that folder as its parent.
            ASSERT_EQ(child->parent(), folder);
        }
    }
    // Folders were made only inside the listed one.
    auto pub = site->_directoryForPath("/pub");
    ASSERT_TRUE(pub);
    // "in" was made by the test and must still be the only child of "pub", as "pub" must be of the
    // root. A name such as "../x" that was followed would have added another.
    EXPECT_EQ(pub->childCount(), 1u);
    EXPECT_EQ(site->rootRep()->childCount(), 1u);
    site->unload();
}

}   // namespace
}   // namespace ftpconntest

// Listings: the four line formats and their detection, and whole listings
// read over the data connection (canned ones from the scripted server, real
// ones from vsftpd).
#include "EngineWindow.h"
#include "support/FtpTestServer.h"

#include "brimfile/engine/CFtpClient.h"
#include "brimfile/engine/CMacFS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace brimfile {

namespace {

// The marker is no real year, so the field loop can tell it from a dated row and compare with
// CurrentYear() instead. The row of "Mar 14 09:26" thus expects March of the running year even
// when the test runs in January: a date still ahead isn't moved back a year.
constexpr int kThisYear = -1;   // a time of day in a listing means this year

// One decoded listing and what must come of it. The rows fill this struct by position, so a new
// field in the middle shifts every row; fields left off at the end keep the defaults, which is how
// rows without an entry stop at the null name. An owner or group of one space is what formats
// without that column give, while the UNIX line that lacks its group column gives an empty text.
struct Row {
    std::vector<const char*> lines;
    bool showAlias = false;
    bool showPer = false;
    EServerType type = kServerUnknown;   // as detected from the last line
    const char* name = nullptr;          // null: no entry
    std::uint64_t size = 0;
    std::uint32_t attributes = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const char* owner = " ";
    const char* group = " ";
    const char* permission = "";
};

// Listing lines carry no zone, and the table holds the figures as printed, so the stored UTC time
// is turned back into local time before comparing. The result follows the tm conventions: tm_year
// counts from 1900 and tm_mon from 0, hence the + 1900 and + 1 in the checks.
std::tm LocalTime(const UTCDateTime& time) {
    std::time_t t = static_cast<std::time_t>(CMacFS::UnixTimeFromUTC(time));
    std::tm local{};
    ::localtime_r(&t, &local);
    return local;
}

// Uses local time, as LocalTime() does, so both sides of the year check speak of the same
// calendar.
int CurrentYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Feeds lines straight to DecodeLine(), without a server or login, so only detection and parsing
// are at work. Rows with the same line but other flags show the filters: the link gives an entry
// only with fShowAlias, and ".profile" only with fShowPer. A ".." line gives none even with
// fShowPer set.
TEST(ListingParsers, RealLinesOfTheFourFormats) {
    // Some expected values are derived. VMS sizes are the first block figure times 512: "2/4"
    // gives 1024 and "5/6" gives 2560, but a ".DIR" entry has size 0. DOS hours are turned to 24:
    // 12:30PM stays 12, 12:05AM becomes 0 and 03:15PM becomes 15; the year 98 means 1998 and 10
    // means 2010. MACOS names are unescaped, "%2F" to "/", but "100%sure" stays as it is because
    // "su" is no pair of hex digits.
    const Row rows[] = {
        // UNIX
        {{"drwxr-xr-x   2 owner    group         512 Jan  5  2003 pub"},
         false,
         false,
         kServerUNIX,
         "pub",
         0,
         kAttrFolder,
         2003,
         1,
         5,
         0,
         0,
         0,
         "owner",
         "group",
         "drwxr-xr-x"},
        {{"-rw-r--r--   1 owner   12345 Mar 14 09:26 notes.txt"},
         false,
         false,
         kServerUNIX,
         "notes.txt",
         12345,
         0,
         kThisYear,
         3,
         14,
         9,
         26,
         0,
         "owner",
         "",
         "-rw-r--r--"},
        {{"-rw-r--r--   1 ftp  100  1234 Oct 31  1999 numeric group"},
         false,
         false,
         kServerUNIX,
         "numeric group",
         1234,
         0,
         1999,
         10,
         31,
         0,
         0,
         0,
         "ftp",
         "100",
         "-rw-r--r--"},
        // A device has no size: its column holds the major and minor numbers.
        {{"crw-rw-rw-   1 root sys  13,  2 Oct 31  1999 null"},
         false,
         false,
         kServerUNIX,
         "null",
         0,
         0,
         1999,
         10,
         31,
         0,
         0,
         0,
         "root",
         "sys",
         "crw-rw-rw-"},
        {{"lrwxrwxrwx   1 root     root           11 Feb 29  2004 docs -> /srv/docs"},
         true,
         false,
         kServerUNIX,
         "docs",
         11,
         kAttrLink,
         2004,
         2,
         29,
         0,
         0,
         0,
         "root",
         "root",
         "lrwxrwxrwx"},
        {{"lrwxrwxrwx   1 root     root           11 Feb 29  2004 docs -> /srv/docs"},
         false,
         false,
         kServerUNIX,
         nullptr},
        {{"-rw-r--r--   1 u g 100 Jan  1  2001 .profile"}, false, false, kServerUNIX, nullptr},
        {{"-rw-r--r--   1 u g 100 Jan  1  2001 .profile"},
         false,
         true,
         kServerUNIX,
         ".profile",
         100,
         0,
         2001,
         1,
         1,
         0,
         0,
         0,
         "u",
         "g",
         "-rw-r--r--"},
        {{"srwxrwxrwx   1 u g 0 Jan  1  2001 socket"}, false, false, kServerUNIX, nullptr},
        {{"total 24"}, false, false, kServerUnknown, nullptr},
        {{"drwxr-xr-x   5 u g 4096 Jan  1  2001 .."}, false, true, kServerUNIX, nullptr},
        // DOS
        {{"01-05-03  12:30PM       <DIR>          Program Files"},
         false,
         false,
         kServerDOS,
         "Program Files",
         0,
         kAttrFolder,
         2003,
         1,
         5,
         12,
         30,
         0,
         " ",
         " ",
         ""},
        {{"11-20-98  12:05AM                 1024 old.txt"},
         false,
         false,
         kServerDOS,
         "old.txt",
         1024,
         0,
         1998,
         11,
         20,
         0,
         5,
         0,
         " ",
         " ",
         ""},
        {{"07-04-10  03:15PM                 2048 report.doc"},
         false,
         false,
         kServerDOS,
         "report.doc",
         2048,
         0,
         2010,
         7,
         4,
         15,
         15,
         0,
         " ",
         " ",
         ""},
        // VMS
        {{"README.TXT;1         2/4        12-MAR-2003 10:22:33  [SYSTEM]"},
         false,
         false,
         kServerVMS,
         "README.TXT;1",
         1024,
         0,
         2003,
         3,
         12,
         10,
         22,
         33,
         "[SYSTEM]",
         " ",
         ""},
        {{"SUBDIR.DIR;1         1/3        12-MAR-2003 10:22  [ANON]"},
         false,
         false,
         kServerVMS,
         "SUBDIR.DIR;1",
         0,
         kAttrFolder,
         2003,
         3,
         12,
         10,
         22,
         0,
         "[ANON]",
         " ",
         ""},
        {{"A_VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;2", "                     5/6        1-JAN-2001 00:00:01  [X]"},
         false,
         false,
         kServerVMS,
         "A_VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;2",
         2560,
         0,
         2001,
         1,
         1,
         0,
         0,
         1,
         "[X]",
         " ",
         ""},
        {{"Directory DISK$USER:[ANONYMOUS]"}, false, false, kServerUnknown, nullptr},
        // MACOS
        {{"drwxrwxrwx               folder        2 May 10  1996 Network%20Stuff"},
         false,
         false,
         kServerMACOS,
         "Network Stuff",
         0,
         kAttrFolder,
         1996,
         5,
         10,
         0,
         0,
         0,
         " ",
         " ",
         "drwxrwxrwx"},
        {{"-rw-r--r--    0      13      13 Jan 02  2002 Read%2FMe"},
         false,
         false,
         kServerMACOS,
         "Read/Me",
         13,
         0,
         2002,
         1,
         2,
         0,
         0,
         0,
         " ",
         " ",
         "-rw-r--r--"},
        {{"-rw-r--r--    0      13      13 Jan 02  2002 100%sure"},
         false,
         false,
         kServerMACOS,
         "100%sure",
         13,
         0,
         2002,
         1,
         2,
         0,
         0,
         0,
         " ",
         " ",
         "-rw-r--r--"},
        // No format fits.
        {{"+i8388621.29609,m824255902,/,\tdev"}, false, false, kServerUnknown, nullptr},
    };
    // Each row gets its own client, because the detected type stays with the client and would
    // otherwise carry over into the next row.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lines.back());
        CFtpClient client;
        // The flags have to be set before decoding: DecodeLine() decides at that moment whether an
        // entry goes into the list.
        client.fShowAlias = row.showAlias;
        client.fShowPer = row.showPer;
        CFileInfoList list;
        // A VMS name too long for its column stands alone on one line, with size and date on the
        // next. Both lines go through the same client and list, and together they must give one
        // entry.
        for (const char* line : row.lines) client.DecodeLine(line, list);
        // Checked for rows without an entry too: a hidden link still settles the type as UNIX,
        // while "total 24" alone leaves it unknown.
        EXPECT_EQ(client.ServerType(), row.type);
        if (!row.name) {
            EXPECT_EQ(list.Count(), 0);
            continue;
        }
        // An ASSERT leaves the whole test function, so the reads below never touch an entry that
        // wasn't fetched; the rows after a failing one aren't run.
        ASSERT_EQ(list.Count(), 1);
        FileInfoRef entry;
        int index = 0;
        ASSERT_TRUE(list.Get(entry, index));
        EXPECT_EQ(entry->name, row.name);
        EXPECT_EQ(entry->size, row.size);
        EXPECT_EQ(entry->attributes, row.attributes);
        EXPECT_EQ(entry->owner, row.owner);
        EXPECT_EQ(entry->group, row.group);
        EXPECT_EQ(entry->permission, row.permission);
        std::tm t = LocalTime(entry->modTime);
        EXPECT_EQ(t.tm_year + 1900, row.year == kThisYear ? CurrentYear() : row.year);
        EXPECT_EQ(t.tm_mon + 1, row.month);
        EXPECT_EQ(t.tm_mday, row.day);
        EXPECT_EQ(t.tm_hour, row.hour);
        EXPECT_EQ(t.tm_min, row.minute);
        EXPECT_EQ(t.tm_sec, row.second);
    }
}

// The mode comes from the nine characters after the type character, three bits for each group: in
// "-rwxr-x---", rwx is 7, r-x is 5 and --- is 0, giving 0750. A text that doesn't have the full
// form, such as the nine characters without a type in front or an empty one, falls back to 0644.
TEST(ListingParsers, PermissionTextsGiveModesWithoutSpecialBits) {
    struct Case {
        const char* text;
        bool defPerm;
        unsigned mode;
    } cases[] = {
        {"-rwxr-x---", false, 0750},
        {"-rwxrwxrwx", false, 0777},
        {"-r--------", false, 0400},
        // "s" and "t" in the execute places give no execute bit, and never
        // a set-id or sticky bit.
        {"-rwsr-sr-t", false, 0644},
        {"-rwSr-Sr-T", false, 0644},
        {"-rwxr-x---", true, 0644},
        {"rwxrwxrwx", false, 0644},
        {"", false, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CFtpClient client;
        // With fDefPerm set the text is ignored: the same "-rwxr-x---" that gives 0750 above must
        // give 0644.
        client.fDefPerm = c.defPerm;
        EXPECT_EQ(client.GetPermModeT(c.text), c.mode);
    }
}

// --- whole listings ----------------------------------------------------------

std::vector<std::string> Names(const CFileInfoList& list) {
    std::vector<std::string> names;
    FileInfoRef entry;
    // The loop has no step of its own: Get() moves the index on and returns false past the last
    // entry. Adding ++i here would skip entries. List order is kept, and the tests rely on it when
    // they compare whole vectors.
    for (int i = 0; list.Get(entry, i);) names.emplace_back(entry->name.c_str());
    return names;
}

// Runs LIST from login to finished list for each format. The expected ".." isn't simply copied
// from the listing: the VMS case gets one although its text has no such line, while the UNIX case
// sends one and gets none.
TEST(Listings, CannedListingsOfEveryFormat) {
    REQUIRE_SCRIPTED();
    // The keys are raw strings, so "\r\n" and "\"" reach the scripted server as written, backslash
    // included, and are resolved there. Replacing them with ordinary literals would need every
    // backslash doubled.
    struct Case {
        const char* keys;
        EServerType type;
        std::vector<std::string> names;
    } cases[] = {
        {R"("replies": {"SYST": "215 Windows_NT", "PWD": "257 \"C:\\\" is current directory."},
            "list_text": "01-05-03  12:30PM       <DIR>          Program Files\r\n11-20-98  12:05AM   1024 old.txt\r\n")",
         kServerDOS,
         {"Program Files", "old.txt"}},
        {R"("replies": {"SYST": "215 VMS V5.5", "PWD": "257 \"DISK$USER:[ANON]\" is current directory."},
            "list_text": "\r\nDirectory DISK$USER:[ANON]\r\n\r\nREADME.TXT;1    2/4   12-MAR-2003 10:22:33  [SYSTEM]\r\nA_VERY_LONG_NAME_INDEED.TXT;1\r\n                5/6   12-MAR-2003 10:22:33  [SYSTEM]\r\nSUB.DIR;1    1/3   12-MAR-2003 10:22  [SYSTEM]\r\n\r\nTotal of 3 files, 8/13 blocks.\r\n")",
         // The last line fits no format and is dropped; the listing stays VMS.
         kServerVMS,
         {"..", "README.TXT;1", "A_VERY_LONG_NAME_INDEED.TXT;1", "SUB.DIR;1"}},
        {R"("replies": {"SYST": "215 MACOS Peter's Server Version 6.0"},
            "list_text": "drwxrwxrwx               folder        2 May 10  1996 Network%20Stuff\r\n-rw-r--r--    0      13      13 Jan 02  2002 Read%20Me\r\n")",
         kServerMACOS,
         {"Network Stuff", "Read Me"}},
        // UNIX with a total line, "." and "..", and no line end after the last line.
        {R"("list_text": "total 8\r\ndrwxr-xr-x 2 u g 512 Jan  5  2003 .\r\ndrwxr-xr-x 9 u g 512 Feb  7  2001 ..\r\n-rw-r--r-- 1 u g 5 Jan  5  2003 a\r\n-rw-r--r-- 1 u g 6 Jan  5  2003 b")",
         kServerUNIX,
         {"a", "b"}},
    };
    // A new server and client for each case, since the replies are fixed when the server starts
    // and the type detected in one listing must not colour the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        std::string error;
        auto server = FtpTestServer::StartScripted(c.keys, &error);
        ASSERT_TRUE(server) << error;
        CFtpClient client;
        client.fPassive = true;
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*server));
        ASSERT_EQ(window.Run(cmd::LIST{}), FtpNoErr) << client.Reply().Message();
        EXPECT_EQ(client.ServerType(), c.type);
        EXPECT_EQ(Names(client.FileList()), c.names);
    }
}

// The process's peak resident memory, in MB (VmHWM).
double PeakMemoryMB() {
    // Returns -1 where this file can't be opened, as on systems without a Linux /proc. The value
    // is a high-water mark of the whole process and doesn't fall again, so a later case also shows
    // the peak of the earlier ones.
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    double kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
    std::fclose(status);
    // The kernel gives the figure in kB, so 204800 becomes 200.
    return kb / 1024;
}

// A listing that breaks a limit must end in its own error, yet leave the entries read so far in
// FileList() and the control connection usable. The last case is the counterpart: an unusually
// long but finished line is no error.
TEST(Listings, ListingsPastTheLimitsKeepWhatCameBeforeAndNameTheFolder) {
    REQUIRE_SCRIPTED();
    // Long enough to be unusual, but below the engine's line limit, so the name must come through
    // whole.
    const std::string longName(5000, 'n');
    // The limits are lowered where the engine's own would need far more data. With 1200 allowed, a
    // listing of 5000 entries must keep exactly 1200. For the byte limit only a range is given: 1
    // << 20 is 1048576 bytes, so 10000 to 20000 entries allow for lines of about 52 to 105 bytes.
    struct Case {
        const char* what;
        std::string keys;
        int entryLimit;            // 0: the engine's own
        std::uint64_t byteLimit;   // 0: the engine's own
        BrimfileError error;
        int entries;   // at least this many, ".." not counted
        int atMost;
    } cases[] = {
        {"a line without end", R"("list_endless_line": true)", 0, 0, FtpListLongLineErr, 0, 0},
        {"entries past the limit: the first ones are kept", R"("list_entries": 5000)", 1200, 0, FtpListTooLongErr, 1200,
         1200},
        {"lines without end past the byte limit", R"("list_entries": -1)", 0, 1 << 20, FtpListTooLongErr, 10000, 20000},
        {"a long line within the limit is read",
         R"("list_text": "-rw-r--r-- 1 u g 5 Jan  5  2003 )" + longName + R"(\r\n")", 0, 0, FtpNoErr, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // The PWD reply ends in a comma because the keys of the case are joined on behind it. It
        // puts the client in a named folder, which gives the list its ".." entry and the error
        // message the name looked for below.
        auto server =
            FtpTestServer::StartScripted(R"("replies": {"PWD": "257 \"/pub/huge\" is current."}, )" + c.keys, &error);
        ASSERT_TRUE(server) << error;
        CFtpClient client;
        client.fPassive = true;
        // Zero leaves the limit the client was built with; it isn't passed on as a limit of zero.
        if (c.entryLimit) client.fListingEntryLimit = c.entryLimit;
        if (c.byteLimit) client.fListingByteLimit = c.byteLimit;
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*server));
        ASSERT_EQ(window.Run(cmd::LIST{}), c.error) << client.ErrorName().c_str();
        const std::vector<std::string> names = Names(client.FileList());
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names[0], "..");
        // The ".." entry was just checked at the front and doesn't count towards the limits of the
        // case.
        const int entries = static_cast<int>(names.size()) - 1;
        EXPECT_GE(entries, c.entries);
        EXPECT_LE(entries, c.atMost);
        if (c.error != FtpNoErr) {
            // The message names the folder, not the server's last reply.
            EXPECT_NE(std::string(client.ErrorName().c_str()).find("\"/pub/huge\""), std::string::npos)
                << client.ErrorName().c_str();
        } else {
            EXPECT_EQ(names[1], longName);
        }
        // The aborted listing leaves the connection in step.
        EXPECT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
        // Printed for information only; no memory figure makes the test fail.
        std::printf("[ memory   ] %s: %d entries, peak memory of the test %.0f MB\n", c.what, entries, PeakMemoryMB());
    }
}

// The ".." line isn't listed as an entry of its own, but its date must end up on the ".." that
// heads the list. The full comparison of names also shows that there is just one.
TEST(Listings, TheParentEntryCarriesTheTimeOfTheDotDotLine) {
    REQUIRE_SCRIPTED();
    std::string error;
    auto server = FtpTestServer::StartScripted(
        R"("replies": {"PWD": "257 \"/pub/sub\" is current."},
           "list_text": "drwxr-xr-x 9 u g 512 Feb  7  2001 ..\r\n-rw-r--r-- 1 u g 5 Jan  5  2003 a\r\n")",
        &error);
    ASSERT_TRUE(server) << error;
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    ASSERT_EQ(window.Run(cmd::LIST{}), FtpNoErr);
    EXPECT_EQ(client.CurrentDir(), "/pub/sub");
    const CFileInfoList listing = client.FileList();
    ASSERT_EQ(Names(listing), (std::vector<std::string>{"..", "a"}));
    FileInfoRef parent;
    int index = 0;
    // Index 0 is the parent entry, as the names compared above have established.
    ASSERT_TRUE(listing.Get(parent, index));
    std::tm t = LocalTime(parent->modTime);
    EXPECT_EQ(t.tm_year + 1900, 2001);
    EXPECT_EQ(t.tm_mon + 1, 2);
    EXPECT_EQ(t.tm_mday, 7);
}

// Runs against real files and links, once with links shown and once with them hidden, each time
// with a new client on the same server.
TEST(Listings, LinksOfARealServerAreCheckedWhenShown) {
    REQUIRE_VSFTPD();
    std::string error;
    auto server = FtpTestServer::StartVsftpd(&error);
    ASSERT_TRUE(server) << error;
    ::mkdir((server->Root() + "/sub").c_str(), 0755);
    WriteLocalFile(server->Root() + "/file.txt", "abc");
    // The targets are relative, so they resolve beside the link, whatever path the server shows
    // for its root.
    ASSERT_EQ(::symlink("sub", (server->Root() + "/to-sub").c_str()), 0);
    ASSERT_EQ(::symlink("file.txt", (server->Root() + "/to-file").c_str()), 0);

    for (bool showAlias : {true, false}) {
        SCOPED_TRACE(showAlias);
        CFtpClient client;
        // Links are shown over an active connection and hidden over a passive one.
        client.fPassive = !showAlias;   // both kinds of data connection
        client.fShowAlias = showAlias;
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*server));
        ASSERT_EQ(window.Run(cmd::LIST{}), FtpNoErr);
        EXPECT_EQ(client.ServerType(), kServerUNIX);
        EXPECT_EQ(client.CurrentDir(), server->Home().c_str());
        const CFileInfoList listing = client.FileList();
        auto names = Names(listing);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), "..");
        // Zero stands for "not seen": if a link is missing from the list its value stays 0 and the
        // checks for kAttrLink fail.
        std::uint32_t subLink = 0, fileLink = 0;
        FileInfoRef entry;
        for (int i = 0; listing.Get(entry, i);) {
            if (entry->name == "to-sub") subLink = entry->attributes;
            if (entry->name == "to-file") fileLink = entry->attributes;
        }
        if (showAlias) {
            // A listing line marks a link with "l" but doesn't say what it points to; decoded
            // alone, as in the "docs -> /srv/docs" row, it gives kAttrLink only. The folder bit
            // here must come from asking the server about the target, and the link to a file must
            // not get it.
            EXPECT_EQ(subLink, kAttrLink | kAttrFolder);
            EXPECT_EQ(fileLink, kAttrLink);
            // The engine is back in the listed folder.
            ASSERT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
            // PWD was run first so that this compares what the server reports, not just what the
            // client remembered from before.
            EXPECT_EQ(client.CurrentDir(), server->Home().c_str());
        } else {
            // With fShowAlias off, links are left out altogether rather than listed as plain
            // files.
            EXPECT_EQ(std::count(names.begin(), names.end(), "to-sub"), 0);
            EXPECT_EQ(std::count(names.begin(), names.end(), "to-file"), 0);
        }
    }
}

}   // namespace

}   // namespace brimfile

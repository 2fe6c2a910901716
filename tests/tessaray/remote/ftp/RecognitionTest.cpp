// Recognising servers: PWD replies, the home folder, SYST families, LIST
// discovery on real servers and on canned listings of every style, and
// changing folders one component at a time.
#include "ConnectionTestSupport.h"

#include <sys/stat.h>

#include <fstream>

namespace ftpconntest {
namespace {

// Adds the quoting that the scripted server's JSON settings need, since replies and listings
// contain quotes and line ends.
class RecognitionTest : public FtpConnectionFixture {
protected:
    // JSON text of a raw string.
    static std::string json(const std::string& text) {
        // Quotes and backslashes get a backslash, and CR and LF become two-character escapes.
        // Other control characters pass through unescaped, which JSON does not allow, so the texts
        // used here must not contain them.
        std::string out = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            if (c == '\r') {
                out += "\\r";
                continue;
            }
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out += c;
        }
        return out + "\"";
    }
};

TEST(FindDirInBufTest, PwdReplies) {
    struct Case {
        const char* reply;
        // No value means that the reply has no pair of quotes; an empty string means that the pair
        // was there with nothing in it.
        std::optional<std::string> dir;
        int absolute;
    };
    // The path runs from the first quote to the last, so inner quotes survive. Trailing slashes
    // go, except that a path of slashes alone stays "/". A VMS folder is cut at the colon, leaving
    // its device, and whatever does not begin with a slash is reported as relative.
    const std::vector<Case> cases = {
        {"257 \"/home/ann/\" is the current directory\n", "/home/ann", 1},
        {"257 \"/\" is current\n", "/", 1},
        {"257 \"///\"\n", "/", 1},
        {"257 \"Macintosh HD\" home\n", "Macintosh HD", 0},
        {"257 \"DISK$USER:[ANN]\" is current\n", "DISK$USER", 0},
        {"257 \"/a \"quoted\" name\" here\n", "/a \"quoted\" name", 1},
        {"257 no quotes\n", std::nullopt, 0},
        {"257 \"one quote\n", std::nullopt, 0},
        {"257 \"\"\n", "", 0},
    };
    for (const Case& c : cases) {
        // The function takes a writable, terminated buffer, so the literal is copied together with
        // its closing NUL.
        std::vector<char> buffer(c.reply, c.reply + std::strlen(c.reply) + 1);
        // Set to an invalid value and compared only where a folder is found, so the flag is left
        // open for replies without one.
        int absolute = -1;
        EXPECT_EQ(findDirInBuf(buffer.data(), &absolute), c.dir) << c.reply;
        if (c.dir) {
            EXPECT_EQ(absolute, c.absolute) << c.reply;
        }
    }
    EXPECT_EQ(_columnCount(nullptr), 0);
    EXPECT_EQ(_columnCount(""), 0);
    // Runs of spaces and tabs separate columns, leading blanks count for nothing, and counting
    // ends at the line end: a, b and c give 3, while d and e are not reached.
    EXPECT_EQ(_columnCount("  a\tb  c\nd e"), 3);
}

// The SYST reply alone decides what is recorded here, as no listing is requested. Families with a
// known listing form get style and command at once; for the others the style stays unknown and the
// command empty until a listing has been examined.
TEST_F(RecognitionTest, SystFamilies) {
    REQUIRE_SCRIPTED();
    struct Case {
        std::string syst;
        TYRetCode result;
        TYFTPStyle style;
        std::string vendor;
        platform::StringEncoding encoding;
        int homeOnly;
        std::string dirCommand;
        int hasTotal;
    };
    using S = TYFTPStyle;
    const auto utf8 = platform::TextEncoding::UTF8;
    const auto roman = platform::TextEncoding::MacOSRoman;
    // Mac servers are the ones that switch the text encoding to Mac Roman. A plain VMS reply is
    // accepted and recorded as vendor, while OpenVMS ends the test as failed. A refused SYST is no
    // failure: the server just remains unknown.
    const std::vector<Case> cases = {
        {"215 UNIX Type: L8", TYRetCode::Done, S::FTPStyleUnknown, "", utf8, 0, "", 0},
        {"215 MACOS WebSTAR FTP", TYRetCode::Done, S::FTPStyleWebSTAR, "WebSTAR", roman, 1, "LIST", 0},
        {"215 MACOS WebTen", TYRetCode::Done, S::FTPStyleWebTen, "WebTen", roman, 1, "LIST", 0},
        {"215 MacOS NetPresenz", TYRetCode::Done, S::FTPStyleNetPresenz, "NetPresenz", roman, 1, "LIST", 0},
        {"215 MACOS Zyndo server", TYRetCode::Done, S::FTPStyleMacNoOwner, "Zyndo's Macos", roman, 1, "LIST", 0},
        // Other Mac servers: the first folder load finds the listing's form.
        {"215 MACOS Peter's Server", TYRetCode::Done, S::FTPStyleUnknown, "Generic MacOs", roman, 1, "LIST", 0},
        {"215 NetWare system type.", TYRetCode::Done, S::FTPStyleNetWare, "NOVELL", utf8, 0, "LIST", 1},
        {"215 VMS system", TYRetCode::Done, S::FTPStyleUnknown, "vms", utf8, 0, "", 0},
        {"215 OpenVMS V7.3", TYRetCode::Failed, S::FTPStyleUnknown, "", utf8, 0, "", 0},
        {"500 SYST not understood", TYRetCode::Done, S::FTPStyleUnknown, "", utf8, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.syst);
        // The reply is fixed when the server starts, so each case needs a server and a site of its
        // own.
        auto server = brimfile::Scripted(R"("replies": {"SYST": )" + json(c.syst) + "}");
        ASSERT_TRUE(server);
        auto site = ftpSite(*server);
        auto op = operation(site);
        // Opens the control connection and logs in, so that a connection problem is not mistaken
        // for a wrong recognition result.
        ASSERT_TRUE(op->ftpTargetHandle());
        EXPECT_EQ(op->remoteTest(), c.result);
        EXPECT_EQ(site->ftpStyle(), c.style);
        EXPECT_EQ(site->serverVendorName(), c.vendor);
        EXPECT_EQ(site->characterEncoding(), c.encoding);
        EXPECT_EQ(site->dirCommand(), c.dirCommand);
        EXPECT_EQ(site->hasTotal(), c.hasTotal);
        // The scripted server's home is "/": confirmed by CWD and PWD, the
        // site is home-only with home "/".
        EXPECT_EQ(site->homePath(), "/");
        EXPECT_EQ(site->homeOnly(), 1);
        // The message names the unsupported system, so the user can tell this from a failed
        // connection.
        if (c.result == TYRetCode::Failed) {
            EXPECT_EQ(op->errorString(), "Sorry, Tessaray does not support OpenVMS FTP");
        }
        op->releaseHandle();
    }
}

TEST_F(RecognitionTest, HomeFolders) {
    REQUIRE_SCRIPTED();
    // An absolute home that is not the root is kept, and the server is left there.
    {
        // The canned PWD reply is listed under "once", so it answers the first PWD and the later
        // one, sent after CWD /, gets the server's real answer.
        auto server = brimfile::Scripted(R"("replies": {"PWD": "257 \"/home/ann/\" is current"}, "once": ["PWD"])");
        ASSERT_TRUE(server);
        auto site = ftpSite(*server);
        auto op = operation(site);
        EXPECT_EQ(op->findHomeDir(), std::optional<std::string>("/home/ann"));
        op->releaseHandle();
        // The server is stopped before its log is read, so no command can still be added to it.
        server->Stop();
        const auto commands = server->ReceivedCommands();
        ASSERT_GE(commands.size(), 3u);
        // Compares the end of the log, because the log-in commands come first. PWD gives the home,
        // CWD / with its PWD tries the root, and the last CWD goes back to the home.
        EXPECT_EQ(std::vector<std::string>(commands.end() - 4, commands.end()),
                  (std::vector<std::string>{"PWD", "CWD /", "PWD", "CWD /home/ann"}));
    }
    // A relative home: the site needs PWD confirmation, stepping and home-only.
    {
        auto server = brimfile::Scripted(R"("replies": {"PWD": "257 \"Macintosh HD\" is current"}, "once": ["PWD"])");
        // The folder must exist under the server's root, or changing into the relative home would
        // be refused.
        ASSERT_TRUE(server);
        ::mkdir((server->Root() + "/Macintosh HD").c_str(), 0755);
        auto site = ftpSite(*server);
        auto op = operation(site);
        // The reply has no leading slash; the site's path gets one, so the rest of the program can
        // handle it like any absolute path.
        EXPECT_EQ(op->findHomeDir(), std::optional<std::string>("/Macintosh HD"));
        EXPECT_EQ(site->needPWDConfirm(), 1);
        EXPECT_EQ(site->needsDirStepping(), 1);
        EXPECT_EQ(site->homeOnly(), 1);
        op->releaseHandle();
    }
}

// Runs the same discovery against three independent FTP servers, whose listings differ in detail
// but must all be recognised as Unix style with plain LIST.
TEST_F(RecognitionTest, ListDiscoveryOnRealServers) {
    struct Server {
        const char* name;
        bool available;
        const char* missing;
        // Held as a function so that building the table starts no server; it is called in the loop
        // once availability has been checked.
        std::function<std::unique_ptr<FtpTestServer>(std::string*)> start;
    };
    const std::vector<Server> servers = {
        {"vsftpd", FtpTestServer::VsftpdAvailable(), FtpTestServer::kVsftpdMissing,
         [](std::string* e) { return FtpTestServer::StartVsftpd(e); }},
        {"proftpd", FtpTestServer::ProftpdAvailable(), FtpTestServer::kProftpdMissing,
         [](std::string* e) { return FtpTestServer::StartProftpd(e); }},
        {"pure-ftpd", FtpTestServer::PureFtpdAvailable(), FtpTestServer::kPureFtpdMissing,
         [](std::string* e) { return FtpTestServer::StartPureFtpd(e); }},
    };
    for (const Server& s : servers) {
        SCOPED_TRACE(s.name);
        REQUIRE_REAL_PEER(s.available, s.missing);
        std::string error;
        auto server = s.start(&error);
        ASSERT_TRUE(server) << error;
        // The file has to exist before the discovery, which needs at least one entry line to
        // recognise the style. It is also the name searched for in the final listing.
        std::ofstream(server->Root() + "/alpha.txt") << "alpha";
        ::mkdir((server->Root() + "/sub").c_str(), 0755);
        auto site = ftpSite(*server);
        site->isPassive(1);
        auto op = operation(site);
        ASSERT_TRUE(op->ftpTargetHandle()) << op->errorString();
        EXPECT_EQ(op->remoteTest(), TYRetCode::Done) << op->errorString();
        // Runs after remoteTest, which has set the home folder that is listed below.
        EXPECT_EQ(op->findListCommand(), 1) << op->errorString();
        EXPECT_EQ(site->ftpStyle(), TYFTPStyle::FTPStyleUnix);
        EXPECT_EQ(site->dirCommand(), "LIST");
        // The width depends on the server's padding, so it is only required to be found at all.
        EXPECT_GT(site->ownerNameLength(), 0);
        // The discovered command lists the home folder with its entries.
        platform::Data data;
        ASSERT_EQ(op->loadDir(site->homePath(), site->dirCommand(), &data), 1) << op->errorString();
        EXPECT_NE(text(data).find("alpha.txt"), std::string::npos) << text(data);
        op->releaseHandle();
    }
}

TEST_F(RecognitionTest, ListDiscoveryOnCannedListings) {
    REQUIRE_SCRIPTED();
    using S = TYFTPStyle;
    struct Case {
        const char* what;
        // A LIST command that has no entry here produces an empty listing, which is how the cases
        // make the search go on to the next option string.
        std::vector<std::pair<std::string, std::string>> texts;   // LIST line -> data
        // Left empty where the SYST reply plays no part; remoteTest is then not run.
        std::string syst;
        // 1 means that the search is settled, which includes an empty folder whose style stays
        // unknown; 2 means that a listing came but could not be used.
        int result;
        TYFTPStyle style;
        std::string command;
        int hasTotal;
    };
    const std::string unix = "-rw-r--r--   1 ann      staff        512 Jan  1 12:00 a.txt\r\n";
    // The samples differ in the detail that decides the style: a missing group column, a lone "-"
    // as owner and group, bracketed NetWare rights, or a folder in VMS notation. In the VMS cases
    // the SYST reply counts as well, since the last of them begins with an ordinary Unix mode.
    const std::vector<Case> cases = {
        {"DOS at the first command",
         {{"LIST", "01-02-03  04:05PM       <DIR>          Docs\r\n"}},
         "",
         1,
         S::FTPStyleDOS,
         "LIST",
         0},
        {"Unix with a total line", {{"LIST", "total 4\r\n" + unix}}, "", 1, S::FTPStyleUnix, "LIST", 1},
        {"nothing from LIST, then -l", {{"LIST -l", unix}}, "", 1, S::FTPStyleUnix, "LIST -l", 0},
        {"only the fourth option string", {{"LIST -LIST", unix}}, "", 1, S::FTPStyleUnix, "LIST -LIST", 0},
        {"no group column",
         {{"LIST", "-rw-r--r--   1 ann        512 Jan  1 12:00 a.txt\r\n"}},
         "",
         1,
         S::FTPStyleUnixNoGroup,
         "LIST",
         0},
        {"owner and group '-'",
         {{"LIST", "-rw-r--r--   1 - - 512 Jan  1 12:00 a.txt\r\n"}},
         "",
         1,
         S::FTPStyleUnix,
         "LIST",
         0},
        {"NetWare lines",
         {{"LIST", "total 0\r\nd [RWCEAFMS] ann                  512 Jan 01 12:00 docs\r\n"}},
         "",
         2,
         S::FTPStyleUnknown,
         "",
         1},
        {"fixed columns",
         {{"LIST", "README   TXT       ann grp 10 01/02/03  04:05:06 RWED x\r\n"
                   "MORE     DAT       ann grp 3 01/02/03  04:05:06 RWED x\r\n"}},
         "",
         1,
         S::FTPStyleFixedColumns,
         "LIST",
         0},
        {"VMS .DIR; with protections",
         {{"LIST", "\r\nDirectory DISK$USER:[ANN]\r\n\r\nSUB.DIR;1   1/3  1-JAN-2003 12:00 [ANN] (RWE,RWE,RE,E)\r\n"}},
         "215 VMS",
         1,
         S::FTPStyleVMSDir,
         "LIST",
         0},
        {"VMS entries named with their device and folder",
         {{"LIST", "DISK$USER:[ANN]A.TXT;1  1  1-JAN-2003\r\n"}},
         "215 VMS",
         1,
         S::FTPStyleVMSDir,
         "LIST",
         0},
        {"VMS other",
         {{"LIST", "-rw-r--r--   1 ann staff 5 Jan  1 12:00 DISK:[ANN]\r\n"}},
         "215 VMS",
         1,
         S::FTPStyleVMSOther,
         "LIST",
         0},
        // An empty folder: it lists as empty; the style is left to a later load.
        {"nothing any command lists", {}, "", 1, S::FTPStyleUnknown, "", 0},
        {"one byte", {{"LIST", "x"}}, "", 2, S::FTPStyleUnknown, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string map = "{";
        // The map holds just the opening brace before the first pair, so the separator is added
        // from the second pair on. A case without texts gives "{}".
        for (const auto& [line, data] : c.texts) map += (map.size() > 1 ? ", " : "") + json(line) + ": " + json(data);
        map += "}";
        std::string keys = R"("list_texts": )" + map;
        // The canned SYST reply is added only where the case has one; otherwise the server gives
        // its own.
        if (!c.syst.empty()) keys += R"(, "replies": {"SYST": )" + json(c.syst) + "}";
        auto server = brimfile::Scripted(keys);
        ASSERT_TRUE(server);
        auto site = ftpSite(*server);
        site->isPassive(1);
        auto op = operation(site);
        ASSERT_TRUE(op->ftpTargetHandle());
        // This must come before the search: it records the vendor from SYST, and the VMS forms are
        // looked for on that basis.
        if (!c.syst.empty()) {
            EXPECT_EQ(op->remoteTest(), TYRetCode::Done);
        }
        EXPECT_EQ(op->findListCommand(), c.result) << op->errorString();
        EXPECT_EQ(site->ftpStyle(), c.style);
        EXPECT_EQ(site->dirCommand(), c.command);
        // After result 2 the flag is not compared, so the value in such a row has no effect.
        if (c.result == 1) {
            EXPECT_EQ(site->hasTotal(), c.hasTotal);
        }
        if (c.style == S::FTPStyleVMSDir) {
            EXPECT_EQ(site->homePath(), "/");   // the device of the PWD reply, never the reply's code
        }
        op->releaseHandle();
    }
}

// The width is measured on a single listed line, so that later lines can be split at the same
// place even if an owner's name contains blanks or fills its column.
TEST_F(RecognitionTest, OwnerColumnWidthFromTheTrialLine) {
    REQUIRE_SCRIPTED();
    // In the raw literal the \r\n stays as typed and becomes a real line end when the server reads
    // its JSON settings.
    auto server = brimfile::Scripted(
        R"("list_texts": {"LIST": "drwxr-xr-x   2 ann      staff        512 Jan  1 12:00 src\r\n"})");
    ASSERT_TRUE(server);
    auto site = ftpSite(*server);
    site->isPassive(1);
    auto op = operation(site);
    // No connection is opened beforehand; the search gets one itself, and releaseHandle gives it
    // back.
    EXPECT_EQ(op->findListCommand(), 1);
    // From just after the link count to the group: " ann      ".
    EXPECT_EQ(site->ownerNameLength(), 10);
    op->releaseHandle();
}

// The last argument chooses the way: 1 goes to the root and changes one component at a time, 0
// sends the whole path in one CWD. The result is 1 when the folder was reached and 2 when the
// server refused.
TEST_F(RecognitionTest, ChangingFoldersStepByStep) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    // Both levels must exist, because stepping enters Users before ann; nobody is left out so that
    // its last step fails.
    std::filesystem::create_directories(server->Root() + "/Users/ann");
    auto site = ftpSite(*server);
    auto op = operation(site);
    auto handle = op->ftpTargetHandle();
    EXPECT_EQ(op->cdToDir("/Users/ann", handle, 1), 1);
    // Starts from the root again instead of from the folder reached before, so the refusal comes
    // at the second component, after CWD Users has succeeded.
    EXPECT_EQ(op->cdToDir("/Users/nobody", handle, 1), 2);
    EXPECT_EQ(op->cdToDir("/Users/ann", handle, 0), 1);
    EXPECT_EQ(op->cdToDir("/missing", handle, 0), 2);
    // The root has no components to step through, so a single CWD / without a PWD is expected even
    // in stepping mode.
    EXPECT_EQ(op->cdToDir("/", handle, 1), 1);
    op->releaseHandle();
    site->unload();
    server->Stop();
    auto commands = server->ReceivedCommands();
    // Skips the log-in commands, whose number does not matter here. From this point on the
    // comparison is exact, so an extra or repeated command fails the test.
    const auto first = std::find(commands.begin(), commands.end(), "CWD /");
    ASSERT_NE(first, commands.end());
    EXPECT_EQ(std::vector<std::string>(first, commands.end()),
              (std::vector<std::string>{"CWD /", "PWD", "CWD Users", "CWD ann", "CWD /", "PWD", "CWD Users",
                                        "CWD nobody", "CWD /Users/ann", "CWD /missing", "CWD /"}));
}

}   // namespace
}   // namespace ftpconntest

namespace ftpconntest {
namespace {

// Runs the whole test through executeThreadCommand, the way an operation is started, instead of
// calling its parts as the tests above do.
TEST_F(RecognitionTest, ServerTestAsTheOpeningOperation) {
    REQUIRE_VSFTPD();
    REQUIRE_SCRIPTED();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    auto site = ftpSite(*server);
    auto op = platform::make<TYFTPOperation>();
    op->connectionObject(site);
    // The operation is made by hand here, so it has to be added to the fixture's list itself.
    operations.push_back(op);
    Ref<platform::Object> out;
    EXPECT_EQ(op->executeThreadCommand("", TYOpCode::FTPServerTest, nullptr, &out), TYRetCode::Done);
    // An empty text is the answer for success; a failure puts the message for the user in the same
    // place.
    EXPECT_EQ(platform::unbox(out).asString(), "");
    EXPECT_EQ(site->homePath(), server->Home());   // an absolute home below the root
    EXPECT_EQ(site->homeOnly(), 0);
    EXPECT_EQ(op->targetHandle(), nullptr);   // given back to the site's pool
    // The connection is kept for the next operation instead of being closed.
    EXPECT_EQ(site->fileHandles()->objectCount(), 1);

    // A refused log-in: the error text comes back for the log-in panel.
    auto scripted = brimfile::Scripted("");
    ASSERT_TRUE(scripted);
    // The user exists and the password is wrong, so the connection succeeds and the refusal comes
    // from the log-in itself.
    auto refused = ftpSite(scripted->Port(), scripted->User(), "wrong");
    auto failing = platform::make<TYFTPOperation>();
    failing->connectionObject(refused);
    operations.push_back(failing);
    EXPECT_EQ(failing->executeThreadCommand("", TYOpCode::FTPServerTest, nullptr, &out), TYRetCode::ErrorText);
    // 530 is the FTP reply code for "not logged in"; finding it shows that the server's own reply
    // reaches the user.
    EXPECT_NE(platform::unbox(out).asString().find("530"), std::string::npos) << platform::unbox(out).asString();
}

}   // namespace
}   // namespace ftpconntest

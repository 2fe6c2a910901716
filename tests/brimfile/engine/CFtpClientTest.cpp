// The command engine against real servers on loopback: starting commands,
// refusals while one runs, the stored command and its re-run, questions and
// their answers, log-in and the single commands.
#include "EngineWindow.h"
#include "support/FtpTestServer.h"

#include "brimfile/engine/CFtpClient.h"
#include "brimfile/engine/CMacFS.h"

#include "platform/core/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace brimfile {

namespace {

// A client whose worker state a test looks at after the command.
class InspectedClient : public CFtpClient {
public:
    using CFtpConnection::fLoggingIn;
};

// --- the state machine -------------------------------------------------------

TEST(CFtpClientCommands, ARunningCommandRefusesAnotherAndKeepsItsParameters) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    CFtpClient client;
    EngineWindow window(client);
    ASSERT_EQ(window.Run(cmd::CONN{server->Address().c_str()}), FtpNoErr);
    EXPECT_TRUE(client.Connected());

    // The log-in waits on the missing user name; meanwhile nothing else starts.
    ASSERT_TRUE(window.Start(cmd::LOGN{"", server->Password().c_str(), ""}));
    // Starts false, so the check after Wait also fails when the question does not arrive and the
    // handler does not run.
    bool refused = false;
    // The handler runs while LOGN is held up by its question. DoCommand must return false there
    // and leave the running command as it was; a CWD that got stored would replace the parameters
    // the log-in still needs.
    window.fOnQuestion = [&](const Question& q) {
        EXPECT_EQ(q.code, FtpUserNameErr);
        EXPECT_EQ(q.buttons, kBtnOK | kBtnCancel);
        EXPECT_TRUE(q.IsLoginPrompt());
        refused = !client.DoCommand(cmd::CWD{"/elsewhere"});
        EXPECT_EQ(client.RunningCommand(), cmdLOGN);
    };
    // The handler and this answer are both set after Start, so the test relies on questions being
    // delivered during Wait. Setting them after Wait would be too late.
    window.fUserAnswer = server->User();
    ASSERT_TRUE(window.Wait());
    EXPECT_TRUE(refused);
    EXPECT_EQ(client.Error(), FtpNoErr);
    EXPECT_EQ(client.CurrentDir(), "/");
    EXPECT_TRUE(client.CommandFinished());
    // cmd::NONE starts nothing and is accepted.
    EXPECT_TRUE(client.DoCommand(cmd::NONE{}));
    // Accepting cmd::NONE must not mark a command as running, or the next real command would be
    // refused.
    EXPECT_TRUE(client.CommandFinished());
}

TEST(CFtpClientCommands, AFailedDownloadRunsAgainAfterReconnecting) {
    REQUIRE_SCRIPTED();
    REQUIRE_VSFTPD();
    // The first server drops the connection at the download; the second
    // one serves the same file.
    auto broken = Scripted(R"("replies": {"RETR": "421 Service not available, closing control connection."})");
    auto good = Vsftpd();
    ASSERT_TRUE(broken && good);
    // Both servers hold the same 50000 bytes, so the list entry taken from the first one, size
    // included, still describes the file on the second.
    const std::string content = BinaryBytes(50000);
    WriteLocalFile(broken->Root() + "/data.bin", content);
    WriteLocalFile(good->Root() + "/data.bin", content);
    // One local folder serves both runs, because the kept command carries its destination along
    // with its list.
    const std::string local = broken->Scratch();

    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*broken));
    auto items = Entries(window, client, {"data.bin"});
    // Without this entry the download would have nothing to fetch, and the run after reconnecting
    // would prove nothing.
    ASSERT_EQ(items.size(), 1u);
    cmd::GET download = DownloadCommand(local, items);
    EXPECT_EQ(window.Run(download), FtpClosedErr);
    // The 421 comes instead of the transfer, so no empty or partial local file may be left behind.
    // Such a file would also make the second run ask whether to replace it.
    EXPECT_FALSE(LocalExists(local + "/data.bin"));

    // The window keeps the command as it ran, typed, reconnects and logs
    // in, then runs it again.
    const Command kept = client.LastCommand();
    // get_if gives null when the variant holds another command, so the pointer is checked before
    // it is used. The command itself was copied before Disconnect, CONN and LOGN, so what those
    // store cannot change it.
    const auto* get = std::get_if<cmd::GET>(&kept);
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->type, kTransferBinary);
    EXPECT_EQ(get->list.Count(), download.list.Count());
    client.Disconnect();
    ASSERT_EQ(window.Run(cmd::CONN{good->Address().c_str()}), FtpNoErr);
    ASSERT_EQ(window.Run(cmd::LOGN{good->User().c_str(), good->Password().c_str(), ""}), FtpNoErr);

    // Start takes the command as the variant it was kept in, without the caller knowing which one
    // it is. Start and Wait are used apart here so that RunningCommand can be checked before the
    // results are.
    ASSERT_TRUE(window.Start(kept));
    EXPECT_EQ(client.RunningCommand(), cmdGET);
    ASSERT_TRUE(window.Wait());
    EXPECT_EQ(client.Error(), FtpNoErr) << client.ErrorName().c_str();
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print 50000 binary bytes.
    EXPECT_TRUE(ReadLocalFile(local + "/data.bin") == content);
}

TEST(CFtpClientCommands, WhileACommandRunsTheResultsAreThoseOfTheLastOne) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    // The same name exists on both sides with different content. The local copy brings up the
    // FtpFileExistErr question, and its text shows at the end whether it was replaced.
    WriteLocalFile(server->Root() + "/a.txt", "new");
    WriteLocalFile(server->Scratch() + "/a.txt", "old");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    cmd::GET download = DownloadCommand(server->Scratch(), Entries(window, client, {"a.txt"}));
    // The starting point for the check in the handler below: the folder is known here and has to
    // read as empty once the download is running.
    EXPECT_EQ(client.CurrentDir(), server->Home().c_str());
    bool asked = false;
    window.fOnQuestion = [&](const Question& q) {
        // Other questions can come during a download, such as the FtpSetSize notice, and they must
        // not count as the one awaited.
        if (q.code != FtpFileExistErr) return;
        asked = true;
        // The listing stays that of the last cmd::LIST; the error and the
        // result text were cleared when the download started.
        CFileInfoList shown = client.FileList();
        FileInfoRef entry;
        bool listed = false;
        // The loop has no step of its own: Get moves i on to the next entry and returns false
        // after the last one.
        for (int i = 0; shown.Get(entry, i);) listed = listed || entry->name == "a.txt";
        EXPECT_TRUE(listed);
        EXPECT_EQ(client.Error(), FtpNoErr);
        EXPECT_EQ(client.CurrentDir(), "");
        EXPECT_EQ(client.RunningCommand(), cmdGET);
        EXPECT_EQ(client.ServerName(), "127.0.0.1");
    };
    // Answering No keeps the local file, and the command still ends with FtpNoErr: a file skipped
    // by the user is no failure.
    window.fAnswer = [](const Question&) { return kBtnNo; };
    ASSERT_EQ(window.Run(download), FtpNoErr);
    EXPECT_TRUE(asked);
    EXPECT_EQ(ReadLocalFile(server->Scratch() + "/a.txt"), "old");
}

TEST(CFtpClientCommands, DisconnectAnswersAPendingQuestionAndWaitsForTheEnd) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    WriteLocalFile(server->Root() + "/a.txt", "new");
    WriteLocalFile(server->Scratch() + "/a.txt", "old");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    cmd::GET download = DownloadCommand(server->Scratch(), Entries(window, client, {"a.txt"}));
    ASSERT_TRUE(window.Start(download));
    bool disconnected = false;
    // Disconnect is called while the worker is waiting for this very question. It has to answer
    // the question itself before it waits for the worker, or the two would wait for each other for
    // good. When it returns, the command must already have ended.
    window.fOnQuestion = [&](const Question& q) {
        if (q.code != FtpFileExistErr) return;
        EXPECT_EQ(q.text, "a.txt");
        EXPECT_EQ(q.buttons, kBtnOK | kBtnCancel | kBtnNo);
        client.Disconnect();
        disconnected = true;
        EXPECT_TRUE(client.CommandFinished());
        EXPECT_FALSE(client.Connected());
    };
    ASSERT_TRUE(window.Wait());
    EXPECT_TRUE(disconnected);
    // The answer Disconnect gives must not count as consent to replace the file.
    EXPECT_EQ(ReadLocalFile(server->Scratch() + "/a.txt"), "old");
}

TEST(CFtpClientCommands, TimeSpentOnAQuestionDoesNotLowerTheRate) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    WriteLocalFile(server->Root() + "/one.bin", BinaryBytes(30000));
    WriteLocalFile(server->Root() + "/two.bin", BinaryBytes(20000, 2));
    // Only two.bin exists locally, so exactly one existence question is expected.
    WriteLocalFile(server->Scratch() + "/two.bin", "old");
    platform::VirtualClock clock;
    CFtpClient client;
    client.fPassive = true;
    // Set before the first command, so the transfer is timed by a clock that moves only when the
    // test calls advance.
    client.SetClock(&clock);
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    cmd::GET download = DownloadCommand(server->Scratch(), Entries(window, client, {"one.bin", "two.bin"}));
    // The user takes 100 s to answer the existence question.
    window.fOnQuestion = [&](const Question& q) {
        if (q.code == FtpFileExistErr) clock.advance(100);
    };
    // OK replaces the file, so both are transferred: 30000 + 20000 = 50000 bytes. If the 100 s
    // pause counted as transfer time, the rate would come out near 50000 / 100 = 500.
    window.fAnswer = [](const Question&) { return kBtnOK; };
    ASSERT_EQ(window.Run(download), FtpNoErr);
    EXPECT_EQ(window.CountOf(FtpFileExistErr), 1u);
    // No real second counts on the virtual clock: the rate is the bytes of
    // the first whole second, not a hundredth of them.
    EXPECT_EQ(client.Rate(), 50000u);
    ASSERT_FALSE(window.fProgress.empty());
    EXPECT_EQ(window.fProgress.back().percent, 100u);
}

TEST(CFtpClientCommands, AStartedSuspendedDownloadWaitsForStart) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    WriteLocalFile(server->Root() + "/a.bin", BinaryBytes(1000));
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    cmd::GET download = DownloadCommand(server->Scratch(), Entries(window, client, {"a.bin"}));
    // The second argument starts the command suspended. The size notice still arrives in that
    // state, which gives the handler below its chance to call Start; without that call the
    // download would not go on and Wait would fail.
    ASSERT_TRUE(client.DoCommand(download, true));
    // Released once the size notice has been answered.
    window.fOnQuestion = [&](const Question& q) {
        if (q.code == FtpSetSize) client.Start();
    };
    ASSERT_TRUE(window.Wait());
    EXPECT_EQ(client.Error(), FtpNoErr);
    EXPECT_EQ(ReadLocalFile(server->Scratch() + "/a.bin").size(), 1000u);
}

// --- log-in ------------------------------------------------------------------

TEST(CFtpClientLogin, MissingUserPasswordAndAccountAreAskedFor) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("account": "dept-7")");
    ASSERT_TRUE(server);
    CFtpClient client;
    EngineWindow window(client);
    ASSERT_EQ(window.Run(cmd::CONN{server->Address().c_str()}), FtpNoErr);
    window.fUserAnswer = server->User();
    window.fPasswordAnswer = server->Password();
    window.fAccountAnswer = "dept-7";
    // All three fields are empty, so the log-in has to ask for each value when its turn comes:
    // user, password, then the account this server wants.
    ASSERT_EQ(window.Run(cmd::LOGN{}), FtpNoErr) << client.Reply().Message();
    ASSERT_EQ(window.fQuestions.size(), 3u);
    EXPECT_EQ(window.fQuestions[0].code, FtpUserNameErr);
    EXPECT_EQ(window.fQuestions[1].code, FtpUserPassErr);
    EXPECT_EQ(window.fQuestions[2].code, FtpUserAcctErr);
    EXPECT_EQ(client.CurrentDir(), "/");
    auto commands = server->ReceivedCommands();
    EXPECT_TRUE(Contains(commands, "USER test"));
    EXPECT_TRUE(Contains(commands, "ACCT dept-7"));
    // After the credentials the log-in goes on to ask for the system type and the folder. The PWD
    // reply is where the CurrentDir checked above comes from.
    EXPECT_TRUE(Contains(commands, "SYST"));
    EXPECT_TRUE(Contains(commands, "PWD"));
}

TEST(CFtpClientLogin, ACancelledPromptEndsTheLogIn) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    InspectedClient client;
    EngineWindow window(client);
    ASSERT_EQ(window.Run(cmd::CONN{server->Address().c_str()}), FtpNoErr);
    window.fCancelLogin = true;
    // The user name is given and the password is not, so the cancelled prompt is the one for the
    // password, and its code becomes the error of the command.
    EXPECT_EQ(window.Run(cmd::LOGN{server->User().c_str(), "", ""}), FtpUserPassErr);
    EXPECT_FALSE(Contains(server->ReceivedCommands(), "PASS"));
    // The flag has to be cleared on the way out of a failed log-in too, not just after a good one.
    EXPECT_FALSE(client.fLoggingIn);
}

TEST(CFtpClientLogin, RepliesDecideWhatIsSent) {
    REQUIRE_SCRIPTED();
    struct Case {
        const char* keys;
        BrimfileError error;
        // Tells the two refusals apart: both end in FtpReplyErr, but after a refused USER the
        // password must not go out at all.
        bool passSent;
    } cases[] = {
        // USER accepted at once: no PASS.
        {R"("replies": {"USER": "230 Welcome."})", FtpNoErr, false},
        // A refused password.
        {R"("replies": {"PASS": "530 Login incorrect."})", FtpReplyErr, true},
        // A refused user.
        {R"("replies": {"USER": "530 Not here."})", FtpReplyErr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        auto server = Scripted(c.keys);
        ASSERT_TRUE(server);
        CFtpClient client;
        EngineWindow window(client);
        ASSERT_EQ(window.Run(cmd::CONN{server->Address().c_str()}), FtpNoErr);
        EXPECT_EQ(window.Run(cmd::LOGN{server->User().c_str(), "whatever", ""}), c.error);
        // A refusal by the server ends the command; it does not turn into a new prompt for the
        // user.
        EXPECT_TRUE(window.fQuestions.empty());
        auto commands = server->ReceivedCommands();
        EXPECT_EQ(Contains(commands, "PASS whatever"), c.passSent);
    }
}

TEST(CFtpClientLogin, ARefusedGreetingLeavesNoConnection) {
    REQUIRE_SCRIPTED();
    struct Case {
        const char* banner;
        BrimfileError error;
    } cases[] = {
        {"421 Too many users.", FtpClosedErr},
        {"500 Go away.", FtpReplyErr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banner);
        // The banner is pasted between the quotes of a JSON string, so a case with a quote or
        // backslash in it would need escaping.
        auto server = Scripted(std::string(R"("banner": ")") + c.banner + "\"");
        ASSERT_TRUE(server);
        CFtpClient client;
        EngineWindow window(client);
        EXPECT_EQ(window.Run(cmd::CONN{server->Address().c_str()}), c.error);
        // The socket did connect and the greeting was read, so the client has to close it again
        // itself.
        EXPECT_FALSE(client.Connected());
    }
}

// --- single commands ---------------------------------------------------------

TEST(CFtpClientSingle, FolderCommandsAgainstVsftpd) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    // Home() is the folder as the server names it, and Root() reaches the same folder on the local
    // disk. Replies are compared with the first, files are checked through the second.
    EXPECT_EQ(client.CurrentDir(), server->Home().c_str());

    ASSERT_EQ(window.Run(cmd::MKD{"made"}), FtpNoErr);
    ASSERT_EQ(window.Run(cmd::CWD{"made"}), FtpNoErr);
    // CWD and CDUP are each followed by a PWD before the folder is compared, so the path checked
    // is the one the server reports.
    ASSERT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
    EXPECT_EQ(client.CurrentDir(), (server->Home() + "/made").c_str());
    ASSERT_EQ(window.Run(cmd::CDUP{}), FtpNoErr);
    ASSERT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
    EXPECT_EQ(client.CurrentDir(), server->Home().c_str());

    ASSERT_EQ(window.Run(cmd::REN{"made", "renamed"}), FtpNoErr);
    EXPECT_TRUE(IsFolder(server->Root() + "/renamed"));

    // A folder that isn't there: the server's reply is the error text.
    EXPECT_EQ(window.Run(cmd::CWD{"nowhere"}), FtpReplyErr);
    EXPECT_EQ(client.Reply().fClass, 5);
    // Checked for being non-empty first, since two empty texts would pass the comparison that
    // follows.
    EXPECT_STRNE(client.ErrorName().c_str(), "");
    EXPECT_EQ(client.ErrorName(), client.Reply().Message());
    EXPECT_EQ(window.Run(cmd::CDIFDIR{"nowhere"}), FtpReplyErr);
    // A good reply here shows that the refused commands before it left the session usable.
    EXPECT_EQ(window.Run(cmd::NOOP{}), FtpNoErr);
    // vsftpd keeps its mask from anonymous users: a refusal of class 5.
    EXPECT_EQ(window.Run(cmd::GDEFP{}), FtpReplyErr);
    EXPECT_EQ(client.Reply().fClass, 5);
}

TEST(CFtpClientSingle, RepliesWithoutAFolderOrRefusingARename) {
    REQUIRE_SCRIPTED();
    // The PWD reply has a success code but no quoted path, so the code alone must not pass for a
    // known folder.
    auto server = Scripted(R"("replies": {"PWD": "257 no quotes here", "RNTO": "553 Not allowed."})");
    ASSERT_TRUE(server);
    WriteLocalFile(server->Root() + "/old.txt", "x");
    CFtpClient client;
    EngineWindow window(client);
    // The log-in succeeds in spite of the useless PWD reply and leaves the folder empty; the same
    // reply to an explicit PWD command is an error.
    ASSERT_TRUE(window.LogIn(*server));
    EXPECT_EQ(client.CurrentDir(), "");
    EXPECT_EQ(window.Run(cmd::PWD{}), FtpReplyErr);

    // Refused at RNTO: tried once more with the name's decomposed form.
    EXPECT_EQ(window.Run(cmd::REN{"old.txt", "caf\xC3\xA9.txt"}), FtpReplyErr);   // e acute, composed
    auto commands = server->ReceivedCommands();
    auto rnto =
        std::count_if(commands.begin(), commands.end(), [](const std::string& c) { return c.rfind("RNTO ", 0) == 0; });
    // One RNTO carries the composed letter, bytes C3 A9, and the other a plain e followed by the
    // combining accent CC 81. The second refusal is final.
    EXPECT_EQ(rnto, 2);
    EXPECT_TRUE(Contains(commands, "RNTO cafe\xCC\x81.txt"));
}

TEST(CFtpClientSingle, IsRootDirKnowsDriveRootsOnlyForDosAndUnknownServers) {
    CFtpClient client;
    // No server has been seen yet, so the type is unknown and both kinds of root count. A drive
    // without its backslash does not.
    EXPECT_TRUE(client.IsRootDir("/"));
    EXPECT_TRUE(client.IsRootDir("C:\\"));
    EXPECT_FALSE(client.IsRootDir("C:"));
    EXPECT_FALSE(client.IsRootDir("/pub"));
    CFileInfoList list;
    // Decoding a listing line also settles the server type. This one has the UNIX form, after
    // which a drive root is no longer taken for a root.
    ASSERT_TRUE(client.DecodeLine("drwxr-xr-x 2 u g 512 Jan 5 2003 pub", list));
    EXPECT_EQ(client.ServerType(), kServerUNIX);
    EXPECT_FALSE(client.IsRootDir("C:\\"));
}

}   // namespace

}   // namespace brimfile

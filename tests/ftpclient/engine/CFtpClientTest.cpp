// The command engine against real servers on loopback: starting commands,
// refusals while one runs, the stored command and its re-run, questions and
// their answers, log-in and the single commands.
#include "EngineWindow.h"
#include "FtpTestServer.h"

#include "ftpclient/engine/CFtpClient.h"
#include "ftpclient/engine/CMacFS.h"

#include "platform/core/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace brimfile {

namespace {

// --- the state machine -------------------------------------------------------

TEST(CFtpClientCommands, ARunningCommandRefusesAnotherAndKeepsItsParameters) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    CFtpClient client;
    // The window works on the client it is given, so it is declared after it and goes away first.
    // Every test here that uses both keeps this order.
    EngineWindow window(client);
    YString address(server->Address().c_str());
    ASSERT_EQ(window.Run(cmdCONN, &address), FtpNoErr);
    EXPECT_TRUE(client.Connected());

    // The log-in waits on the missing user name; meanwhile nothing else starts.
    YString empty, password(server->Password().c_str());
    // The order is fixed: user, password, account. An empty string stands for a missing value, so
    // only the user name is asked for here.
    const YString* texts[3] = {&empty, &password, &empty};
    // Start returns while the log-in is still running, and Wait carries it to its end. The hook
    // and the answer set in between are therefore in place when the question comes.
    ASSERT_TRUE(window.Start(cmdLOGN, texts));
    bool refused = false;
    window.onQuestion = [&](const EngineWindow::Question& q) {
        EXPECT_EQ(q.code, FtpUserNameErr);
        EXPECT_EQ(q.buttons, kBtnOK | kBtnCancel);
        YString folder("/elsewhere");
        refused = !client.DoCommand(cmdCWD, &folder);
        // The refused call must leave the running command as it was. The current folder checked
        // after the log-in shows the same for the parameters: it is "/", not "/elsewhere".
        EXPECT_EQ(client.fCommand.Get(), cmdLOGN);
    };
    window.userAnswer = server->User();
    ASSERT_TRUE(window.Wait());
    EXPECT_TRUE(refused);
    EXPECT_EQ(client.fError, FtpNoErr);
    EXPECT_EQ(client.fCurrentDir, "/");
    EXPECT_TRUE(client.CommandFinished());
    // cmdNONE starts nothing and is accepted.
    EXPECT_TRUE(client.DoCommand(cmdNONE, nullptr));
    // Still finished, so cmdNONE has not left the engine waiting for a command that will never
    // end.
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
    // Both servers hold the same bytes under the same name, so the list built from the first
    // server's entries also fits the second.
    const std::string content = BinaryBytes(50000);
    WriteLocalFile(broken->Root() + "/data.bin", content);
    WriteLocalFile(good->Root() + "/data.bin", content);
    const std::string local = broken->Scratch();

    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*broken));
    auto items = Entries(window, client, {"data.bin"});
    ASSERT_EQ(items.size(), 1u);
    CFileInfoList list = DownloadList(local, items);
    // A 421 reply counts as a lost connection, not as a plain refusal, which would be FtpReplyErr.
    EXPECT_EQ(window.Run(cmdGET, &list), FtpClosedErr);
    EXPECT_FALSE(LocalExists(local + "/data.bin"));
    // The engine remembers the failed command by itself. StoreCommandParams below is what must
    // come before the reconnect for the command to be run again.
    EXPECT_EQ(client.GetStoredCommand(), cmdGET);

    // The window keeps the command, reconnects and logs in, then re-runs it.
    client.StoreCommandParams();
    EXPECT_TRUE(client.IsStoredCmdToDo());
    client.Disconnect();
    YString address(good->Address().c_str());
    ASSERT_EQ(window.Run(cmdCONN, &address), FtpNoErr);
    // Connecting and logging in are commands too, but they must not take the place of the stored
    // one. This is checked after each of them, since a lost cmdGET would leave the re-run with
    // nothing to do.
    EXPECT_EQ(client.GetStoredCommand(), cmdGET);
    YString user(good->User().c_str()), password(good->Password().c_str()), account;
    const YString* texts[3] = {&user, &password, &account};
    ASSERT_EQ(window.Run(cmdLOGN, texts), FtpNoErr);
    EXPECT_EQ(client.GetStoredCommand(), cmdGET);
    EXPECT_TRUE(client.IsStoredCmdToDo());

    // cmdRERUN takes no parameters, as they come from the stored command. It is started without
    // waiting so that fCommand can be read during the run: it shows cmdGET, not cmdRERUN.
    ASSERT_TRUE(window.Start(cmdRERUN));
    EXPECT_EQ(client.fCommand.Get(), cmdGET);
    ASSERT_TRUE(window.Wait());
    EXPECT_EQ(client.fError, FtpNoErr) << client.ErrorName();
    EXPECT_FALSE(client.IsStoredCmdToDo());
    // Compared inside EXPECT_TRUE so that a mismatch does not print 50000 bytes of binary data
    // twice.
    EXPECT_TRUE(ReadLocalFile(local + "/data.bin") == content);
}

// The two copies of a.txt differ in content, so the local file tells at the end whether the
// download replaced it. Disconnect is called from inside the question hook, while the command
// still waits for its answer.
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
    CFileInfoList list = DownloadList(server->Scratch(), Entries(window, client, {"a.txt"}));
    ASSERT_TRUE(window.Start(cmdGET, &list));
    bool disconnected = false;
    window.onQuestion = [&](const EngineWindow::Question& q) {
        // Other notices pass through the same hook, such as the one for the size, and must not
        // trigger the disconnect.
        if (q.code != FtpFileExistErr)
            return;
        EXPECT_EQ(q.text, "a.txt");
        EXPECT_EQ(q.buttons, kBtnOK | kBtnCancel | kBtnNo);
        // The command cannot end before its question is answered, and the hook cannot return
        // before Disconnect does. Disconnect therefore has to answer the question itself; only
        // waiting for the command would block both for good. The checks that follow need the
        // command to be over as soon as the call returns.
        client.Disconnect();
        disconnected = true;
        EXPECT_TRUE(client.CommandFinished());
        EXPECT_FALSE(client.Connected());
    };
    // Wait must also succeed when the command has already ended inside the hook.
    ASSERT_TRUE(window.Wait());
    EXPECT_TRUE(disconnected);
    EXPECT_EQ(ReadLocalFile(server->Scratch() + "/a.txt"), "old");
}

TEST(CFtpClientCommands, TimeSpentOnAQuestionDoesNotLowerTheRate) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    WriteLocalFile(server->Root() + "/one.bin", BinaryBytes(30000));
    WriteLocalFile(server->Root() + "/two.bin", BinaryBytes(20000, 2));
    // Only two.bin exists locally, so the existence question comes exactly once, between the two
    // files.
    WriteLocalFile(server->Scratch() + "/two.bin", "old");
    // The client gets a pointer to this clock, so the clock is declared first and outlives it.
    platform::VirtualClock clock;
    CFtpClient client;
    client.fPassive = true;
    client.SetClock(&clock);
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    CFileInfoList list = DownloadList(server->Scratch(), Entries(window, client, {"one.bin", "two.bin"}));
    // The user takes 100 s to answer the existence question.
    window.onQuestion = [&](const EngineWindow::Question& q) {
        if (q.code == FtpFileExistErr)
            clock.advance(100);
    };
    window.answer = [](const EngineWindow::Question&) { return kBtnOK; };
    // 30000 + 20000 bytes arrive while the clock moves only by the 100 s of the question. If that
    // time counted, the rate would be 50000 / 100 = 500 instead of 50000.
    ASSERT_EQ(window.Run(cmdGET, &list), FtpNoErr);
    EXPECT_EQ(window.CountOf(FtpFileExistErr), 1u);
    // No real second counts on the virtual clock: the rate is the bytes of
    // the first whole second, not a hundredth of them.
    EXPECT_EQ(client.fRate.Get(), 50000u);
    ASSERT_FALSE(window.progress.empty());
    // Only the low 16 bits are compared; the mask drops whatever the value carries above them.
    EXPECT_EQ(window.progress.back() & 0xFFFF, 100u);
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
    CFileInfoList list = DownloadList(server->Scratch(), Entries(window, client, {"a.bin"}));
    // The third argument starts the command suspended. The size notice still comes through in that
    // state, which gives the hook its chance to call Start; without that call the download would
    // not go on and Wait could not succeed.
    ASSERT_TRUE(client.DoCommand(cmdGET, &list, true));
    // Released once the size notice has been answered.
    window.onQuestion = [&](const EngineWindow::Question& q) {
        if (q.code == FtpSetSize)
            client.Start();
    };
    ASSERT_TRUE(window.Wait());
    EXPECT_EQ(client.fError, FtpNoErr);
    EXPECT_EQ(ReadLocalFile(server->Scratch() + "/a.bin").size(), 1000u);
}

// --- log-in ------------------------------------------------------------------

TEST(CFtpClientLogin, MissingUserPasswordAndAccountAreAskedFor) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("account": "dept-7")");
    ASSERT_TRUE(server);
    CFtpClient client;
    EngineWindow window(client);
    YString address(server->Address().c_str());
    ASSERT_EQ(window.Run(cmdCONN, &address), FtpNoErr);
    YString empty;
    // All three are empty, so each has to be asked for. The account is asked for only because this
    // server is set up to want one.
    const YString* texts[3] = {&empty, &empty, &empty};
    window.userAnswer = server->User();
    window.passwordAnswer = server->Password();
    window.accountAnswer = "dept-7";
    ASSERT_EQ(window.Run(cmdLOGN, texts), FtpNoErr) << client.fReply.Message();
    // An assertion that stops the test, because the next lines index the questions. Their order
    // follows the log-in: user, password, account.
    ASSERT_EQ(window.questions.size(), 3u);
    EXPECT_EQ(window.questions[0].code, FtpUserNameErr);
    EXPECT_EQ(window.questions[1].code, FtpUserPassErr);
    EXPECT_EQ(window.questions[2].code, FtpUserAcctErr);
    EXPECT_EQ(client.fCurrentDir, "/");
    auto commands = server->ReceivedCommands();
    EXPECT_TRUE(Contains(commands, "USER test"));
    EXPECT_TRUE(Contains(commands, "ACCT dept-7"));
    // The test never asks for SYST or PWD: the log-in sends them itself, and the PWD reply is
    // where the "/" above comes from.
    EXPECT_TRUE(Contains(commands, "SYST"));
    EXPECT_TRUE(Contains(commands, "PWD"));
}

TEST(CFtpClientLogin, ACancelledPromptEndsTheLogIn) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    CFtpClient client;
    EngineWindow window(client);
    YString address(server->Address().c_str());
    ASSERT_EQ(window.Run(cmdCONN, &address), FtpNoErr);
    // The user name is given, so the first prompt is the one for the password. Cancelling it ends
    // the command with that prompt's own code.
    YString user(server->User().c_str()), empty;
    const YString* texts[3] = {&user, &empty, &empty};
    window.cancelLogin = true;
    EXPECT_EQ(window.Run(cmdLOGN, texts), FtpUserPassErr);
    EXPECT_FALSE(Contains(server->ReceivedCommands(), "PASS"));
    // The flag must be cleared on the cancelled path as well, not just after a log-in that
    // succeeds.
    EXPECT_FALSE(client.fLoggingIn);
}

TEST(CFtpClientLogin, RepliesDecideWhatIsSent) {
    REQUIRE_SCRIPTED();
    // Each case replaces one server reply and states the resulting error and whether PASS went
    // out. The password is always supplied, so a missing PASS means that the reply to USER had
    // already settled the log-in.
    struct Case {
        const char* keys;
        std::uint32_t error;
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
        YString address(server->Address().c_str());
        ASSERT_EQ(window.Run(cmdCONN, &address), FtpNoErr);
        YString user(server->User().c_str()), password("whatever"), account;
        const YString* texts[3] = {&user, &password, &account};
        EXPECT_EQ(window.Run(cmdLOGN, texts), c.error);
        // A refusal ends the command with an error; the user is not asked for another name or
        // password.
        EXPECT_TRUE(window.questions.empty());
        auto commands = server->ReceivedCommands();
        EXPECT_EQ(Contains(commands, "PASS whatever"), c.passSent);
    }
}

TEST(CFtpClientLogin, ARefusedGreetingLeavesNoConnection) {
    REQUIRE_SCRIPTED();
    struct Case {
        const char* banner;
        std::uint32_t error;
    } cases[] = {
        {"421 Too many users.", FtpClosedErr},
        {"500 Go away.", FtpReplyErr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banner);
        // Puts together a setting such as "banner": "500 Go away." with its quotes. The text goes
        // in unescaped, so a banner in the table must not contain a quote or a backslash.
        auto server = Scripted(std::string(R"("banner": ")") + c.banner + "\"");
        ASSERT_TRUE(server);
        CFtpClient client;
        EngineWindow window(client);
        YString address(server->Address().c_str());
        // The reply code decides the error: 421 means the server is closing, any other refusal
        // here is a plain reply error. In both cases the client must not count as connected
        // afterwards.
        EXPECT_EQ(window.Run(cmdCONN, &address), c.error);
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
    EXPECT_EQ(client.fCurrentDir, server->Home().c_str());

    YString folder("made");
    ASSERT_EQ(window.Run(cmdMKD, &folder), FtpNoErr);
    ASSERT_EQ(window.Run(cmdCWD, &folder), FtpNoErr);
    // fCurrentDir is compared only after a cmdPWD, so the path is the one the server reports and
    // not one worked out from the name.
    ASSERT_EQ(window.Run(cmdPWD), FtpNoErr);
    EXPECT_EQ(client.fCurrentDir, (server->Home() + "/made").c_str());
    ASSERT_EQ(window.Run(cmdCDUP), FtpNoErr);
    ASSERT_EQ(window.Run(cmdPWD), FtpNoErr);
    EXPECT_EQ(client.fCurrentDir, server->Home().c_str());

    YString from("made"), to("renamed");
    const YString* names[2] = {&from, &to};
    // The names are relative, so this works only because cmdCDUP has gone back to the folder that
    // holds "made".
    ASSERT_EQ(window.Run(cmdREN, names), FtpNoErr);
    struct stat st;
    // Looked up on the disk through Root(), while the paths the server reports begin with Home().
    // The two must not be mixed up.
    EXPECT_EQ(::stat((server->Root() + "/renamed").c_str(), &st), 0);

    // A folder that isn't there: the server's reply is the error text.
    YString missing("nowhere");
    EXPECT_EQ(window.Run(cmdCWD, &missing), FtpReplyErr);
    // fClass is the first digit of the reply code; 5 is a permanent refusal.
    EXPECT_EQ(client.fReply.fClass, 5);
    EXPECT_STRNE(client.ErrorName(), "");
    EXPECT_EQ(window.Run(cmdCDIFDIR, &missing), FtpReplyErr);
    // Succeeds right after two refusals, which shows that a refused command leaves the connection
    // usable.
    EXPECT_EQ(window.Run(cmdNOOP), FtpNoErr);
    // vsftpd keeps its mask from anonymous users: a refusal of class 5.
    EXPECT_EQ(window.Run(cmdGDEFP), FtpReplyErr);
    EXPECT_EQ(client.fReply.fClass, 5);
}

TEST(CFtpClientSingle, RepliesWithoutAFolderOrRefusingARename) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"PWD": "257 no quotes here", "RNTO": "553 Not allowed."})");
    ASSERT_TRUE(server);
    WriteLocalFile(server->Root() + "/old.txt", "x");
    CFtpClient client;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    // A PWD reply without a quoted path does not fail the log-in, it only leaves the folder empty.
    // The same reply to a cmdPWD of its own is an error, as the next line checks.
    EXPECT_EQ(client.fCurrentDir, "");
    EXPECT_EQ(window.Run(cmdPWD), FtpReplyErr);

    // Refused at RNTO: tried once more with the name's decomposed form.
    YString from("old.txt"), to("caf\x8E.txt");   // Mac Roman e acute
    const YString* names[2] = {&from, &to};
    EXPECT_EQ(window.Run(cmdREN, names), FtpReplyErr);
    auto commands = server->ReceivedCommands();
    auto rnto = std::count_if(commands.begin(), commands.end(),
                              [](const std::string& c) { return c.rfind("RNTO ", 0) == 0; });
    // One try with the name as given and one with the decomposed form, then the command gives up.
    EXPECT_EQ(rnto, 2);
    // The decomposed name is a plain "e" followed by the combining acute accent U+0301, which is
    // CC 81 in UTF-8.
    EXPECT_TRUE(Contains(commands, "RNTO cafe\xCC\x81.txt"));
}

// Needs no server: the server type is still unknown at first, so both "/" and a drive with its
// backslash count as roots, while "C:" alone does not.
TEST(CFtpClientSingle, IsRootDirKnowsDriveRootsOnlyForDosAndUnknownServers) {
    CFtpClient client;
    EXPECT_TRUE(client.IsRootDir("/"));
    EXPECT_TRUE(client.IsRootDir("C:\\"));
    EXPECT_FALSE(client.IsRootDir("C:"));
    EXPECT_FALSE(client.IsRootDir("/pub"));
    CFileInfoList list;
    // Decoding a listing line also settles the server type. This Unix style line makes it
    // kServerUNIX, and from then on "C:\" is an ordinary name.
    ASSERT_TRUE(client.DecodeLine("drwxr-xr-x 2 u g 512 Jan 5 2003 pub", list));
    EXPECT_EQ(client.ServerType(), kServerUNIX);
    EXPECT_FALSE(client.IsRootDir("C:\\"));
}

} // namespace

} // namespace brimfile

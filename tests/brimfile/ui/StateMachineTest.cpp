// The main window driving the engine against real servers on loopback:
// connecting, logging in and listing into the remote pane, the title and
// status texts, a site's folder, keep-alive, refused starts, stopping, a
// lost connection, the errors shown and the silent ones, proxies.
#include "MainWindowTesting.h"

#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/WindowOwner.h"

#include "platform/ui/Control.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/Image.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Window.h"
#include "support/FtpTestServer.h"
#include "support/FtpTestSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace brimfile::test {

namespace {

class StateMachineTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        std::signal(SIGPIPE, SIG_IGN);
        // A question no test expects fails the test instead of waiting.
        guard = std::make_unique<platform::ui::ModalScript>("Brim");
    }
    void TearDown() override {
        WindowOwner::Shared().DestroyAll();
        guard.reset();
        MainWindowTest::TearDown();
    }
    std::unique_ptr<platform::ui::ModalScript> guard;
    static void MakeTree(const std::string& root) {
        std::filesystem::create_directories(root + "/sub/deeper");
        std::ofstream(root + "/a.txt") << "abc";
        std::ofstream(root + "/b.bin") << std::string(1000, 'b');
        std::ofstream(root + "/sub/inner.txt") << "inner";
    }
    // Whether the server got a command line beginning with the text, and how often.
    static std::string Text(CMainWindow* w, std::int32_t id) {
        return dynamic_cast<platform::ui::Control*>(w->Control(id))->stringValue();
    }
    // Saves a PNG of the window beside the test program and checks it is not blank.
    static void Snapshot(platform::ui::Window* window, const std::string& name) {
        std::filesystem::create_directories("brimfile-snapshots");
        std::string path = "brimfile-snapshots/" + name + ".png";
        ASSERT_TRUE(window->writePNG(path));
        EXPECT_GT(std::filesystem::file_size(path), 2000u) << path;
    }
};

TEST_F(StateMachineTest, EndToEndWithVsftpd) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    MakeTree(server->Root());
    CServerInfo site = Site(*server, "Local");
    site.fUser = "anonymous";
    site.fPass = "guest";

    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->RunningCommand(), cmdCONN);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in and the listing"));
    EXPECT_EQ(w->GetWindowRef()->title(), "Brimfile: Local");
    // The title names the site; no edited mark, which reads as unsaved changes.
    EXPECT_FALSE(w->GetWindowRef()->isDocumentEdited());
    EXPECT_EQ(w->GetWindowRef()->icon(), platform::ui::Image::named("icon_ilft"));
    // Folders first, then the files, with their sizes.
    std::vector<std::string> names = Names(w->RemoteBrowser());
    names.erase(std::remove(names.begin(), names.end(), ".."), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sub", "a.txt", "b.bin"}));
    for (DataBrowserItemID id : w->RemoteBrowser()->GetItems(false)) {
        std::string name = w->RemoteBrowser()->GetTextItem(id, kPropName);
        std::uint64_t size = w->RemoteBrowser()->GetFileItem(id)->size;
        if (name == "a.txt") {
            EXPECT_EQ(size, 3u);
        } else if (name == "b.bin") {
            EXPECT_EQ(size, 1000u);
        }
    }
    EXPECT_EQ(w->RemoteDir().UTF8(), server->Home());
    EXPECT_EQ(Text(w, CMainWindow::kRemotePathText), server->Home());
    auto* popup = dynamic_cast<platform::ui::PopUpButton*>(w->Control(CMainWindow::kRemotePopup));
    EXPECT_EQ(popup->itemAtIndex(0)->title(), std::filesystem::path(server->Home()).filename().string());
    EXPECT_EQ(w->StatusText(), "Ready.");
    EXPECT_FALSE(w->RemoteBrowser()->Locked());

    // Both panes filled: the picture of a connected window.
    w->SetLocalDir(FSSpec(home));
    ASSERT_TRUE(w->RefreshFileBrowser());
    Snapshot(w->GetWindowRef(), "main-window-connected");

    // A folder of the list opens with a CWD and a new listing.
    DataBrowserItemID sub = 0;
    for (DataBrowserItemID id : w->RemoteBrowser()->GetItems(false))
        if (w->RemoteBrowser()->GetTextItem(id, kPropName) == "sub") sub = id;
    w->DoubleClick(w->RemoteBrowser(), sub, 0);
    ASSERT_TRUE(RunUntilIdle(w, "the change into sub"));
    names = Names(w->RemoteBrowser());
    names.erase(std::remove(names.begin(), names.end(), ".."), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"deeper", "inner.txt"}));

    CWindow::SendCommandEventTo(commandCode("disc"), w->GetWindowRef(), 0);
    EXPECT_TRUE(w->RemoteBrowser()->GetItems(false).empty());
    EXPECT_EQ(w->GetWindowRef()->title(), "Brimfile (" + std::to_string(w->Session()) + ")");
    EXPECT_EQ(w->StatusText(), "Not connected.");
    EXPECT_FALSE(w->FtpClient().Connected());
    EXPECT_EQ(w->GetWindowRef()->icon(), CMainWindow::ProgramIcon());
    ASSERT_TRUE(CMainWindow::ProgramIcon());
}

// Open with the server's pane focused does what a double click does: one
// folder is entered, a file comes down to the local folder; with nothing
// selected the user is told so.
TEST_F(StateMachineTest, OpenOnTheServersPane) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    MakeTree(server->Root());
    CServerInfo site = Site(*server, "Local");
    site.fUser = "anonymous";
    site.fPass = "guest";
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(w);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in and the listing"));
    w->SetLocalDir(FSSpec(home));
    ASSERT_TRUE(w->RefreshFileBrowser());
    CBrowser* remote = w->RemoteBrowser();
    auto open = [&](const std::vector<std::string>& rows) {
        std::vector<DataBrowserItemID> ids;
        for (DataBrowserItemID id : remote->GetItems(false))
            if (std::find(rows.begin(), rows.end(), remote->GetTextItem(id, kPropName)) != rows.end())
                ids.push_back(id);
        ASSERT_EQ(ids.size(), rows.size());
        remote->Control()->setSelectedItems(ids, platform::ui::DataBrowser::SelectionOption::Assign);
        w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kRemoteList));
        CWindow::SendCommandEventTo(commandCode("opEn"), w->GetWindowRef(), 0);
    };
    open({"sub"});
    ASSERT_TRUE(RunUntilIdle(w, "the change into sub"));
    std::vector<std::string> names = Names(remote);
    names.erase(std::remove(names.begin(), names.end(), ".."), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"deeper", "inner.txt"}));

    {
        // The copy is confirmed under its own name, as a double click's is.
        platform::ui::ModalScript confirm("Brim");
        confirm.expect("CopyAs").command(commandCode("ok  "));
        open({"inner.txt"});
        EXPECT_EQ(confirm.remaining(), 0);
    }
    ASSERT_TRUE(RunUntilIdle(w, "the download of inner.txt"));
    std::ifstream got(home + "/inner.txt");
    std::string text((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "inner");

    {
        platform::ui::ModalScript told("Brim");
        told.expect("Question").command(commandCode("ok  "));
        open({});
        EXPECT_EQ(told.remaining(), 0);
    }
}

TEST_F(StateMachineTest, CommandChainAndSiteFolder) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    MakeTree(server->Root());
    CServerInfo site = Site(*server);
    site.fRemote = "/sub";
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in, the change into the site folder and the listing"));
    EXPECT_EQ(Count(*server, "USER " + server->User()), 1);
    EXPECT_EQ(Count(*server, "CWD /sub"), 1);
    EXPECT_GE(Count(*server, "LIST"), 1);
    EXPECT_EQ(w->RemoteDir().UTF8(), "/sub");
    EXPECT_TRUE(w->FtpClient().Connected());
    // A window connected as that site and user is found; a busy one is not.
    EXPECT_EQ(FindActiveConnection(&site), w);
    CServerInfo other = site;
    other.fUser = "someone";
    EXPECT_EQ(FindActiveConnection(&other), nullptr);
}

// Two windows of one site carry the same title; what the question before a
// quit says of each names its folder too.
TEST_F(StateMachineTest, TheQuitQuestionTellsWindowsOfOneSiteApart) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    MakeTree(server->Root());
    CServerInfo site = Site(*server);
    site.fRemote = "/sub";
    CMainWindow* first = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(first, "the first log-in"));
    site.fRemote = "/sub/deeper";
    CMainWindow* second = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(second, "the second log-in"));
    ASSERT_EQ(first->GetWindowRef()->title(), second->GetWindowRef()->title());
    EXPECT_EQ(first->RunningText(), "Ready. (Brimfile: Scripted, /sub)");
    EXPECT_EQ(second->RunningText(), "Ready. (Brimfile: Scripted, /sub/deeper)");
    // Not connected: the local folder.
    CWindow::SendCommandEventTo(commandCode("disc"), second->GetWindowRef(), 0);
    second->SetLocalDir(FSSpec(home));
    EXPECT_EQ(second->RunningText(),
              "Not connected. (Brimfile (" + std::to_string(second->Session()) + "), " + home + ")");
}

// The engine tells the window's loop when a command ends: the window
// handles the end at once, before its next 0.15 s look.
TEST_F(StateMachineTest, TheEndOfACommandIsHandledWithoutWaitingForThePoll) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    MakeTree(server->Root());
    CServerInfo site = Site(*server);
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in and the listing"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(w->BeginAsyncCommand(cmd::PWD{}));
        ASSERT_TRUE(testsupport::waitFor([&] { return w->FtpClient().CommandFinished(); }, "the PWD's end"));
        // Far less than a poll's interval: only the handed-over news can run.
        double advanced = 0;
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                clock->advance(0.001);
                advanced += 0.001;
                return w->RunningCommand() == cmdNONE;
            },
            "the end handled"));
        EXPECT_LT(advanced, 0.05) << "handled by the poll, not at once";
        EXPECT_EQ(w->StatusText(), "Ready.");
    }
    // A window that goes while the news is on its way lets it pass.
    ASSERT_TRUE(w->BeginAsyncCommand(cmd::PWD{}));
    ASSERT_TRUE(testsupport::waitFor([&] { return w->FtpClient().CommandFinished(); }, "the PWD's end"));
    WindowOwner::Shared().Destroy(w);
    clock->advance(0.001);
}

// The engine's notices during a download (the file's size first), which it
// waits on, reach the window at once too: with the clock standing still, so
// that the poll never looks, the download runs to its end.
TEST_F(StateMachineTest, ADownloadsNoticesAreAnsweredWithoutWaitingForThePoll) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    std::ofstream(server->Root() + "/small.bin") << std::string(5000, 's');
    CServerInfo site = Site(*server, "Local");
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    CFileInfoList list;
    FSSpec target(home);
    list.Add(std::make_shared<FileInfoClass>(&target, "", 0, kAttrFolder, nullptr));
    list.Add(std::make_shared<FileInfoClass>("small.bin", 5000, 0, static_cast<const UTCDateTime*>(nullptr)));
    const double start = clock->now();
    ASSERT_TRUE(w->BeginAsyncCommand(cmd::GET{list, kTransferBinary}));
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0);   // only what the engine's worker handed over runs
            return w->RunningCommand() == cmdNONE;
        },
        "the download's end"));
    EXPECT_EQ(clock->now(), start);
    EXPECT_EQ(w->FtpClient().Error(), FtpNoErr);
    EXPECT_EQ(std::filesystem::file_size(home + "/small.bin"), 5000u);
}

// Between commands the poll rests (an idle window sets no timer going); a
// command wakes it one interval after its start.
TEST_F(StateMachineTest, ThePollRestsBetweenCommands) {
    REQUIRE_SCRIPTED();
    CMainWindow* idle = NewWindow();
    EXPECT_EQ(idle->NextPoll(), platform::RunLoop::kForever) << "a window that never connected";

    auto server = Scripted("");
    ASSERT_TRUE(server);
    CServerInfo site = Site(*server);
    CMainWindow* w = NewWindowConnection(&site);
    EXPECT_NEAR(w->NextPoll(), clock->now() + CMainWindow::kPollInterval, 1e-9) << "polled while connecting";
    ASSERT_TRUE(RunUntilIdle(w, "the log-in and the listing"));
    EXPECT_EQ(w->NextPoll(), platform::RunLoop::kForever) << "connected and idle";
    clock->advance(60);
    EXPECT_EQ(w->NextPoll(), platform::RunLoop::kForever);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(w->BeginAsyncCommand(cmd::PWD{}));
        EXPECT_NEAR(w->NextPoll(), clock->now() + CMainWindow::kPollInterval, 1e-9);
        ASSERT_TRUE(RunUntilIdle(w, "the PWD"));
        EXPECT_EQ(w->StatusText(), "Ready.");
        EXPECT_EQ(w->NextPoll(), platform::RunLoop::kForever);
    }
    EXPECT_EQ(idle->NextPoll(), platform::RunLoop::kForever) << "the other window stayed at rest";
}

TEST_F(StateMachineTest, KeepAliveAfterIdleSecondsAndARefusedStart) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"NOOP": null})");   // the NOOP's reply is held back
    ASSERT_TRUE(server);
    CServerInfo site = Site(*server, "Local");
    site.fKeepAlive = 1;
    site.fKeepSec = 90;
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    ASSERT_TRUE(w->HasKeepAliveTimer());
    clock->advance(60);
    // A finished command restarts the count.
    ASSERT_TRUE(w->BeginAsyncCommand(cmd::PWD{}));
    ASSERT_TRUE(RunUntilIdle(w, "the PWD"));
    clock->advance(80);
    EXPECT_EQ(w->RunningCommand(), cmdNONE);
    EXPECT_EQ(Count(*server, "NOOP"), 0);
    clock->advance(10.5);
    EXPECT_EQ(w->RunningCommand(), cmdNOOP);
    EXPECT_EQ(w->StatusText(), "Keeping the connection alive...");
    ASSERT_TRUE(testsupport::waitFor([&] { return Count(*server, "NOOP") == 1; }, "the NOOP at the server"));
    // A listing asked for during the NOOP is refused (and not replayed).
    EXPECT_FALSE(w->BeginAsyncCommand(cmd::LIST{}));

    // The first stop asks the engine; the second offers to drop the connection.
    w->Stop(false);
    EXPECT_EQ(w->StatusText(), "Stopping...");
    // (The poll has not run since, so the window still has the command.)
    ASSERT_EQ(w->RunningCommand(), cmdNOOP);
    ASSERT_TRUE(w->FtpClient().Aborting());
    {
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(commandCode("ok  "));
        w->Stop(true);
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_EQ(w->RunningCommand(), cmdNONE);
    EXPECT_FALSE(w->FtpClient().Connected());
    EXPECT_EQ(w->StatusText(), "Not connected.");
}

TEST_F(StateMachineTest, LostConnection) {
    REQUIRE_SCRIPTED();
    // The fault meets the first MKD only, so the re-run after a reconnect
    // works. A reset reaches the engine as a closed connection (12): the
    // sockets report resets and broken pipes as closed, so a loopback peer
    // cannot make 3 or 4, which the window takes the same way.
    struct Case {
        const char* what;
        std::string keys;
        BrimfileError error;
    };
    const Case cases[] = {
        {"a reset instead of the reply", R"("reset_on": ["MKD"], "once": ["MKD"])", FtpClosedErr},
        {"421 and the connection closed",
         R"("replies": {"MKD": "421 Going away."}, "close_after": ["MKD"], "once": ["MKD"])", FtpClosedErr},
        {"closed without a reply", R"("replies": {"MKD": null}, "close_after": ["MKD"], "once": ["MKD"])",
         FtpClosedErr},
    };
    for (const Case& c : cases) {
        for (bool reconnect : {true, false}) {
            SCOPED_TRACE(std::string(c.what) +
                         (reconnect ? ", Yes reconnects and runs MKD again" : ", No disconnects"));
            auto server = Scripted(c.keys);
            ASSERT_TRUE(server);
            MakeTree(server->Root());
            CServerInfo site = Site(*server, "Local");
            site.fRemote = "/sub";
            CMainWindow* w = NewWindowConnection(&site);
            ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
            ASSERT_EQ(w->RemoteDir().UTF8(), "/sub");
            w->SetSelectRemoteOn("new");
            platform::ui::ModalScript script("Brim");
            script.expect("Question").command(commandCode(reconnect ? "ok  " : "no  "));
            ASSERT_TRUE(w->BeginAsyncCommand(cmd::MKD{"new"}));
            // The poll runs only when the clock moves: the engine's code first.
            ASSERT_TRUE(testsupport::waitFor([&] { return w->FtpClient().CommandFinished(); }, "the end of MKD"));
            EXPECT_EQ(w->FtpClient().Error(), c.error);
            ASSERT_TRUE(RunUntil(
                [&] { return script.remaining() == 0 && w->RunningCommand() == cmdNONE && !w->TimerEnabled(); },
                "the question after the lost connection and what follows it"));
            EXPECT_EQ(Count(*server, "MKD new"), reconnect ? 2 : 1);
            if (reconnect) {
                // Logged in again, back in the same folder, MKD again, listed
                // with the name selected.
                EXPECT_EQ(Count(*server, "CWD /sub"), 2);
                EXPECT_TRUE(std::filesystem::is_directory(server->Root() + "/sub/new"));
                EXPECT_TRUE(w->FtpClient().Connected());
                EXPECT_EQ(w->RemoteDir().UTF8(), "/sub");
                EXPECT_EQ(SelectedNames(w->RemoteBrowser()), std::vector<std::string>{"new"});
                EXPECT_EQ(w->StatusText(), "Ready.");
            } else {
                EXPECT_EQ(w->StatusText(), "Not connected.");
                EXPECT_FALSE(w->FtpClient().Connected());
                EXPECT_TRUE(w->RemoteBrowser()->GetItems(false).empty());
            }
            WindowOwner::Shared().Destroy(w);
        }
    }
}

TEST_F(StateMachineTest, AKeptCommandRunsOnlyOnItsOwnReconnect) {
    REQUIRE_SCRIPTED();
    // MKD meets a closed connection; Yes to connecting again, which is
    // refused: the command is dropped. Connected to another server, a change
    // into a folder of the same name runs nothing but the listing there.
    auto lost = Scripted(R"("replies": {"MKD": "421 Going away."}, "close_after": ["MKD"])");
    ASSERT_TRUE(lost);
    MakeTree(lost->Root());
    CServerInfo site = Site(*lost, "Local");
    site.fRemote = "/sub";
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    ASSERT_EQ(w->RemoteDir().UTF8(), "/sub");
    ASSERT_TRUE(w->BeginAsyncCommand(cmd::MKD{"new"}));
    ASSERT_TRUE(testsupport::waitFor([&] { return w->FtpClient().CommandFinished(); }, "the end of MKD"));
    lost.reset();   // the reconnect finds nobody
    {
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(commandCode("ok  "));   // connect again
        script.expect("Question").command(commandCode("ok  "));   // could not connect
        ASSERT_TRUE(
            RunUntil([&] { return script.remaining() == 0 && w->RunningCommand() == cmdNONE && !w->TimerEnabled(); },
                     "the question, the refused reconnect and its message"));
    }
    EXPECT_FALSE(w->FtpClient().Connected());
    EXPECT_FALSE(w->HasKeptCommand());

    auto other = Scripted("");
    ASSERT_TRUE(other);
    MakeTree(other->Root());
    CServerInfo second = Site(*other, "Other");
    w->ConnectFtpClient(&second);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in to the other server"));
    ASSERT_TRUE(w->BeginAsyncCommand(cmd::CWD{"sub"}));
    ASSERT_TRUE(RunUntilIdle(w, "the change into sub"));
    EXPECT_EQ(Count(*other, "MKD"), 0);
    EXPECT_FALSE(std::filesystem::exists(other->Root() + "/sub/new"));
    EXPECT_EQ(w->RemoteDir().UTF8(), "/sub");
    WindowOwner::Shared().Destroy(w);
}

TEST_F(StateMachineTest, AFailedLogInLeavesTheWindowStill) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    CServerInfo site = Site(*server, "Local");
    site.fPass = "wrong";
    // While the refusal is on screen nothing moves: no busy bar, no poll.
    CMainWindow* w = nullptr;
    bool looked = false;
    platform::ui::ModalScript script("Brim");
    script.expect("Question")
        .check([&](platform::ui::Window&) {
            auto* bar = dynamic_cast<platform::ui::ProgressIndicator*>(w->Control(CMainWindow::kProgressBar));
            ASSERT_TRUE(bar);
            EXPECT_FALSE(bar->isAnimating()) << "the busy bar runs behind the message";
            EXPECT_TRUE(std::isinf(w->NextPoll())) << "the poll runs behind the message";
            looked = true;
        })
        .command(commandCode("ok  "));   // the server's refusal
    w = NewWindowConnection(&site);
    ASSERT_TRUE(
        RunUntil([&] { return script.remaining() == 0 && w->RunningCommand() == cmdNONE && !w->TimerEnabled(); },
                 "the refused log-in and its message"));
    EXPECT_FALSE(w->FtpClient().Connected());
    EXPECT_EQ(w->StatusText(), "Not connected.");
    auto* bar = dynamic_cast<platform::ui::ProgressIndicator*>(w->Control(CMainWindow::kProgressBar));
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isAnimating());
    EXPECT_TRUE(std::isinf(w->NextPoll()));
    EXPECT_TRUE(looked);
    WindowOwner::Shared().Destroy(w);
}

TEST_F(StateMachineTest, ErrorsShownAndSilent) {
    REQUIRE_SCRIPTED();
    struct Case {
        const char* what;
        std::string keys;
        Command command;
        bool stop;       // the user stops the command once the server has its CWD
        int questions;   // the error text, or "MsgNoDefP"
    };
    const Case cases[] = {
        {"PERM", R"("replies": {"SITE": "550 Not here."})", cmd::PERM{"a.txt", "644", ""}, false, 0},
        {"GDEFP with a 5xx reply asks its own message", R"("replies": {"SITE": "550 Not here."})", cmd::GDEFP{}, false,
         1},
        // No error text: the link is downloaded instead, here the selection,
        // which holds only "..": "Nothing is selected."
        {"CDIFDIR with a 5xx reply", R"("replies": {"CWD": "550 No such folder."})", cmd::CDIFDIR{"link"}, false, 1},
        {"SIZE stopped by the user", R"("replies": {"CWD": null})", cmd::SIZE{"sub"}, true, 0},
        {"PWD with a 2xx reply it cannot read", R"("replies": {"PWD": "257 Somewhere, not quoted."})", cmd::PWD{},
         false, 0},
        {"MKD with a 5xx reply", R"("replies": {"MKD": "550 Not allowed."})", cmd::MKD{"new"}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = Scripted(c.keys);
        ASSERT_TRUE(server);
        MakeTree(server->Root());
        CServerInfo site = Site(*server, "Local");
        CMainWindow* w = NewWindowConnection(&site);
        ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
        platform::ui::ModalScript script("Brim");   // an unexpected question fails the test
        for (int i = 0; i < c.questions; ++i) script.expect("Question").command(commandCode("ok  "));
        ASSERT_TRUE(w->BeginAsyncCommand(c.command));
        if (c.stop) {
            ASSERT_TRUE(testsupport::waitFor([&] { return Count(*server, "CWD") == 1; }, "the CWD at the server"));
            w->Stop(false);
        }
        ASSERT_TRUE(RunUntilIdle(w, c.what));
        if (c.stop) {
            EXPECT_EQ(w->FtpClient().Error(), FtpUserErr);
        }
        EXPECT_EQ(script.remaining(), 0);
        WindowOwner::Shared().Destroy(w);
    }
}

TEST_F(StateMachineTest, RemoteFolderSizesOneAfterAnother) {
    REQUIRE_SCRIPTED();
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped during the first folder" : "both folders counted");
        // Held CWD replies keep the first SIZE waiting for the stop.
        auto server = Scripted(stop ? R"("replies": {"CWD": null})" : "");
        ASSERT_TRUE(server);
        MakeTree(server->Root());
        std::ofstream(server->Root() + "/sub/deeper/big.bin") << std::string(6000, 'x');
        std::filesystem::create_directories(server->Root() + "/other");
        std::ofstream(server->Root() + "/other/c.bin") << std::string(3072, 'c');
        CServerInfo site = Site(*server, "Local");
        CMainWindow* w = NewWindowConnection(&site);
        ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
        CBrowser* pane = w->RemoteBrowser();
        pane->SelectGroup("*", true);   // files and ".." are left out of the count
        w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kRemoteList));
        CWindow::SendCommandEventTo(commandCode("calc"), w->GetWindowRef(), 0);
        EXPECT_EQ(w->RunningCommand(), cmdSIZE);
        EXPECT_EQ(w->RemoteSizeCount(), 2);
        // Asking again while that side counts does nothing.
        CWindow::SendCommandEventTo(commandCode("calc"), w->GetWindowRef(), 0);
        EXPECT_EQ(w->RemoteSizeCount(), 2);
        if (stop) {
            ASSERT_TRUE(testsupport::waitFor([&] { return Count(*server, "CWD") == 1; }, "the first CWD"));
            w->Stop(false);
        }
        ASSERT_TRUE(RunUntilIdle(w, "the folder sizes"));
        EXPECT_EQ(w->RemoteSizeCount(), 0);
        std::map<std::string, std::string> cells;
        for (DataBrowserItemID id : pane->GetItems(false))
            cells[pane->GetTextItem(id, kPropName)] = pane->GetTextItem(id, kPropSize);
        if (stop) {
            EXPECT_EQ(cells["sub"], "-");
            EXPECT_EQ(cells["other"], "-");
            EXPECT_EQ(Count(*server, "CWD"), 1);   // the second folder was not asked for
        } else {
            EXPECT_EQ(cells["sub"], "6 k");   // 6005 bytes
            EXPECT_EQ(cells["other"], "3 k");
            EXPECT_EQ(Count(*server, "CWD sub"), 1);
            EXPECT_EQ(Count(*server, "CWD other"), 1);
            EXPECT_FALSE(pane->Locked());
        }
        WindowOwner::Shared().Destroy(w);
    }
}

TEST_F(StateMachineTest, FailedEditorUploadGoesBackToTheEditor) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"STOR": "553 Not allowed."})");
    ASSERT_TRUE(server);
    MakeTree(server->Root());
    CServerInfo site = Site(*server, "Local");
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    std::string file = home + "/edited.txt";
    std::ofstream(file) << "edited text";
    BBEditInfo info;
    info.fFile = FSSpec(file);
    info.fServer = site;
    info.fRemoteDir = "/sub";
    platform::ui::ModalScript script("Brim");
    script.expect("Question").command(commandCode("ok  "));   // the server's refusal
    BBEditCallback(&info);
    ASSERT_TRUE(RunUntilIdle(w, "the refused upload and the way back"));
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_EQ(w->EditorReopenCount(), 1);
    // Back in the folder the pane showed, listed again.
    EXPECT_EQ(Count(*server, "CWD /sub"), 1);
    EXPECT_EQ(w->RemoteDir().UTF8(), "/");
    EXPECT_FALSE(std::filesystem::exists(server->Root() + "/sub/edited.txt"));
}

TEST_F(StateMachineTest, ProgressLineShowsTheBytesTheRateAndTheTimeLeft) {
    REQUIRE_SCRIPTED();
    // RETR sends 100,000 of 1,000,000 bytes and then holds the rest back.
    auto server = Scripted(R"("retr_hold": 100000)");
    ASSERT_TRUE(server);
    std::ofstream(server->Root() + "/big.bin") << std::string(1000000, 'b');
    CServerInfo site = Site(*server, "Local");
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    CFileInfoList list;
    FSSpec target(home);
    list.Add(std::make_shared<FileInfoClass>(&target, "", 0, kAttrFolder, nullptr));
    list.Add(std::make_shared<FileInfoClass>("big.bin", 1000000, 0, static_cast<const UTCDateTime*>(nullptr)));
    ASSERT_TRUE(w->BeginAsyncCommand(cmd::GET{list, kTransferBinary}));
    // The engine's first progress (10 %) before the poll runs again; the
    // poll answers the engine's notices on the way. The rate is stored
    // right after the progress and reading it leaves the progress new.
    int tick = 0;
    for (;;) {
        ASSERT_TRUE(testsupport::waitFor([&] { return w->FtpClient().Rate() > 0 || w->FtpClient().WaitingQuestion(); },
                                         "the first bytes or a notice"));
        if (w->FtpClient().Rate() > 0) break;
        clock->advance(CMainWindow::kPollInterval);
        ++tick;
    }
    auto* bar = dynamic_cast<platform::ui::ProgressIndicator*>(w->Control(CMainWindow::kProgressBar));
    // The bytes and the percent follow at once; the time left and the rate
    // come once the rate means something (about a second) and are then
    // rewritten about every second.
    ASSERT_TRUE(testsupport::waitFor([&] { return w->FtpClient().Bytes().done == 100000; }, "all bytes sent"));
    clock->advance(CMainWindow::kPollInterval);
    ++tick;
    EXPECT_EQ(bar->doubleValue(), 10);
    EXPECT_EQ(w->StatusText(), "<B> big.bin   98 k of 977 k");
    for (; tick < CMainWindow::kRateTicks; ++tick) {
        ASSERT_EQ(w->TimeLeftText(), " ") << tick;
        clock->advance(CMainWindow::kPollInterval);
    }
    // The engine gives no new value while the server holds back: the next
    // one (a stop asks for nothing new) comes with the next bytes.
    for (int more = 0; more < 20 && w->TimeLeftText() == " "; ++more) clock->advance(CMainWindow::kPollInterval);
    EXPECT_EQ(w->TimeLeftText(), " ") << "no new value, no new text";
    w->Stop(false);
    ASSERT_TRUE(RunUntilIdle(w, "the stopped download"));
}

TEST_F(StateMachineTest, ThroughAProxy) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    const std::string port = std::to_string(server->Port());
    struct Case {
        const char* what;
        std::string address, proxy;
    };
    const Case cases[] = {
        {"the site's port after the proxy", "ftp.example.org:" + port, "127.0.0.1"},
        {"the proxy's own port", "ftp.example.org:2121", "127.0.0.1:" + port},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CServerInfo site = Site(*server, "Local");
        site.fAddr = c.address.c_str();
        site.fUseProxy = 1;
        site.fProxy = c.proxy.c_str();
        site.fUser = "anonymous";
        site.fPass = "guest";
        int before = Count(*server, "USER anonymous@ftp.example.org");
        // The test server is no proxy: it refuses the proxy's user form.
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(commandCode("ok  "));
        CMainWindow* w = NewWindowConnection(&site);
        ASSERT_TRUE(RunUntilIdle(w, "the log-in through the proxy"));
        EXPECT_EQ(Count(*server, "USER anonymous@ftp.example.org"), before + 1);
        EXPECT_EQ(script.remaining(), 0);
        WindowOwner::Shared().Destroy(w);
    }
}

TEST_F(StateMachineTest, ClosingDuringACommandAsks) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"NOOP": null})");
    ASSERT_TRUE(server);
    CServerInfo site = Site(*server, "Local");
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    ASSERT_TRUE(w->BeginAsyncCommand(cmd::NOOP{}));
    {
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(commandCode("no  "));
        CWindow::SendCommandEventTo(commandCode("clos"), w->GetWindowRef(), 0);
        EXPECT_EQ(script.remaining(), 0);
    }
    ASSERT_EQ(WindowList().size(), 1u);   // No keeps the window
    EXPECT_EQ(w->RunningCommand(), cmdNOOP);
    NewWindow();   // not the last window: Yes closes without quitting
    {
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(commandCode("ok  "));
        CWindow::SendCommandEventTo(commandCode("clos"), w->GetWindowRef(), 0);
        EXPECT_EQ(script.remaining(), 0);
    }
    RunPosted();   // the owner destroys the window after the event
    EXPECT_EQ(WindowList().size(), 1u);
    EXPECT_NE(WindowList().front(), w);
}

TEST_F(StateMachineTest, EditorSaveGoesToAnIdleWindowOfTheSiteOrANewOne) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"NOOP": null})");
    ASSERT_TRUE(server);
    MakeTree(server->Root());
    platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    CServerInfo site = Site(*server, "Local");
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    std::string file = home + "/edited.txt";
    std::ofstream(file) << "edited text";
    BBEditInfo info;
    info.fFile = FSSpec(file);
    info.fServer = site;
    info.fRemoteDir = "/sub";
    info.fTransferType = kTransferBinary;

    // An idle window connected as the site and its user uploads it.
    BBEditCallback(&info);
    ASSERT_TRUE(RunUntilIdle(w, "the upload"));
    EXPECT_EQ(WindowList().size(), 1u);
    ASSERT_TRUE(testsupport::waitFor([&] { return std::filesystem::exists(server->Root() + "/sub/edited.txt"); },
                                     "the uploaded file"));
    EXPECT_EQ(Count(*server, "CWD /sub"), 1);

    // A busy one does not: a new window connects and uploads.
    std::filesystem::remove(server->Root() + "/sub/edited.txt");
    ASSERT_TRUE(w->BeginAsyncCommand(cmd::NOOP{}));
    BBEditCallback(&info);
    ASSERT_EQ(WindowList().size(), 2u);
    CMainWindow* fresh = WindowList().front();
    EXPECT_NE(fresh, w);
    EXPECT_FALSE(gBBEInfo);
    ASSERT_TRUE(RunUntilIdle(fresh, "the new window's log-in and upload"));
    EXPECT_TRUE(std::filesystem::exists(server->Root() + "/sub/edited.txt"));
}

TEST_F(StateMachineTest, ConvertSecTime) {
    struct Case {
        std::uint32_t seconds;
        std::uint32_t rate;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "00:00:00 left   (0.0 B/s)"},
        {59, 511, "00:00:59 left   (511.0 B/s)"},
        {3661, 512, "01:01:01 left   (0.5 kB/s)"},
        {600, 524287, "00:10:00 left   (512.0 kB/s)"},
        {65535, 524288, "18:12:15 left   (0.5 MB/s)"},
        // Never cut to 16 bits: a day and more reads as its hours.
        {65536, 290, "18:12:16 left   (290.0 B/s)"},
        {90061, 1, "25:01:01 left   (1.0 B/s)"},
    };
    for (const Case& c : cases) EXPECT_EQ(CMainWindow::ConvertSecTime(c.seconds, c.rate), c.text);
}

TEST_F(StateMachineTest, QuestionPicture) {
    CQuestionWnd q;
    ASSERT_TRUE(q.Create("Replace the file \"report.txt\"?", 1 | 2 | 4 | 8 | 16, -1, nullptr));
    q.Show(false);
    Snapshot(q.GetWindowRef(), "question");
}

}   // namespace

}   // namespace brimfile::test

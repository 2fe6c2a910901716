// The window's answers to the worker: the code table, the continue texts,
// the relabelled buttons of an existing file, the log-in prompts, search
// hits without a find window, folder sizes, the editor's file; then the
// same against the scripted server, with the folder message of a name
// holding "%" and the names with line breaks that never reach the server.
#include "MainWindowTesting.h"

#include "brimfile/engine/CMacFS.h"
#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CCopyAsWnd.h"
#include "brimfile/ui/WindowOwner.h"
#include "brimfile/ui/CQuestionWnd.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/Window.h"
#include "support/FtpTestServer.h"
#include "support/FtpTestSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace brimfile::test {

namespace {

namespace fs = std::filesystem;

// The codes the question and log-in dialogs are scripted with. Each is four characters long, and
// the blanks in "ok  " and "no  " are part of the code.
const CommandID kOK = commandCode("ok  ");
const CommandID kCancel = commandCode("not!");
const CommandID kNo = commandCode("no  ");

// Puts questions to a main window, either built by hand or coming from the worker during a
// transfer, and notes what each question dialog shows through a hook in CQuestionWnd.
class WorkerQuestionsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Writing to a connection that the other end has closed raises this signal, whose default
        // action would end the whole test program. Ignored, the write just fails with an error.
        std::signal(SIGPIPE, SIG_IGN);
        // The hook is static and holds a pointer to this fixture, so TearDown must clear it before
        // the fixture goes.
        CQuestionWnd::sWillRun = [this](const CQuestionWnd& q) {
            shown.push_back(q.Message());
            auto title = [](ControlRef c) {
                auto* b = dynamic_cast<platform::ui::Button*>(c);
                // A hidden button yields an empty title instead of being left out, so each title
                // keeps its place in the list: yes, no, yes to all, no to all.
                return b && !c->isHidden() ? b->title() : std::string();
            };
            buttons.push_back({title(q.fYesButton), title(q.fNoButton), title(q.fYesAllButton), title(q.fNoAllButton)});
        };
        // Has no expectations and lasts the whole test. A test that does expect a dialog makes a
        // script of its own.
        guard = std::make_unique<platform::ui::ModalScript>("Brim");
    }
    void TearDown() override {
        // The windows go first, while the guard and the hook are still in place for whatever their
        // end may bring up.
        WindowOwner::Shared().DestroyAll();
        guard.reset();
        CQuestionWnd::sWillRun = nullptr;
        MainWindowTest::TearDown();
    }
    // With 1, the questions about an existing file or folder (codes 21 and 22 in the table) are
    // answered "yes to all" without a dialog. With 0 they are asked. The tests set it before they
    // open their window.
    void WarnExist(int value) {
        platform::Dictionary p;
        p["WarnExist"] = platform::Value(value);
        p["MouseConf"] = platform::Value(0);
        SetGroup("Prefs", p);
    }
    // Builds a question as the worker would hand it over. The reason, the place for the continue
    // text, the list and the file keep their defaults unless a test fills them in.
    static Question Ask(BrimfileError code, std::uint32_t buttons, const char* text = "f.txt") {
        Question q;
        q.code = code;
        q.buttons = buttons;
        q.text = text;
        return q;
    }
    // One entry for each dialog, added together with its titles in buttons. A test that clears
    // only this one must not pair the two by index afterwards, since buttons goes on counting from
    // the start of the test.
    std::vector<std::string> shown;
    std::vector<std::vector<std::string>> buttons;
    std::unique_ptr<platform::ui::ModalScript> guard;
};

// Puts one question to a fresh window in each row and checks three things: whether a dialog came,
// its exact text, and the button handed back as the answer.
TEST_F(WorkerQuestionsTest, CodeTable) {
    const std::uint32_t kMany = kBtnOK | kBtnCancel | kBtnYesToAll;
    // Begins with a blank because it is joined directly to the full stop of a message. It is
    // expected only where more than OK is offered. With OK alone the message ends in a single
    // blank instead, as the rows for 15 show.
    const std::string cont = " Go on with the other items?";
    struct Case {
        const char* what;
        int warnExist;
        Question question;
        // With 0 the script stays empty, and the answer has to come from the window itself: OK for
        // code 0, "yes to all" for the two questions the setting answers, and Cancel for the
        // others.
        CommandID press;   // 0: no dialog expected
        std::uint32_t answer;
        std::string message;
    };
    // This text is the finished message and not just a name. The "%s" in it must come out as it
    // stands, which it would not if the text were used as a format.
    Question cdMake = Ask(FtpCdMakeErr, kMany, "The remote folder \"a%sb\" could not be made ().");
    // A local file the system would not write or make: its reason is told.
    Question full = Ask(FtpFileWriteErr, kMany, "big200.bin");
    full.reason = "No space left on device";
    Question denied = Ask(FtpFileCreateErr, kBtnOK);
    denied.reason = "Permission denied";
    // The text ends in ")." so its length less 2 is the position of the closing bracket, and the
    // continue text lands between the two brackets. It has to be set before the table below, which
    // copies the question.
    cdMake.continueAt = std::string(cdMake.text.c_str()).size() - 2;
    const Case cases[] = {
        {"0", 0, Ask(FtpNoErr, kBtnOK), 0, kBtnOK, ""},
        {"1", 0, Ask(FtpMemErr, kBtnOK), 0, kBtnCancel, ""},
        {"14", 0, Ask(FtpListLineErr, kBtnOK), 0, kBtnCancel, ""},
        {"15 with OK alone", 0, Ask(FtpFileCreateErr, kBtnOK), kOK, kBtnOK,
         "The local file \"f.txt\" could not be created. "},
        {"15 with more buttons", 0, Ask(FtpFileCreateErr, kMany), kCancel, kBtnCancel,
         "The local file \"f.txt\" could not be created." + cont},
        {"16", 0, Ask(FtpFileWriteErr, kMany), kOK, kBtnOK, "Writing the local file \"f.txt\" failed." + cont},
        {"16 with the system's reason", 0, full, kOK, kBtnOK,
         "Writing the local file \"big200.bin\" failed: No space left on device." + cont},
        {"15 with the system's reason", 0, denied, kOK, kBtnOK,
         "The local file \"f.txt\" could not be created: Permission denied. "},
        {"17 never continues", 0, Ask(FtpFileReadErr, kMany), kOK, kBtnOK, "Reading the local file \"f.txt\" failed."},
        {"18", 0, Ask(FtpDirCreateErr, kBtnOK), kOK, kBtnOK, "The local folder \"f.txt\" could not be created. "},
        {"19", 0, Ask(FtpCdListErr, kMany), kOK, kBtnOK,
         "The remote folder \"f.txt\" could not be opened or listed." + cont},
        {"20 at its place, as it is", 0, cdMake, kOK, kBtnOK,
         "The remote folder \"a%sb\" could not be made (" + cont + ")."},
        {"21 without asking", 1, Ask(FtpDirExistErr, kMany), 0, kBtnYesToAll, ""},
        {"21 asked", 0, Ask(FtpDirExistErr, kMany), kOK, kBtnOK, "The folder \"f.txt\" exists already. Copy into it?"},
        {"22 without asking", 1, Ask(FtpFileExistErr, kMany), 0, kBtnYesToAll, ""},
        {"22 asked", 0, Ask(FtpFileExistErr, kMany | kBtnNo | kBtnNoToAll), kNo, kBtnNo,
         "The file \"f.txt\" exists already. Overwrite it?"},
        {"23", 0, Ask(FtpReplyErr, kBtnOK | kBtnCancel, "No %s here."), kOK, kBtnOK, "The server replied: No %s here."},
        {"24", 0, Ask(FtpDirOverErr, kBtnOK), kOK, kBtnOK, "\"f.txt\" would overwrite a folder of the same name."},
        {"25", 0, Ask(FtpDirOpenErr, kMany), kOK, kBtnOK, "The local folder \"f.txt\" could not be read."},
        {"26", 0, Ask(FtpTimeoutErr, kBtnOK), 0, kBtnCancel, ""},
        {"30", 0, Ask(FtpSrvErr, kBtnOK), 0, kBtnCancel, ""},
        {"33", 0, Ask(FtpCmdTooLong, kBtnOK), 0, kBtnCancel, ""},
        {"35", 0, Ask(FtpDirDepthErr, kBtnOK), 0, kBtnCancel, ""},
        {"37", 0, Ask(FtpListTooLongErr, kBtnOK), 0, kBtnCancel, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written before the window is opened, so that the window starts with the setting of this
        // row.
        WarnExist(c.warnExist);
        CMainWindow* w = NewWindow();
        // Cleared only after the window is open, so that the texts compared below belong to this
        // row's question alone.
        shown.clear();
        {
            platform::ui::ModalScript script("Brim");
            if (c.press) script.expect("Question").command(c.press);
            EXPECT_TRUE(w->ShowFtpClientMessage(c.question));
            // A dialog that was expected but never came would leave its entry in the script.
            EXPECT_EQ(script.remaining(), 0);
        }
        ASSERT_TRUE(w->LastAnswer().has_value());
        EXPECT_EQ(w->LastAnswer()->button, c.answer);
        // An exact comparison of the whole list, so a second dialog fails the row just as a wrong
        // text does.
        EXPECT_EQ(shown, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        // The window and then the window list are removed, so that the next row does not start
        // with what this one left.
        WindowOwner::Shared().Destroy(w);
        RemoveWndList();
    }
}

// The words for an existing file must not stick to the dialog: the second question goes to the
// same window and expects the usual labels again.
TEST_F(WorkerQuestionsTest, RelabelledButtonsForOneQuestionOnly) {
    WarnExist(0);
    CMainWindow* w = NewWindow();
    // All five are offered so that none of the four noted buttons is hidden, as a hidden one would
    // be read as an empty title.
    const std::uint32_t all = kBtnOK | kBtnCancel | kBtnYesToAll | kBtnNo | kBtnNoToAll;
    platform::ui::ModalScript script("Brim");
    // Both entries are queued beforehand, one for each of the two questions, and are used up in
    // that order.
    script.expect("Question").command(kOK);
    script.expect("Question").command(kOK);
    w->ShowFtpClientMessage(Ask(FtpFileExistErr, all));
    w->ShowFtpClientMessage(Ask(FtpDirExistErr, all));
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0], (std::vector<std::string>{"Overwrite", "Skip", "Overwrite All", "Skip All"}));
    EXPECT_EQ(buttons[1], (std::vector<std::string>{"Yes", "No", "Yes to All", "No to All"}));
}

// Messages that need no dialog: a search hit, counted folder sizes, a file ready for the editor,
// and overwriting during an upload for the editor. No dialog is scripted, and the list of shown
// texts must be empty at the end.
TEST_F(WorkerQuestionsTest, NoticesAndTheEditor) {
    WarnExist(0);
    CMainWindow* w = NewWindow();
    // A search hit without a find window stays unanswered.
    EXPECT_FALSE(w->ShowFtpClientMessage(Ask(FtpFileFound, kBtnOK, "F/pub/a.txt")));
    EXPECT_FALSE(w->LastAnswer().has_value());

    // The sizes a download counted leave the rows as their listing showed
    // them: a folder without a listed size, a folder with one, a file.
    CFileInfoList rows;
    rows.Add(std::make_shared<FileInfoClass>("dir", 0, kAttrFolder, nullptr));
    rows.Add(std::make_shared<FileInfoClass>("listed", 4096, kAttrFolder, nullptr));
    rows.Add(std::make_shared<FileInfoClass>("file", 7, 0, nullptr));
    w->AddFileListToBrowser(w->RemoteBrowser(), rows, nullptr);
    // Keeps the size of each row as the pane displays it, by name, so the comparison does not
    // depend on how a size is written or on the order of the rows.
    std::map<std::string, std::string> before;
    for (DataBrowserItemID id : w->RemoteBrowser()->GetItems(false))
        before[w->RemoteBrowser()->GetTextItem(id, kPropName)] = w->RemoteBrowser()->GetTextItem(id, kPropSize);
    ASSERT_EQ(before.size(), 3u);
    Question sizes = Ask(FtpSetSize, kBtnOK, "");
    // The first entry matches no row in the pane. The three others name existing rows with sizes
    // unlike the listed ones, for example 123456 against 0 for "dir", so a row that took over the
    // counted size would show it.
    sizes.list.Add(std::make_shared<FileInfoClass>("head", 2, kAttrFolder, nullptr));
    sizes.list.Add(std::make_shared<FileInfoClass>("dir", 123456, kAttrFolder, nullptr));
    sizes.list.Add(std::make_shared<FileInfoClass>("listed", 999999, kAttrFolder, nullptr));
    sizes.list.Add(std::make_shared<FileInfoClass>("file", 999, 0, nullptr));
    EXPECT_TRUE(w->ShowFtpClientMessage(sizes));
    EXPECT_EQ(w->LastAnswer()->button, kBtnOK);
    for (DataBrowserItemID id : w->RemoteBrowser()->GetItems(false)) {
        const std::string name = w->RemoteBrowser()->GetTextItem(id, kPropName);
        EXPECT_EQ(w->RemoteBrowser()->GetTextItem(id, kPropSize), before[name]) << name;
    }
    // The pane's rows point into the list, which goes before the window.
    w->RemoteBrowser()->RemoveAllRows();

    // The editor's file: handed over after the answer; none without a file.
    Question ready = Ask(FtpBBEReady, kBtnOK, "");
    ready.file = FSSpec(home + "/notes.txt");
    w->ShowFtpClientMessage(ready);
    EXPECT_EQ(w->LastAnswer()->button, kBtnOK);
    EXPECT_EQ(w->EditorReopenCount(), 1);
    // The same message without a file must not raise the count, which stays at the 1 reached by
    // the question before.
    w->ShowFtpClientMessage(Ask(FtpBBEReady, kBtnOK, ""));
    EXPECT_EQ(w->EditorReopenCount(), 1);

    // During an upload for the editor an existing item is overwritten without asking.
    FSSpec edited(home + "/notes.txt");
    // The setting still says to ask, so it is the running upload that makes the window answer by
    // itself. "Yes to all" is not among the buttons offered here, and the answer is a plain OK.
    w->StartEditorUpload(edited, "/pub", kTransferAuto);
    w->ShowFtpClientMessage(Ask(FtpFileExistErr, kBtnOK | kBtnCancel | kBtnNo));
    EXPECT_EQ(w->LastAnswer()->button, kBtnOK);
    w->ShowFtpClientMessage(Ask(FtpDirExistErr, kBtnOK | kBtnCancel | kBtnNo));
    EXPECT_EQ(w->LastAnswer()->button, kBtnOK);
    EXPECT_TRUE(shown.empty());
}

// The name and the password are asked for one after the other, both with the CopyAs dialog. The
// second pass cancels at the password.
TEST_F(WorkerQuestionsTest, LogInPrompts) {
    REQUIRE_SCRIPTED();
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "answered");
        auto server = Scripted(R"("user": "named", "password": "pass word")");
        ASSERT_TRUE(server);
        CServerInfo site = Site(*server);
        site.fUser = "";
        site.fPass = "";
        platform::ui::ModalScript script("Brim");
        // The first prompt takes the name in both passes. The field is addressed by the index that
        // the dialog class itself gives.
        script.expect("CopyAs").text(CCopyAsWnd::kEntryFieldIndex, "named").command(kOK);
        if (cancel) {
            script.expect("CopyAs").command(kCancel);
            script.expect("Question").command(kOK);   // the failed log-in is reported
        } else {
            script.expect("CopyAs").text(CCopyAsWnd::kEntryFieldIndex, "pass word").command(kOK);
        }
        CMainWindow* w = NewWindowConnection(&site);
        ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
        EXPECT_EQ(script.remaining(), 0);
        // The name went out once even when the password was cancelled, so the password is asked
        // for only after the name was given.
        EXPECT_EQ(Count(*server, "USER named"), 1);
        EXPECT_EQ(w->FtpClient().Connected(), !cancel);
        if (!cancel) {
            // The blank inside the password must arrive as part of it and not cut it short.
            EXPECT_EQ(Count(*server, "PASS pass word"), 1);
        }
        WindowOwner::Shared().Destroy(w);
        RemoveWndList();
    }
}

// Skips the first of two existing files, then stops the download while the second question waits.
// Neither local file may change, and the waiting question must be answered without a dialog.
TEST_F(WorkerQuestionsTest, ExistingFilesAndAStopWhileAsked) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    // The four files hold different texts, so a local file that was overwritten or swapped would
    // be noticed at the end.
    std::ofstream(server->Root() + "/a.txt") << "remote a";
    std::ofstream(server->Root() + "/b.txt") << "remote b";
    std::ofstream(home + "/a.txt") << "local a";
    std::ofstream(home + "/b.txt") << "local b";
    WarnExist(0);
    CServerInfo site = Site(*server);
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    w->SetLocalDir(FSSpec(home));
    ASSERT_TRUE(w->RefreshFileBrowser());
    // The pane may list more than these two, so the ids are picked by name and counted before they
    // are selected.
    std::vector<DataBrowserItemID> ids;
    for (DataBrowserItemID id : w->RemoteBrowser()->GetItems(false)) {
        std::string n = w->RemoteBrowser()->GetTextItem(id, kPropName);
        if (n == "a.txt" || n == "b.txt") ids.push_back(id);
    }
    ASSERT_EQ(ids.size(), 2u);
    w->RemoteBrowser()->Control()->setSelectedItems(ids, platform::ui::DataBrowser::SelectionOption::Assign);

    // Asked with the relabelled buttons: the first skipped, then a stop while
    // the second waits, before the window has shown it (the engine hands the
    // question to the main loop at once, after the call queued here).
    bool stopped = false;
    {
        platform::ui::ModalScript script("Brim");
        script.expect("Question")
            .check([&](platform::ui::Window&) {
                platform::RunLoop::main().post([&] {
                    // The wait blocks the main loop, so the second question can arrive but cannot
                    // be shown in the meantime. If it fails, only this inner function is left:
                    // stopped remains false, and the wait for it further down reports the failure.
                    ASSERT_TRUE(
                        testsupport::waitFor([&] { return w->FtpClient().QuestionWaiting(); }, "the second question"));
                    w->Stop(false);
                    stopped = true;
                });
            })
            .command(kNo);
        ASSERT_TRUE(w->SendOrRetriveSelectedFiles(cmdGET, w->RemoteBrowser()));
        // Both conditions are needed: the script is used up as soon as the first question is
        // answered, while the stop comes only with the posted call.
        ASSERT_TRUE(RunUntil([&] { return script.remaining() == 0 && stopped; }, "the first question and the stop"));
    }
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0][0], "Overwrite");
    ASSERT_TRUE(RunUntilIdle(w, "the stopped download"));
    EXPECT_EQ(buttons.size(), 1u);   // no dialog for the second
    ASSERT_TRUE(w->LastAnswer().has_value());
    // The stop answered the waiting question with Cancel in place of a dialog.
    EXPECT_EQ(w->LastAnswer()->button, kBtnCancel);
    std::ifstream a(home + "/a.txt"), b(home + "/b.txt");
    std::string textA, textB;
    std::getline(a, textA);
    std::getline(b, textB);
    EXPECT_EQ(textA, "local a");
    EXPECT_EQ(textB, "local b");
}

// The question about a file that exists already tells both files' sizes
// and dates, whichever way the copy goes, so that a copy cut short on the
// server shows by its size.
TEST_F(WorkerQuestionsTest, ExistingFileQuestionTellsBothSizesAndDates) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    // Sets the access and the modification time to the same moment, so the date shown does not
    // depend on when the test runs.
    auto setTime = [](const std::string& path, std::time_t seconds) {
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    // Five bytes against 1,234,567: the sizes cannot be confused, and the larger one shows the
    // separators between the thousands.
    std::ofstream(server->Root() + "/a.txt") << "short";
    std::ofstream(home + "/a.txt") << std::string(1234567, 'x');
    setTime(server->Root() + "/a.txt", 1614859200);   // 2021-03-04 12:00 UTC
    setTime(home + "/a.txt", 1651838400);             // 2022-05-06 12:00 UTC
    // Formats the date with the program's own functions, so the expected text follows the same
    // date style and time zone as the message.
    auto dateOf = [](std::time_t seconds) {
        char date[64] = {};
        CMacFS::UTCDateToString(CMacFS::UTCFromUnixTime(seconds), date, sizeof date, CMacFS::kShortDate);
        return std::string(date);
    };
    // The two lines are tied to the place and not to the direction: the local file is "On this
    // computer" for an upload and for a download alike.
    const std::string here = "On this computer: 1,234,567 bytes, " + dateOf(1651838400);
    const std::string there = "On the server: 5 bytes, " + dateOf(1614859200);
    WarnExist(0);
    CServerInfo site = Site(*server);
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    w->SetLocalDir(FSSpec(home));
    ASSERT_TRUE(w->RefreshFileBrowser());
    // Both directions use the same window and files. The answer No leaves the files as they are,
    // so the second pass meets the same sizes and dates.
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        CBrowser* pane = upload ? w->LocalBrowser() : w->RemoteBrowser();
        for (DataBrowserItemID id : pane->GetItems(false))
            if (pane->GetTextItem(id, kPropName) == "a.txt")
                pane->Control()->setSelectedItems({id}, platform::ui::DataBrowser::SelectionOption::Assign);
        shown.clear();
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(kNo);
        ASSERT_TRUE(w->SendOrRetriveSelectedFiles(upload ? cmdPUT : cmdGET, pane));
        ASSERT_TRUE(RunUntilIdle(w, "the skipped copy"));
        ASSERT_EQ(shown.size(), 1u);
        const std::string& text = shown[0];
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // beginning of the message.
        EXPECT_EQ(text.rfind("The file \"a.txt\" exists already. Overwrite it?\n", 0), 0u) << text;
        // The line break in front requires each description to begin a line of its own. Which of
        // the two comes first is left open.
        EXPECT_NE(text.find("\n" + here), std::string::npos) << text;
        EXPECT_NE(text.find("\n" + there), std::string::npos) << text;
    }
    EXPECT_EQ(fs::file_size(server->Root() + "/a.txt"), 5u);
    EXPECT_EQ(fs::file_size(home + "/a.txt"), 1234567u);
}

// The server refuses to make the folder, and the message must give both the folder's name and the
// server's reply.
TEST_F(WorkerQuestionsTest, FolderMessageShowsTheNameAsItIs) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"MKD": "550 No room."})");
    ASSERT_TRUE(server);
    // Every "%" sequence here would be replaced or shortened if the name passed through a
    // formatting function.
    const std::string name = "a%sb%d%%";
    fs::create_directories(home + "/" + name);
    std::ofstream(home + "/" + name + "/inside") << "x";
    WarnExist(1);   // and no copy-as confirmation
    CServerInfo site = Site(*server);
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    w->SetLocalDir(FSSpec(home));
    ASSERT_TRUE(w->RefreshFileBrowser());
    for (DataBrowserItemID id : w->LocalBrowser()->GetItems(false))
        if (w->LocalBrowser()->GetTextItem(id, kPropName) == name)
            w->LocalBrowser()->Control()->setSelectedItems({id}, platform::ui::DataBrowser::SelectionOption::Assign);
    platform::ui::ModalScript script("Brim");
    script.expect("Question").command(kOK);
    ASSERT_TRUE(w->SendOrRetriveSelectedFiles(cmdPUT, w->LocalBrowser()));
    ASSERT_TRUE(RunUntilIdle(w, "the upload"));
    ASSERT_EQ(shown.size(), 1u);
    // The reply is shown in brackets with its text only, without the 550 in front.
    EXPECT_EQ(shown[0], "The remote folder \"" + name + "\" could not be created or opened (No room.). ");
}

// Limits of this side end a command while the server's last reply says all
// went well: the message tells the limit, never that reply.
TEST_F(WorkerQuestionsTest, LimitsAreToldByTheirReasonNotTheLastReply) {
    REQUIRE_SCRIPTED();
    // Each row starts its own server program with the settings that bring about one limit.
    struct Row {
        const char* what;
        const char* program;
        const char* keys;
        // The first limit is met while the log-in lists the folder, so no further command is
        // needed. The second appears only when the SIZE command walks down the nested folders.
        std::optional<Command> command;   // none: the listing after the log-in
        std::string message;
    } rows[] = {
        {"a listing line without end", "scripted_ftpd.py",
         R"("replies": {"PWD": "257 \"/pub/huge\" is current."}, "list_endless_line": true)", std::nullopt,
         "The listing of the folder \"/pub/huge\" has a line longer than 8 KB: it was read no further."},
        {"folders without end", "fault_ftpd.py", R"("nested": true)", Command{cmd::SIZE{"deeper"}},
         "The remote folders nest too deeply (more than 256 levels)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string error;
        auto server = FtpTestServer::StartScripted(row.keys, &error, row.program);
        ASSERT_TRUE(server) << error;
        CServerInfo site = Site(*server);
        shown.clear();
        platform::ui::ModalScript script("Brim");
        // Set up before the connection is opened, because in the first row the question comes
        // during the log-in itself.
        script.expect("Question").command(kOK);
        CMainWindow* w = NewWindowConnection(&site);
        ASSERT_TRUE(RunUntilIdle(w, "the log-in and the listing"));
        if (row.command) {
            ASSERT_TRUE(w->BeginAsyncCommand(*row.command));
            ASSERT_TRUE(RunUntilIdle(w, "the walk"));
        }
        EXPECT_EQ(script.remaining(), 0);
        // The log-in, the listing and the walk together may show this one message and nothing
        // else.
        EXPECT_EQ(shown, std::vector<std::string>{row.message});
        WindowOwner::Shared().Destroy(w);
        RemoveWndList();
    }
}

// An FTP command ends at its line break, so a name holding one could be taken by the server for
// the end of one command and the start of another. Such a command must be refused before anything
// is sent.
TEST_F(WorkerQuestionsTest, LineBreaksNeverReachTheServer) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    CServerInfo site = Site(*server);
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    // Carriage return and line feed are tried apart, since either one alone has to be refused.
    for (const char* bad : {"a\rb", "a\nb"}) {
        const YString b(bad);
        YString drive(bad);
        // The same name with a colon and a backslash at its end, so that a folder written like the
        // root of a drive is checked as well.
        drive += ":\\";
        // Only one argument of each command holds the break and the others are good, so a check
        // that looks at the first argument alone would be caught, for example by the second REN.
        const Command commands[] = {
            cmd::REN{b, "ok"},
            cmd::REN{"ok", b},
            cmd::MKD{b},
            cmd::CWD{b},
            cmd::CDIFDIR{b},
            cmd::SIZE{b},
            cmd::PERM{b, "644", "N"},
            cmd::PERM{"ok", "644", b},
            cmd::SDEFP{b},
            cmd::FIND{b, "/", "y"},
            cmd::FIND{"*", b, "y"},
            cmd::CWD{drive},
        };
        for (const Command& c : commands) {
            // The trace names the kind of break, as the raw character would split the line of the
            // test output.
            SCOPED_TRACE(std::string(bad) == "a\rb" ? "CR" : "LF");
            SCOPED_TRACE(CommandCode(c));
            // Counted anew for each command, as the log-in has already sent some.
            const auto before = server->ReceivedCommands().size();
            shown.clear();
            platform::ui::ModalScript script("Brim");
            script.expect("Question").command(kOK);
            EXPECT_FALSE(w->BeginAsyncCommand(c));
            EXPECT_EQ(script.remaining(), 0);
            EXPECT_EQ(shown, std::vector<std::string>{"A name may not hold a line break."});
            // The refused command must not be left marked as running.
            EXPECT_EQ(w->RunningCommand(), cmdNONE);
            // Moves the virtual clock on by one poll interval, so that work waiting for the next
            // poll gets its turn before the server's count is compared.
            clock->advance(CMainWindow::kPollInterval);
            EXPECT_EQ(server->ReceivedCommands().size(), before);
        }
    }
    // A good name still goes through.
    ASSERT_TRUE(w->BeginAsyncCommand(cmd::MKD{"fine"}));
    ASSERT_TRUE(RunUntilIdle(w, "the MKD"));
    EXPECT_EQ(Count(*server, "MKD fine"), 1);
}

}   // namespace

}   // namespace brimfile::test

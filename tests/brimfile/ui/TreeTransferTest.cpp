// A tree downloaded through the main window's copy button and uploaded back
// into a new remote folder, against vsftpd, compared byte for byte; then
// existing names overwritten without a question, and asked about with the
// relabelled buttons.
#include "MainWindowTesting.h"

#include "brimfile/ui/CCopyAsWnd.h"
#include "brimfile/ui/WindowOwner.h"
#include "brimfile/ui/CQuestionWnd.h"

#include "platform/ui/Button.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Window.h"
#include "support/FtpTestServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace brimfile::test {

namespace {

namespace fs = std::filesystem;

// Drives a real main window against a live server and judges each transfer by the files it leaves
// on disk. A test plants files under the server's root, sets the preferences, logs in, points the
// local pane at a folder under home, then selects names, focuses a pane and presses the copy
// button. RunUntilIdle lets the transfer finish before anything is compared. Questions asked on
// the way are answered by a ModalScript and recorded by the fixture through a static hook.
const CommandID kOK = commandCode("ok  ");

// Every file and folder below a root: relative path to contents ("/" for a folder).
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        if (e.is_directory()) {
            // Keeps an empty folder apart from an empty file: "empty folder" maps to "/",
            // "empty.bin" to "".
            out[rel] = "/";
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            // An empty file inserts nothing and sets the stream's fail bit, but str() still gives
            // "", which is the right contents.
            s << in.rdbuf();
            out[rel] = s.str();
        }
    }
    return out;
}

// Holds the question hook and the outer modal script for the length of one test, and the helpers
// that open and work a window.
class TreeTransferTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A write to a connection the other end has closed then fails with an error instead of
        // ending the whole test process.
        std::signal(SIGPIPE, SIG_IGN);
        guard = std::make_unique<platform::ui::ModalScript>("Brim");
        // Called for each question with its window at hand; one push to each vector per call, with
        // "" standing in when the button has another type.
        CQuestionWnd::sWillRun = [this](const CQuestionWnd& q) {
            auto* b = dynamic_cast<platform::ui::Button*>(q.fYesButton);
            yesTitles.push_back(b ? b->title() : "");
            messages.push_back(q.Message());
        };
    }
    void TearDown() override {
        // Windows go first, while the script and the hook are still in place for a question their
        // closing might raise.
        WindowOwner::Shared().DestroyAll();
        guard.reset();
        // The hook is static and its lambda holds this fixture's address, so it must not outlive
        // the test.
        CQuestionWnd::sWillRun = nullptr;
        MainWindowTest::TearDown();
    }
    // With 1 existing names are overwritten silently, with 0 each one is asked about. The tests
    // call this before opening the window.
    void Prefs(int warnExist) {
        platform::Dictionary p;
        p["WarnExist"] = platform::Value(warnExist);
        p["MouseConf"] = platform::Value(0);
        p["StartMode"] = platform::Value(1);   // automatic: "*.txt" as text
        SetGroup("Prefs", p);
    }
    // Needs exactly one row with that name. ASSERT_EQ leaves only this helper, so after a failure
    // the calling test goes on with the old selection.
    static void Select(CBrowser* b, const std::string& name) {
        std::vector<DataBrowserItemID> ids;
        for (DataBrowserItemID id : b->GetItems(false))
            if (b->GetTextItem(id, kPropName) == name) ids.push_back(id);
        ASSERT_EQ(ids.size(), 1u) << name;
        b->Control()->setSelectedItems(ids, platform::ui::DataBrowser::SelectionOption::Assign);
    }
    static void Snapshot(platform::ui::Window* window, const std::string& name) {
        fs::create_directories("brimfile-snapshots");
        std::string path = "brimfile-snapshots/" + name + ".png";
        // Must pass before the size is read, as file_size throws when there is no file.
        ASSERT_TRUE(window->writePNG(path));
        EXPECT_GT(fs::file_size(path), 2000u) << path;
    }
    CMainWindow* Connect(const FtpTestServer& server) {
        CServerInfo site;
        site.fName = "vsftpd";
        site.fAddr = server.Address().c_str();
        site.fUser = "anonymous";
        site.fPass = "guest";
        CMainWindow* w = NewWindowConnection(&site);
        // EXPECT and not ASSERT, because ASSERT's bare return does not compile in a function
        // returning a pointer.
        EXPECT_TRUE(RunUntilIdle(w, "the log-in"));
        return w;
    }
    std::unique_ptr<platform::ui::ModalScript> guard;
    std::vector<std::string> yesTitles;
    // Filled in step with yesTitles, though the overwriting test empties only yesTitles between
    // its rounds.
    std::vector<std::string> messages;
};

TEST_F(TreeTransferTest, DownloadAndUploadBackThroughTheCopyButton) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    const std::string tree = server->Root() + "/tree";
    fs::create_directories(tree + "/one/two/three");
    fs::create_directories(tree + "/empty folder");
    std::ofstream(tree + "/empty.bin");
    std::string binary;
    // Each block of 256 holds every byte value once, as 7 is odd, and starts one higher than the
    // block before: byte 0 is 0, byte 256 is 1793 & 0xFF = 1. Changed line ends, lost zero bytes
    // or swapped blocks would therefore show.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7 + i / 256) & 0xFF);
    std::ofstream(tree + "/one/data.bin", std::ios::binary) << binary;
    // Goes as text under the automatic mode, so its line ends, the empty line's included, have to
    // come through unchanged.
    std::ofstream(tree + "/one/two/notes.txt", std::ios::binary) << "line one\nline two\n\nlast line\n";
    std::ofstream(tree + "/one/two/three/with blank.dat", std::ios::binary) << "blank name";
    const auto original = Tree(tree);

    Prefs(1);
    CMainWindow* w = Connect(*server);
    fs::create_directories(home + "/dl");
    w->SetLocalDir(FSSpec(home + "/dl"));
    ASSERT_TRUE(w->RefreshFileBrowser());

    // Download: the remote pane focused, the copy button.
    Select(w->RemoteBrowser(), "tree");
    // The focused pane decides the direction of the same button: remote gives cmdGET here, local
    // gives cmdPUT further down.
    w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kRemoteList));
    w->PBPressed(w->Control(CMainWindow::kCopyButton));
    // The press only starts the transfer; the files can be compared once RunUntilIdle returns.
    ASSERT_EQ(w->RunningCommand(), cmdGET);
    ASSERT_TRUE(RunUntilIdle(w, "the download"));
    EXPECT_EQ(Tree(home + "/dl/tree"), original);

    // A new remote folder, opened.
    w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kRemoteList));
    {
        platform::ui::ModalScript script("Brim");
        // Queued before MakeDirectory, which opens the dialog that this answers with the folder's
        // name.
        script.expect("CopyAs").text(CCopyAsWnd::kEntryFieldIndex, "back up").command(kOK);
        w->MakeDirectory();
    }
    ASSERT_TRUE(RunUntilIdle(w, "the new folder and the listing"));
    EXPECT_EQ(SelectedNames(w->RemoteBrowser()), std::vector<std::string>{"back up"});
    for (DataBrowserItemID id : w->RemoteBrowser()->GetItems(false))
        if (w->RemoteBrowser()->GetTextItem(id, kPropName) == "back up") w->DoubleClick(w->RemoteBrowser(), id, 0);
    // The upload lands in the remote folder that is open, so this change has to finish first.
    ASSERT_TRUE(RunUntilIdle(w, "the change into the new folder"));

    // Upload: the local pane focused, the copy button.
    Select(w->LocalBrowser(), "tree");
    w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kLocalList));
    w->PBPressed(w->Control(CMainWindow::kCopyButton));
    ASSERT_EQ(w->RunningCommand(), cmdPUT);
    ASSERT_TRUE(RunUntilIdle(w, "the upload and the listing"));
    EXPECT_EQ(Tree(server->Root() + "/back up/tree"), original);

    // The picture: a selection, the remote pop-up three levels down.
    for (const char* folder : {"tree", "one", "two"}) {
        for (DataBrowserItemID id : w->RemoteBrowser()->GetItems(false))
            if (w->RemoteBrowser()->GetTextItem(id, kPropName) == folder) {
                w->DoubleClick(w->RemoteBrowser(), id, 0);
                // The double-click starts leaving this listing, so its remaining ids are not used
                // any more.
                break;
            }
        ASSERT_TRUE(RunUntilIdle(w, std::string("the change into ") + folder));
    }
    auto* popup = dynamic_cast<platform::ui::PopUpButton*>(w->Control(CMainWindow::kRemotePopup));
    // The pop-up lists the innermost folder first, its parents after it.
    EXPECT_EQ(popup->itemAtIndex(0)->title(), "two");
    EXPECT_EQ(popup->itemAtIndex(1)->title(), "one");
    Select(w->RemoteBrowser(), "notes.txt");
    Snapshot(w->GetWindowRef(), "main-window-after-tree-download");
    EXPECT_TRUE(yesTitles.empty());
}

TEST_F(TreeTransferTest, LinksADownloadLeftOutAreNamedAtItsEnd) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    const std::string tree = server->Root() + "/tree";
    fs::create_directories(tree + "/sub");
    std::ofstream(tree + "/f.txt") << "plain";
    fs::create_symlink("f.txt", tree + "/filelink");
    fs::create_symlink("sub", tree + "/sublink");
    // Points back at "tree" itself, so following it would lead round in a circle.
    fs::create_symlink("..", tree + "/sub/up");

    // Links shown, not followed: none of the three comes.
    platform::Dictionary p;
    p["WarnExist"] = platform::Value(1);
    p["MouseConf"] = platform::Value(0);
    p["ShowAlias"] = platform::Value(1);
    p["ResolveLinks"] = platform::Value(0);
    SetGroup("Prefs", p);
    CMainWindow* w = Connect(*server);
    fs::create_directories(home + "/dl");
    w->SetLocalDir(FSSpec(home + "/dl"));
    ASSERT_TRUE(w->RefreshFileBrowser());
    Select(w->RemoteBrowser(), "tree");
    w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kRemoteList));
    {
        platform::ui::ModalScript script("Brim");
        // The closing message comes as a question too, so the script has to live until the
        // download is idle.
        script.expect("Question").command(kOK);
        w->PBPressed(w->Control(CMainWindow::kCopyButton));
        ASSERT_TRUE(RunUntilIdle(w, "the download"));
    }
    // "sub" arrives as an empty folder, its only entry being a link.
    EXPECT_EQ(Tree(home + "/dl/tree"), (std::map<std::string, std::string>{{"f.txt", "plain"}, {"sub", "/"}}));
    EXPECT_EQ(messages, std::vector<std::string>{"3 links were not transferred."});
}

TEST_F(TreeTransferTest, ExistingNamesOverwrittenOrAsked) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    std::ofstream(server->Root() + "/a.txt") << "new a";
    std::ofstream(server->Root() + "/b.bin") << "new b";
    for (int warnExist : {1, 0}) {
        SCOPED_TRACE(warnExist);
        // Both rounds start from the old contents; otherwise the second would find what the first
        // had downloaded.
        fs::remove_all(home + "/dl");
        fs::create_directories(home + "/dl");
        std::ofstream(home + "/dl/a.txt") << "old a";
        std::ofstream(home + "/dl/b.bin") << "old b";
        Prefs(warnExist);
        yesTitles.clear();
        CMainWindow* w = Connect(*server);
        w->SetLocalDir(FSSpec(home + "/dl"));
        ASSERT_TRUE(w->RefreshFileBrowser());
        std::vector<DataBrowserItemID> ids;
        for (DataBrowserItemID id : w->RemoteBrowser()->GetItems(false)) {
            std::string n = w->RemoteBrowser()->GetTextItem(id, kPropName);
            if (n == "a.txt" || n == "b.bin") ids.push_back(id);
        }
        w->RemoteBrowser()->Control()->setSelectedItems(ids, platform::ui::DataBrowser::SelectionOption::Assign);
        w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kRemoteList));
        // Declared outside the branch so that it lasts through the transfer; with warnExist 1 it
        // expects nothing.
        platform::ui::ModalScript script("Brim");
        if (warnExist == 0) {
            // Each file with the relabelled buttons: one overwritten, one skipped.
            script.expect("Question").command(kOK);
            script.expect("Question").command(commandCode("no  "));
        }
        w->PBPressed(w->Control(CMainWindow::kCopyButton));
        ASSERT_TRUE(RunUntilIdle(w, "the download"));
        // Zero means that both scripted questions were really asked.
        EXPECT_EQ(script.remaining(), 0);
        std::ifstream a(home + "/dl/a.txt"), b(home + "/dl/b.bin");
        std::string ta, tb;
        std::getline(a, ta);
        std::getline(b, tb);
        if (warnExist == 1) {
            EXPECT_TRUE(yesTitles.empty());
            EXPECT_EQ(ta, "new a");
            EXPECT_EQ(tb, "new b");
        } else {
            EXPECT_EQ(yesTitles, (std::vector<std::string>{"Overwrite", "Overwrite"}));
            // One overwritten, one skipped, in the order the server listed them.
            EXPECT_NE(ta == "new a", tb == "new b");
            // Catches a skipped file that was damaged: "new a" beside an empty b.bin passes the
            // check above, but here both sides are false and it fails.
            EXPECT_NE(ta == "old a", tb == "old b");
        }
        WindowOwner::Shared().Destroy(w);
        RemoveWndList();
    }
}

}   // namespace

}   // namespace brimfile::test

// The find window: local searches through its finder worker (one folder,
// its sub-folders, every volume of a mount table the test writes), the
// summary, stopping, remote searches through the main window's FIND, a
// refused FIND, double clicks showing the item in its pane, and closing
// during a remote search.
#include "MainWindowTesting.h"

#include "brimfile/ui/CFindWnd.h"
#include "brimfile/ui/WindowOwner.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/ui/Button.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "support/FtpTestServer.h"
#include "support/FtpTestSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace brimfile::test {

namespace {

namespace fs = std::filesystem;

class FindWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Writing to a socket whose peer has gone raises SIGPIPE, which ends the process by
        // default. Ignored, the write fails with an error instead. The setting holds for the whole
        // process and is not undone in TearDown.
        std::signal(SIGPIPE, SIG_IGN);
        guard = std::make_unique<platform::ui::ModalScript>("Brim");
        // The tests compare this string with paths the find window reports, and Found() cuts it
        // off them. A symbolic link left in the temporary path could make the two spellings
        // differ, so it is resolved first.
        tree = fs::canonical(dir).string() + "/tree";
        fs::create_directories(tree + "/sub/deep");
        // The name contains "txt" but does not end in ".txt", so it tells "*txt*" and "*.txt"
        // apart.
        fs::create_directories(tree + "/sub/txtdir");
        std::ofstream(tree + "/a.txt") << "a";
        // The upper-case ending shows that patterns ignore case, and the two bytes are the size
        // checked in the result list.
        std::ofstream(tree + "/b.TXT") << "bb";
        std::ofstream(tree + "/notes.md") << "notes";
        std::ofstream(tree + "/sub/c.txt") << "ccc";
        std::ofstream(tree + "/sub/deep/d.txt") << "dddd";
    }
    // The windows go while the guard and the base fixture still exist, because closing a window
    // may still use both. The guard is released before the base fixture is taken down.
    void TearDown() override {
        // The table is set on the class, not on an object, so one left behind would still apply in
        // the next test.
        CMacFS::SetMountTable("");
        WindowOwner::Shared().DestroyAll();
        guard.reset();
        MainWindowTest::TearDown();
    }
    // A main window whose local pane has the focus and shows the folder.
    CMainWindow* LocalWindow(const std::string& folder) {
        // The folder is set before the refresh, since the refresh fills the pane from it.
        CMainWindow* w = NewWindow();
        w->SetLocalDir(FSSpec(folder));
        EXPECT_TRUE(w->RefreshFileBrowser());
        // The find command takes its kind from the pane with the focus: with the local list
        // focused LocalSearch() is true, with the remote list focused it is false. Without this
        // line the kind would depend on where a new window puts its focus.
        w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kLocalList));
        return w;
    }
    // The find command of the main window ('finD', menu Find...).
    static CFindWnd* OpenFind(CMainWindow* w) {
        // The command goes through the normal dispatch with the main window as target. A missing
        // find window is recorded as a failure but null is still returned, so callers assert the
        // pointer before using it.
        platform::ui::sendCommand(commandCode("finD"), w->GetWindowRef());
        EXPECT_NE(w->FindWnd(), nullptr);
        return w->FindWnd();
    }
    // The array type takes a literal of exactly four characters plus its ending null, so a
    // mistyped longer or shorter code does not compile. The event is handled before the call
    // returns, except that "clos" leaves the destruction to the owner, which needs RunPosted().
    static void Send(CFindWnd& f, const char (&code)[5]) {
        platform::ui::CommandEvent e(platform::ui::CommandEventKind::Command, commandCode(code));
        f.HandleEvent(e);
    }
    // Writes the two controls directly, so it has to come before "strt", and the window must still
    // exist.
    static void SetSearch(CFindWnd& f, const std::string& pattern, bool subFolders) {
        dynamic_cast<platform::ui::TextField*>(f.Control(CFindWnd::kPattern))->setStringValue(pattern);
        dynamic_cast<platform::ui::Button*>(f.Control(CFindWnd::kSubFolders))->setState(subFolders ? 1 : 0);
    }
    static std::string ButtonTitle(CFindWnd& f) {
        return dynamic_cast<platform::ui::Button*>(f.Control(CFindWnd::kStartButton))->title();
    }
    // Runs the finder's timer on the virtual clock until the search ends.
    ::testing::AssertionResult Search(CFindWnd& f) {
        // The worker runs in real time while the timer that collects its items runs on the virtual
        // clock, so neither waiting nor advancing alone would finish a search. Each poll does
        // both. As a firing hands over at most one item, a search with five hits needs at least
        // five firings.
        Send(f, "strt");
        return testsupport::waitFor(
            [&] {
                clock->advance(CFindWnd::kFinderInterval);
                return !f.Searching();
            },
            "the local search");
    }
    // The found local items, relative to the root.
    static std::set<std::string> Found(const CFindWnd& f, const std::string& root) {
        // A set makes the comparison independent of the order in which the worker finds items. It
        // also swallows duplicates, which is why the callers compare the number of rows or the
        // summary as well.
        std::set<std::string> out;
        FileInfoRef entry;
        // Get() moves the index on itself and returns false at the end, so the loop has no step of
        // its own.
        for (int i = 0; f.Found().Get(entry, i);) {
            std::string p = entry->Spec() ? entry->Spec()->path : entry->name.UTF8();
            // The rfind at position 0 is a test for a prefix. With the root "/t/tree", the path
            // "/t/tree/sub/c.txt" becomes "sub/c.txt"; the extra 1 drops the slash. A path outside
            // the root stays whole and so shows up in a failed comparison.
            out.insert(!root.empty() && p.rfind(root + "/", 0) == 0 ? p.substr(root.size() + 1) : p);
        }
        return out;
    }
    static DataBrowserItemID Row(CBrowser* b, const std::function<bool(FileInfoClass&)>& match) {
        // Returns the first row that matches in list order. Without a match the test is marked as
        // failed and 0 comes back, so the caller goes on with an id that belongs to no row found
        // here.
        for (DataBrowserItemID id : b->GetItems(false))
            if (FileInfoClass* e = b->GetFileItem(id); e && match(*e)) return id;
        ADD_FAILURE() << "no such row";
        return 0;
    }

    std::unique_ptr<platform::ui::ModalScript> guard;
    std::string tree;
};

TEST_F(FindWindowTest, LocalSearchesAsATableOfPatterns) {
    CMainWindow* w = LocalWindow(tree);
    CFindWnd* f = OpenFind(w);
    ASSERT_TRUE(f && f->LocalSearch());
    ASSERT_NE(f->BrowseButton(), nullptr);
    EXPECT_EQ(f->SearchFolder().path, tree);
    // Cancel only hides the window; the find command shows the same one again.
    Send(*f, "not!");
    EXPECT_FALSE(f->Visible());
    // The same pointer means that the window was kept and shown again, not built anew.
    EXPECT_EQ(OpenFind(w), f);
    EXPECT_TRUE(f->Visible());
    struct Case {
        const char* pattern;
        bool subFolders;
        std::set<std::string> found;
        const char* summary;
    };
    // Traced for "*.txt" with sub-folders: a.txt, b.TXT, sub/c.txt and sub/deep/d.txt match,
    // sub/txtdir does not, giving 4 files and 0 folders. "*txt*" adds that folder. A pattern
    // without a star has to match the whole name, so "sub" finds the folder alone. The texts also
    // cover the singular, "1 file" and "1 folder".
    const Case cases[] = {
        {"*.txt", true, {"a.txt", "b.TXT", "sub/c.txt", "sub/deep/d.txt"}, "Found 4 files and 0 folders."},
        {"*.txt", false, {"a.txt", "b.TXT"}, "Found 2 files and 0 folders."},
        {"*txt*", true, {"a.txt", "b.TXT", "sub/c.txt", "sub/deep/d.txt", "sub/txtdir"}, "Found 4 files and 1 folder."},
        {"sub", false, {"sub"}, "Found 0 files and 1 folder."},
        {"notes.md", true, {"notes.md"}, "Found 1 file and 0 folders."},
        {"nothing*", true, {}, "Found 0 files and 0 folders."},
    };
    // All cases run in the same window, so a search that kept the rows or items of the one before
    // would fail here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + std::string(c.subFolders ? " with sub-folders" : ""));
        SetSearch(*f, c.pattern, c.subFolders);
        ASSERT_TRUE(Search(*f));
        EXPECT_EQ(Found(*f, tree), c.found);
        // The row count is compared separately because a duplicate row would not show in the set
        // above.
        EXPECT_EQ(f->Results()->GetItems(false).size(), c.found.size());
        EXPECT_EQ(f->Summary(), c.summary);
        EXPECT_EQ(f->StatusText(), c.summary);
        EXPECT_EQ(ButtonTitle(*f), "Start");
    }
    // A folder is listed with the folder flag and no size, a file with its size.
    SetSearch(*f, "*", false);
    // This search also leaves "*" and a cleared sub-folder box in the window, the values expected
    // in the stored group after it closes.
    ASSERT_TRUE(Search(*f));
    DataBrowserItemID file =
        Row(f->Results(), [](FileInfoClass& e) { return e.Spec() && e.Spec()->path.ends_with("/b.TXT"); });
    DataBrowserItemID folder =
        Row(f->Results(), [](FileInfoClass& e) { return e.Spec() && e.Spec()->path.ends_with("/sub"); });
    EXPECT_EQ(f->Results()->GetFileItem(file)->size, 2u);
    EXPECT_TRUE(f->Results()->GetFileItem(folder)->IsFolder());
    EXPECT_EQ(f->Results()->GetFileItem(folder)->size, 0u);
    // Selecting a file shows its date, time, size and path without the volume.
    f->Results()->Control()->setSelectedItems({file}, platform::ui::DataBrowser::SelectionOption::Assign);
    // The test calls the handler itself after changing the selected rows. Its number follows the
    // selection: 1 with one row, 0 with none.
    f->Selection(f->Results(), 1);
    EXPECT_NE(f->StatusText().find("2 B   "), std::string::npos) << f->StatusText();
    EXPECT_TRUE(f->StatusText().ends_with("b.TXT")) << f->StatusText();
    f->Results()->Control()->setSelectedItems({}, platform::ui::DataBrowser::SelectionOption::Assign);
    f->Selection(f->Results(), 0);
    // With nothing selected the status line goes back to the summary of the last search.
    EXPECT_EQ(f->StatusText(), f->Summary());

    // The pattern, the folder text and the sub-folder flag outlive the window.
    Send(*f, "clos");
    RunPosted();   // the owner destroys the window after the event
    EXPECT_EQ(w->FindWnd(), nullptr);
    platform::Dictionary stored = Group("FindWindow");
    EXPECT_EQ(stored["Name"].stringValue(), "*");
    EXPECT_EQ(stored["SubFolder"].intValue(), 0);
    // The earlier window is gone, so this is a new one and its pattern can come from nothing but
    // the stored group.
    CFindWnd* again = OpenFind(w);
    EXPECT_EQ(dynamic_cast<platform::ui::TextField*>(again->Control(CFindWnd::kPattern))->stringValue(), "*");
}

TEST_F(FindWindowTest, AllVolumesSearchesEachVolumeFromItsRoot) {
    // A mount table naming two temporary folders as volumes.
    const std::string one = fs::canonical(dir).string() + "/volone", two = fs::canonical(dir).string() + "/voltwo";
    // The extra folder inside the first volume shows that the walk goes below a volume's root.
    fs::create_directories(one + "/inner");
    fs::create_directories(two);
    std::ofstream(one + "/top.dat") << "1";
    std::ofstream(one + "/inner/low.dat") << "2";
    std::ofstream(two + "/other.dat") << "3";
    // This file matches the pattern and lies in the folder of the local pane, but in neither
    // volume. It would appear in the results if the search still started from the pane's folder.
    std::ofstream(tree + "/outside.dat") << "not a volume";
    const std::string table = dir + "/mountinfo";
    // The lines follow the layout of Linux's mountinfo, where the fifth field is the mount point.
    // The temporary folders stand there, so nothing needs to be mounted.
    std::ofstream(table) << "30 1 8:1 / " << one << " rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                         << "31 1 8:2 / " << two << " rw,relatime shared:2 - ext4 /dev/sda2 rw\n";
    CMacFS::SetMountTable(table);

    CMainWindow* w = LocalWindow(tree);
    CFindWnd* f = OpenFind(w);
    ASSERT_TRUE(f);
    // Switches the search from the pane's folder to the volume list. The folder field then shows a
    // text and not a path, so the special value is checked in SearchFolder().
    Send(*f, "alld");
    EXPECT_EQ(f->SearchFolder().vRefNum, FSSpec::kVolumeList);
    std::string folderText = dynamic_cast<platform::ui::Control*>(f->Control(CFindWnd::kFolder))->stringValue();
    EXPECT_EQ(folderText, "All volumes");
    SetSearch(*f, "*.dat", true);
    ASSERT_TRUE(Search(*f));
    // The paths stay absolute because the results come from two roots and no single prefix could
    // be cut off.
    std::set<std::string> expected = {one + "/top.dat", one + "/inner/low.dat", two + "/other.dat"};
    EXPECT_EQ(Found(*f, ""), expected);
    EXPECT_EQ(f->Summary(), "Found 3 files and 0 folders.");
}

TEST_F(FindWindowTest, StoppingAtOnceKeepsTheSummary) {
    // With at most one item per timer firing, 200 extra files cannot all be handed over before the
    // stop, so the search is surely still going when it is stopped.
    for (int i = 0; i < 200; ++i) std::ofstream(tree + "/many" + std::to_string(i)) << i;
    CMainWindow* w = LocalWindow(tree);
    CFindWnd* f = OpenFind(w);
    ASSERT_TRUE(f);
    SetSearch(*f, "*", true);
    Send(*f, "strt");
    EXPECT_TRUE(f->Searching());
    EXPECT_EQ(ButtonTitle(*f), "Stop");
    EXPECT_EQ(f->StatusText(), "Searching...");
    EXPECT_TRUE(f->Results()->Locked());
    // The finder's timer fires at once and once more an interval later: at
    // most one item is handed over each time (how many the worker has found
    // by then depends on the worker).
    clock->advance(CFindWnd::kFinderInterval);
    // The same command starts and stops, depending on whether a search runs. Everything below must
    // hold as soon as it returns, with no further step of the clock.
    Send(*f, "strt");   // Stop
    EXPECT_FALSE(f->Searching());
    EXPECT_FALSE(f->FinderRunning());
    EXPECT_EQ(ButtonTitle(*f), "Start");
    EXPECT_FALSE(f->Results()->Locked());
    // The number is left open because it depends on how far the worker came.
    EXPECT_TRUE(f->Summary().starts_with("Found ")) << f->Summary();
    EXPECT_EQ(f->StatusText(), f->Summary());
    // Two firings with at most one item each give at most two.
    EXPECT_LE(f->Found().Count(), 2);
    // Closing the main window closes its find window too.
    WindowOwner::Shared().Destroy(w);
    EXPECT_TRUE(WindowList().empty());
}

TEST_F(FindWindowTest, DoubleClickShowsALocalItemInThePane) {
    CMainWindow* w = LocalWindow(tree);
    CFindWnd* f = OpenFind(w);
    ASSERT_TRUE(f);
    SetSearch(*f, "d.txt", true);
    ASSERT_TRUE(Search(*f));
    // With exactly one hit, the first row below is surely d.txt.
    ASSERT_EQ(f->Found().Count(), 1);
    DataBrowserItemID row = f->Results()->GetItems(false).front();
    f->DoubleClick(f->Results(), row, 0);
    // The search began two levels higher, so the pane must have changed its folder and not just
    // its selection.
    EXPECT_EQ(w->LocalDir().path, tree + "/sub/deep");
    EXPECT_EQ(SelectedNames(w->LocalBrowser()), std::vector<std::string>{"d.txt"});
}

TEST_F(FindWindowTest, RemoteSearchThroughTheMainWindow) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    // The server serves its root folder from disk, so files written here are what its listings
    // show. The lengths of the texts, 4, 4 and 3 bytes, are the sizes expected below.
    fs::create_directories(server->Root() + "/dir/inner");
    std::ofstream(server->Root() + "/dir/file.txt") << "text";
    std::ofstream(server->Root() + "/dir/inner/more.txt") << "more";
    std::ofstream(server->Root() + "/top.bin") << "bin";
    // The target is relative, so the link stays within the server's root. If the search walked
    // into it, the two files below dir would be found twice and the summary would say 5 files and
    // not 3.
    fs::create_directory_symlink("dir", server->Root() + "/link");
    CServerInfo site = Site(*server);
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(w);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    // Giving the remote list the focus makes the find command open a remote search.
    w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kRemoteList));
    CFindWnd* f = OpenFind(w);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->LocalSearch());
    EXPECT_EQ(f->BrowseButton(), nullptr);
    EXPECT_TRUE(f->Control(CFindWnd::kAllVolumes)->isHidden());
    EXPECT_EQ(dynamic_cast<platform::ui::Control*>(f->Control(CFindWnd::kFolder))->stringValue(), "/");

    SetSearch(*f, "*", true);
    Send(*f, "strt");
    // A remote search is a command of the main window, so this test waits for that window to
    // become idle and does not use Search(), which drives the local finder's timer.
    EXPECT_EQ(w->RunningCommand(), cmdFIND);
    EXPECT_TRUE(f->Searching());
    ASSERT_TRUE(RunUntilIdle(w, "the remote search"));
    EXPECT_FALSE(f->Searching());
    EXPECT_EQ(ButtonTitle(*f), "Start");
    // Remote items carry their full path as their name, which serves as the key here.
    std::map<std::string, std::uint32_t> found;
    std::map<std::string, std::string> shown;   // the status line's size, "" for none
    FileInfoRef entry;
    for (int i = 0; f->Found().Get(entry, i);) {
        found[entry->name.UTF8()] = entry->attributes;
        EXPECT_EQ(entry->modTime, UTCDateTime()) << entry->name.UTF8();
        EXPECT_EQ(entry->Spec(), nullptr);
        // The index in the found list is not a row id, so the row is looked up by name.
        DataBrowserItemID row =
            Row(f->Results(), [&](FileInfoClass& e) { return e.name.UTF8() == entry->name.UTF8(); });
        f->Results()->Control()->setSelectedItems({row}, platform::ui::DataBrowser::SelectionOption::Assign);
        f->Selection(f->Results(), 1);
        const std::string status = f->StatusText();
        const std::size_t unit = status.find(" B   ");
        // Cuts the number out of the status line. The size ends at " B   " and begins after the
        // space before it: with the unit at 10 and a space at 8, substr(9, 1) gives the one digit.
        // When the unit is missing, the position found here is not used.
        const std::size_t before = status.rfind(' ', unit == std::string::npos ? 0 : unit - 1);
        shown[entry->name.UTF8()] = unit == std::string::npos ? "" : status.substr(before + 1, unit - before - 1);
    }
    // Files show the size their listing gives; folders and links none.
    EXPECT_EQ(shown["/dir/file.txt"], "4");
    EXPECT_EQ(shown["/dir/inner/more.txt"], "4");
    EXPECT_EQ(shown["/top.bin"], "3");
    EXPECT_EQ(shown["/dir"], "");
    EXPECT_EQ(shown["/link"], "");
    // Reading a missing key of the map would create it with 0, the value of a plain file, so the
    // entries are checked to exist first.
    ASSERT_TRUE(found.count("/dir") && found.count("/dir/file.txt") && found.count("/top.bin"));
    EXPECT_EQ(found["/dir"], std::uint32_t{kAttrFolder});
    EXPECT_EQ(found["/dir/file.txt"], 0u);
    EXPECT_EQ(found["/dir/inner/more.txt"], 0u);
    EXPECT_EQ(found["/link"], std::uint32_t{kAttrLink});
    // The text is compared up to the folder count, which is left open.
    EXPECT_TRUE(f->Summary().starts_with("Found 3 files and ")) << f->Summary();

    // The remote kinds as the engine hands them over: "D", "L" and others.
    EXPECT_TRUE(f->AddFoundFile(YString("D/x/folder")));
    // The first character is the kind and the rest is the path: "L/x/link" becomes the item
    // "/x/link" with the link attribute. "D" gives the folder attribute and "F" none.
    EXPECT_TRUE(f->AddFoundFile(YString("L/x/link")));
    EXPECT_TRUE(f->AddFoundFile(YString("F/x/file")));
    // A listing without the size: none is shown, never "0 B".
    for (const char* name : {"/x/file", "/x/folder"}) {
        SCOPED_TRACE(name);
        DataBrowserItemID row = Row(f->Results(), [&](FileInfoClass& e) { return e.name.UTF8() == name; });
        f->Results()->Control()->setSelectedItems({row}, platform::ui::DataBrowser::SelectionOption::Assign);
        f->Selection(f->Results(), 1);
        EXPECT_EQ(f->StatusText().find(" B   "), std::string::npos) << f->StatusText();
    }
    // A size of zero that was given is shown as "0 B", unlike a size that was not given. The space
    // before the 0 in the check keeps a text such as "10 B" from passing.
    EXPECT_TRUE(f->AddFoundFile(YString("F/x/sized"), std::uint64_t{0}));
    DataBrowserItemID sized = Row(f->Results(), [](FileInfoClass& e) { return e.name.UTF8() == "/x/sized"; });
    f->Results()->Control()->setSelectedItems({sized}, platform::ui::DataBrowser::SelectionOption::Assign);
    f->Selection(f->Results(), 1);
    EXPECT_NE(f->StatusText().find(" 0 B   "), std::string::npos) << f->StatusText();
    std::map<std::string, std::uint32_t> kinds;
    for (int i = 0; f->Found().Get(entry, i);) kinds[entry->name.UTF8()] = entry->attributes;
    EXPECT_EQ(kinds["/x/folder"], std::uint32_t{kAttrFolder});
    EXPECT_EQ(kinds["/x/link"], std::uint32_t{kAttrLink});
    EXPECT_EQ(kinds["/x/file"], 0u);

    // A double click changes into the item's folder and selects it.
    DataBrowserItemID row = Row(f->Results(), [](FileInfoClass& e) { return e.name.UTF8() == "/dir/inner/more.txt"; });
    // In a remote pane the double click starts a command, so the folder and the selection are
    // right only after the main window is idle again.
    f->DoubleClick(f->Results(), row, 0);
    ASSERT_TRUE(RunUntilIdle(w, "the change of folder"));
    EXPECT_EQ(w->RemoteDir().UTF8(), "/dir/inner");
    EXPECT_EQ(SelectedNames(w->RemoteBrowser()), std::vector<std::string>{"more.txt"});
}

TEST_F(FindWindowTest, ARefusedRemoteSearchReturnsToIdle) {
    REQUIRE_SCRIPTED();
    // Not connected: the window says so and is ready again.
    CMainWindow* w = NewWindow();
    // The window is made directly and not through the find command, so the test can pass its own
    // pointer variable.
    CFindWnd* f = WindowOwner::Shared().Adopt(std::make_unique<CFindWnd>());
    // The window clears this variable through the address it gets in Create, as the check after
    // closing shows. The variable therefore has to outlive the window.
    CFindWnd* pointer = f;
    ASSERT_TRUE(f->Create(w, "", true, &pointer, false, nullptr));
    SetSearch(*f, "*", true);
    Send(*f, "strt");
    // The refusal comes while the command is handled, so there is nothing to wait for.
    EXPECT_FALSE(f->Searching());
    EXPECT_EQ(ButtonTitle(*f), "Start");
    EXPECT_EQ(f->StatusText(), "The search did not start: the window is busy or not connected.");
    EXPECT_TRUE(dynamic_cast<platform::ui::Control*>(f->Control(CFindWnd::kPattern))->isEnabled());
    Send(*f, "clos");
    RunPosted();   // the owner destroys the window after the event
    EXPECT_EQ(pointer, nullptr);

    // Busy: a change of folder whose reply the server holds back runs.
    auto server = Scripted(R"("replies": {"CWD": null})");
    ASSERT_TRUE(server);
    fs::create_directories(server->Root() + "/dir");
    CServerInfo site = Site(*server);
    CMainWindow* c = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(c, "the log-in"));
    c->GetWindowRef()->makeFirstResponder(c->Control(CMainWindow::kRemoteList));
    // The reply never arrives, so this command occupies the main window for the rest of the test.
    ASSERT_TRUE(c->BeginAsyncCommand(cmd::CWD{YString("/dir")}));
    f = WindowOwner::Shared().Adopt(std::make_unique<CFindWnd>());
    pointer = f;
    ASSERT_TRUE(f->Create(c, "/", true, &pointer, false, nullptr));
    SetSearch(*f, "*", true);
    Send(*f, "strt");
    EXPECT_FALSE(f->Searching());
    EXPECT_EQ(ButtonTitle(*f), "Start");
    EXPECT_EQ(f->StatusText(), "The search did not start: the window is busy or not connected.");
    // The refused FIND must not replace or stop the command that already runs, and neither must
    // closing the find window below.
    EXPECT_EQ(c->RunningCommand(), cmdCWD);
    Send(*f, "clos");   // nothing of the window's runs: no question
    RunPosted();        // the owner destroys the window after the event
    EXPECT_EQ(c->RunningCommand(), cmdCWD);
}

TEST_F(FindWindowTest, ClosingDuringARemoteSearchStopsTheCommand) {
    REQUIRE_SCRIPTED();
    // FIND changes into its folder first; that reply is held back.
    auto server = Scripted(R"("replies": {"CWD": null})");
    ASSERT_TRUE(server);
    std::ofstream(server->Root() + "/a.txt") << "a";
    CServerInfo site = Site(*server);
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kRemoteList));
    CFindWnd* f = OpenFind(w);
    ASSERT_TRUE(f);
    SetSearch(*f, "*", true);
    Send(*f, "strt");
    // This has to hold before the window closes, because the question below is asked for a running
    // search.
    ASSERT_EQ(w->RunningCommand(), cmdFIND);
    guard->expect("Question").command(kCmdOK);   // "MsgStop"
    Send(*f, "clos");
    RunPosted();   // the owner destroys the window after the event
    // Zero means that the expected question was really asked; without this line a silent close
    // would pass.
    EXPECT_EQ(guard->remaining(), 0);
    EXPECT_EQ(w->FindWnd(), nullptr);
    // The stop may still be under way or already finished, and both are right.
    EXPECT_TRUE(w->FtpClient().Aborting() || w->RunningCommand() == cmdNONE);
    guard->expect("Question").command(kCmdOK);   // the stop is reported
    ASSERT_TRUE(RunUntilIdle(w, "the stopped search"));
    EXPECT_EQ(guard->remaining(), 0);
}

TEST_F(FindWindowTest, Snapshot) {
    CMainWindow* w = LocalWindow(tree);
    CFindWnd* f = OpenFind(w);
    ASSERT_TRUE(f);
    SetSearch(*f, "*.txt", true);
    ASSERT_TRUE(Search(*f));
    // An empty list would still give a picture, but one that shows nothing of the results.
    ASSERT_FALSE(f->Results()->GetItems(false).empty());
    fs::create_directories("brimfile-snapshots");
    const std::string path = "brimfile-snapshots/find-window.png";
    ASSERT_TRUE(f->GetWindowRef()->writePNG(path));
    // The size is a rough check that the picture has content. The file is left in the working
    // directory to be looked at.
    EXPECT_GT(fs::file_size(path), 2000u) << path;
}

}   // namespace

}   // namespace brimfile::test

// The main window's layout after size changes, its columns, swapped panes,
// and the two path pop-ups (with the scripted server for the remote one),
// and the default permissions asked and set through the umask sheet.
#include "MainWindowTesting.h"

#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/WindowOwner.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/ui/Control.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/FtpTestServer.h"
#include "support/FtpTestSite.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace brimfile::test {

namespace {

namespace fs = std::filesystem;

// Each test builds a main window on the fixture, changes it through its own calls or command
// events, then reads frames, titles, column widths or the commands the server received. Stored
// preferences are written before the window is made, because they describe its starting state.
// Remote work is asynchronous, so a test pumps the program until it is idle before it looks at
// results. Sheets are answered by scripts whose expectations have to be queued before the command
// that opens them.
class LayoutTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // With the default action, writing to a connection the other end has closed would kill the
        // whole test process. Ignored, the write just fails with an error.
        std::signal(SIGPIPE, SIG_IGN);
        guard = std::make_unique<platform::ui::ModalScript>("Brim");
    }
    void TearDown() override {
        // The windows go first, while the guard script and the base fixture they were made under
        // still exist.
        WindowOwner::Shared().DestroyAll();
        guard.reset();
        MainWindowTest::TearDown();
    }
    // The cast gives null when the control is of another class. The callers use the result
    // unchecked, so the id has to be that of a list.
    static platform::ui::DataBrowser* List(CMainWindow* w, std::int32_t id) {
        return dynamic_cast<platform::ui::DataBrowser*>(w->Control(id));
    }
    static platform::ui::PopUpButton* Popup(CMainWindow* w, std::int32_t id) {
        return dynamic_cast<platform::ui::PopUpButton*>(w->Control(id));
    }
    static std::vector<std::string> Titles(platform::ui::PopUpButton* p) {
        std::vector<std::string> out;
        for (int i = 0; i < p->numberOfItems(); ++i) out.push_back(p->itemAtIndex(i)->title());
        return out;
    }
    // Setting the size comes first, since the controls are then placed for the new size. The
    // height that results may differ from the one asked for.
    static void Resize(CMainWindow* w, double width, double height) {
        w->GetWindowRef()->setContentSize(platform::ui::Size{width, height});
        w->RecalcWindowControls();
    }
    std::unique_ptr<platform::ui::ModalScript> guard;
};

TEST_F(LayoutTest, HeightsWidthsAndSwappedPanes) {
    CMainWindow* w = NewWindow();
    struct Case {
        double height, expected;
    };
    // Heights settle on multiples of 8, the nearest one, with a tie going down. 436 is 54 * 8 + 4,
    // a tie, and becomes 432; 437 is nearer to 440; 444 is again a tie and stays at 440; 445 goes
    // up to 448. 480 is 60 * 8 and is kept.
    for (const Case& c : {Case{436, 432}, Case{437, 440}, Case{444, 440}, Case{445, 448}, Case{480, 480}}) {
        SCOPED_TRACE(c.height);
        Resize(w, 760, c.height);
        EXPECT_EQ(w->GetWindowRef()->contentRect().size.height, c.expected);
    }
    // The lists share the width with their gap; their bottoms keep their distance.
    Resize(w, 800, 480);
    const auto& L = w->GetLayout();
    platform::ui::Rect remote = w->Control(CMainWindow::kRemoteList)->frame();
    platform::ui::Rect local = w->Control(CMainWindow::kLocalList)->frame();
    // The y axis points up, so minY is the bottom edge of a list.
    EXPECT_EQ(remote.minY(), L.listsBottom);
    EXPECT_EQ(local.minY(), L.listsBottom);
    EXPECT_EQ(local.minX() - remote.maxX(), L.listGap);
    EXPECT_EQ(local.maxX(), 800 - L.listRight);
    EXPECT_EQ(remote.maxY(), local.maxY());

    // Swapped: the local list on the left, the same places.
    w->ReverseBrowsers(true);
    platform::ui::Rect remote2 = w->Control(CMainWindow::kRemoteList)->frame();
    platform::ui::Rect local2 = w->Control(CMainWindow::kLocalList)->frame();
    // Just the outer edges are compared with the frames from before the swap. The lists may differ
    // in width, so the inner border need not stay at the same x.
    EXPECT_EQ(local2.minX(), remote.minX());
    EXPECT_EQ(remote2.maxX(), local.maxX());
    EXPECT_LT(local2.maxX(), remote2.minX());
    // The local pop-up follows its list.
    EXPECT_EQ(w->Control(CMainWindow::kRemotePopup)->frame().minX(), remote2.minX());
    // Swapping back has to restore the first position exactly, with no drift from the round trip.
    w->ReverseBrowsers(false);
    EXPECT_EQ(w->Control(CMainWindow::kRemoteList)->frame().minX(), remote.minX());
}

TEST_F(LayoutTest, CornerControlOnlyInAWideWindow) {
    platform::Dictionary p;
    p["ShowLocal"] = platform::Value(0);
    SetGroup("Prefs", p);
    CMainWindow* w = NewWindow();
    Resize(w, 574, 400);
    // If the window refused this width, the next check would say nothing about the limit, which
    // lies between 574 and 575.
    ASSERT_EQ(w->GetWindowRef()->contentRect().size.width, 574);
    EXPECT_TRUE(w->Control(CMainWindow::kCorner)->isHidden());
    Resize(w, 575, 400);
    EXPECT_FALSE(w->Control(CMainWindow::kCorner)->isHidden());
    // Without the local pane the remote list takes the whole width.
    EXPECT_EQ(w->Control(CMainWindow::kRemoteList)->frame().maxX(), 575 - w->GetLayout().listRight);
}

TEST_F(LayoutTest, ControlsNeverOverlap) {
    struct Case {
        const char* what;
        int showLocal, reverse;
    };
    // Three arrangements, each with the path texts off and on and at four widths, give 24 layouts
    // to check.
    for (const Case& c : {Case{"both panes", 1, 0}, Case{"swapped", 1, 1}, Case{"remote pane only", 0, 0}}) {
        SCOPED_TRACE(c.what);
        platform::Dictionary p;
        p["ShowLocal"] = platform::Value(c.showLocal);
        p["ReverseBrow"] = platform::Value(c.reverse);
        SetGroup("Prefs", p);
        CMainWindow* w = NewWindow();
        auto* box = dynamic_cast<platform::ui::Control*>(w->Control(CMainWindow::kFullPathBox));
        ASSERT_NE(box, nullptr);
        for (int full : {0, 1}) {
            // The box is set before the call, so that the path texts are brought in line with the
            // state it already shows.
            box->setIntValue(full);
            w->FullPath(false);
            for (double width : {605.0, 760.0, 1000.0, 1270.0}) {
                SCOPED_TRACE(width);
                SCOPED_TRACE(full ? "with the path texts" : "without the path texts");
                Resize(w, width, 480);
                EXPECT_TRUE(NothingOverlaps(*w->GetWindowRef()));
            }
        }
        // Each arrangement needs a window of its own, made after its preferences are stored.
        WindowOwner::Shared().Destroy(w);
    }
}

TEST_F(LayoutTest, ShowFullPathFromTheMenuAndFromTheBox) {
    CMainWindow* w = NewWindow();
    auto* box = dynamic_cast<platform::ui::Control*>(w->Control(CMainWindow::kFullPathBox));
    ASSERT_NE(box, nullptr);
    auto shown = [&] { return !w->Control(CMainWindow::kRemotePathText)->isHidden(); };
    // Both loops below expect the order shown, then hidden, which holds only from a hidden start.
    // The first loop ends hidden, so the second starts from the same state.
    ASSERT_FALSE(shown());
    // The menu item sends the command alone: the paths show, the box follows; again, they go.
    for (bool expected : {true, false}) {
        CWindow::SendCommandEventTo(commandCode("fulp"), w->GetWindowRef(), 0);
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(box->intValue() != 0, expected);
    }
    // The box turns itself before it sends the same command.
    for (bool expected : {true, false}) {
        box->setIntValue(expected ? 1 : 0);
        // Here the box already differs from what the window shows, whereas in the loop above the
        // two agree when the command arrives. The command must follow the box in this case;
        // turning it once more would undo the click.
        CWindow::SendCommandEventTo(commandCode("fulp"), w->GetWindowRef(), 0);
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(box->intValue() != 0, expected);
    }
    WindowOwner::Shared().Destroy(w);
}

TEST_F(LayoutTest, HidingAndShowingAColumn) {
    CMainWindow* w = NewWindow();
    Resize(w, 760, 480);
    struct Widths {
        double name, size, date;
    };
    auto widths = [&](std::int32_t id) {
        auto* l = List(w, id);
        return Widths{l->columnWidth(kPropName), l->columnWidth(kPropSize), l->columnWidth(kPropDate)};
    };
    // These are copies taken before the change. The lambda reads the live widths on each call.
    const Widths remote = widths(CMainWindow::kRemoteList), local = widths(CMainWindow::kLocalList);
    // A size column that was already at 0 would make the hiding check below pass without any
    // change.
    ASSERT_GT(remote.size, 0);
    // Column 1 is the size column, and one call acts on both lists. A hidden column has width 0,
    // and the name column gains room from it.
    w->ShowColumn(1, false);
    for (std::int32_t id : {CMainWindow::kRemoteList, CMainWindow::kLocalList}) {
        SCOPED_TRACE(id);
        const Widths before = id == CMainWindow::kRemoteList ? remote : local;
        EXPECT_EQ(widths(id).size, 0);
        EXPECT_GT(widths(id).name, before.name);
    }
    w->ShowColumn(1, true);
    for (std::int32_t id : {CMainWindow::kRemoteList, CMainWindow::kLocalList}) {
        SCOPED_TRACE(id);
        const Widths before = id == CMainWindow::kRemoteList ? remote : local;
        EXPECT_EQ(widths(id).size, before.size);
        // The name column must give back exactly what it gained, or repeated hiding and showing
        // would shift the columns.
        EXPECT_EQ(widths(id).name, before.name);
    }
}

TEST_F(LayoutTest, AColumnSwitchedOffAtTheStartComesBack) {
    platform::Dictionary p;
    // The column is off before the window exists, so there is no earlier width on screen to
    // compare with. The test asks only that a width above 0 appears.
    p["ColSize"] = platform::Value(0);
    SetGroup("Prefs", p);
    CMainWindow* w = NewWindow();
    EXPECT_EQ(List(w, CMainWindow::kRemoteList)->columnWidth(kPropSize), 0);
    EXPECT_EQ(List(w, CMainWindow::kLocalList)->columnWidth(kPropSize), 0);
    w->ShowColumn(1, true);
    EXPECT_GT(List(w, CMainWindow::kRemoteList)->columnWidth(kPropSize), 0);
    EXPECT_GT(List(w, CMainWindow::kLocalList)->columnWidth(kPropSize), 0);
}

TEST_F(LayoutTest, RemotePathPopup) {
    CMainWindow* w = NewWindow();
    auto* p = Popup(w, CMainWindow::kRemotePopup);
    w->SetRemoteComboPath("/a/b/c");
    // The deepest folder comes first and the root last, so index 0 is the current folder and a
    // higher index lies further up.
    EXPECT_EQ(Titles(p), (std::vector<std::string>{"c", "b", "a", "/"}));
    EXPECT_EQ(p->indexOfSelectedItem(), 0);
    // A DOS drive path: the drive is left out.
    w->SetRemoteComboPath("C:\\a\\b");
    EXPECT_EQ(Titles(p), (std::vector<std::string>{"b", "a", "/"}));
    // With the drive left out nothing but the root remains, and the list is not empty.
    w->SetRemoteComboPath("C:\\");
    EXPECT_EQ(Titles(p), (std::vector<std::string>{"/"}));
}

TEST_F(LayoutTest, ChoosingARemoteFolderAbove) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    // The folders must be in the server's root before the log-in, because the site's start folder
    // is entered as part of connecting.
    fs::create_directories(server->Root() + "/a/b/c");
    CServerInfo site = Site(*server);
    site.fRemote = "/a/b/c";
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in and the change into /a/b/c"));
    auto* p = Popup(w, CMainWindow::kRemotePopup);
    ASSERT_EQ(Titles(p), (std::vector<std::string>{"c", "b", "a", "/"}));
    // Index 2 of c, b, a, / is "a". ChangeRemoteDir then takes its target from the selected item.
    p->selectItemAtIndex(2);
    w->ChangeRemoteDir();
    ASSERT_TRUE(RunUntilIdle(w, "the change into /a"));
    EXPECT_EQ(w->RemoteDir().UTF8(), "/a");
    // Going up selects the child the old path ran through. From /a/b/c to /a that is "b", not the
    // folder "c" that was left.
    EXPECT_EQ(SelectedNames(w->RemoteBrowser()), std::vector<std::string>{"b"});
    EXPECT_EQ(Titles(p), (std::vector<std::string>{"a", "/"}));
}

TEST_F(LayoutTest, DriveOfADosServer) {
    REQUIRE_SCRIPTED();
    // The raw string keeps the backslashes for the script's own escapes, so the server answers PWD
    // with C:\data\sub in quotes.
    auto server = Scripted(R"("replies": {"SYST": "215 Windows_NT", "PWD": "257 \"C:\\data\\sub\" is current."})");
    ASSERT_TRUE(server);
    CServerInfo site = Site(*server);
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    ASSERT_EQ(w->RemoteDir().UTF8(), "C:\\data\\sub");
    // The pop-up leaves the drive out.
    EXPECT_EQ(Titles(Popup(w, CMainWindow::kRemotePopup)), (std::vector<std::string>{"sub", "data", "/"}));
    // The drive sheet starts a change to the letter's root.
    platform::ui::ModalScript script("Brim");
    // Both answers are queued in the order the sheets appear, ahead of the command that opens the
    // first.
    script.expect("Drive").text(1, "D").command(commandCode("ok  "));
    script.expect("Question").command(commandCode("ok  "));   // the server refuses it
    CWindow::SendCommandEventTo(commandCode("cddr"), w->GetWindowRef(), 0);
    ASSERT_TRUE(RunUntilIdle(w, "the change of drive"));
    auto lines = server->ReceivedCommands();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CWD D:\\"), lines.end());
}

TEST_F(LayoutTest, LocalPathPopup) {
    CMainWindow* w = NewWindow();
    fs::create_directories(home + "/Documents/deep");
    w->SetLocalDir(FSSpec(home + "/Documents/deep"));
    ASSERT_TRUE(w->RefreshFileBrowser());
    auto* p = Popup(w, CMainWindow::kLocalPopup);
    // How many folders lie above home depends on the machine, so only a minimum is required: the
    // two made here, at least one above them and the volume list entry.
    ASSERT_GE(p->numberOfItems(), 4);
    EXPECT_EQ(p->itemAtIndex(0)->title(), "deep");
    EXPECT_EQ(p->itemAtIndex(1)->title(), "Documents");

    // An unlistable folder leaves the pane and the pop-up alone.
    fs::remove_all(home + "/Documents");
    // Taken after the removal but without a refresh, so these still hold the old listing, which
    // the failed change has to leave in place.
    const auto titles = Titles(p);
    const auto names = Names(w->LocalBrowser());
    p->selectItemAtIndex(1);
    EXPECT_FALSE(w->ChangeLocalDir(false));
    EXPECT_EQ(Titles(p), titles);
    EXPECT_EQ(Names(w->LocalBrowser()), names);
    // The current folder stays as it was even though it no longer exists on disk.
    EXPECT_EQ(w->LocalDir().path, home + "/Documents/deep");

    // The last item: the volume list with the volume just left selected.
    w->SetLocalDir(FSSpec(home));
    ASSERT_TRUE(w->RefreshFileBrowser());
    const int last = p->numberOfItems() - 1;
    // The title is copied now because the change rebuilds the pop-up, which ends with a single
    // item. The entry before the last is the volume itself.
    const std::string volume = p->itemAtIndex(last - 1)->title();
    p->selectItemAtIndex(last);
    EXPECT_TRUE(w->ChangeLocalDir(false));
    EXPECT_EQ(w->LocalDir().vRefNum, FSSpec::kVolumeList);
    EXPECT_EQ(SelectedNames(w->LocalBrowser()), std::vector<std::string>{volume});
    EXPECT_EQ(p->numberOfItems(), 1);
}

TEST_F(LayoutTest, DefaultPermissionsThroughTheUmaskSheet) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"SITE": "200 Current UMASK is 022"})");
    ASSERT_TRUE(server);
    CServerInfo site = Site(*server);
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    platform::ui::ModalScript script("Brim");
    // The mask 022 read from the reply is shown; 026 is entered.
    script.expect("Perm").text(25, "026").command(commandCode("ok  "));
    CWindow::SendCommandEventTo(commandCode("dulp"), w->GetWindowRef(), 0);
    // Being idle is not enough here: the sheet opens only once the first reply has been read, so
    // the wait also requires that the script has been used up.
    ASSERT_TRUE(RunUntil([&] { return script.remaining() == 0 && w->RunningCommand() == cmdNONE; },
                         "the umask asked, shown and set"));
    ASSERT_TRUE(RunUntilIdle(w, "the SITE UMASK"));
    auto lines = server->ReceivedCommands();
    // The mask goes out in octal digits without its leading zero: 026 becomes 26, not the decimal
    // 22.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SITE UMASK 26"), lines.end());
}

}   // namespace

}   // namespace brimfile::test

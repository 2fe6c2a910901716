// The main window's construction, its settings, the timers of activation
// and help tags, volume events and closing.
#include "MainWindowTesting.h"

#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/WindowOwner.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/ui/Control.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/workspace/Volumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace brimfile::test {

namespace {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

// The cast gives null when the id does not name a data browser, and the tests use the result
// unchecked, so pass only the ids of the two lists.
platform::ui::DataBrowser* List(CMainWindow* w, std::int32_t id) {
    return dynamic_cast<platform::ui::DataBrowser*>(w->Control(id));
}

// SetUp leaves the preferences empty and points HOME at a temporary tree, so what the window shows
// here comes from its defaults and the interface file.
TEST_F(MainWindowTest, FirstStartShowsTheHomeFolderWhereTheInterfaceFilePlacesIt) {
    CMainWindow* w = NewWindow();
    // No last folder to go back to: the home folder.
    EXPECT_EQ(w->LocalDir().path, home);
    // SetUp also writes ".hidden" into this folder. Its absence from the expected names shows that
    // dot files are left out by default.
    EXPECT_EQ(Names(w->LocalBrowser()), (std::vector<std::string>{"..", "Documents", "Music", "notes.txt"}));
    EXPECT_TRUE(w->GetWindowRef()->isVisible());
    EXPECT_EQ(w->StatusText(), "Not connected.");
    // The lists keep the interface file's column widths.
    EXPECT_EQ(List(w, CMainWindow::kLocalList)->columnWidth(kPropName), 170);
    // Nothing stored: the window stays where the interface file puts it,
    // well below the top of the screen (never at 0, its title bar above).
    EXPECT_EQ(w->GetWindowRef()->frame().origin.x, 120);
    EXPECT_GT(w->GetWindowBounds().top, 40);
    WindowOwner::Shared().Destroy(w);
    // Quitting the volume list keeps it for the next start.
    platform::Dictionary p;
    p["StartWith"] = platform::Value(1);
    // The group has to be stored before the next window is created, because a window takes over
    // its preferences as it starts.
    SetGroup("Prefs", p);
    CMainWindow* v = NewWindow();
    EXPECT_EQ(v->LocalDir().vRefNum, FSSpec::kVolumeList);
    CFileInfoList volumes;
    CMacFS::GetAllMountedVolumes(volumes);
    // Without this check an empty volume list and an empty pane would agree, and the comparison
    // below would prove nothing.
    ASSERT_GT(volumes.Count(), 0);
    // The row count equals the volume count exactly, so the volume list has no ".." row, unlike a
    // folder.
    EXPECT_EQ(static_cast<int>(Names(v->LocalBrowser()).size()), volumes.Count());
}

TEST_F(MainWindowTest, SortColumnAndOrderChosenByTheTitlesAreKept) {
    // Together with the 5 bytes of "notes.txt" these give three clearly different sizes, 5, 2000
    // and 5000, so the order by size cannot be mistaken for the order by name.
    std::ofstream(home + "/big.bin") << std::string(5000, 'x');
    std::ofstream(home + "/mid.bin") << std::string(2000, 'x');
    CMainWindow* w = NewWindow();
    auto* local = List(w, CMainWindow::kLocalList);
    // The first click on a title that is not yet the sort column sorts by it in increasing order.
    // The folders and ".." still stand before the files.
    local->clickColumnTitle(kPropSize);
    EXPECT_EQ(Names(w->LocalBrowser()),
              (std::vector<std::string>{"..", "Documents", "Music", "notes.txt", "mid.bin", "big.bin"}));
    // A second click on the same title only turns the order round. The largest file then comes
    // first, even before "..", so the folders no longer lead the list.
    local->clickColumnTitle(kPropSize);
    EXPECT_EQ(local->sortOrder(), platform::ui::DataBrowser::SortOrder::Decreasing);
    EXPECT_EQ(Names(w->LocalBrowser()).front(), "big.bin");
    // One click only, and on another column: the remote list ends with date and increasing, the
    // local one with size and decreasing. Settings mixed up between the panes would fail below.
    List(w, CMainWindow::kRemoteList)->clickColumnTitle(kPropDate);
    CWindow::SendCommandEventTo(commandCode("quit"), w->GetWindowRef(), 0);
    RunPosted();   // the owner destroys the window after the event; its end writes "MainWnd"
    platform::Dictionary g = Group(CMainWindow::kGroup);
    EXPECT_EQ(g["LocalSort"].intValue(), static_cast<int>(kPropSize));
    EXPECT_EQ(g["RemoteSort"].intValue(), static_cast<int>(kPropDate));
    // The next start sorts the same way.
    CMainWindow* again = NewWindow();
    // Both lists belong to a new window that got no clicks, so the column and order read here can
    // only come from the stored group.
    auto* local2 = List(again, CMainWindow::kLocalList);
    EXPECT_EQ(local2->sortProperty(), kPropSize);
    EXPECT_EQ(local2->sortOrder(), platform::ui::DataBrowser::SortOrder::Decreasing);
    EXPECT_EQ(List(again, CMainWindow::kRemoteList)->sortProperty(), kPropDate);
    EXPECT_EQ(List(again, CMainWindow::kRemoteList)->sortOrder(), platform::ui::DataBrowser::SortOrder::Increasing);
    EXPECT_EQ(Names(again->LocalBrowser()).front(), "big.bin");
}

TEST_F(MainWindowTest, StoredFolderBoundsAndColumns) {
    platform::Dictionary stored;
    stored["CurrDirN"] = platform::Value("home");
    stored["CurrDirV"] = platform::Value(0);
    stored["CurrDirP"] = platform::Value(0);
    stored["CurrDirPath"] = platform::Value(home);
    stored["WndTop"] = platform::Value(-500);   // off the screen: corrected
    stored["WndLeft"] = platform::Value(20);
    stored["WndBott"] = platform::Value(300);
    stored["WndRight"] = platform::Value(700);
    // The two name columns get different widths, 200 and 210, so that a mix-up of the remote and
    // local keys shows when they are read back.
    stored["ColRem1"] = platform::Value(200);
    stored["ColLoc1"] = platform::Value(210);
    SetGroup(CMainWindow::kGroup, stored);
    CMainWindow* w = NewWindow();
    EXPECT_EQ(w->LocalDir().path, home);
    // Folders first, ".." at the top and selected, dot files left out.
    EXPECT_EQ(Names(w->LocalBrowser()), (std::vector<std::string>{"..", "Documents", "Music", "notes.txt"}));
    EXPECT_EQ(SelectedNames(w->LocalBrowser()), std::vector<std::string>{".."});
    Rect b = w->GetWindowBounds();
    EXPECT_EQ(b.top, 0);
    // The stored height, with the content made a multiple of 8 by the layout.
    EXPECT_LE(std::abs(b.bottom - b.top - 400), 4);
    EXPECT_EQ(static_cast<int>(w->GetWindowRef()->contentRect().size.height) % 8, 0);
    EXPECT_EQ(List(w, CMainWindow::kRemoteList)->columnWidth(kPropName), 200);
    EXPECT_EQ(List(w, CMainWindow::kLocalList)->columnWidth(kPropName), 210);
    // The local path pop-up reads from the folder up to its volume.
    auto* popup = dynamic_cast<platform::ui::PopUpButton*>(w->Control(CMainWindow::kLocalPopup));
    // Stops the test before item 0 is read from a pop-up that is too short. Two is the least
    // possible here: the folder itself and something above it.
    ASSERT_GE(popup->numberOfItems(), 2);
    EXPECT_EQ(popup->itemAtIndex(0)->title(), "home");
}

// Each row after the first changes one preference and otherwise expects the defaults, so a failure
// points at a single key. Hiding the local pane, for instance, lowers the minimum width from 605
// to 465 and changes nothing else in the row.
TEST_F(MainWindowTest, PreferencesTakenOver) {
    struct Case {
        const char* what;
        platform::Dictionary prefsGroup;
        bool volumeList;
        std::uint16_t minWidth;
        double sizeWidth;
        bool foldersFirst;
    };
    // Builds a preferences group from key and number pairs. An empty list gives an empty group,
    // which is how the "defaults" row says that nothing is stored.
    auto group = [](std::initializer_list<std::pair<const char*, int>> values) {
        platform::Dictionary d;
        for (auto& [k, v] : values) d[k] = platform::Value(v);
        return d;
    };
    const Case cases[] = {
        {"defaults", group({}), false, 605, 60, true},
        {"StartWith 1", group({{"StartWith", 1}}), true, 605, 60, true},
        {"ShowLocal 0", group({{"ShowLocal", 0}}), false, 465, 60, true},
        {"ColSize 0", group({{"ColSize", 0}}), false, 605, 0, true},
        {"DispGroup 0", group({{"DispGroup", 0}}), false, 605, 60, false},
    };
    // The group "Prefs" is written anew for each row, so a key set by one row does not reach the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Dictionary stored;
        stored["CurrDirN"] = platform::Value("home");
        stored["CurrDirV"] = platform::Value(0);
        stored["CurrDirPath"] = platform::Value(home);
        // A window writes this group when it ends, so it is set again for every row. The stored
        // folder is always the home folder, which also shows that "StartWith" 1 takes precedence
        // over a folder remembered from the last run.
        SetGroup(CMainWindow::kGroup, stored);
        SetGroup("Prefs", c.prefsGroup);
        CMainWindow* w = NewWindow();
        EXPECT_EQ(w->LocalDir().vRefNum == FSSpec::kVolumeList, c.volumeList);
        EXPECT_EQ(w->MinWidth(), c.minWidth);
        // A switched off column is reported with width 0, not as missing, so the same check serves
        // every row.
        EXPECT_EQ(List(w, CMainWindow::kRemoteList)->columnWidth(kPropSize), c.sizeWidth);
        EXPECT_EQ(w->LocalBrowser()->FoldersFirst(), c.foldersFirst);
        // The table has no field of its own for the hidden pane: 465 occurs only in the "ShowLocal
        // 0" row and stands for it. A new row with that width would also be expected to hide the
        // local list.
        EXPECT_EQ(w->Control(CMainWindow::kLocalList)->isHidden(), c.minWidth == 465);
        WindowOwner::Shared().Destroy(w);
    }
    SetGroup("Prefs", group({{"CaseComp", 1}}));
    NewWindow();   // the case flag has no getter: the window takes it without trouble
}

TEST_F(MainWindowTest, TwoActivationsWithinTwoSecondsRefreshOnce) {
    CMainWindow* w = NewWindow();
    // Steps past the two seconds that began when the window was shown. Otherwise the first
    // activation below would be swallowed and the counts would be one too low.
    clock->advance(2.1);   // showing the window activated it already
    const int before = w->LocalRefreshCount();
    CommandEvent activated(CommandEventKind::WindowActivated);
    activated.setWindow(w->GetWindowRef());
    // The handler is called directly with the same event each time, so only the virtual clock
    // decides whether a refresh happens.
    w->HandleEvent(activated);
    clock->advance(1.0);
    w->HandleEvent(activated);
    EXPECT_EQ(w->LocalRefreshCount(), before + 1);
    // This makes 2.1 seconds since the last refresh but only 1.1 since the ignored activation. The
    // third one refreshes, so the interval runs from the last refresh and ignored activations do
    // not extend it.
    clock->advance(1.1);
    w->HandleEvent(activated);
    EXPECT_EQ(w->LocalRefreshCount(), before + 2);
}

TEST_F(MainWindowTest, HelpTagsGoAfterSixHundredSeconds) {
    CMainWindow* w = NewWindow();
    // The tag is given a known text so that its removal can be seen on the control itself and not
    // only in the window's flag.
    w->Control(CMainWindow::kRemoteList)->setToolTip("Remote files");
    clock->advance(599);
    EXPECT_EQ(w->HelpTags(), 1);
    EXPECT_EQ(w->Control(CMainWindow::kRemoteList)->toolTip(), "Remote files");
    // The clock now stands at 601 seconds, just past the limit, after the tags were still there at
    // 599.
    clock->advance(2);
    EXPECT_EQ(w->HelpTags(), 0);
    EXPECT_EQ(w->Control(CMainWindow::kRemoteList)->toolTip(), "");
    WindowOwner::Shared().Destroy(w);
    // The window writes its group as it is destroyed, so the value can be read only after that.
    // The stored 0 is what the next window starts from.
    EXPECT_EQ(Group(CMainWindow::kGroup)["BrwsHelpTag"].intValue(), 0);
    // The next window removes them at once.
    CMainWindow* next = NewWindow();
    EXPECT_EQ(next->HelpTags(), 0);
}

TEST_F(MainWindowTest, VolumeEvents) {
    CMainWindow* w = NewWindow();
    w->SetLocalDir(FSSpec(home + "/Documents"));
    // Setting the folder does not list it. The refresh does, and it can fail, hence the assertion
    // before the pane is used.
    ASSERT_TRUE(w->RefreshFileBrowser());
    // Another volume going leaves the pane alone.
    w->VolumeEvent({VolumeEventInfo::kUnmounted, "/media/elsewhere"});
    EXPECT_EQ(w->LocalDir().path, home + "/Documents");
    // The shown folder's volume going switches to the volume list.
    w->VolumeEvent({VolumeEventInfo::kUnmounted, home});
    // The volume that went was mounted at the home folder while the pane showed "Documents" inside
    // it. A folder anywhere below the mount point therefore counts as being on that volume.
    EXPECT_EQ(w->LocalDir().vRefNum, FSSpec::kVolumeList);
    const int before = w->LocalRefreshCount();
    (void)before;
    w->VolumeEvent({VolumeEventInfo::kMounted, "/media/new"});
    EXPECT_EQ(w->LocalDir().vRefNum, FSSpec::kVolumeList);
}

TEST_F(MainWindowTest, UnmountingTheShownVolumeThroughTheMountWatcher) {
    // A copy of the system's mount table with one more local volume, which
    // the test then takes out again.
    const std::string volume = home + "/stick";
    // The volume is an ordinary folder in the temporary tree. Only the line in the mount table
    // makes it a volume for the watcher.
    std::filesystem::create_directories(volume + "/photos");
    const std::string table = dir + "/mountinfo";
    std::string system;
    {
        std::ifstream in(platform::kSystemMountInfoPath);
        system.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The text goes into a second file that is then renamed over the table. The rename replaces
    // the table in one step, so the watcher cannot read a half-written one.
    auto write = [&](const std::string& text) {
        std::string temp = table + ".new";
        std::ofstream(temp) << text;
        std::filesystem::rename(temp, table);
    };
    // The extra line follows the form of the system's table, with the mount point as its fifth
    // field. It must be there before the watch starts, so that its later removal is seen as an
    // unmount.
    write(system + "900 1 8:49 / " + volume + " rw - ext4 /dev/sde1 rw\n");
    StartVolumeWatch(table);
    CMainWindow* w = NewWindow();
    w->SetLocalDir(FSSpec(volume + "/photos"));
    ASSERT_TRUE(w->RefreshFileBrowser());
    // A second window shows the volume list from the start. It serves as the reference for what
    // the first pane has to show after the switch.
    CMainWindow* other = NewWindow();
    other->SetLocalDir(FSSpec::Special(FSSpec::kVolumeList));
    ASSERT_TRUE(other->RefreshFileBrowser());
    ASSERT_EQ(other->LocalDir().vRefNum, FSSpec::kVolumeList);

    // Takes out only the added line. The folder "photos" still exists on disk, so the pane can
    // switch only because of the mount table, not because its folder vanished.
    write(system);
    ASSERT_TRUE(RunUntil([&] { return w->LocalDir().vRefNum == FSSpec::kVolumeList; },
                         "the pane switching to the volume list"));
    // The other window listed the volumes while the extra one was still mounted. If only one of
    // the two panes had dropped it, the names would differ.
    EXPECT_EQ(Names(w->LocalBrowser()), Names(other->LocalBrowser()));
}

TEST_F(MainWindowTest, LocalFolderSizes) {
    std::ofstream(home + "/Documents/a.bin") << std::string(3000, 'a');
    std::filesystem::create_directories(home + "/Documents/inner");
    // This file lies one level deeper, so "Documents" reaches 3000 + 2000 = 5000 bytes only if the
    // count goes into subfolders.
    std::ofstream(home + "/Documents/inner/b.bin") << std::string(2000, 'b');
    std::ofstream(home + "/Music/c.bin") << std::string(3072, 'c');
    CMainWindow* w = NewWindow();
    w->SetLocalDir(FSSpec(home));
    ASSERT_TRUE(w->RefreshFileBrowser());
    CBrowser* pane = w->LocalBrowser();
    pane->SelectGroup("*", true);   // files and ".." are left out of the count
    // The local list gets the focus before "calc" is sent, so that the command is meant for the
    // local pane.
    w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kLocalList));
    CWindow::SendCommandEventTo(commandCode("calc"), w->GetWindowRef(), 0);
    // All four rows are selected but only "Documents" and "Music" are counted. The folder "inner"
    // adds to the size of "Documents" and is no entry of its own.
    EXPECT_EQ(w->LocalSizeCount(), 2);
    EXPECT_TRUE(w->CounterRunning());
    ASSERT_TRUE(RunUntil([&] { return !w->CounterRunning(); }, "the local counts"));
    std::map<std::string, std::string> cells;
    for (DataBrowserItemID id : pane->GetItems(false))
        cells[pane->GetTextItem(id, kPropName)] = pane->GetTextItem(id, kPropSize);
    // 5000 / 1024 is about 4.9 and shows as 5, so the size is rounded and not cut off. "Music"
    // with 3072 bytes is exactly 3.
    EXPECT_EQ(cells["Documents"], "5 k");   // 5000 bytes
    EXPECT_EQ(cells["Music"], "3 k");
    EXPECT_EQ(w->LocalSizeCount(), 0);

    // A new listing while counting stops the count: no result lands in the new rows.
    pane->SelectGroup("*", true);
    CWindow::SendCommandEventTo(commandCode("calc"), w->GetWindowRef(), 0);
    // Makes sure that the count is still under way when the refresh comes; otherwise the checks
    // after it would pass without anything having been stopped.
    ASSERT_TRUE(w->CounterRunning());
    ASSERT_TRUE(w->RefreshFileBrowser());
    EXPECT_FALSE(w->CounterRunning());
    EXPECT_EQ(w->LocalSizeCount(), 0);
}

TEST_F(MainWindowTest, LayoutMeasuredAndPanesSwapped) {
    CMainWindow* w = NewWindow();
    const CMainWindow::Layout& l = w->GetLayout();
    // The distances the interface file gives.
    EXPECT_EQ(l.listsBottom, 40);
    EXPECT_EQ(l.statusBottom, 12);
    EXPECT_EQ(l.listGap, 8);
    EXPECT_EQ(l.listRight, 10);
    EXPECT_EQ(l.popupToUp, 4);
    EXPECT_EQ(l.upToHome, 4);
    EXPECT_EQ(l.driveToPopup, 4);
    EXPECT_EQ(l.remoteSizeWidth, List(w, CMainWindow::kRemoteList)->columnWidth(kPropSize));
    EXPECT_FALSE(w->Reversed());
    // These helpers ask the control anew on each call, so they always give the present position.
    auto frame = [&](std::int32_t id) { return w->Control(id)->frame(); };
    auto x = [&](std::int32_t id) { return frame(id).minX(); };
    auto right = [&](std::int32_t id) { return frame(id).maxX(); };
    EXPECT_LT(x(CMainWindow::kRemoteList), x(CMainWindow::kLocalList));

    // Swapped: the lists and their path texts exchange places, the pop-ups
    // and buttons start at their path texts again.
    const platform::ui::Rect remoteList = frame(CMainWindow::kRemoteList), localList = frame(CMainWindow::kLocalList);
    const platform::ui::Rect remoteText = frame(CMainWindow::kRemotePathText);
    w->ReverseBrowsers(true);
    EXPECT_TRUE(w->Reversed());
    EXPECT_EQ(x(CMainWindow::kLocalList), remoteList.minX());
    EXPECT_EQ(x(CMainWindow::kRemoteList), localList.minX());
    EXPECT_EQ(x(CMainWindow::kLocalPathText), remoteText.minX());
    // Each control is placed from the one before it: path text, pop-up, Up, Home, with the gaps of
    // 4 measured above. Moving the path text therefore moves the whole row.
    EXPECT_EQ(x(CMainWindow::kLocalPopup), x(CMainWindow::kLocalPathText));
    EXPECT_EQ(x(CMainWindow::kLocalUp), right(CMainWindow::kLocalPopup) + 4);
    EXPECT_EQ(x(CMainWindow::kLocalHome), right(CMainWindow::kLocalUp) + 4);
    EXPECT_EQ(x(CMainWindow::kRemotePopup), x(CMainWindow::kRemotePathText));   // no drive button shown
    EXPECT_EQ(x(CMainWindow::kRemoteUp), right(CMainWindow::kRemotePopup) + 4);
    // The argument is the wanted state and not a request to toggle, so repeating it must not swap
    // the panes back.
    w->ReverseBrowsers(true);   // already so: nothing moves
    EXPECT_EQ(x(CMainWindow::kLocalList), remoteList.minX());
    // A DOS drive makes room before the remote pop-up, and gives it back.
    w->EnableDosDrive(true, 'C');
    // The drive button takes the place of the pop-up at the path text, and the pop-up moves to 4
    // beyond the button's right edge.
    EXPECT_EQ(x(CMainWindow::kDriveButton), x(CMainWindow::kRemotePathText));
    EXPECT_EQ(x(CMainWindow::kRemotePopup), right(CMainWindow::kDriveButton) + 4);
    w->EnableDosDrive(false, 0);
    EXPECT_EQ(x(CMainWindow::kRemotePopup), x(CMainWindow::kRemotePathText));
    w->ReverseBrowsers(false);
    EXPECT_EQ(x(CMainWindow::kRemoteList), remoteList.minX());
    EXPECT_EQ(x(CMainWindow::kLocalPopup), x(CMainWindow::kLocalPathText));

    // "ReverseBrow" 1 swaps the panes of a new window.
    platform::Dictionary p;
    p["ReverseBrow"] = platform::Value(1);
    SetGroup("Prefs", p);
    CMainWindow* reversed = NewWindow();
    EXPECT_TRUE(reversed->Reversed());
    EXPECT_LT(reversed->Control(CMainWindow::kLocalList)->frame().minX(),
              reversed->Control(CMainWindow::kRemoteList)->frame().minX());
}

TEST_F(MainWindowTest, LocalPaneNavigation) {
    CMainWindow* w = NewWindow();
    w->SetLocalDir(FSSpec(home));
    ASSERT_TRUE(w->RefreshFileBrowser());
    DataBrowserItemID docs = 0;
    for (DataBrowserItemID id : w->LocalBrowser()->GetItems(false))
        if (w->LocalBrowser()->GetTextItem(id, kPropName) == "Documents") docs = id;
    // 0 is the mark for "not found" set before the loop, so this stops the test if no row is
    // called "Documents".
    ASSERT_NE(docs, 0u);
    w->DoubleClick(w->LocalBrowser(), docs, 0);
    EXPECT_EQ(w->LocalDir().path, home + "/Documents");
    // Up goes back with the folder selected.
    CWindow::SendCommandEventTo(0, nullptr, 0);
    // The button's handler is called directly with the control. It has to both change the folder
    // and list it, because the test makes no refresh of its own here.
    w->PBPressed(w->Control(CMainWindow::kLocalUp));
    EXPECT_EQ(w->LocalDir().path, home);
    EXPECT_EQ(SelectedNames(w->LocalBrowser()), std::vector<std::string>{"Documents"});
}

// What another program does in the shown folder appears in the local pane
// by itself, the selection kept.
TEST_F(MainWindowTest, TheLocalPaneFollowsChangesOnDisk) {
    CMainWindow* w = NewWindow();
    w->SetLocalDir(FSSpec(home));
    ASSERT_TRUE(w->RefreshFileBrowser());
    CWindow::SendCommandEventTo(0, nullptr, 0);
    // Reads the names anew at each call, so that it can serve as a condition that is polled until
    // the pane has caught up.
    const auto has = [&](const std::string& name) {
        const auto names = Names(w->LocalBrowser());
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (DataBrowserItemID id : w->LocalBrowser()->GetItems(false))
        if (w->LocalBrowser()->GetTextItem(id, kPropName) == "Music")
            w->LocalBrowser()->Control()->setSelectedItems({id}, platform::ui::DataBrowser::SelectionOption::Assign);
    ASSERT_EQ(SelectedNames(w->LocalBrowser()), std::vector<std::string>{"Music"});

    std::ofstream(home + "/saved elsewhere.txt") << "written by another program";
    EXPECT_TRUE(RunUntil([&] { return has("saved elsewhere.txt"); }, "the new file in the pane"));
    // Compared by name, because what matters is that the same entry is still selected after the
    // listing changed around it.
    EXPECT_EQ(SelectedNames(w->LocalBrowser()), std::vector<std::string>{"Music"});
    // For the shown folder a move out of it is a removal. It also puts the file into "Documents",
    // where the last step deletes it.
    std::filesystem::rename(home + "/notes.txt", home + "/Documents/notes.txt");
    EXPECT_TRUE(RunUntil([&] { return !has("notes.txt"); }, "the moved file gone from the pane"));

    // Another folder shown: that one is followed.
    w->SetLocalDir(FSSpec(home + "/Documents"));
    ASSERT_TRUE(w->RefreshFileBrowser());
    // The pane has to have left the home folder's watch for this one, as nothing changes in the
    // home folder itself.
    std::filesystem::remove(home + "/Documents/notes.txt");
    EXPECT_TRUE(RunUntil([&] { return !has("notes.txt"); }, "the removed file gone from Documents"));
}

}   // namespace

}   // namespace brimfile::test

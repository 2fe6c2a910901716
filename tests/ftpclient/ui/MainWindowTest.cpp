// The main window's construction, its settings, the timers of activation
// and help tags, volume events and closing.
#include "MainWindowTesting.h"

#include "ftpclient/ui/CQuestionWnd.h"

#include "ftpclient/engine/CMacFS.h"

#include "platform/ui/Control.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace brimfile::test {

namespace {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

// The cast gives null when the control with this id is not a data browser. The tests dereference
// the result at once, so pass only the id of a list.
platform::ui::DataBrowser* List(CMainWindow* w, std::int32_t id) {
    return dynamic_cast<platform::ui::DataBrowser*>(w->Control(id));
}

TEST_F(MainWindowTest, FirstStartShowsTheVolumeList) {
    CMainWindow* w = NewWindow();
    EXPECT_EQ(w->LocalDir().vRefNum, FSSpec::kVolumeList);
    CFileInfoList volumes;
    CMacFS::GetAllMountedVolumes(volumes);
    // An empty volume list would let the next comparison pass with an empty browser as well, so
    // the test stops here in that case.
    ASSERT_GT(volumes.Count(), 0);
    EXPECT_EQ(static_cast<int>(Names(w->LocalBrowser()).size()), volumes.Count());
    EXPECT_TRUE(w->GetWindowRef()->isVisible());
    EXPECT_EQ(w->StatusText(), "Not connected.");
    // The lists keep the interface file's column widths.
    EXPECT_EQ(List(w, CMainWindow::kLocalList)->columnWidth(kPropName), 170);
}

TEST_F(MainWindowTest, StoredFolderBoundsAndColumns) {
    platform::Dictionary stored;
    stored["CurrDirN"] = platform::Value("home");
    stored["CurrDirV"] = platform::Value(0);
    stored["CurrDirP"] = platform::Value(0);
    stored["CurrDirPath"] = platform::Value(home);
    // With the bottom at 300 this rectangle is 800 high. The checks below expect top 0 and height
    // 400, so the correction moves the window and does not keep the stored height either.
    stored["WndTop"] = platform::Value(-500);   // off the screen: corrected
    stored["WndLeft"] = platform::Value(20);
    stored["WndBott"] = platform::Value(300);
    stored["WndRight"] = platform::Value(700);
    stored["ColRem1"] = platform::Value(200);
    stored["ColLoc1"] = platform::Value(210);
    // The settings must be in place before NewWindow, because the window takes its folder, bounds
    // and column widths from them while it is being set up.
    SetGroup(CMainWindow::kGroup, stored);
    CMainWindow* w = NewWindow();
    EXPECT_EQ(w->LocalDir().path, home);
    // Folders first, ".." at the top and selected, dot files left out.
    EXPECT_EQ(Names(w->LocalBrowser()), (std::vector<std::string>{"..", "Documents", "Music", "notes.txt"}));
    EXPECT_EQ(SelectedNames(w->LocalBrowser()), std::vector<std::string>{".."});
    Rect b = w->GetWindowBounds();
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.bottom - b.top, 400);
    EXPECT_EQ(List(w, CMainWindow::kRemoteList)->columnWidth(kPropName), 200);
    EXPECT_EQ(List(w, CMainWindow::kLocalList)->columnWidth(kPropName), 210);
    // The local path pop-up reads from the folder up to its volume.
    auto* popup = dynamic_cast<platform::ui::PopUpButton*>(w->Control(CMainWindow::kLocalPopup));
    ASSERT_GE(popup->numberOfItems(), 2);
    EXPECT_EQ(popup->itemAtIndex(0)->title(), "home");
}

TEST_F(MainWindowTest, PreferencesTakenOver) {
    // One row per preference: the group to store and what the new window must show for it. The
    // rows after the first change one value each, so a failing row points at a single key.
    struct Case {
        const char* what;
        platform::Dictionary prefsGroup;
        bool volumeList;
        std::uint16_t minWidth;
        double sizeWidth;
        bool foldersFirst;
    };
    // Builds a settings group from name and number pairs. An empty list gives an empty group,
    // which makes the first row test the built-in defaults.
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Dictionary stored;
        // A valid folder is stored in each round, so the volume list can only come from StartWith
        // 1 and not from a folder that is missing.
        stored["CurrDirN"] = platform::Value("home");
        stored["CurrDirV"] = platform::Value(0);
        stored["CurrDirPath"] = platform::Value(home);
        // Both groups are written again in each round, so no row depends on what an earlier window
        // or row left behind.
        SetGroup(CMainWindow::kGroup, stored);
        SetGroup("Prefs", c.prefsGroup);
        CMainWindow* w = NewWindow();
        EXPECT_EQ(w->LocalDir().vRefNum == FSSpec::kVolumeList, c.volumeList);
        EXPECT_EQ(w->MinWidth(), c.minWidth);
        EXPECT_EQ(List(w, CMainWindow::kRemoteList)->columnWidth(kPropSize), c.sizeWidth);
        EXPECT_EQ(w->LocalBrowser()->FoldersFirst(), c.foldersFirst);
        // The narrow minimum width doubles as the mark for a hidden local pane: 465 is expected
        // only in the ShowLocal 0 row, the others have 605.
        EXPECT_EQ(w->Control(CMainWindow::kLocalList)->isHidden(), c.minWidth == 465);
        delete w;
    }
    SetGroup("Prefs", group({{"CaseComp", 1}}));
    NewWindow();   // the case flag has no getter: the window takes it without trouble
}

TEST_F(MainWindowTest, TwoActivationsWithinTwoSecondsRefreshOnce) {
    CMainWindow* w = NewWindow();
    // Without this step the first event below would fall within two seconds of the activation at
    // showing and refresh nothing.
    clock->advance(2.1);   // showing the window activated it already
    const int before = w->LocalRefreshCount();
    CommandEvent activated(CommandEventKind::WindowActivated);
    activated.setWindow(w->GetWindowRef());
    w->HandleEvent(activated);
    clock->advance(1.0);
    w->HandleEvent(activated);
    EXPECT_EQ(w->LocalRefreshCount(), before + 1);
    // This makes 2.1 seconds since the activation that refreshed, but only 1.1 since the ignored
    // one. The refresh expected next shows that an ignored activation does not restart the
    // interval.
    clock->advance(1.1);
    w->HandleEvent(activated);
    EXPECT_EQ(w->LocalRefreshCount(), before + 2);
}

TEST_F(MainWindowTest, HelpTagsGoAfterSixHundredSeconds) {
    CMainWindow* w = NewWindow();
    w->Control(CMainWindow::kRemoteList)->setToolTip("Remote files");
    clock->advance(599);
    EXPECT_EQ(w->HelpTags(), 1);
    EXPECT_EQ(w->Control(CMainWindow::kRemoteList)->toolTip(), "Remote files");
    // 599 + 2 = 601 seconds, just past the limit of 600.
    clock->advance(2);
    EXPECT_EQ(w->HelpTags(), 0);
    EXPECT_EQ(w->Control(CMainWindow::kRemoteList)->toolTip(), "");
    // The first window is gone before the second is built, so the fact that the tags were removed
    // has to travel through the stored settings.
    delete w;
    EXPECT_EQ(Group(CMainWindow::kGroup)["BrwsHelpTag"].intValue(), 0);
    // The next window removes them at once.
    CMainWindow* next = NewWindow();
    EXPECT_EQ(next->HelpTags(), 0);
}

TEST_F(MainWindowTest, VolumeEvents) {
    CMainWindow* w = NewWindow();
    w->SetLocalDir(FSSpec(home + "/Documents"));
    ASSERT_TRUE(w->RefreshFileBrowser());
    // Another volume going leaves the pane alone.
    w->VolumeEvent({VolumeEventInfo::kUnmounted, "/media/elsewhere"});
    EXPECT_EQ(w->LocalDir().path, home + "/Documents");
    // The shown folder's volume going switches to the volume list.
    w->VolumeEvent({VolumeEventInfo::kUnmounted, home});
    // The pane showed home/Documents while the event named home, so a folder below the mount path
    // counts as being on that volume, not just the mount path itself.
    EXPECT_EQ(w->LocalDir().vRefNum, FSSpec::kVolumeList);
    const int before = w->LocalRefreshCount();
    (void)before;
    w->VolumeEvent({VolumeEventInfo::kMounted, "/media/new"});
    EXPECT_EQ(w->LocalDir().vRefNum, FSSpec::kVolumeList);
}

TEST_F(MainWindowTest, LocalPaneNavigation) {
    CMainWindow* w = NewWindow();
    w->SetLocalDir(FSSpec(home));
    ASSERT_TRUE(w->RefreshFileBrowser());
    DataBrowserItemID docs = 0;
    // The browser hands out the item ids, so the folder is looked up by its text. 0 serves as "not
    // found" and is ruled out before the double click.
    for (DataBrowserItemID id : w->LocalBrowser()->GetItems(false))
        if (w->LocalBrowser()->GetTextItem(id, kPropName) == "Documents") docs = id;
    ASSERT_NE(docs, 0u);
    w->DoubleClick(w->LocalBrowser(), docs, 0);
    EXPECT_EQ(w->LocalDir().path, home + "/Documents");
    // Up goes back with the folder selected.
    CWindow::SendCommandEventTo(0, nullptr, 0);
    w->PBPressed(w->Control(CMainWindow::kLocalUp));
    EXPECT_EQ(w->LocalDir().path, home);
    EXPECT_EQ(SelectedNames(w->LocalBrowser()), std::vector<std::string>{"Documents"});
}

} // namespace

} // namespace brimfile::test

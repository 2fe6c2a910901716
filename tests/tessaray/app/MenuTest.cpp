// The menus: items enabled by their tags, the context menu acting on the
// clicked file, the dock menu, the help menu handing pages and addresses to
// the workspace, and the menus of a real viewer window drawn offscreen.
#include "tessaray/app/MenuFixture.h"

#include "tessaray/model/TYFSInfo.h"
#include "tessaray/model/TYMultipleRep.h"
#include "tessaray/model/TYGlobals.h"
#include "tessaray/model/TYOpInfo.h"
#include "platform/workspace/Workspace.h"
#include "platform/ui/Actions.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "support/RecordingWorkspace.h"
#include "tessaray/views/TYShelfMatrix.h"
#include "support/WindowDrawn.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

namespace menutest {
namespace {

// No viewer() call is made here, so the controller has had no current document set and no file has
// been clicked. Each menuItem() is a fresh detached item with just a title and a tag, so the tag
// is all that validateMenuItem can tell these items apart by.
TEST_F(MenuFixture, WithNoViewerTheViewerItemsAreOffAndTheOthersOn) {
    for (int tag : {14, 15, 16, 17, 18, 19, 108, 109, 110, 111, 112, 113, 230, 235, 245, 290, 300, 307, 309})
        EXPECT_FALSE(enabled(menuItem(tag))) << tag;
    // These tags stay on with nothing open. 4242 appears in no other test here and still comes out
    // on, so an unfamiliar tag is not in itself a reason to disable an item.
    for (int tag : {411, 412, 413, 501, 502, 503, 504, 505, 508, 1001, 1002, 1003, 1004, 4242})
        EXPECT_TRUE(enabled(menuItem(tag))) << tag;
    // Context items without a click act on nothing.
    for (int tag : {240, 250, 260, 261, 280}) EXPECT_FALSE(enabled(contextItem(tag))) << tag;
}

// Two sources of truth are kept apart: the file and window last passed to menuForRep, and the
// viewer whose window is key. The two sites, files and Trash settings are chosen to be opposites,
// so an item judged on the wrong source gives the wrong answer.
TEST_F(MenuFixture, AContextClickInAnInactiveWindowJudgesTheClickedFileButTrashFollowsTheKeyViewer) {
    // The key viewer shows a compressed file on a fixed disk of a site
    // without a Trash; the other window's file lies on a removable volume of
    // a site with one.
    auto one = site("ftp.one");
    auto two = site("ftp.two");
    one->trash = 0;
    two->trash = 1;
    auto archive = file(one, "/data", "x.gz");
    auto doc = file(two, "/media/stick", "doc.txt");
    auto stick = two->directoryForPath("/media/stick");
    // The removable flag sits on the folder, not on doc.txt. The context row for 280 still expects
    // the item to be on, so the check must get from the clicked file to the volume that holds it.
    auto info = TYFSInfo::newWithSourceRep(stick);
    info->isRemovable(true);
    stick->fsInfo(info);
    // The order matters: the viewer opened with key set to true comes last, because makeKey makes
    // its window key and also calls setCurrentDoc. The assertion below confirms that the site
    // called one is in charge before anything is judged.
    auto other = viewer(two, doc, false);
    auto key = viewer(one, archive, true);
    ASSERT_TRUE(other && key);
    ASSERT_EQ(controller->currentDisplayManager(), key);
    // menuForRep does more than return the menu: it stores the file, the viewer and the clicked
    // view. The context rows below are judged on that stored click, so this call has to come
    // before them.
    ASSERT_EQ(controller->menuForRep(doc, other, other->currentViewer()), controller->contextMenu());

    // Tag 250 shows the split. In the context menu it is judged on doc.txt, which is not
    // compressed, so it is on; in the main menu it is judged on x.gz, so it is off. Tag 251 is the
    // mirror image. Tag 261 is off in both, although the clicked file's site has a Trash, because
    // the key viewer's site has none.
    struct Case {
        int tag;
        bool context;
        bool on;
    } cases[] = {
        {240, true, true},   {250, true, true},  {251, true, false},  {260, true, true},
        {280, true, true},   {261, true, false}, {275, true, false},   // not a shelf
        {250, false, false}, {251, false, true}, {280, false, false}, {261, false, false},
        {240, false, true},  {260, false, true}, {108, false, true},  {230, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << (c.context ? " (context)" : " (menu)"));
        EXPECT_EQ(enabled(c.context ? contextItem(c.tag) : menuItem(c.tag)), c.on);
    }
    // Trash follows the key viewer both ways.
    one->trash = 1;
    // No new click is made. Only the key viewer's site changed, from 0 to 1, and the item turns
    // on, so its state is worked out again at each validation and not stored with the click.
    EXPECT_TRUE(enabled(contextItem(261)));
    // Without the key role the menu items have no target; the context ones
    // keep the click.
    other->window()->makeKeyAndOrderFront();
    EXPECT_FALSE(enabled(menuItem(240)));
    EXPECT_FALSE(enabled(menuItem(230)));
    EXPECT_TRUE(enabled(contextItem(240)));
}

// Open acts on files of remote sites too (they are downloaded for editing):
// from the context menu on the clicked file, from the menu on the key
// viewer's selected file.
TEST_F(MenuFixture, OpenIsOnForAFileOfARemoteSite) {
    auto s = site("ftp.one");
    auto doc = file(s, "/data", "notes.txt");
    auto key = viewer(s, doc, true);
    ASSERT_TRUE(key);
    // The test is about remote files, so it stops here if the site were to count the file as
    // local; the checks below would then prove nothing about downloads.
    ASSERT_FALSE(doc->isLocal());
    controller->menuForRep(doc, key, key->currentViewer());
    EXPECT_TRUE(enabled(contextItem(210)));
    // The main-menu item works on the viewer's selection, so it is checked when the viewer reports
    // one. The context item above needs no selection, since menuForRep has already named the file.
    if (key->hasVisibleSelection()) {
        EXPECT_TRUE(enabled(menuItem(210)));
    }
}

// Copy in a viewer puts its selected files on the clipboard; Cut and Paste
// stay off where nothing in the window takes a paste.
TEST_F(MenuFixture, CopyIsOnForTheKeyViewersSelectionAndPasteIsNot) {
    auto s = site("ftp.one");
    auto doc = file(s, "/data", "notes.txt");
    auto key = viewer(s, doc, true);
    ASSERT_TRUE(key);
    // Copy depends on a selection, so a viewer without one must fail here and not appear later as
    // a fault in the validation of tag 32.
    ASSERT_TRUE(key->hasVisibleSelection());
    EXPECT_TRUE(enabled(menuItem(32)));
    EXPECT_FALSE(enabled(menuItem(31)));
    EXPECT_FALSE(enabled(menuItem(33)));
    auto& board = ui::Pasteboard::general();
    board.declareTypes({ui::StringPboardType}, nullptr);
    // The action is sent with neither target nor sender, so the application itself has to find the
    // receiver. That tests the route from the key window to the viewer, which a direct call on the
    // viewer would skip.
    ASSERT_TRUE(ui::Application::shared().sendAction(ui::Actions::named("copy:"), nullptr, nullptr));
    // If no string was put on the board, value_or gives an empty one, find returns npos, and the
    // check fails cleanly.
    EXPECT_NE(board.stringForType(ui::StringPboardType).value_or("").find("notes.txt"), std::string::npos);
    // Without a key viewer there is nothing to copy.
    key->window()->orderOut();
    EXPECT_FALSE(enabled(menuItem(32)));
}

TEST_F(MenuFixture, CompressAndDecompressFollowTheExtensionsTheSettingAndMultipleSelections) {
    auto s = site("ftp.one");
    auto archive = file(s, "/data", "x.GZ");
    auto plain = file(s, "/data", "y.txt");
    auto key = viewer(s, plain, true);
    ASSERT_TRUE(key);
    // The first four rows cross the kind of file with the setting: without it exactly one of the
    // two items is on, with it both are. The last row mixes a plain and a compressed file, and
    // both items are on although the setting is off.
    struct Case {
        Ref<TYFileRep> rep;
        bool always;
        bool compress, decompress;
    } cases[] = {
        {plain, false, true, false},
        {archive, false, false, true},   // the extension's case does not matter
        {plain, true, true, true},
        {archive, true, true, true},
        {TYMultipleRep::newWithReps({plain, archive}, s), false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rep->filename() + (c.always ? " (always)" : ""));
        // The setting is written in each round, not just when it is true. Otherwise the true from
        // the fourth row would still hold in the fifth and hide whether the multiple selection
        // alone enables both items.
        platform::UserDefaults::standard().set("TYAlwaysEnableArchiveMenus", platform::Value(c.always));
        key->currentFileRep(c.rep);
        EXPECT_EQ(enabled(menuItem(250)), c.compress);
        EXPECT_EQ(enabled(menuItem(251)), c.decompress);
    }
}

TEST_F(MenuFixture, DeleteAndTheNewItemsAreOffOnAnAnonymousSite) {
    auto s = site("ftp.public");
    auto doc = file(s, "/pub", "readme");
    auto key = viewer(s, doc, true);
    ASSERT_TRUE(key);
    // This is the baseline: the item is on before the site becomes anonymous, so the change of
    // that one property explains why it is off afterwards.
    EXPECT_TRUE(enabled(menuItem(260)));
    s->isAnonymous(1);
    // The click is recorded after the site has changed, and the context items are then checked
    // against the same file as the main-menu ones.
    controller->menuForRep(doc, key, key->currentViewer());
    for (int tag : {260, 230, 235}) EXPECT_FALSE(enabled(menuItem(tag))) << tag;
    EXPECT_FALSE(enabled(contextItem(260)));
    EXPECT_FALSE(enabled(contextItem(240))) << "nor duplicate";
}

// The items of the Files menu that act on files, in the main menu (judged
// on the current viewer) and in the context menu (judged on the clicked
// file, here the viewer's current one), for each kind of selection and site.
TEST_F(MenuFixture, TheFilesItemsFollowTheSelectionAndTheSite) {
    // These are the tags probed in each case. A case lists the ones that must be on, and since
    // whole sets are compared, a tag left out of its list must be off.
    const std::set<int> fileItems{230, 235, 240, 245, 250, 251, 260, 261, 262};
    // The defaults describe a writable plain file on an ordinary site without a Trash, shown in a
    // key viewer with a selection and something to link to. Each row names just what differs, so a
    // new field needs a default that leaves the existing rows unchanged.
    struct Case {
        const char* what;
        // The anonymous row also has a Trash: 230, 235, 240 and 260 drop out while 261 stays on,
        // so being anonymous does not rule out moving to the Trash.
        bool anonymous = false, trash = false, refusesArchives = false;   // the site
        const char* name = "y.txt";
        // Being read-only outweighs the site: even with a Trash, 262 is all that remains in both
        // menus.
        bool readOnly = false, multiple = false;                // the file
        // The three viewer flags act differently. Without a selection the main menu keeps 230, 235
        // and 245, while the context menu loses just 261. Without the key role the main menu loses
        // all of them and the context menu loses 230, 235 and 245. Without a link target, 245
        // alone goes off in both.
        bool key = true, selection = true, linkTarget = true;   // the viewer
        std::set<int> menu, context;                            // the items enabled
    } cases[] = {
        {.what = "a plain file",
         .menu = {230, 235, 240, 245, 250, 260, 262},
         .context = {230, 235, 240, 245, 250, 260, 262}},
        {.what = "a compressed file",
         .name = "x.gz",
         .menu = {230, 235, 240, 245, 251, 260, 262},
         .context = {230, 235, 240, 245, 251, 260, 262}},
        {.what = "a site with a Trash",
         .trash = true,
         .menu = {230, 235, 240, 245, 250, 260, 261, 262},
         .context = {230, 235, 240, 245, 250, 260, 261, 262}},
        {.what = "an anonymous site",
         .anonymous = true,
         .trash = true,
         .menu = {245, 250, 261, 262},
         .context = {245, 250, 261, 262}},
        {.what = "a site that neither compresses nor expands",
         .refusesArchives = true,
         .name = "x.gz",
         .menu = {230, 235, 240, 245, 260, 262},
         .context = {230, 235, 240, 245, 260, 262}},
        // Nothing links to an entry that cannot be written.
        {.what = "a read-only file", .trash = true, .readOnly = true, .menu = {262}, .context = {262}},
        {.what = "several files",
         .multiple = true,
         .menu = {230, 235, 240, 245, 250, 251, 260, 262},
         .context = {230, 235, 240, 245, 250, 251, 260, 262}},
        {.what = "no visible selection",
         .trash = true,
         .selection = false,
         .menu = {230, 235, 245},
         .context = {230, 235, 240, 245, 250, 260, 262}},
        {.what = "a viewer that is not key",
         .trash = true,
         .key = false,
         .menu = {},
         .context = {240, 250, 260, 261, 262}},
        {.what = "nothing to link to",
         .linkTarget = false,
         .menu = {230, 235, 240, 250, 260, 262},
         .context = {230, 235, 240, 250, 260, 262}},
    };
    // A new site, file and viewer are made for each case, so flags set for one row cannot carry
    // over to the next. The sites collect in the fixture's list and are shut down together in
    // TearDown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = site("ftp.one");
        s->isAnonymous(c.anonymous ? 1 : 0);
        s->trash = c.trash ? 1 : 0;
        s->refusesArchives = c.refusesArchives;
        auto rep = file(s, "/data", c.name);
        if (c.readOnly) {
            auto info = TYFSInfo::newWithSourceRep(rep);
            info->isReadOnly(true);
            rep->fsInfo(info);
        }
        auto key = viewer(s, rep, true);
        ASSERT_TRUE(key);
        // The viewer is opened on the single file and then switched to the pair. Reassigning rep
        // matters too, because the same variable is later passed as the clicked file.
        if (c.multiple) {
            rep = TYMultipleRep::newWithReps({rep, file(s, "/data", "x.gz")}, s);
            key->currentFileRep(rep);
        }
        // The recording view is told what to answer about its selection and link target, so a row
        // can set up either state without producing a real selection.
        auto view = fakeView(key);
        ASSERT_TRUE(view);
        view->visibleSelection = c.selection;
        view->linkTarget = c.linkTarget;
        // The other window is made key directly, without makeKey, so setCurrentDoc is not called.
        // The controller still holds the first viewer as current, as the assertion confirms, and
        // the row tests a current viewer whose window is not key.
        if (!c.key) {
            auto other = site("ftp.two");
            auto elsewhere = viewer(other, file(other, "/", "z.txt"), false);
            ASSERT_TRUE(elsewhere);
            elsewhere->window()->makeKeyAndOrderFront();
            ui::Application::shared().processEvents();
            ASSERT_EQ(controller->currentDisplayManager(), key);
        }
        // The main-menu set is gathered before menuForRep records this case's click, so the click
        // cannot influence it.
        std::set<int> menu, context;
        for (int tag : fileItems)
            if (enabled(menuItem(tag))) menu.insert(tag);
        ASSERT_EQ(controller->menuForRep(rep, key, key->currentViewer()), controller->contextMenu());
        for (int tag : fileItems)
            if (enabled(contextItem(tag))) context.insert(tag);
        EXPECT_EQ(menu, c.menu) << "the main menu";
        EXPECT_EQ(context, c.context) << "the context menu";
        // This takes the case's viewer off the screen before the next case opens its own and makes
        // it key.
        key->window()->orderOut();
    }
}

// Validation here also rewrites the item: its title names the next action and its tag switches
// with it. Anything that looks the item up by tag must therefore expect either value, 111 or 114
// for the toolbar and 113 or 115 for the status bar.
TEST_F(MenuFixture, TheToolbarAndStatusBarItemsNameWhatTheyWouldDo) {
    auto s = site("ftp.one");
    auto key = viewer(s, file(s, "/data", "y.txt"), true);
    ASSERT_TRUE(key);
    auto toolbar = menuItem(111);
    auto status = menuItem(113);
    key->toolbarVisible(1);
    ASSERT_TRUE(enabled(toolbar));
    EXPECT_EQ(toolbar->title(), "Hide Toolbar");
    EXPECT_EQ(toolbar->tag(), 114);
    key->toolbarVisible(0);
    // The same item is validated again while it carries tag 114, and has to come back as 111.
    // Validation must therefore recognise both tags, or the item would stay stuck after its first
    // change.
    ASSERT_TRUE(enabled(toolbar));
    EXPECT_EQ(toolbar->title(), "Show Toolbar");
    EXPECT_EQ(toolbar->tag(), 111);

    key->setStatusBarState(1);
    ASSERT_TRUE(enabled(status));
    EXPECT_EQ(status->title(), "Hide Status Bar");
    EXPECT_EQ(status->tag(), 115);
    key->setStatusBarState(0);
    ASSERT_TRUE(enabled(status));
    EXPECT_EQ(status->title(), "Show Status Bar");
    EXPECT_EQ(status->tag(), 113);
}

// The clicked file is the same in both halves; what differs is the view passed to menuForRep. The
// viewer class used here merely records ejectRep calls, so the removal from the shelf has to come
// from outside that method.
TEST_F(MenuFixture, EjectFromAShelfTakesTheItemOffTheShelfAndFromAColumnLeavesTheShelf) {
    auto s = site("ftp.one");
    auto stick = s->directoryForPath("/media/stick");
    listed(stick);
    auto info = TYFSInfo::newWithSourceRep(stick);
    // Here the volume is marked as unmountable, while the earlier test marked it removable. Either
    // flag is enough to turn on tag 280.
    info->isUnMountable(true);
    stick->fsInfo(info);
    auto key = viewer(s, stick, true);
    ASSERT_TRUE(key);
    auto shelf = key->shelfMatrix();
    ASSERT_TRUE(shelf);
    // A cell counts as holding the volume if it is an icon cell whose file is this very object.
    // Cells of another type fail the cast and are skipped.
    auto onShelf = [&] {
        for (const auto& cell : shelf->cells())
            if (auto slot = std::dynamic_pointer_cast<TYIconCell>(cell); slot && slot->fileRep() == stick) return true;
        return false;
    };
    shelf->dropRepInAvailableCell(stick);
    ASSERT_TRUE(onShelf());

    // From a browser column: ejected, the shelf keeps it.
    controller->menuForRep(stick, key, key->currentViewer());
    ASSERT_TRUE(enabled(contextItem(280)));
    EXPECT_FALSE(enabled(contextItem(275)));
    controller->contextMenuAction(contextItem(280));
    // The main loop runs on a virtual clock, so anything the action has put off runs when the test
    // moves time forward. Checking before this step could miss the ejection.
    clock->advance(2);
    EXPECT_EQ(key->ejected, (std::vector<Ref<TYFileRep>>{stick}));
    EXPECT_TRUE(onShelf());
    EXPECT_EQ(controller->curContextRep(), stick) << "no operation started: the click is kept";

    // From the shelf: ejected and taken off.
    controller->menuForRep(stick, key, shelf);
    EXPECT_TRUE(enabled(contextItem(275)));
    controller->contextMenuAction(contextItem(280));
    clock->advance(2);
    // The record was not cleared after the first half, so two entries mean one ejection from the
    // column and one from the shelf.
    EXPECT_EQ(key->ejected.size(), 2u);
    EXPECT_FALSE(onShelf());
}

TEST_F(MenuFixture, AnOperationStartedFromTheContextMenuForgetsTheClick) {
    auto s = site("ftp.one");
    auto doc = file(s, "/data", "y.txt");
    auto key = viewer(s, doc, true);
    ASSERT_TRUE(key);
    controller->menuForRep(doc, key, key->currentViewer());
    EXPECT_EQ(controller->curContextDisplayManager(), key);
    controller->contextMenuAction(contextItem(240));
    // File, viewer and clicked view are dropped together once the operation has started. A
    // leftover click would let a later choice act on a file the user is no longer pointing at.
    EXPECT_EQ(controller->curContextRep(), nullptr);
    EXPECT_EQ(controller->curContextDisplayManager(), nullptr);
    EXPECT_EQ(controller->curContextUIObject(), nullptr);
    ASSERT_FALSE(panel->rows.empty());
    EXPECT_EQ(panel->rows.back()->op(), TYOpCode::Duplicate);
    EXPECT_EQ(panel->rows.back()->targetRep(), doc) << "the clicked file, not the viewer's";
    // Nothing clicked any more: the next choice does nothing.
    const auto rows = panel->rows.size();
    // With the click forgotten, the action must fall through without using the key viewer's file
    // instead, so the number of rows stays the same.
    controller->contextMenuAction(contextItem(260));
    EXPECT_EQ(panel->rows.size(), rows);
    // A click on no file gives no menu at all, so callers of menuForRep must be ready for a null
    // result.
    EXPECT_EQ(controller->menuForRep(nullptr, key, nullptr), nullptr);
}

// Each op the op table gives a menu tag has its item in the context menu and
// in the main menu, and choosing the context item on a clicked file starts
// that op on it. (Delete asks first; its question is tested with the rep.)
TEST_F(MenuFixture, EveryTaggedOpIsStartedByItsContextItem) {
    auto s = site("ftp.one");
    auto key = viewer(s, file(s, "/data", "start.txt"), true);
    ASSERT_TRUE(key);
    // The search goes down into submenus, and a std::function is used because the lambda has to
    // call itself. A null menu ends the descent, which is how items without a submenu are handled.
    std::function<bool(const Ref<ui::Menu>&, int)> inMenu = [&](const Ref<ui::Menu>& menu, int tag) {
        if (!menu) return false;
        for (const auto& item : menu->items())
            if (item->tag() == tag || inMenu(item->submenu(), tag)) return true;
        return false;
    };
    // The loop runs over the op table itself, so an op added there with a menu tag is tested
    // without touching this code, and fails until both menus have its item. A tag of 0 means the
    // op has no item.
    for (const TYOpInfo& info : opInfoTable()) {
        if (info.menuTag == 0) continue;
        SCOPED_TRACE(info.identifier);
        EXPECT_TRUE(inMenu(ui::Application::shared().mainMenu(), info.menuTag)) << info.menuTag;
        auto item = contextItem(info.menuTag);
        // contextItem has already reported a missing item as a failure, so the loop just moves on
        // and the remaining ops are still tested.
        if (!item || info.code == TYOpCode::Delete) continue;
        auto doc = file(s, "/data", std::string(info.identifier) + ".gz");
        // The click has to be set again for each op, because starting the previous one cleared it;
        // without this the second op would start nothing.
        controller->menuForRep(doc, key, key->currentViewer());
        // Emptying the rows first lets the check below demand exactly one, which catches an item
        // that starts its op twice as well as one that starts none.
        panel->rows.clear();
        controller->contextMenuAction(item);
        ASSERT_EQ(panel->rows.size(), 1u);
        EXPECT_EQ(panel->rows.back()->op(), info.code);
    }
}

// Each Files-menu item of an op sends its action to the controller, which
// starts the op of the item's tag on the key viewer's current file.
TEST_F(MenuFixture, EveryFilesItemOfAnOpStartsItsOpOnTheKeyViewer) {
    auto s = site("ftp.one");
    auto key = viewer(s, file(s, "/data", "start.txt"), true);
    ASSERT_TRUE(key);
    // Unlike the search in the previous test, this one returns the item and passes over those that
    // merely open a submenu, since choosing such an item sends no action. The first match in menu
    // order wins.
    std::function<Ref<ui::MenuItem>(const Ref<ui::Menu>&, int)> find = [&](const Ref<ui::Menu>& menu, int tag) {
        if (!menu) return Ref<ui::MenuItem>();
        for (const auto& item : menu->items()) {
            if (item->tag() == tag && !item->submenu()) return item;
            if (auto found = find(item->submenu(), tag)) return found;
        }
        return Ref<ui::MenuItem>();
    };
    for (const TYOpInfo& info : opInfoTable()) {
        if (info.menuTag == 0 || info.code == TYOpCode::Delete) continue;
        SCOPED_TRACE(info.identifier);
        auto item = find(ui::Application::shared().mainMenu(), info.menuTag);
        ASSERT_TRUE(item);
        // The action name is stored in both the op table and the interface file; this keeps the
        // two in step.
        EXPECT_EQ(item->action().name(), info.menuAction);
        key->currentFileRep(file(s, "/data", std::string(info.identifier) + ".gz"));
        panel->rows.clear();
        // The action goes out with the item's own action and target, as loaded from the interface
        // file, so a wrong connection there fails the test even if the controller's method works.
        EXPECT_TRUE(ui::Application::shared().sendAction(item->action(), item->target(), item));
        ASSERT_EQ(panel->rows.size(), 1u);
        EXPECT_EQ(panel->rows.back()->op(), info.code);
    }
    // An item without an op's tag starts nothing.
    panel->rows.clear();
    // Tag 262 is enabled for many files in the table test above, yet it belongs to no op. Neither
    // it nor a null sender may start one.
    controller->startMenuOp(menuItem(262));
    controller->startMenuOp(nullptr);
    EXPECT_TRUE(panel->rows.empty());
}

TEST_F(MenuFixture, TheDockMenuOffersTheOpenSiteSubmenusThatHaveEntries) {
    controller->applicationWillFinishLaunching();
    auto dock = controller->applicationDockMenu();
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->numberOfItems(), 0) << "no saved sites";

    auto ftp = mainInterface->object<ui::MenuItem>("ftpConnsMenu");
    ASSERT_TRUE(ftp && ftp->submenu());
    // The entry is added by hand in place of a saved site, so the FTP submenu is the one with
    // something in it and the dock menu should hold a single item.
    auto entry = ftp->submenu()->addItem("alice ftp.a");
    entry->setTag(1001);
    dock = controller->applicationDockMenu();
    ASSERT_EQ(dock->numberOfItems(), 1);
    auto copy = dock->itemAtIndex(0);
    EXPECT_EQ(copy->title(), "FTP");
    EXPECT_NE(copy, ftp) << "a copy: the main menu keeps its item";
    EXPECT_EQ(ftp->menu()->indexOfItem(ftp.get()) >= 0, true);
    ASSERT_TRUE(copy->submenu());
    // The copy reaches down to the entries: title and tag must both survive, since the tag is what
    // a choice from the dock menu has to go by.
    ASSERT_EQ(copy->submenu()->numberOfItems(), 1);
    EXPECT_EQ(copy->submenu()->itemAtIndex(0)->title(), "alice ftp.a");
    EXPECT_EQ(copy->submenu()->itemAtIndex(0)->tag(), 1001);
    // Asked again, the menu is made anew (no second copy).
    EXPECT_EQ(controller->applicationDockMenu()->numberOfItems(), 1);
    // Once its submenu is empty the FTP item disappears from the dock menu again, so the contents
    // are judged at each request.
    ftp->submenu()->removeAllItems();
    EXPECT_EQ(controller->applicationDockMenu()->numberOfItems(), 0);
}

TEST_F(MenuFixture, TheHelpItemsHandTheWorkspaceTheLocalPageOrTheAddress) {
    auto workspace = std::make_shared<testsupport::RecordingWorkspace>();
    tyGlobals().workspace = workspace;
    auto& defaults = platform::UserDefaults::standard();
    defaults.set("TYSuggestionURL", platform::Value(std::string("https://example.org/suggest?a=1")));
    defaults.set("TYDownloadURL", platform::Value(std::string("")));
    defaults.set("TYHelpURL", platform::Value(std::string("index")));
    defaults.set("TYReleaseNotesURL", platform::Value(std::string("ReleaseNotes")));
    defaults.set("TYSubmissionGuidelinesURL", platform::Value(std::string("Suggestions")));
    const std::string pages = platform::mainBundle().resourcePath() + "/HTMLDocs/";
    struct Case {
        int tag;
        std::vector<std::string> urls;
    } cases[] = {
        {501, {"file://" + pages + "index.html"}},
        {502, {"file://" + pages + "index.html"}},
        {503, {"file://" + pages + "ReleaseNotes.html"}},
        {505, {"https://example.org/suggest?a=1", "file://" + pages + "Suggestions.html"}},
        {500, {}},
        {510, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        workspace->urls.clear();
        controller->getHTMLResource(menuItem(c.tag));
        EXPECT_EQ(workspace->urls, c.urls);
    }
    // Checking for a new version opens its address; without one the user
    // is told so instead of nothing happening.
    {
        // The script answers the alert in place of a user, and remaining() reaching 0 shows that
        // the alert did come up. The enclosing braces end the script before the next request is
        // made.
        ui::AlertScript script;
        script.expect("Alert", "There is no address to check for a new version at.", 1);
        workspace->urls.clear();
        controller->getHTMLResource(menuItem(508));
        EXPECT_EQ(workspace->urls, std::vector<std::string>{});
        EXPECT_EQ(script.remaining(), 0);
    }
    defaults.set("TYDownloadURL", platform::Value(std::string("https://example.org/latest")));
    controller->getHTMLResource(menuItem(508));
    // The list was still empty after the alert, so comparing it whole also shows that the address
    // was opened just once.
    EXPECT_EQ(workspace->urls, std::vector<std::string>{"https://example.org/latest"});
    // The checks above compare text alone. This one makes sure that the pages named there are
    // really in the bundle.
    for (const char* name : {"index", "ReleaseNotes", "Suggestions"})
        EXPECT_TRUE(std::filesystem::is_regular_file(pages + name + ".html")) << name;
    // The defaults are shared by the whole process and TearDown removes just its own two keys, so
    // these have to be removed here or they would reach later tests.
    for (const char* key :
         {"TYSuggestionURL", "TYDownloadURL", "TYHelpURL", "TYReleaseNotesURL", "TYSubmissionGuidelinesURL"})
        defaults.remove(key);
    tyGlobals().workspace.reset();
}

// Find starts the find program; when there is none, or it cannot start,
// an alert says why nothing else happens.
TEST_F(MenuFixture, FindStartsTheFindProgramOrSaysWhyNot) {
    auto workspace = std::make_shared<testsupport::RecordingWorkspace>();
    tyGlobals().workspace = workspace;
    auto& defaults = platform::UserDefaults::standard();
    struct Case {
        std::string program;
        bool starts;
        std::string message;   // of the alert; empty: none
    } cases[] = {
        {"finder", true, ""},
        {"finder", false, "The program to find files with, \"finder\", could not be started. It may not be installed."},
        {"", true, "No program to find files with is set."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + (c.starts ? " starts" : " does not start"));
        defaults.set("TYLocalFindApplication", platform::Value(c.program));
        workspace->launched.clear();
        // This is the answer the recording workspace gives to a launch request, which lets the
        // second row play a program that cannot be started.
        workspace->launchAnswer = c.starts;
        ui::AlertScript script;
        if (!c.message.empty()) script.expect("Alert", c.message, 1);
        controller->find(nullptr);
        // The attempt is recorded whether or not it succeeds: in the second row the launch fails
        // and finder is still expected in the list.
        EXPECT_EQ(workspace->launched, c.program.empty() ? std::vector<std::string>{} : std::vector{c.program});
        EXPECT_EQ(script.remaining(), 0);
        // Counting the alerts seen also covers the successful row, where no alert is scripted and
        // none may appear.
        EXPECT_EQ(script.seen().size(), c.message.empty() ? 0u : 1u);
    }
    defaults.remove("TYLocalFindApplication");
    tyGlobals().workspace.reset();
}

TEST_F(MenuFixture, TheMenusOfARealViewerWindowAreValidatedAndDrawn) {
    auto s = site("ftp.one");
    auto archive = file(s, "/data", "x.gz");
    auto key = viewer(s, archive, true);
    ASSERT_TRUE(key);
    // The Files menu of the main menu, validated as before it shows.
    auto main = ui::Application::shared().mainMenu();
    ASSERT_TRUE(main);
    auto filesItem = main->itemWithTitle("Files");
    ASSERT_TRUE(filesItem && filesItem->submenu());
    auto files = filesItem->submenu();
    // update() runs the validation over the menu's real items, whereas the other tests ask the
    // controller directly. With x.gz as the current file, 250 goes off and 251 on.
    files->update();
    EXPECT_FALSE(files->itemWithTag(250)->isEnabled());
    EXPECT_TRUE(files->itemWithTag(251)->isEnabled());
    EXPECT_TRUE(files->itemWithTag(240)->isEnabled());
    auto view = main->itemWithTitle("View")->submenu();
    view->update();
    EXPECT_TRUE(view->itemWithTag(108)->isEnabled());
    // The validated Files menu and the window, drawn offscreen.
    const char* keep = std::getenv("TY_SCREENSHOT_DIR");
    // The pictures go to the folder named in the environment if there is one, so that they can be
    // looked at afterwards, and otherwise to a folder under the system's temporary directory.
    const std::string shots =
        keep ? std::string(keep) : (std::filesystem::temp_directory_path() / "ty-menu-shots").string();
    std::filesystem::create_directories(shots);
    // Pending events are handled first, so that the window has caught up with the changes above
    // before its picture is taken.
    ui::Application::shared().processEvents();
    for (const auto& [image, name] :
         {std::pair{files->snapshot(), "files-menu"}, std::pair{key->window()->snapshot(), "menu-viewer"}}) {
        ASSERT_TRUE(image) << name;
        const std::string path = shots + "/" + name + ".png";
        ASSERT_TRUE(image->writePNG(path)) << path;
        // A picture with three colours or fewer counts as blank, and four are enough to pass. This
        // catches a menu or window that was not drawn without tying the test to exact pixels.
        EXPECT_GT(testsupport::distinctColours(*image), 3u) << name << " is blank";
    }
}

}   // namespace
}   // namespace menutest

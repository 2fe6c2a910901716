// A viewer's history (back, forward, up, recent folders, deleted folders),
// the go-to-folder sheet, and the status bar with its progress.
#include "tessaray/views/ViewerFixture.h"

#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYHistoryNode.h"
#include "tessaray/views/TYSplitView.h"

namespace viewertest {
namespace {

namespace ui = platform::ui;

// Each test starts with one viewer open on the root folder of a fresh site. The helpers act
// through the display manager: visit() loads a folder, and chain(), menuTitles() and buttons()
// then read back the three things that a load is expected to change together.
class ViewerHistoryTest : public ViewerFixture {
protected:
    Ref<ViewerSite> site;
    Ref<TYDisplayManager> manager;
    void SetUp() override {
        ViewerFixture::SetUp();
        site = makeViewerSite();
        // The root goes through listed() before the viewer opens on it, the same order that
        // visit() keeps for the folders it loads.
        listed(site->rootRep());
        manager = openViewer(site, site->rootRep());
    }
    void TearDown() override {
        // Released in the reverse order of SetUp: the viewer before the site it shows, and both
        // before the base fixture takes down its own state.
        manager.reset();
        site.reset();
        ViewerFixture::TearDown();
    }
    // Loads a folder as the viewer's new place. At the end of the chain a different folder adds a
    // node; after going back, the nodes ahead of the current one are replaced by the new one.
    void visit(const std::string& path) {
        auto folder = site->directoryForPath(path);
        listed(folder);
        manager->loadRepAnswer(folder);
    }
    // Walks from the root node through the child links, so nodes ahead of the current one count as
    // well: going back leaves the result unchanged. Without a root node the loop does not run and
    // the result is empty, which the last step of the deletion test needs.
    std::vector<std::string> chain() const {
        std::vector<std::string> paths;
        for (auto node = manager->rootHistoryNode(); node; node = node->childNode())
            paths.push_back(node->folderPath());
        return paths;
    }
    // Titles in menu order, oldest folder first; the tests rely on front() being the oldest and
    // back() the newest.
    std::vector<std::string> menuTitles() const {
        std::vector<std::string> titles;
        for (const auto& item : manager->recentFoldersMenu()->submenu()->items()) titles.push_back(item->title());
        return titles;
    }
    struct Buttons {
        bool back, forward, up;
    };
    // The flags are read only after a window update has been passed to the manager, so a test sees
    // them as they stand after its last action and not as an earlier update left them.
    Buttons buttons() {
        manager->windowDidUpdate(*manager->window());
        return {manager->canGoBack(), manager->canGoForward(), manager->canGoUp()};
    }
};

// The steps share one viewer, so each row starts from the state the row before it left. A step put
// in, taken out or moved changes what the rows after it must expect.
TEST_F(ViewerHistoryTest, VisitsBacksForwardsAndDeletions) {
    using Paths = std::vector<std::string>;
    // Each step: what is done, then the chain, the current folder and the buttons.
    struct Step {
        // The text also serves as the failure message.
        std::string action;   // "visit <path>", "back", "forward", "delete <path>"
        Paths chain;
        std::string current;
        bool back, forward;
    } steps[] = {
        {"visit /a", {"/", "/a"}, "/a", true, false},
        {"visit /b", {"/", "/a", "/b"}, "/b", true, false},
        {"visit /c", {"/", "/a", "/b", "/c"}, "/c", true, false},
        {"back", {"/", "/a", "/b", "/c"}, "/b", true, true},
        {"back", {"/", "/a", "/b", "/c"}, "/a", true, true},
        {"forward", {"/", "/a", "/b", "/c"}, "/b", true, true},   // going forward adds no node
        {"back", {"/", "/a", "/b", "/c"}, "/a", true, true},
        {"visit /d", {"/", "/a", "/d"}, "/d", true, false},   // the forward part goes
        {"visit /a", {"/", "/a", "/d", "/a"}, "/a", true, false},
        {"delete /a", {"/", "/d"}, "/d", true, false},   // both nodes of /a leave
        {"back", {"/", "/d"}, "/", false, true},
        {"delete /", {}, "", false, false},   // the root's folder: all goes
    };
    // rfind with start position 0 can match only at the beginning, so it works as a prefix test.
    // substr(6) and substr(7) then drop "visit " and "delete " with their blanks and leave the
    // path.
    for (const auto& s : steps) {
        if (s.action.rfind("visit ", 0) == 0)
            visit(s.action.substr(6));
        else if (s.action == "back")
            manager->goBack(nullptr);
        else if (s.action == "forward")
            manager->goForward(nullptr);
        else if (s.action.rfind("delete ", 0) == 0)
            manager->pathDeleted(s.action.substr(7));
        EXPECT_EQ(chain(), s.chain) << s.action;
        auto current = manager->currentHistoryNode();
        // No current node is written as an empty string in the table, the state after the root's
        // folder is deleted.
        EXPECT_EQ(current ? current->folderPath() : std::string(), s.current) << s.action;
        auto b = buttons();
        EXPECT_EQ(b.back, s.back) << s.action;
        EXPECT_EQ(b.forward, s.forward) << s.action;
    }
}

// Two ways of filling the menu are told apart by its size: adding one folder drops the oldest
// entries above fifteen, while a deletion rebuilds the menu from the whole chain.
TEST_F(ViewerHistoryTest, TheRecentFoldersMenuKeepsFifteenWhenAddingButNotWhenRebuilt) {
    for (int i = 1; i <= 16; ++i) visit("/f" + std::to_string(i));
    auto titles = menuTitles();
    // Seventeen folders less fifteen leaves two to drop, "/" and /f1, so the menu runs from /f2 to
    // /f16.
    ASSERT_EQ(titles.size(), 15u);   // "/" and /f1../f16 made 17: the oldest went
    EXPECT_EQ(titles.front(), "/f2");
    EXPECT_EQ(titles.back(), "/f16");
    for (const auto& item : manager->recentFoldersMenu()->submenu()->items()) {
        EXPECT_EQ(item->tag(), 1004);
        // The items send their action to the manager itself, which is what lets perform() further
        // down load a folder.
        EXPECT_EQ(item->target(), manager);
        EXPECT_EQ(item->keyEquivalent(), "");
    }
    visit("/f3");   // already there: nothing added
    EXPECT_EQ(menuTitles().size(), 15u);
    // Visiting /f3 again put a second node for it into the chain though not into the menu. With
    // /f16 gone the chain holds "/", /f1 to /f15 and the second /f3: seventeen nodes but sixteen
    // different folders, so the rebuild must list /f3 once.
    manager->pathDeleted("/f16");
    titles = menuTitles();
    EXPECT_EQ(titles.size(), 16u);   // rebuilt from the chain, without the limit
    EXPECT_EQ(titles.front(), "/");
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "/f16"), 0);

    // Performing the item stands for choosing it. The result is compared by reference, so this
    // needs directoryForPath to return the same rep for the same path.
    manager->recentFoldersMenu()->submenu()->itemWithTitle("/f7")->perform();
    EXPECT_EQ(manager->currentFileRep(), site->directoryForPath("/f7"));
}

// /a is never visited here, yet Up arrives there from /a/b: the step follows the folder's place in
// the tree, not the history.
TEST_F(ViewerHistoryTest, UpGoesToTheParentAndIsDisabledAtTheRoot) {
    EXPECT_FALSE(buttons().up);
    visit("/a/b");
    EXPECT_TRUE(buttons().up);
    manager->goUp(nullptr);
    EXPECT_EQ(manager->currentFileRep(), site->directoryForPath("/a"));
    manager->goUp(nullptr);
    EXPECT_EQ(manager->currentFileRep(), site->rootRep());
    EXPECT_FALSE(buttons().up);
}

// A node made for a file stands for the folder around it and remembers the file's name as the
// selection; a node made for a folder stands for that folder with nothing selected.
TEST_F(ViewerHistoryTest, HistoryNodesOfReps) {
    auto folder = site->directoryForPath("/a");
    auto file = add(folder, "x.txt", TYFileType::PlainFile, site);
    auto node = TYHistoryNode::newWithRep(file);
    EXPECT_EQ(node->folderPath(), "/a");
    EXPECT_EQ(node->selectedFileName(), "x.txt");
    auto own = TYHistoryNode::newWithRep(folder);
    EXPECT_EQ(own->folderPath(), "/a");
    EXPECT_EQ(own->selectedFileName(), "");
}

// The result depends on three things: the home folder, the folder shown at the time and the site's
// home-only flag. A name without a slash counts from the shown folder under either flag. A leading
// slash counts from the home folder when the flag is set, so "/docs" gives /home/ann plus /docs.
TEST_F(ViewerHistoryTest, GoToFolderForms) {
    auto home = site->directoryForPath("/home/ann");
    site->homeDirectoryRep(home);
    // Makes /work the shown folder, from which "docs" becomes /work/docs.
    visit("/work");
    struct Case {
        std::string typed;
        int homeOnly;
        std::string path;
    } cases[] = {
        {"~", 0, "/home/ann"},
        {"~/src", 0, "/home/ann/src"},
        {"docs", 0, "/work/docs"},
        {"/docs", 0, "/docs"},
        {"/docs", 1, "/home/ann/docs"},
        {"docs", 1, "/work/docs"},
        // The full path the path line shows of a folder in the home folder
        // is taken as it is; a look-alike prefix still counts from home.
        {"/home/ann", 1, "/home/ann"},
        {"/home/ann/src", 1, "/home/ann/src"},
        {"/home/annex", 1, "/home/ann/home/annex"},
        {"/home", 1, "/home/ann/home"},
    };
    for (const auto& c : cases) {
        // Set before each call, since the same typed text, such as "/docs", gives a different path
        // under each setting.
        site->homeOnly(c.homeOnly);
        EXPECT_EQ(manager->pathForTypedText(c.typed), c.path) << c.typed << " home-only " << c.homeOnly;
    }
    site->homeOnly(0);
}

// The sheet asks for the folder; it does not name the machine or site.
TEST_F(ViewerHistoryTest, TheSheetShowsItsPromptNotTheSitesName) {
    // A recognisable name is set so that it would turn up among the collected texts if the sheet
    // displayed it.
    site->remoteHostName("machine.example.test");
    for (int homeOnly : {0, 1}) {
        SCOPED_TRACE(homeOnly);
        site->homeOnly(homeOnly);
        // A new viewer is opened after the flag is set, so each pass examines a sheet belonging to
        // a viewer that began with that setting.
        auto viewer = openViewer(site, site->rootRep());
        auto panel = viewer->goToFolderPanel();
        ASSERT_TRUE(panel);
        std::vector<std::string> texts;
        // Collects the labels only: views that are not text fields fail the cast, and the field
        // the user types into is left out because its content is not a label.
        for (const auto& view : panel->contentView()->subviews())
            if (auto field = std::dynamic_pointer_cast<ui::TextField>(view); field && field != viewer->goToFolderText())
                texts.push_back(field->stringValue());
        std::vector<std::string> expected{"Go to the folder:"};
        if (homeOnly) expected.push_back("Paths are relative to the home folder");
        // Compares the order too: the prompt comes first and the note follows it.
        EXPECT_EQ(texts, expected);
    }
    site->homeOnly(0);
}

// Three calls cover the conditions one by one: text with the wrong button, the right button
// without text, then both. Only the last may leave the root folder.
TEST_F(ViewerHistoryTest, TheSheetLoadsOnlyForTheConfirmingButtonAndText) {
    auto panel = manager->goToFolderPanel();
    ASSERT_NE(panel, nullptr);
    auto field = manager->goToFolderText();
    ASSERT_NE(field, nullptr);
    // Bare buttons do for the sheet's own, because selectPath tells them apart by tag: 0 cancels
    // and 1 confirms.
    auto cancel = platform::make<ui::Button>();
    cancel->setTag(0);
    auto go = platform::make<ui::Button>();
    go->setTag(1);

    field->setStringValue("/etc");
    manager->selectPath(cancel);
    EXPECT_EQ(manager->currentFileRep(), site->rootRep());
    field->setStringValue("");
    manager->selectPath(go);
    EXPECT_EQ(manager->currentFileRep(), site->rootRep());
    // The text is set again because the step before emptied the field.
    field->setStringValue("/etc");
    manager->selectPath(go);
    EXPECT_EQ(manager->currentFileRep(), site->directoryForPath("/etc"));
}

// The sheet's file is loaded with the viewer as owner: the viewer keeps its
// window and controls, and goes on following navigation afterwards.
TEST_F(ViewerHistoryTest, TheSheetOpensOnTheViewerWhichKeepsWorking) {
    // Kept from before the sheet opens, so that the comparisons below show whether opening it
    // replaced one of the viewer's own objects.
    const auto window = manager->window();
    const auto pathLine = manager->currentFolderText();
    const auto statusBar = manager->statusBarView();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(pathLine, nullptr);
    manager->goToFolder(nullptr);
    EXPECT_EQ(manager->window(), window);
    EXPECT_EQ(manager->currentFolderText(), pathLine);
    EXPECT_EQ(manager->statusBarView(), statusBar);
    ASSERT_NE(manager->goToFolderPanel(), nullptr);
    EXPECT_EQ(window->attachedSheet(), manager->goToFolderPanel());

    listed(site->directoryForPath("/a"));
    // A relative name: the viewer shows the root, so "a" leads to /a.
    manager->goToFolderText()->setStringValue("a");
    auto go = platform::make<ui::Button>();
    go->setTag(1);
    manager->selectPath(go);
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_EQ(manager->currentFileRep(), site->directoryForPath("/a"));
    // The path line is read after a refresh; the test does not ask for it to be right before one.
    manager->updateDisplays();
    EXPECT_EQ(pathLine->stringValue(), "/a");

    // A second time the same sheet comes back, the path typed last time
    // selected so that typing replaces it.
    const auto panel = manager->goToFolderPanel();
    manager->goToFolder(nullptr);
    EXPECT_EQ(window->attachedSheet(), panel);
    // Starting at -1 makes sure that a call which writes nothing cannot pass. The text left from
    // last time is "a", one character, so the full selection runs from 0 to 1.
    int start = -1, end = -1;
    manager->goToFolderText()->selectedRange(&start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1);
}

TEST_F(ViewerHistoryTest, TheSheetKeepsItsHomeOnlyNoteOnlyOnHomeOnlySites) {
    EXPECT_EQ(manager->goToFolderPanel()->contentView()->subviews().size(), 4u);   // note removed
    // A second site is set up as home-only before its viewer opens, so the five subviews can be
    // compared with the four of the ordinary viewer.
    auto other = makeViewerSite();
    other->homeOnly(1);
    auto home = other->directoryForPath("/home/ann");
    other->homeDirectoryRep(home);
    listed(home);
    auto homeViewer = TYDisplayManager::getNewViewerRootedAt(home, other, nullptr, 2, 1, home);
    ASSERT_NE(homeViewer, nullptr);
    EXPECT_EQ(homeViewer->goToFolderPanel()->contentView()->subviews().size(), 5u);
}

// --- status bar and progress ----------------------------------------------------------

TEST_F(ViewerHistoryTest, HidingAndShowingTheStatusBarKeepsTheTopEdge) {
    auto window = manager->window();
    const auto frame = window->frame();
    const auto split = manager->splitView()->frame();
    const double bar = manager->statusBarView()->frame().size.height;
    ASSERT_TRUE(manager->isStatusBarVisible());
    manager->setStatusBarState(0);
    EXPECT_FALSE(manager->isStatusBarVisible());
    // The hidden bar is still there but parked at y 2000; its frame no longer tells where it
    // belongs in the window.
    EXPECT_EQ(manager->statusBarView()->frame().origin.y, 2000);
    // The origin is the bottom edge, so it must rise by as much as the height shrinks. With y 100,
    // height 400 and a bar of 20, hiding gives y 120 and height 380, and the top stays at 500.
    EXPECT_EQ(window->frame().origin.y + window->frame().size.height, frame.origin.y + frame.size.height);
    EXPECT_EQ(window->frame().size.height, frame.size.height - bar);
    EXPECT_EQ(manager->splitView()->frame(), split);   // the window gave up the bar's height
    manager->setStatusBarState(0);                     // hidden already: nothing
    EXPECT_EQ(window->frame().size.height, frame.size.height - bar);
    manager->setStatusBarState(1);
    EXPECT_TRUE(manager->isStatusBarVisible());
    EXPECT_EQ(window->frame(), frame);
    EXPECT_EQ(manager->splitView()->frame(), split);
    manager->setStatusBarState(1);   // visible already: nothing
    EXPECT_EQ(window->frame(), frame);
    // The menu action goes by the sender's tag: 114 hides the bar and 113 shows it.
    auto hide = platform::make<ui::Button>();
    hide->setTag(114);
    manager->showStatusbar(hide);
    EXPECT_FALSE(manager->isStatusBarVisible());
    auto show = platform::make<ui::Button>();
    show->setTag(113);
    manager->showStatusbar(show);
    EXPECT_TRUE(manager->isStatusBarVisible());
}

// The first key reported owns the bar. Reports under other keys are dropped until
// operationFinished arrives with a row carrying the owner's key; after that the next report,
// whatever its key, takes the bar over.
TEST_F(ViewerHistoryTest, TheProgressBarFollowsTheFirstKeyUntilItsOperationEnds) {
    auto bar = manager->progressBar();
    EXPECT_FALSE(manager->isProgressBarShown());
    manager->percentOfProgress(0, "k1");   // shown at once, indeterminate
    EXPECT_TRUE(manager->isProgressBarShown());
    EXPECT_TRUE(bar->isIndeterminate());
    EXPECT_TRUE(bar->isAnimating());
    manager->percentOfProgress(40, "k1");
    EXPECT_FALSE(bar->isIndeterminate());
    EXPECT_EQ(bar->doubleValue(), 40);
    manager->percentOfProgress(70, "k2");   // another operation: ignored
    EXPECT_EQ(bar->doubleValue(), 40);
    EXPECT_EQ(manager->progressKey(), "k1");
    auto row = platform::make<FakeCell>();
    row->key_ = "k1";
    manager->operationFinished(row);
    EXPECT_EQ(manager->progressKey(), "");
    // A value above 100 says nothing about how far the work is, so the bar turns indeterminate as
    // it does for 0.
    manager->percentOfProgress(101, "k2");
    EXPECT_EQ(manager->progressKey(), "k2");
    EXPECT_TRUE(bar->isIndeterminate());
}

// The indicator depends on the rows in the operations panel, not only on the start and finish
// messages.
TEST_F(ViewerHistoryTest, TheBusyIndicatorRunsWhileOperationsOfTheSiteRun) {
    auto arrows = manager->chasingArrowView();
    panel->addOp(TYOpCode::Copy, site->rootRep(), site->rootRep(), nullptr, 1, 1);
    manager->operationStarted();
    EXPECT_TRUE(arrows->isAnimating());
    manager->percentOfProgress(50, "1_1000");
    clock->advance(3.5);   // the loop runs on
    EXPECT_TRUE(arrows->isAnimating());
    // The row vanishes without an operationFinished call, so the recount in updateDisplays is the
    // only thing left to stop the indicator, hide the progress bar and free its key.
    panel->rows.clear();
    manager->updateDisplays();   // the recount finds none
    EXPECT_FALSE(arrows->isAnimating());
    EXPECT_FALSE(manager->isProgressBarShown());
    EXPECT_EQ(manager->progressKey(), "");

    arrows->sendAction();   // the indicator opens the operations panel
    ASSERT_EQ(viewerApp->processPanelSenders.size(), 1u);
    EXPECT_EQ(viewerApp->processPanelSenders[0], arrows);
}

// An operation that starts while the bar is hidden must not be forgotten: the indicator stays
// still, then turns once the bar is back.
TEST_F(ViewerHistoryTest, TheBusyLoopStopsWhileTheStatusBarIsHidden) {
    auto arrows = manager->chasingArrowView();
    manager->setStatusBarState(0);
    panel->addOp(TYOpCode::Copy, site->rootRep(), site->rootRep(), nullptr, 1, 1);
    manager->operationStarted();
    EXPECT_FALSE(arrows->isAnimating());
    manager->setStatusBarState(1);   // the next refresh starts it again
    // The clock is not advanced after the bar is shown, so the refresh must come from showing it.
    EXPECT_TRUE(arrows->isAnimating());
    // Leaves no operation behind when the viewer is taken down.
    panel->rows.clear();
}

// The whole text is compared, so a free-space part would fail the test, as would "1 items" for a
// single file. The count is taken afresh on each call: one file, then two more, gives three.
TEST_F(ViewerHistoryTest, TheItemCountWithoutFreeSpace) {
    add(site->rootRep(), "a", TYFileType::PlainFile, site);
    manager->displayAvailSpace();
    EXPECT_EQ(manager->availSpaceText()->stringValue(), "1 item");
    for (const char* name : {"b", "c"}) add(site->rootRep(), name, TYFileType::PlainFile, site);
    manager->displayAvailSpace();
    EXPECT_EQ(manager->availSpaceText()->stringValue(), "3 items");
}

}   // namespace
}   // namespace viewertest

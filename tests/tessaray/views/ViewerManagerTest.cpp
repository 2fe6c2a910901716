// The viewer window manager: creation, the road by which a rep is shown, the
// pull refresh, the end of operations, termination and closing.
#include "tessaray/views/ViewerFixture.h"

#include "platform/core/RunLoop.h"
#include "platform/core/ValueObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYShelfMatrix.h"

#include <filesystem>

namespace viewertest {
namespace {

class ViewerManagerTest : public ViewerFixture {};

TEST_F(ViewerManagerTest, FirstViewerOpensWithDefaultsOnTheSite) {
    auto site = makeViewerSite();
    auto docs = site->directoryForPath("/docs");
    listed(docs);
    // A stored width of 60 lies under the minimum, so the manager comes up with 100 instead of the
    // preference.
    platform::UserDefaults::standard().set("TYBrowserColumnWidth", platform::Value(60));
    auto manager = openViewer(site, docs);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->window()->contentView()->frame().size.height, 350);
    EXPECT_EQ(manager->columnWidth(), 100);   // at least 100
    EXPECT_EQ(manager->shelfMatrix()->shelfRows(), 1);
    EXPECT_TRUE(manager->isStatusBarVisible());
    EXPECT_EQ(manager->numVisibleCols(), 3);
    EXPECT_EQ(manager->lastVisibleCol(), 2);
    EXPECT_EQ(manager->viewerRoot(), site->rootRep());
    EXPECT_EQ(manager->currentFileRep(), docs);
    EXPECT_TRUE(manager->window()->isVisible());
    EXPECT_EQ(manager->window()->title(), "FTP     ftp.example.org - ann");
    ASSERT_TRUE(site->displayList());
    EXPECT_EQ(site->displayList()->size(), 1u);
    EXPECT_EQ(site->displayList()->front(), manager);
    EXPECT_EQ(manager->tag(), 0);
    // A second viewer on the same folder is an object of its own: it takes the next tag, 1 after
    // 0, and a different display ID.
    auto second = openViewer(site, docs);
    EXPECT_EQ(second->tag(), 1);
    EXPECT_NE(second->displayID(), manager->displayID());
}

TEST_F(ViewerManagerTest, ADuplicateTakesTheModelsLayout) {
    auto site = makeViewerSite();
    auto b = site->directoryForPath("/a/b");
    listed(b);
    auto model = openViewer(site, b, TYViewerStyleList);
    model->setStatusBarState(0);
    auto frame = model->window()->frame();
    // The width becomes 480 and the height stays. The resize handler is then called by hand, so
    // the model has dealt with its new width before it is copied.
    model->window()->setFrame(platform::ui::Rect(frame.origin.x, frame.origin.y, 480, frame.size.height), false);
    model->windowDidResize(*model->window());
    auto duplicate = TYDisplayManager::duplicateViewer(model);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->numVisibleCols(), model->numVisibleCols());
    EXPECT_EQ(duplicate->window()->contentView()->frame().size.height,
              model->window()->contentView()->frame().size.height);
    EXPECT_FALSE(duplicate->isStatusBarVisible());
    EXPECT_EQ(duplicate->viewerType(), TYViewerStyleList);
    EXPECT_EQ(duplicate->currentFileRep(), b);
    EXPECT_EQ(duplicate->viewerRoot(), model->viewerRoot());
    // The duplicate needs the model's root; with the root cleared, duplicateViewer answers null
    // instead of opening a viewer.
    model->viewerRoot(nullptr);
    EXPECT_EQ(TYDisplayManager::duplicateViewer(model), nullptr);
}

TEST_F(ViewerManagerTest, NoViewerWithoutARepOrWithAFileAsRoot) {
    auto site = makeViewerSite();
    auto file = add(site->rootRep(), "notes.txt", TYFileType::PlainFile, site);
    EXPECT_EQ(TYDisplayManager::getNewViewerRootedAt(nullptr, site, nullptr, 2, 1, nullptr), nullptr);
    // A plain file is refused as root and the refusal is logged. Neither refused request may leave
    // an entry in the site's display list, which is checked last.
    EXPECT_EQ(TYDisplayManager::getNewViewerRootedAt(file, site, nullptr, 2, 1, file), nullptr);
    EXPECT_TRUE(logged("not a directory!"));
    EXPECT_TRUE(site->displayList()->empty());
}

TEST_F(ViewerManagerTest, ThroughTheClassSideTheSiteOpensItsFirstViewer) {
    // Registration comes before the site is asked for its display manager class; the viewer is
    // then opened and duplicated through that class object and not by direct static calls.
    TYDisplayManager::registerClasses();
    auto site = makeViewerSite();
    auto viewerClass = site->displayManagerClass();
    ASSERT_NE(viewerClass, nullptr);
    auto viewer = viewerClass->getNewViewerRootedAt(nullptr, site, nullptr, 2, 1, site->rootRep());
    ASSERT_NE(viewer, nullptr);
    auto duplicate = viewerClass->duplicateViewer(viewer);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(site->displayList()->size(), 2u);
}

TEST_F(ViewerManagerTest, HomeOnlySiteShowsTheRootInsteadOfAFolderOutsideHome) {
    auto site = makeViewerSite();
    site->homeOnly(1);
    auto home = site->directoryForPath("/home/ann");
    site->homeDirectoryRep(home);
    listed(home);
    auto etc = site->directoryForPath("/etc");
    auto manager = TYDisplayManager::getNewViewerRootedAt(home, site, nullptr, 2, 1, home);
    ASSERT_NE(manager, nullptr);
    // /etc lies outside /home/ann, so the load answers the viewer's root, here the home folder,
    // and the current rep stays there. A folder below home, such as /home/ann/src, is loaded as
    // asked.
    EXPECT_EQ(manager->loadRepAnswer(etc), home);
    EXPECT_EQ(manager->currentFileRep(), home);
    auto inside = site->directoryForPath("/home/ann/src");
    listed(inside);
    EXPECT_EQ(manager->loadRepAnswer(inside), inside);
}

TEST_F(ViewerManagerTest, AnotherAnswerReloadsOnceAfterATenthOfASecond) {
    auto site = makeViewerSite();
    auto a = site->directoryForPath("/a");
    auto deep = site->directoryForPath("/a/b/c");
    listed(a);
    auto manager = openViewer(site, a);
    auto view = fakeView(manager);
    ASSERT_NE(view, nullptr);
    // The view stops early at /a for anything deeper.
    view->answer = [&](const TYFSView::RepRef& rep) { return rep == deep ? a : rep; };
    // Opening the viewer has already loaded something; clearing the record lets the counts below
    // start from zero.
    view->loads.clear();
    manager->loadRepAnswer(deep);
    manager->loadRepAnswer(deep);
    manager->loadRepAnswer(deep);
    // Each request still reaches the view at once; it is the follow-up reload that is held back.
    EXPECT_EQ(view->loads.size(), 3u);
    // 0.05 s is short of the tenth of a second, so nothing more is loaded; the next step brings
    // the total to 0.15 s and the reload runs.
    clock->advance(0.05);
    EXPECT_EQ(view->loads.size(), 3u);
    clock->advance(0.1);
    ASSERT_EQ(view->loads.size(), 4u);   // three requests collapse into one reload
    EXPECT_EQ(view->loads.back(), a);
    EXPECT_EQ(manager->currentFileRep(), a);
    // The reload asked for /a and got /a, so it must not schedule another one. A loop would show
    // here as a fifth load.
    clock->advance(1);
    EXPECT_EQ(view->loads.size(), 4u);
}

TEST_F(ViewerManagerTest, AViewThatShowsNothingFallsBackToTheRoot) {
    auto site = makeViewerSite();
    auto a = site->directoryForPath("/a");
    auto manager = openViewer(site, site->rootRep());
    auto view = fakeView(manager);
    // The view answers null for /a and the rep itself for anything else, so the fallback to the
    // root can succeed.
    view->answer = [&](const TYFSView::RepRef& rep) { return rep == a ? nullptr : rep; };
    manager->loadRepAnswer(a);
    EXPECT_TRUE(logged("LOAD ERROR, no newRep!"));
    // The fallback is a delayed reload too; 0.2 s takes the clock past its delay.
    clock->advance(0.2);
    EXPECT_EQ(view->loads.back(), site->rootRep());
    EXPECT_EQ(manager->currentFileRep(), site->rootRep());
}

TEST_F(ViewerManagerTest, ADeletedCurrentRepFallsBackAtTheNextRefresh) {
    auto site = makeViewerSite();
    auto b = site->directoryForPath("/a/b");
    auto a = b->parent();
    listed(a);
    listed(b);
    auto manager = openViewer(site, b);
    ASSERT_EQ(manager->currentFileRep(), b);
    // Marking the rep deleted does not notify the manager. The next updateDisplays notices the
    // status and moves the viewer to the parent, from /a/b to /a.
    b->repStatus(TYRepStatus::Deleted);
    EXPECT_EQ(manager->currentFileRep(), b);   // nothing until the refresh
    manager->updateDisplays();
    EXPECT_EQ(manager->currentFileRep(), a);
}

TEST_F(ViewerManagerTest, LoadingAFolderNotYetListedValidatesIt) {
    auto site = makeViewerSite();
    auto a = site->directoryForPath("/a");
    // With this answer the folder is still being listed when the viewer has opened, which is the
    // state the second load below must recognise.
    site->validateAnswer = 1;   // the listing runs on
    auto manager = openViewer(site, a);
    ASSERT_FALSE(site->validations.empty());
    EXPECT_EQ(site->validations.back().first, a);
    // The count is taken after opening, so one more validation by the repeated load would be seen.
    const auto count = site->validations.size();
    manager->loadRepAnswer(a);   // loading already: not asked again
    EXPECT_EQ(site->validations.size(), count);
}

// Builds the row that operationFinished receives. A target or flag that is not wanted is left out
// of the dictionary altogether, so a missing "TargetNeedsSelect" can be tested apart from one that
// says "NO". The key is fixed to "7_1", the value the test gives the manager as its progress key.
Ref<FakeCell> finishedRow(const Ref<TYFileRep>& target, bool withTarget, const std::string& needsSelect) {
    auto row = platform::make<FakeCell>();
    row->key_ = "7_1";
    row->info_ = platform::make<TYInfoDictionary>();
    if (withTarget) (*row->info_)["TargetRep"] = target;
    if (!needsSelect.empty()) (*row->info_)["TargetNeedsSelect"] = platform::box(needsSelect);
    return row;
}

TEST_F(ViewerManagerTest, AFinishedNewFolderStartsRenamingInTheView) {
    auto site = makeViewerSite();
    auto manager = openViewer(site, site->rootRep());
    auto view = fakeView(manager);
    auto folder = add(site->rootRep(), "untitled folder", TYFileType::Folder, site);
    // The manager waits for the row of this key; once that row has been handled the key is empty
    // again.
    manager->progressKey("7_1");
    manager->operationFinished(finishedRow(folder, true, "YES"));
    ASSERT_EQ(view->edited.size(), 1u);
    EXPECT_EQ(view->edited[0], folder);
    EXPECT_EQ(manager->progressKey(), "");
    manager->operationFinished(finishedRow(folder, false, "YES"));
    manager->operationFinished(finishedRow(folder, true, "NO"));
    manager->operationFinished(finishedRow(folder, true, ""));
    EXPECT_EQ(view->edited.size(), 1u);
    // Another name is being edited when the folder is made: it keeps the editor.
    site->isEditing(1);
    manager->operationFinished(finishedRow(folder, true, "YES"));
    EXPECT_EQ(view->edited.size(), 1u);
    site->isEditing(0);
}

TEST_F(ViewerManagerTest, AfterTerminationNothingLoadsOrDraws) {
    auto site = makeViewerSite();
    auto a = site->directoryForPath("/a");
    listed(a);
    auto manager = openViewer(site, site->rootRep());
    auto view = fakeView(manager);
    manager->hasTerminated(1);
    EXPECT_EQ(view->hasTerminated(), 1);
    EXPECT_EQ(manager->shelfMatrix()->hasTerminated(), 1);
    // The counts are read after termination, so whatever terminating does to the view is not held
    // against the calls that follow.
    const auto loads = view->loads.size();
    const auto updates = view->updates;
    // A terminated manager answers null at once and does not fall back to the root. Its current
    // rep stays what it was before, as checked below.
    EXPECT_EQ(manager->loadRepAnswer(a), nullptr);
    manager->updateDisplays();
    manager->updateViewer();
    manager->goToFolderPanel();
    EXPECT_EQ(view->loads.size(), loads);
    EXPECT_EQ(view->updates, updates);
    EXPECT_EQ(manager->currentFileRep(), site->rootRep());
    auto folder = add(site->rootRep(), "new", TYFileType::Folder, site);
    manager->operationFinished(finishedRow(folder, true, "YES"));
    EXPECT_TRUE(view->edited.empty());
}

TEST_F(ViewerManagerTest, TheRefreshRedrawsTheStatusLineWhenTheRepChanged) {
    auto site = makeViewerSite();
    auto a = site->directoryForPath("/a");
    listed(a);
    auto manager = openViewer(site, a);
    manager->updateDisplays();
    EXPECT_EQ(manager->currentFolderText()->stringValue(), "/a");
    EXPECT_EQ(manager->infoText()->stringValue(), a->longDataString());
    // The marker text shows whether the refresh wrote to the field: it survives a refresh without
    // a change and gives way to "/a" after one.
    manager->currentFolderText()->setStringValue("stale");
    manager->updateDisplays();   // nothing changed: not redrawn
    EXPECT_EQ(manager->currentFolderText()->stringValue(), "stale");
    // Moving the version on is enough to make the rep count as changed; neither its path nor its
    // listing is touched.
    a->updateCurrentVersion(true);
    manager->updateDisplays();
    EXPECT_EQ(manager->currentFolderText()->stringValue(), "/a");
}

TEST_F(ViewerManagerTest, ALargeFoldersStatusLineFollowsOnTheNextPass) {
    auto site = makeViewerSite();
    auto big = site->directoryForPath("/big");
    // Numbers divisible by 3 get ".c" and the others ".txt": f0.c, f1.txt, f2.txt, f3.c. Ten
    // thousand names thus give two extensions, and the array checked at the end holds each of them
    // once.
    for (int i = 0; i < 10000; ++i)
        add(big, "f" + std::to_string(i) + (i % 3 ? ".txt" : ".c"), TYFileType::PlainFile, site);
    listed(big);
    auto manager = openViewer(site, big);
    // Runs off work that opening the viewer may have left on the main loop, so it cannot overwrite
    // the marker set next.
    for (int pass = 0; pass < 3; ++pass) platform::RunLoop::main().fireDue(platform::RunLoop::kDefaultMode);
    manager->infoText()->setStringValue("stale");
    big->updateCurrentVersion(true);
    manager->updateDisplays();
    // The line for a large folder need not be ready when updateDisplays returns, so the loop has
    // to turn before the text is read.
    for (int pass = 0; pass < 3; ++pass) platform::RunLoop::main().fireDue(platform::RunLoop::kDefaultMode);
    EXPECT_EQ(manager->infoText()->stringValue(), big->longDataString());
    EXPECT_EQ(big->filenameExtensionArray(), (StringArray{"c", "txt"}));
}

TEST_F(ViewerManagerTest, PathComponentsOfReps) {
    auto site = makeViewerSite();
    auto manager = openViewer(site, site->rootRep());
    auto b = site->directoryForPath("/a/b");
    EXPECT_EQ(manager->pathComponentsOfRep(site->rootRep()), (std::vector<std::string>{"/"}));
    // The leading slash is a component of its own: "/a/b" gives "/", "a", "b", with no empty
    // string in front. A null rep gives an empty list.
    EXPECT_EQ(manager->pathComponentsOfRep(b), (std::vector<std::string>{"/", "a", "b"}));
    EXPECT_TRUE(manager->pathComponentsOfRep(nullptr).empty());
}

TEST_F(ViewerManagerTest, NoCurrentRepMeansNothingToLinkMiniaturizeOrDeselect) {
    auto site = makeViewerSite();
    auto manager = openViewer(site, site->rootRep());
    // Unloading takes the current rep away but leaves the manager and its window usable, so the
    // calls below run against a null rep.
    manager->unload();   // the current rep is gone
    ASSERT_EQ(manager->currentFileRep(), nullptr);
    EXPECT_FALSE(manager->hasLinkTarget());
    manager->deselectAll();
    EXPECT_EQ(manager->currentFileRep(), nullptr);
    const auto title = manager->window()->title();
    // The handler is called directly; with no rep to name, it must leave both the window title and
    // the miniwindow title as they were.
    manager->windowWillMiniaturize(*manager->window());
    EXPECT_EQ(manager->window()->miniwindowTitle(), "");
    EXPECT_EQ(manager->window()->title(), title);
}

TEST_F(ViewerManagerTest, TheBaseViewAnswersHarmlessDefaultsAndAsksToBeSubclassed) {
    auto site = makeViewerSite();
    // The view is made on its own, without a manager, so these are the answers of the base class
    // itself.
    auto view = platform::make<TYFSView>();
    EXPECT_EQ(view->loadRep(site->rootRep()), nullptr);
    EXPECT_TRUE(logged("SUBCLASS ME!!!"));
    // Without clearing, the line logged by loadRep would satisfy the second check even if
    // cellClicked logged nothing.
    logLines.clear();
    EXPECT_EQ(view->cellClicked(nullptr), nullptr);
    EXPECT_TRUE(logged("SUBCLASS ME!!!"));
    // Columns count from 0, so -1 is the value that means none is loaded.
    EXPECT_EQ(view->currentLoadedColumn(), -1);
    EXPECT_EQ(view->columns(), 0);
    EXPECT_EQ(view->numberOfItems(), 0);
    EXPECT_FALSE(view->hasLinkTarget());
    EXPECT_EQ(view->wantsCleanLoad(), 0);
    EXPECT_EQ(view->autoresizingMask(), platform::ui::ViewWidthSizable | platform::ui::ViewHeightSizable);
    view->directoryRep(site->rootRep());
    EXPECT_EQ(view->directoryRep(), site->rootRep());
}

TEST_F(ViewerManagerTest, TheBuiltInViewLoadsNothingOnceTerminated) {
    TYDisplayManager::resetViewFactories();
    auto site = makeViewerSite();
    listed(site->rootRep());
    auto manager = openViewer(site, site->rootRep());
    // The test holds its own reference, so the view can still be asked after the manager has
    // terminated.
    auto view = manager->currentViewer();
    EXPECT_EQ(view->directoryRep(), site->rootRep());
    manager->hasTerminated(1);
    // Terminating cuts the view's link to its manager, and without one loadRep answers null, even
    // for the root that was listed and shown before.
    EXPECT_EQ(view->displayManager(), nullptr);
    EXPECT_EQ(view->loadRep(site->rootRep()), nullptr);
}

// --- closing ----------------------------------------------------------------------

TEST_F(ViewerManagerTest, OneOfTwoRemoteViewersClosesWithoutAQuestion) {
    auto site = makeViewerSite();
    auto first = openViewer(site, site->rootRep());
    auto second = openViewer(site, site->rootRep());
    // Another viewer still shows the site, so the close is allowed without an alert, the display
    // list shrinks to one, and the site goes on.
    EXPECT_TRUE(second->windowShouldClose(*second->window()));
    EXPECT_TRUE(viewerApp->alerts.empty());
    EXPECT_EQ(site->displayList()->size(), 1u);
    EXPECT_EQ(site->hasTerminated(), 0);
}

TEST_F(ViewerManagerTest, TheLastRemoteViewerAsksAndCancelKeepsWindowAndSite) {
    auto site = makeViewerSite();
    auto manager = openViewer(site, site->rootRep());
    // 0 picks the alternate button. The handler then answers false, which keeps the window open,
    // and the site and its display list stay untouched.
    viewerApp->answers = {0};   // Cancel
    EXPECT_FALSE(manager->windowShouldClose(*manager->window()));
    ASSERT_EQ(viewerApp->alerts.size(), 1u);
    EXPECT_EQ(viewerApp->alerts[0].title, "Disconnect Site");
    EXPECT_EQ(viewerApp->alerts[0].defaultButton, "Disconnect");
    EXPECT_EQ(viewerApp->alerts[0].alternateButton, "Cancel");
    EXPECT_EQ(viewerApp->alerts[0].message,
              "Closing this window will disconnect from ftp.example.org.\nAre you sure you want to do this?");
    EXPECT_TRUE(manager->window()->isVisible());
    EXPECT_EQ(site->hasTerminated(), 0);
    EXPECT_EQ(site->displayList()->size(), 1u);
}

TEST_F(ViewerManagerTest, DisconnectClosesTheSiteAndNamesRunningOperations) {
    auto site = makeViewerSite();
    auto manager = openViewer(site, site->rootRep());
    // One operation in the panel is enough to add the part in brackets to the message, with the
    // number of operations in it.
    panel->addOp(TYOpCode::Copy, site->rootRep(), site->rootRep(), nullptr, 1, 1);
    viewerApp->answers = {1};   // Disconnect
    // False does not mean here that the close was refused. By the time the handler returns, the
    // site and the manager are terminated and the window is off the screen.
    EXPECT_FALSE(manager->windowShouldClose(*manager->window()));
    ASSERT_EQ(viewerApp->alerts.size(), 1u);
    EXPECT_EQ(viewerApp->alerts[0].message, "Closing this window will disconnect from ftp.example.org (including 1 "
                                            "background processes).\nAre you sure you want to do this?");
    EXPECT_FALSE(manager->window()->isVisible());
    EXPECT_EQ(site->hasTerminated(), 1);
    EXPECT_EQ(manager->hasTerminated(), 1);
    // The row was put in by hand and refers to this site's root, so it is taken out before the
    // fixture is torn down.
    panel->rows.clear();
}

TEST_F(ViewerManagerTest, TheLastLocalViewerClosesTheSite) {
    // The argument 1 makes the site local. Closing its last viewer then ends the site without a
    // question and, unlike the remote case, answers true.
    auto site = makeViewerSite(1);
    auto manager = openViewer(site, site->rootRep());
    EXPECT_EQ(manager->window()->title(), "Local File Viewer");
    EXPECT_TRUE(manager->windowShouldClose(*manager->window()));
    EXPECT_TRUE(viewerApp->alerts.empty());
    EXPECT_EQ(site->hasTerminated(), 1);
}

TEST_F(ViewerManagerTest, AClosedViewerLetsGoOfItsWindowAndViews) {
    platform::Weak<TYDisplayManager> weakManager;
    platform::Weak<platform::ui::Window> weakWindow;
    platform::Weak<TYFSView> weakView;
    {
        auto site = makeViewerSite();
        auto first = openViewer(site, site->rootRep());
        // The first viewer keeps the site open, so the second one is released by its own closing
        // and not by the end of the site.
        auto second = openViewer(site, site->rootRep());
        weakManager = second;
        weakWindow = second->window();
        weakView = second->currentViewer();
        EXPECT_TRUE(second->windowShouldClose(*second->window()));
        // windowShouldClose only gives the permission; the test has to do the closing that the
        // window system would do next.
        second->window()->close();
        second.reset();
        // The fixture keeps the views it has made; they must be dropped too, or the test itself
        // would hold the view.
        madeViews.clear();
        // Gives delayed calls time to run, since a pending one could still hold the manager.
        clock->advance(1);
        EXPECT_TRUE(weakManager.expired());
    }
    // The window and the view are checked later than the manager, after the site has left its
    // scope and more time has passed.
    clock->advance(10);
    EXPECT_TRUE(weakWindow.expired());
    EXPECT_TRUE(weakView.expired());
}

// --- a look at the window ----------------------------------------------------------

TEST_F(ViewerManagerTest, TheWindowDrawsSomethingAndSavesAsPNG) {
    TYDisplayManager::resetViewFactories();   // the built-in view
    auto site = makeViewerSite();
    for (const char* name : {"alpha", "beta", "gamma"}) add(site->rootRep(), name, TYFileType::Folder, site);
    listed(site->rootRep());
    auto manager = openViewer(site, site->rootRep());
    // The snapshot is taken without a screen pass, so the contents are brought up to date first.
    manager->updateDisplays();
    auto image = manager->window()->contentView()->snapshot();
    ASSERT_NE(image, nullptr);
    const auto path = std::filesystem::temp_directory_path() / "viewer-window-test.png";
    // This has to be an ASSERT: file_size throws if the file was not written.
    ASSERT_TRUE(image->writePNG(path.string()));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    // Not blank: the pixels are of more than one colour.
    const auto first = image->colorAt(0, 0);
    bool differs = false;
    // Looks at every third pixel in both directions and stops at the first one that differs from
    // the top-left sample.
    for (int y = 0; y < image->pixelsHigh() && !differs; y += 3)
        for (int x = 0; x < image->pixelsWide() && !differs; x += 3) differs = !(image->colorAt(x, y) == first);
    EXPECT_TRUE(differs);
    std::filesystem::remove(path);
}

}   // namespace
}   // namespace viewertest

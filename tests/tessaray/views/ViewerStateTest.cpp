// The viewer's entry of the site document: written by stateDict, read back
// by loadFromDict with its defaults, home-relative paths on home-only sites,
// and the local viewer's repair of a saved folder that has gone.
#include "tessaray/views/LocalDiskFixture.h"

#include "tessaray/model/TYLocalFileSystemRep.h"
#include "platform/core/FileManager.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYLocalDisplayManager.h"
#include "tessaray/views/TYLocalShelfMatrix.h"
#include "tessaray/views/TYShelfCell.h"
#include "tessaray/views/TYShelfMatrix.h"

#include <filesystem>

namespace viewertest {
namespace {

namespace ui = platform::ui;
using platform::Dictionary;
using platform::Value;

// Saves viewers to dictionaries and builds new managers from them, comparing what is shown before
// and after. Set-up gives the site a home at /home/ann and a default viewer style, so that missing
// or unusable values have something known to fall back on. The helper restored does what a site
// does: it gives a fresh manager its site, adds it to the site's list and then loads the entry.
// The later tests turn to the local viewer, first with a made-up rule for what is readable and
// then on real folders.
class ViewerStateTest : public ViewerFixture {
protected:
    Ref<ViewerSite> site;
    Ref<TYFileRep> home, src;
    void SetUp() override {
        ViewerFixture::SetUp();
        // Style 1 is what an entry without a usable type must come back with. The setting is
        // shared by the process, so TearDown removes it again.
        platform::UserDefaults::standard().set("TYDefaultViewerStyle", Value(1));
        site = makeViewerSite();
        home = site->directoryForPath("/home/ann");
        site->homeDirectoryRep(home);
        site->homePath("/home/ann");
        src = site->directoryForPath("/home/ann/src");
        // The three folders are marked as read beforehand, so a restored viewer can show them
        // without waiting for a listing.
        for (const auto& folder : {site->rootRep(), home, src}) listed(folder);
    }
    // The site and its viewers go before the fixture's main loop and
    // doubles do.
    void TearDown() override {
        if (site) {
            site->hasTerminated(1);
            site->unload();
        }
        site.reset();
        home.reset();
        src.reset();
        platform::UserDefaults::standard().remove("TYDefaultViewerStyle");
        ViewerFixture::TearDown();
    }
    // A manager as the site makes one when it restores a viewer.
    Ref<TYDisplayManager> restored(const Dictionary& d, int* answer = nullptr) {
        auto manager = TYDisplayManager::newManager();
        EXPECT_NE(manager, nullptr);
        // The site must be in place before the entry is loaded, because saved paths are turned
        // into reps through it.
        manager->fileSystemRep(site);
        site->addViewer(manager);
        const int result = manager->loadFromDictAnswer(d);
        if (answer) *answer = result;
        return manager;
    }
    // Answers a text instead of failing on a null rep, so a failed comparison still prints
    // something useful.
    static std::string shown(const Ref<TYDisplayManager>& manager) {
        auto rep = manager->currentFileRep();
        return rep ? rep->fullPath() : std::string("(none)");
    }
};

TEST_F(ViewerStateTest, WrittenEntryReadsBackTheSameViewer) {
    auto manager = openViewer(site, src, 2);
    ASSERT_NE(manager, nullptr);
    manager->setStatusBarState(0);
    manager->toolbarVisible(1);
    manager->window()->setFrameOrigin(ui::Point{123, 45});
    auto shelf = manager->shelfMatrix();
    // The cell filled next is in column 2, counted from 0, so the shelf needs at least three
    // columns.
    ASSERT_GE(shelf->numberOfColumns(), 3);
    iconCellOf(shelf->cellAtRow(0, 2))->fileRep(src);

    const Dictionary d = manager->stateDict();
    EXPECT_EQ(d.at("TYViewerPath").stringValue(), "/home/ann/src");
    EXPECT_EQ(d.at("TYCurrentFileRep").stringValue(), "/home/ann/src");
    // Numbers are stored as strings and flags as "YES" or "NO", so the checks compare text
    // throughout.
    EXPECT_EQ(d.at("TYViewerType").stringValue(), "2");
    EXPECT_EQ(d.at("TYNeedsStatusbarDisplay").stringValue(), "NO");
    EXPECT_EQ(d.at("TYNeedsToolbarDisplay").stringValue(), "YES");
    EXPECT_EQ(d.at("TYViewerOriginX").stringValue(), "123");
    EXPECT_EQ(d.at("TYViewerOriginY").stringValue(), "45");
    EXPECT_EQ(d.at("TYViewerRoot").stringValue(), "/");
    EXPECT_EQ(d.at("TYViewerVisibleColumns").stringValue(), "3");
    EXPECT_EQ(d.at("TYViewerShelfRows").stringValue(), "1");
    EXPECT_TRUE(d.at("TYViewerShelf").isDictionary());
    const std::string height = d.at("TYViewerHeight").stringValue();
    EXPECT_EQ(height.find('.'), std::string::npos) << height;   // 350 for 350.0

    // -1 is neither of the answers 0 and 1, so a result that was never stored would show.
    int answer = -1;
    auto again = restored(d, &answer);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(again->viewerType(), 2);
    EXPECT_EQ(again->numVisibleCols(), 3);
    EXPECT_EQ(again->shelfMatrix()->shelfRows(), 1);
    EXPECT_EQ(again->isStatusBarVisible(), 0);
    EXPECT_EQ(again->toolbarVisible(), 1);
    // The restored viewer carries on the identity of the saved one, whereas two viewers opened
    // separately get different IDs.
    EXPECT_EQ(again->displayID(), manager->displayID());
    EXPECT_EQ(again->window()->frame().origin.x, 123);
    EXPECT_EQ(again->window()->frame().origin.y, 45);
    EXPECT_EQ(again->window()->contentView()->frame().size.height,
              manager->window()->contentView()->frame().size.height);
    EXPECT_EQ(shown(again), "/home/ann/src");
    EXPECT_EQ(again->viewerRoot(), site->rootRep());
    EXPECT_EQ(iconCellOf(again->shelfMatrix()->cellAtRow(0, 2))->fileRep(), src);
    // Writing the restored viewer again must give an equal dictionary, which also covers keys that
    // are not checked one by one above.
    EXPECT_EQ(again->stateDict(), [&] {
        auto expected = d;
        return expected;
    }());
}

TEST_F(ViewerStateTest, DefaultsOfAnEntry) {
    const Dictionary base{{"TYViewerPath", Value("/home/ann/src")}};
    // Works on a copy of base, so the keys added for one case do not reach the next.
    auto with = [&](std::initializer_list<std::pair<const std::string, Value>> extra) {
        Dictionary d = base;
        for (const auto& [key, value] : extra) d[key] = value;
        return d;
    };
    // The types 7 and 0 are not accepted and give the default style 1, while 2 is kept. The status
    // bar shows unless the entry says no: a missing key gives 1, and so does "yes" in small
    // letters.
    struct Case {
        const char* name;
        Dictionary d;
        int style;
        int statusBar;
    } cases[] = {
        {"type 7", with({{"TYViewerType", Value("7")}}), 1, 1},
        {"type 0", with({{"TYViewerType", Value("0")}}), 1, 1},
        {"type 2", with({{"TYViewerType", Value("2")}}), 2, 1},
        {"no status bar key", base, 1, 1},
        {"status bar NO", with({{"TYNeedsStatusbarDisplay", Value("NO")}}), 1, 0},
        {"status bar yes", with({{"TYNeedsStatusbarDisplay", Value("yes")}}), 1, 1},
    };
    for (auto& c : cases) {
        auto manager = restored(c.d);
        EXPECT_EQ(manager->viewerType(), c.style) << c.name;
        EXPECT_EQ(manager->isStatusBarVisible(), c.statusBar) << c.name;
        EXPECT_EQ(shown(manager), "/home/ann/src") << c.name;
    }

    // Y without X keeps the set-up position.
    auto plain = restored(base);
    // A position is taken over when both coordinates are there. With Y alone, even the Y value 7
    // is ignored, so the window stands where one without any position does.
    auto onlyY = restored(with({{"TYViewerOriginY", Value("7")}}));
    EXPECT_EQ(onlyY->window()->frame().origin.x, plain->window()->frame().origin.x);
    EXPECT_EQ(onlyY->window()->frame().origin.y, plain->window()->frame().origin.y);
}

TEST_F(ViewerStateTest, HomeOnlyPathsAreRelativeFromVersion2970) {
    site->homeOnly(1);
    auto manager = openViewer(site, home);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->stateDict().at("TYViewerPath").stringValue(), "/");   // the separator alone
    // Below home the saved path loses the home part: /home/ann/src is written as "/src".
    manager->loadRepAnswer(src);
    EXPECT_EQ(manager->stateDict().at("TYViewerPath").stringValue(), "/src");

    // From version 2970 on, a path is joined to the home folder, with or without a leading slash:
    // "/src" and "src" both give /home/ann/src, and "/" gives home itself. At 2969 "/src" is still
    // read as a full path; it lies outside home, so the viewer shows home instead.
    struct Case {
        std::uint32_t version;
        const char* path;
        const char* shows;
    } cases[] = {{2970, "/src", "/home/ann/src"},
                 {3080, "src", "/home/ann/src"},
                 {3080, "/", "/home/ann"},
                 {2969, "/src", "/home/ann"},
                 {0, "src", "/home/ann"}};
    for (const auto& c : cases) {
        site->storedVersion(c.version);
        auto again = restored(Dictionary{{"TYViewerPath", Value(c.path)}, {"TYViewerRoot", Value("/")}});
        EXPECT_EQ(shown(again), c.shows) << c.version << " " << c.path;
        // The saved root "/" comes back as the home folder in each case, whichever way the path
        // was read.
        EXPECT_EQ(again->viewerRoot(), home) << c.version;
    }
}

TEST_F(ViewerStateTest, EntriesThatCannotBeRestored) {
    site->homePath("");
    int answer = -1;
    // An entry without a path answers 0, but the manager is still handed back; it has a site and
    // no window.
    auto manager = restored(Dictionary{}, &answer);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(logged("No Viewer Path, cannot load Viewer"));
    EXPECT_EQ(manager->shelfMatrix(), nullptr);   // no window set up

    // An initRep given by the site wins over the entry's path.
    auto first = TYDisplayManager::newManager();
    first->fileSystemRep(site);
    site->addViewer(first);
    // The preset rep is used up by the load: home is shown in place of the saved src folder, and
    // initRep is null afterwards.
    first->initRep(home);
    EXPECT_EQ(first->loadFromDictAnswer(Dictionary{{"TYViewerPath", Value("/home/ann/src")}}), 1);
    EXPECT_EQ(first->currentFileRep(), home);
    EXPECT_EQ(first->initRep(), nullptr);

    // A terminated manager answers 1 and does nothing.
    auto closing = TYDisplayManager::newManager();
    closing->fileSystemRep(site);
    // Terminating comes before the load, so the answer 1 alone does not prove that a viewer was
    // restored; the missing shelf shows that nothing was built.
    closing->hasTerminated(1);
    EXPECT_EQ(closing->loadFromDictAnswer(Dictionary{{"TYViewerPath", Value("/home/ann")}}), 1);
    EXPECT_EQ(closing->shelfMatrix(), nullptr);
}

TEST_F(ViewerStateTest, LocalRepairStopsAtTheHomeFolder) {
    const std::string userHome = platform::FileManager::homeDirectory();
    struct Case {
        const char* name;
        // Each case brings its own rule for what can be read, so the walk up the path is tested
        // without any folders on the disk.
        std::function<bool(const std::string&)> readable;
        const char* path;
        std::string repaired;
        bool changed;
    } cases[] = {
        {"readable", [](const std::string&) { return true; }, "/a/b/c", "/a/b/c", false},
        {"nearest ancestor", [](const std::string& p) { return p == "/a" || p == "/"; }, "/a/b/c", "/a", true},
        {"only root", [](const std::string& p) { return p == "/"; }, "/a/b/c", "/", true},
        // Nothing readable, "/" included: the walk ends at the home folder.
        {"refuses everything", [](const std::string&) { return false; }, "/a/b/c", userHome, true},
        {"empty path", [](const std::string&) { return false; }, "", userHome, true},
    };
    for (const auto& c : cases) {
        TYLocalDisplayManager::setReadableCheck(c.readable);
        // Starts as the opposite of the expected value, so repairedPath has to write the flag in
        // both directions to pass.
        bool changed = !c.changed;
        // The walk cuts one component at a time until a folder can be read: /a/b/c, then /a/b,
        // then /a in the second case.
        EXPECT_EQ(TYLocalDisplayManager::repairedPath(c.path, &changed), c.repaired) << c.name;
        EXPECT_EQ(changed, c.changed) << c.name;
    }
    // The check is set on the class and would outlive this test, so it is taken off again for the
    // tests that use the disk.
    TYLocalDisplayManager::setReadableCheck(nullptr);
}

// The local viewer on the real disk over a temporary tree.
class LocalViewerStateTest : public LocalDiskFixture {
protected:
    // a and a/b are the folders made below dir; paths further down in these tests have nothing on
    // the disk.
    void SetUp() override { SetUpLocalDisk({"a/b"}); }
    // Restores a local viewer at the given path. The saved current rep is a child "x" that was
    // never made, so the load must still answer 1 when that item cannot be found.
    Ref<TYLocalDisplayManager> restore(const std::string& path) {
        auto manager = TYLocalDisplayManager::newLocalManager();
        EXPECT_NE(manager, nullptr);
        manager->fileSystemRep(local);
        local->addViewer(manager);
        EXPECT_EQ(manager->loadFromDictAnswer(Dictionary{{"TYViewerPath", Value(path)},
                                                         {"TYCurrentFileRep", Value(path + "/x")},
                                                         {"TYViewerRoot", Value("/")}}),
                  1);
        return manager;
    }
};

TEST_F(LocalViewerStateTest, ADeletedFolderReopensAtItsNearestAncestorWithTheLocalShelf) {
    // "gone" and "deeper" do not exist, so the repair climbs two levels and stops at a/b.
    auto manager = restore(dir + "/a/b/gone/deeper");
    ASSERT_NE(manager->currentFileRep(), nullptr);
    EXPECT_EQ(manager->currentFileRep()->fullPath(), dir + "/a/b");
    EXPECT_NE(std::dynamic_pointer_cast<TYLocalShelfMatrix>(manager->shelfMatrix()), nullptr);
    // A folder that is still there is opened as saved, with no step up to its parent.
    auto kept = restore(dir + "/a");
    EXPECT_EQ(kept->currentFileRep()->fullPath(), dir + "/a");
}

}   // namespace
}   // namespace viewertest

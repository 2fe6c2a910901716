// The icon viewer on the real local disk site over a temporary tree: the
// grid filled from the shown files, Select All over what is shown only, the
// arrow keys acting on release, type-select, and the refresh that refills
// the grid only when the folder changed.
#include "tessaray/views/LocalDiskFixture.h"

#include "tessaray/model/TYMultipleRep.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYIconView.h"
#include "tessaray/views/TYIconViewMatrix.h"
#include "tessaray/views/TYLocalDisplayManager.h"

#include <fstream>

namespace viewertest {
namespace {

namespace ui = platform::ui;

// Drives the icon view through the same calls a user's actions make and checks two places that
// have to agree: the manager's current rep and the view's own selection. SetUp puts six visible
// files, one hidden file and an empty subfolder below "top". A test calls open() first, because
// manager and view are null until it has run. Later steps change the filter, the disk or a rep's
// status, then ask the view to reset or update before its files are read again.
class IconViewTest : public LocalDiskFixture {
protected:
    Ref<TYDisplayManager> manager;
    Ref<TYIconView> view;

    void SetUp() override {
        SetUpLocalDisk({"top/sub"});
        TYDisplayManager::resetViewFactories();   // the built-in views on a real site
        // Has to follow SetUpLocalDisk, because an ofstream creates a file but not the folder it
        // lies in. Each file holds its own name.
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.png", "e.png", "f.txt", ".hidden"})
            std::ofstream(dir + "/top/" + name) << name;
    }
    void TearDown() override {
        // The manager is ended while the view and the site still exist, and both references are
        // dropped before the fixture takes down what they use.
        if (manager) manager->hasTerminated(1);
        manager.reset();
        view.reset();
        LocalDiskFixture::TearDown();
    }
    void open(const std::string& path) {
        auto model = TYLocalDisplayManager::newLocalManager();
        ASSERT_NE(model, nullptr);
        manager = TYDisplayManager::getNewViewerRootedAt(nullptr, local, model, 0, TYViewerStyleIcons,
                                                         local->directoryForPath(path));
        ASSERT_NE(manager, nullptr);
        // The cast gives null for a viewer of another kind, so the assertion below also proves
        // that the icon style was honoured.
        view = std::dynamic_pointer_cast<TYIconView>(manager->currentViewer());
        ASSERT_NE(view, nullptr);
    }
    static std::vector<std::string> namesOf(const std::vector<Ref<TYFileRep>>& reps) {
        std::vector<std::string> out;
        for (auto& rep : reps) out.push_back(rep->filename());
        return out;
    }
    // The names behind the manager's current rep: none for null, the sorted names for a multiple
    // selection, otherwise the one filename. Expected lists must therefore be in sorted order.
    std::vector<std::string> currentNames() {
        auto current = manager->currentFileRep();
        if (!current) return {};
        if (auto multiple = std::dynamic_pointer_cast<TYMultipleRep>(current)) {
            auto names = namesOf(multiple->selectedArray());
            std::sort(names.begin(), names.end());
            return names;
        }
        return {current->filename()};
    }
    // Release is the default type because that is the event the view acts on; a press has to be
    // asked for.
    static ui::Event key(char32_t c, ui::EventType type = ui::EventType::KeyUp) {
        return ui::Event::key(type, ui::utf8(c));
    }
};

TEST_F(IconViewTest, ShowsTheFolderFilteredAndWithoutHiddenFiles) {
    open(dir + "/top");
    EXPECT_EQ(view->directoryRep()->fullPath(), dir + "/top");
    auto names = namesOf(view->files());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.png", "e.png", "f.txt", "sub"}));
    EXPECT_GE(view->numberOfItems(), 7);
    // The displayed rep is the folder itself, not the files in its grid.
    EXPECT_EQ(view->displayedReps(), std::vector<Ref<TYFileRep>>{view->directoryRep()});
}

TEST_F(IconViewTest, SelectAllTakesOnlyTheShownFiles) {
    open(dir + "/top");
    const auto folder = view->directoryRep();
    struct Case {
        const char* extension;
        std::vector<std::string> expected;   // empty: the shown folder itself
    };
    // "sub" is in none of the lists: with an extension set, Select All must leave the subfolder
    // out.
    const std::vector<Case> cases{
        {"txt", {"a.txt", "b.txt", "c.txt", "f.txt"}},
        {"png", {"d.png", "e.png"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        // The filter comes first, then the load and the reset, so that selectAll works on a grid
        // filled under the new extension.
        manager->filterTagAndExtension(0, c.extension);
        manager->loadRep(folder);
        view->resetDisplays();
        view->selectAll(nullptr);
        // With no match the two answers differ: the manager's current rep is the folder, while
        // selectedReps below is empty. currentNames() would give the folder's own name here, not
        // an empty list.
        if (c.expected.empty())
            EXPECT_EQ(manager->currentFileRep(), folder);
        else
            EXPECT_EQ(currentNames(), c.expected);
        auto selected = namesOf(view->selectedReps());
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, c.expected);
    }

    // One shown file in a grid with several cells: that file, not a selection.
    for (const char* name : {"b.txt", "c.txt", "f.txt"}) std::filesystem::remove(dir + "/top/" + name);
    manager->filterTagAndExtension(0, "txt");
    manager->loadRep(folder);
    view->resetDisplays();
    ASSERT_EQ(namesOf(view->files()), std::vector<std::string>{"a.txt"});
    view->selectAll(nullptr);
    ASSERT_NE(manager->currentFileRep(), nullptr);
    // currentNames() alone can't prove this, since a multiple rep holding only a.txt would give
    // the same list.
    EXPECT_FALSE(manager->currentFileRep()->isMultiple());
    EXPECT_EQ(currentNames(), std::vector<std::string>{"a.txt"});
}

TEST_F(IconViewTest, ArrowKeysActOnReleaseAndClampAtTheEdges) {
    open(dir + "/top");
    const auto& files = view->files();
    const int n = static_cast<int>(files.size());
    // Read from the matrix rather than assumed, so the expected targets hold for any grid width.
    const int cols = view->internalMatrix()->numberOfColumns();
    ASSERT_GE(cols, 1);
    auto at = [&](int i) { return files[static_cast<size_t>(i)]; };

    // Nothing selected: Right and Left both give the first file.
    for (char32_t k : {ui::keys::RightArrow, ui::keys::LeftArrow}) {
        // Both the view's selection and the manager's current rep are put back, because the first
        // pass leaves the first file chosen.
        view->deselectAll();
        manager->currentFileRep(view->directoryRep());
        view->arrowKeyUp(key(k));
        EXPECT_EQ(manager->currentFileRep(), at(0));
    }

    struct Case {
        const char* name;
        int from;
        char32_t key;
        int to;
    };
    // Targets stop at the ends of the list. With the seven entries shown and 4 columns, Down from
    // 0 gives min(4, 6) = 4; with 10 columns it gives 6, the last file. Up from index 1 gives 0
    // rather than staying put.
    const std::vector<Case> cases{
        {"right", 0, ui::keys::RightArrow, 1},
        {"left at the start", 0, ui::keys::LeftArrow, 0},
        {"up from the first row", std::min(1, n - 1), ui::keys::UpArrow, 0},
        {"down from the last row", n - 1, ui::keys::DownArrow, n - 1},
        {"right at the end", n - 1, ui::keys::RightArrow, n - 1},
        {"down a row", 0, ui::keys::DownArrow, std::min(cols, n - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->selectRep(at(c.from));
        manager->currentFileRep(at(c.from));
        // A press changes nothing; the release moves.
        view->arrowKeyDown(key(c.key, ui::EventType::KeyDown));
        EXPECT_EQ(manager->currentFileRep(), at(c.from));
        view->arrowKeyUp(key(c.key));
        EXPECT_EQ(manager->currentFileRep(), at(c.to));
        EXPECT_EQ(view->selectedReps(), std::vector<Ref<TYFileRep>>{at(c.to)});
    }

    // Another key does nothing; no files, nothing.
    manager->currentFileRep(at(0));
    view->arrowKeyUp(key(U'x'));
    EXPECT_EQ(manager->currentFileRep(), at(0));
    manager->selectPathWithString(dir + "/top/sub");
    ASSERT_TRUE(view->files().empty());
    // Compared with whatever was current before the key, so the check doesn't depend on what
    // opening an empty folder selects.
    const auto before = manager->currentFileRep();
    view->arrowKeyUp(key(ui::keys::RightArrow));
    EXPECT_EQ(manager->currentFileRep(), before);
}

TEST_F(IconViewTest, TypeSelectFindsTheFirstNameBeginningWithTheText) {
    open(dir + "/top");
    // Empty text finds nothing, although every name begins with it.
    EXPECT_EQ(view->repWithNameApprox(""), nullptr);
    // Case is ignored: "E" finds e.png.
    ASSERT_NE(view->repWithNameApprox("E"), nullptr);
    EXPECT_EQ(view->repWithNameApprox("E")->filename(), "e.png");
    EXPECT_EQ(view->repWithNameApprox("SU")->filename(), "sub");
    // The name must begin with the text, not the text with the name, so "sub" is no match for a
    // longer string.
    EXPECT_EQ(view->repWithNameApprox("sub-longer"), nullptr);
    EXPECT_EQ(view->repWithNameApprox(".hid"), nullptr);   // not shown
}

TEST_F(IconViewTest, RefreshRefillsOnlyAfterTheFolderChanged) {
    open(dir + "/top");
    const auto folder = view->directoryRep();
    // A copy, so a refill of the matrix can't change the list it is compared with.
    const auto cellsBefore = view->internalMatrix()->cells();
    view->updateDisplays();
    EXPECT_EQ(view->internalMatrix()->cells(), cellsBefore);   // same counter: the same cells

    std::ofstream(dir + "/top/g.txt") << "g";
    // The new file is only on disk so far. Marking the folder as not loaded makes validateRep read
    // it again, which the view's refresh relies on.
    folder->repStatus(TYRepStatus::NotLoaded);
    folder->validateRep();
    view->updateDisplays();
    auto names = namesOf(view->files());
    EXPECT_NE(std::find(names.begin(), names.end(), "g.txt"), names.end());

    // A rep to select that has no cell: the view answers it and selects
    // nothing.
    auto hidden = local->directoryForPath(dir + "/top")->fileArray();
    // The folder's own fileArray still holds .hidden, which the view filters out, and so supplies
    // a rep without a cell.
    Ref<TYFileRep> dot;
    for (auto& r : hidden)
        if (r->filename() == ".hidden") dot = r;
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(view->internalMatrix()->selectRep(TYIconViewMatrix::Selection(dot), view->files()), dot);
    EXPECT_TRUE(view->selectedReps().empty());
}

TEST_F(IconViewTest, StartingARenameMakesTheNextRefreshReload) {
    open(dir + "/top");
    const auto folder = view->directoryRep();
    auto rep = view->files().front();
    ASSERT_EQ(view->currentVersion(), folder->currentVersion());
    view->startEditRepName(rep);
    EXPECT_EQ(manager->currentFileRep(), rep);
    EXPECT_EQ(view->selectedReps(), std::vector<Ref<TYFileRep>>{rep});
    // Zero no longer matches the folder's counter, so the next updateDisplays reloads although the
    // folder is unchanged. Afterwards the counters agree again and the selection has survived.
    EXPECT_EQ(view->currentVersion(), 0u);
    manager->window()->endEditingFor(nullptr);   // nothing typed: no rename
    view->updateDisplays();
    EXPECT_EQ(view->currentVersion(), folder->currentVersion());
    EXPECT_EQ(view->selectedReps(), std::vector<Ref<TYFileRep>>{rep});
}

TEST_F(IconViewTest, ADeletedFolderHandsOverToItsParent) {
    open(dir + "/top/sub");
    auto sub = view->directoryRep();
    std::filesystem::remove_all(dir + "/top/sub");
    // The view learns of the removal from the rep's status, so it is set by hand after the folder
    // is gone from disk.
    sub->repStatus(TYRepStatus::Deleted);
    view->updateDisplays();
    // The grid empties at once; the parent appears only when the test clock moves on.
    EXPECT_TRUE(view->files().empty());
    clock->advance(0.1);   // the deferred load of the parent
    ASSERT_NE(view->directoryRep(), nullptr);
    EXPECT_EQ(view->directoryRep()->fullPath(), dir + "/top");
}

}   // namespace
}   // namespace viewertest

// The local viewer window end to end, headless, on the real local disk site
// over a temporary tree: columns, then icons, then the list, with the shown
// folder and the selection kept at each switch, Select All taking only what
// is shown, and a PNG of each view checked not blank.
#include "tessaray/views/LocalDiskFixture.h"

#include "tessaray/model/TYMultipleRep.h"
#include "tessaray/operations/TYLocalConnection.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYIconView.h"
#include "tessaray/views/TYListView.h"
#include "tessaray/views/TYLocalDisplayManager.h"
#include "support/WaitUntil.h"
#include "support/WindowDrawn.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

namespace viewertest {
namespace {

namespace ui = platform::ui;

class EndToEndTest : public LocalDiskFixture {
protected:
    static constexpr int kCellWidth = 80;
    Ref<TYDisplayManager> manager;

    void SetUp() override {
        // The folders come first, since the files and the link below are written into work.
        SetUpLocalDisk({"work/Folder", "work/Tool.app/Contents"});
        TYDisplayManager::resetViewFactories();
        // The program registers it from its global defaults at start-up.
        platform::UserDefaults::standard().set("TYShelfCellWidth", platform::Value(kCellWidth));
        // Each file holds its own name as text, so gamma.png is an image by extension only. The
        // dot file is there to be left out of the views.
        for (const char* name : {"alpha.txt", "beta.txt", "gamma.png", ".secret"})
            std::ofstream(dir + "/work/" + name) << name;
        // The target is relative and so resolves inside work. Once the rename test has moved
        // alpha.txt away, the link points at nothing.
        std::filesystem::create_symlink("alpha.txt", dir + "/work/link");
    }
    void TearDown() override {
        // The manager is ended before the base fixture takes the disk down. It is null if a test
        // failed before making it.
        if (manager) manager->hasTerminated(1);
        manager.reset();
        // The standard defaults are shared by the whole process, so the value would otherwise
        // reach later tests.
        platform::UserDefaults::standard().remove("TYShelfCellWidth");
        LocalDiskFixture::TearDown();
    }
    // The style travels as the tag of the sender, as from a control in the window. A failed
    // assertion here leaves only this helper, and the calling test goes on.
    void switchTo(int style) {
        auto button = platform::make<ui::Button>();
        button->setTag(style);
        manager->setViewerType(button);
        ASSERT_EQ(manager->viewerType(), style);
    }
    // The folder is looked up and its list read on each call, so after a refresh this finds the
    // rep listed now. A name not listed gives null.
    Ref<TYFileRep> child(const std::string& name) {
        for (auto& rep : local->directoryForPath(dir + "/work")->fileArray())
            if (rep->filename() == name) return rep;
        return nullptr;
    }
    // The vector is taken by value and the names are sorted, so the order in which a view shows
    // its files does not matter.
    static std::vector<std::string> namesOf(std::vector<Ref<TYFileRep>> reps) {
        std::vector<std::string> out;
        for (auto& rep : reps) out.push_back(rep->filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    // A multiple rep is unfolded into the names it holds, a single rep gives one name, and no
    // current rep gives an empty list.
    std::vector<std::string> currentNames() {
        auto current = manager->currentFileRep();
        if (auto multiple = std::dynamic_pointer_cast<TYMultipleRep>(current))
            return namesOf(multiple->selectedArray());
        return current ? std::vector<std::string>{current->filename()} : std::vector<std::string>{};
    }
    void savedNotBlank(const std::string& name) {
        manager->window()->makeKeyAndOrderFront();
        const std::string path = ::testing::TempDir() + "/ty-local-viewer-" + name + ".png";
        ASSERT_TRUE(manager->window()->writePNG(path));
        auto saved = ui::Image::fromFile(path);
        ASSERT_NE(saved, nullptr);
        // A window with nothing drawn would have only a few colours, so more than 8 distinct ones
        // are taken as proof of content.
        EXPECT_GT(testsupport::distinctColours(*saved), 8u) << name << " looks blank";
    }
};

TEST_F(EndToEndTest, ColumnsThenIconsThenListKeepFolderAndSelection) {
    auto model = TYLocalDisplayManager::newLocalManager();
    ASSERT_NE(model, nullptr);
    auto work = local->directoryForPath(dir + "/work");
    manager = TYDisplayManager::getNewViewerRootedAt(nullptr, local, model, 0, TYViewerStyleColumns, work);
    ASSERT_NE(manager, nullptr);
    manager->displayWindow(1);
    auto beta = child("beta.txt");
    ASSERT_NE(beta, nullptr);
    manager->loadRepAnswer(beta);
    EXPECT_EQ(manager->currentFileRep(), beta);
    EXPECT_EQ(manager->window()->title(), "work");
    savedNotBlank("columns");

    switchTo(TYViewerStyleIcons);
    auto icons = std::dynamic_pointer_cast<TYIconView>(manager->currentViewer());
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(icons->directoryRep(), work);
    EXPECT_EQ(manager->currentFileRep(), beta);
    EXPECT_EQ(icons->selectedReps(), std::vector<Ref<TYFileRep>>{beta});
    savedNotBlank("icons");
    // The names stand in the order namesOf sorts them, by byte value, with capitals before small
    // letters. The file .secret is missing on purpose.
    const std::vector<std::string> shown{"Folder", "Tool.app", "alpha.txt", "beta.txt", "gamma.png", "link"};
    EXPECT_EQ(namesOf(icons->files()), shown);
    icons->selectAll(nullptr);
    EXPECT_EQ(currentNames(), shown);   // the hidden file is not taken
    // Select All left six files selected. Going back to beta lets the switch to the list be
    // checked with a single selection again.
    manager->loadRepAnswer(beta);

    switchTo(TYViewerStyleList);
    auto list = std::dynamic_pointer_cast<TYListView>(manager->currentViewer());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->directoryRep(), work);
    EXPECT_EQ(manager->currentFileRep(), beta);
    EXPECT_EQ(list->selectedReps(), std::vector<Ref<TYFileRep>>{beta});
    savedNotBlank("list");
    list->selectAll(nullptr);
    EXPECT_EQ(currentNames(), shown);

    // And back to icons: the folder is shown again, read from the disk.
    std::ofstream(dir + "/work/delta.txt") << "d";
    switchTo(TYViewerStyleIcons);
    // The viewer is fetched again after the switch, so the check reads the files of the view shown
    // now, not of the one kept from before.
    icons = std::dynamic_pointer_cast<TYIconView>(manager->currentViewer());
    ASSERT_NE(icons, nullptr);
    auto names = namesOf(icons->files());
    EXPECT_NE(std::find(names.begin(), names.end(), "delta.txt"), names.end());
}

TEST_F(EndToEndTest, RenamesInPlaceInEachView) {
    // The local disk's operations, as the program registers them.
    TYLocalConnection::registerClass();
    // The destructor also runs when an assertion returns early from the test, so the class does
    // not stay in the shared registry for later tests.
    struct Unregister {
        ~Unregister() { platform::ClassRegistry::shared().unregisterClass("TYLocalConnection"); }
    } unregister;
    auto model = TYLocalDisplayManager::newLocalManager();
    ASSERT_NE(model, nullptr);
    auto work = local->directoryForPath(dir + "/work");
    manager = TYDisplayManager::getNewViewerRootedAt(nullptr, local, model, 0, TYViewerStyleColumns, work);
    ASSERT_NE(manager, nullptr);
    manager->displayWindow(1);
    manager->window()->makeKeyAndOrderFront();

    struct Case {
        int style;
        const char* from;
        const char* to;
    };
    // Each style renames a different file, because a rename stays on the disk for the cases after
    // it. The columns come first, the style the window opened with, so that case needs no switch.
    for (const Case& c :
         {Case{TYViewerStyleColumns, "alpha.txt", "one.txt"}, Case{TYViewerStyleIcons, "beta.txt", "two.txt"},
          Case{TYViewerStyleList, "gamma.png", "three.png"}}) {
        SCOPED_TRACE(c.to);
        if (manager->viewerType() != c.style) switchTo(c.style);
        auto rep = child(c.from);
        ASSERT_NE(rep, nullptr);
        manager->loadRepAnswer(rep);
        manager->currentViewer()->startEditRepName(rep);
        auto* editor = manager->window()->fieldEditor(false);
        ASSERT_NE(editor, nullptr);
        // Editing starts with the full old name, extension included, and setString replaces all of
        // it.
        ASSERT_EQ(editor->string(), c.from);
        editor->setString(c.to);
        // Ending the edit is what commits the new name. The rename itself may finish later, hence
        // the wait on the disk below.
        manager->window()->endEditingFor(nullptr);
        const std::string renamed = dir + "/work/" + c.to;
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                // The clock is virtual and does not move by itself, so each poll has to advance it
                // for queued work to run.
                clock->advance(0.01);
                return std::filesystem::exists(renamed);
            },
            "the file renamed on disk", std::chrono::seconds(20)));
        EXPECT_FALSE(std::filesystem::exists(dir + "/work/" + c.from));
        // The refresh lists the new name, with the selection on it.
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                clock->advance(0.2);
                manager->updateDisplays();
                auto current = manager->currentFileRep();
                // Comparing with child checks identity, not just the name: the current rep must be
                // the very one the folder now lists. The null test comes first because the
                // selection may be gone for a moment.
                return current && current->filename() == c.to && child(c.to) == current;
            },
            "the renamed file selected after the refresh", std::chrono::seconds(20)));
        // For columns neither cast succeeds, so that case rests on the current rep alone; icons
        // and list must also show exactly the renamed file as selected.
        if (auto icons = std::dynamic_pointer_cast<TYIconView>(manager->currentViewer())) {
            EXPECT_EQ(namesOf(icons->selectedReps()), std::vector<std::string>{c.to});
        }
        if (auto list = std::dynamic_pointer_cast<TYListView>(manager->currentViewer())) {
            EXPECT_EQ(namesOf(list->selectedReps()), std::vector<std::string>{c.to});
        }
    }
}

}   // namespace
}   // namespace viewertest

// A viewer in list style on the fake site, with the real list view and its
// outline view, and reps made by name.
#pragma once

#include "tessaray/views/ViewerFixture.h"

#include "platform/ui/Window.h"
#include "tessaray/views/TYListView.h"
#include "tessaray/views/TYOutlineView.h"

#include <string>
#include <vector>

namespace viewertest {

// The fake site that also records permission changes.
class ListSite : public ViewerSite {
public:
    // Each call adds one entry, so a test can check that exactly one change was asked for, as well
    // as its mode.
    std::vector<std::pair<int, int>> permsChanges;   // mode, recursive
    // Records the request and answers 1 without touching the rep, so a rep's permissions stay as
    // the test set them.
    int setPerms(int mode, const Ref<TYGenericRep>&, int recursive, int, int, int, const std::string&) override {
        permsChanges.emplace_back(mode, recursive);
        return 1;
    }
};

// Add reps with file() and dir() before openList(). For a rep added while the list is open, call
// touch() on its folder afterwards so that the rows follow.
class ListFixture : public ViewerFixture {
protected:
    Ref<ListSite> site;
    Ref<TYFileRep> root, folder;
    Ref<TYDisplayManager> manager;

    void SetUp() override {
        ViewerFixture::SetUp();
        TYDisplayManager::resetViewFactories();   // the real list view
        site = platform::make<ListSite>();
        EXPECT_TRUE(site->init());
        site->operationClass = operationClass;
        site->remoteHostName("ftp.example.org");
        site->remoteUserName("ann");
        site->directoryForPath("/");
        root = site->directoryForPath("/");
        folder = site->directoryForPath("/home");
        listed(root);
        listed(folder);
    }
    void TearDown() override {
        // The window closes before the manager is let go, and the site is unloaded only after
        // both. The checks cover tests that never opened a viewer.
        if (manager && manager->window()) manager->window()->close();
        manager.reset();
        site->hasTerminated(1);
        site->unload();
        ViewerFixture::TearDown();
    }
    // Opens the viewer on the folder in list style.
    void openList(const Ref<TYFileRep>& shown = nullptr) {
        manager = openViewer(site, shown ? shown : folder, TYViewerStyleList);
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(list());
        refresh();
    }
    // Counts a change of the folder and refreshes the list.
    void touch(const Ref<TYFileRep>& f) {
        f->updateCurrentVersion(true);
        refresh();
    }
    void refresh() {
        // Does nothing while no list is the current viewer.
        if (auto l = list()) l->updateDisplays();
    }
    Ref<TYListView> list() const {
        return manager ? std::dynamic_pointer_cast<TYListView>(manager->currentViewer()) : nullptr;
    }
    Ref<TYOutlineView> outline() const { return list() ? list()->tableView() : nullptr; }
    Ref<TYFileRep> file(const std::string& name, const Ref<TYFileRep>& parent = nullptr) {
        return add(parent ? parent : folder, name, TYFileType::PlainFile, site);
    }
    Ref<TYFileRep> dir(const std::string& name, const Ref<TYFileRep>& parent = nullptr) {
        auto rep = add(parent ? parent : folder, name, TYFileType::Folder, site);
        listed(rep);
        return rep;
    }
    std::vector<std::string> rowNames() const {
        // Each level adds one leading space: an open docs holding d.txt gives "docs", " d.txt". An
        // item that is no file rep shows as "?".
        std::vector<std::string> out;
        auto o = outline();
        for (int r = 0; o && r < o->numberOfRows(); ++r) {
            auto rep = std::dynamic_pointer_cast<TYFileRep>(o->itemAtRow(r));
            out.push_back(std::string(std::size_t(o->levelForRow(r)), ' ') + (rep ? rep->filename() : "?"));
        }
        return out;
    }
    // Needs an open list and an existing identifier, as neither pointer is checked.
    platform::ui::TableColumn& column(const std::string& id) const { return *outline()->tableColumnWithIdentifier(id); }
    std::vector<TYOpCode> startedOps() const {
        std::vector<TYOpCode> ops;
        // Reads the rows the panel holds now, so clear panel->rows before the step under test.
        for (const auto& row : panel->rows) ops.push_back(row->op_);
        return ops;
    }
};

}   // namespace viewertest

// A viewer window showing the real column browser over the fake site, on
// the virtual clock: a tree made by path, the view and its columns.
#pragma once

#include "tessaray/views/IconFixture.h"

#include "platform/ui/Box.h"
#include "tessaray/views/TYBrowserScrollView.h"
#include "tessaray/views/TYBrowserView.h"
#include "tessaray/views/TYFSScrollView.h"

namespace viewertest {

class BrowserViewFixture : public ViewerFixture {
protected:
    Ref<ViewerSite> site;
    Ref<TYFileRep> root;
    Ref<TYDisplayManager> manager;
    Ref<platform::ui::Box> box;

    void SetUp() override {
        viewerApp = platform::make<IconAppController>();
        ViewerFixture::SetUp();
        TYDisplayManager::setViewFactory(TYViewerStyleColumns, nullptr);   // the real column browser
        services->packageExtensions = {"app"};
        site = makeViewerSite();
        root = site->directoryForPath("/");
        listed(root);
    }
    void TearDown() override {
        if (manager && manager->window()) manager->window()->close();
        manager.reset();
        site->hasTerminated(1);
        site->unload();
        ViewerFixture::TearDown();
    }

    // Opens the viewer on the rep, with an info box of 120 points.
    void open(const Ref<TYFileRep>& rep) {
        manager = openViewer(site, rep, TYViewerStyleColumns);
        ASSERT_TRUE(manager);
        box = platform::make<platform::ui::Box>(platform::ui::Rect(0, 0, 80, 120));
        manager->inspectorBox(box);
        ASSERT_TRUE(view());
    }
    Ref<TYBrowserView> view() const { return std::dynamic_pointer_cast<TYBrowserView>(manager->currentViewer()); }
    TYBrowserMatrix& column(int i) const { return *view()->matrixArray().at(static_cast<std::size_t>(i)); }

    // A listed folder or a file under the parent.
    Ref<TYFileRep> dir(const Ref<TYFileRep>& parent, const std::string& name) {
        auto rep = add(parent, name, TYFileType::Folder, site);
        listed(rep);
        return rep;
    }
    Ref<TYFileRep> file(const Ref<TYFileRep>& parent, const std::string& name) {
        return add(parent, name, TYFileType::PlainFile, site);
    }
    // The names a column lists.
    static std::vector<std::string> names(const TYBrowserMatrix& c) {
        std::vector<std::string> shown;
        for (int i = 0; i <= c.lastRow(); ++i)
            if (auto cell = std::dynamic_pointer_cast<TYBrowserCell>(c.cellAtRow(i, 0)))
                shown.push_back(cell->realStringValue());
        return shown;
    }
    static std::vector<std::string> selected(const TYBrowserMatrix& c) {
        std::vector<std::string> shown;
        for (const auto& rep : c.selectedReps()) shown.push_back(rep->filename());
        return shown;
    }
    static int rowOf(const TYBrowserMatrix& c, const std::string& name) {
        for (int i = 0; i < c.numberOfRows(); ++i)
            if (auto cell = std::dynamic_pointer_cast<TYBrowserCell>(c.cellAtRow(i, 0));
                cell && cell->realStringValue() == name)
                return i;
        return -1;
    }
    // Lets queued calls (the display refresh among them) run.
    void settle() { clock->advance(0.01); }
};

}   // namespace viewertest

// Viewer windows under the offscreen platform on a virtual-clock main loop:
// an application controller that serves viewers, a view that records what
// its manager asks of it (installed through the view factories), and a site
// whose kind, home and answers a test sets.
#pragma once

#include "tessaray/model/ModelTestDoubles.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace viewertest {

using namespace tessaray;
using namespace modeltest;
using platform::Ref;

class FakeViewerAppController : public FakeAppController, public TYViewerAppController {
public:
    std::vector<std::string> currentDisplayIDs;
    // Not kept alive by the controller (a closed viewer goes).
    std::vector<platform::Weak<TYDisplayManager>> currentDocs;
    std::vector<Ref<platform::Object>> processPanelSenders;
    void currentDisplayID(const std::string& id) override {
        currentDisplayIDs.push_back(id);
        displayID = id;
    }
    void setCurrentDoc(const Ref<TYDisplayManager>& manager) override { currentDocs.push_back(manager); }
    Ref<TYDisplayManager> currentDisplayManager() override {
        return currentDocs.empty() ? nullptr : currentDocs.back().lock();
    }
    platform::ui::Font font() override { return platform::ui::Font::systemFont(12); }
    platform::ui::Font italicFont() override { return platform::ui::Font::systemFont(12); }
    void getProcessPanel(const Ref<platform::Object>& sender) override { processPanelSenders.push_back(sender); }
    void getInspectorPanel(const Ref<platform::Object>&) override {}
    Ref<platform::Object> dragSource, dragTarget;
    std::vector<std::string> dragPaths;
    Ref<platform::Object> globalDragSource() override { return dragSource; }
    void globalDragSource(const Ref<platform::Object>& rep) override { dragSource = rep; }
    Ref<platform::Object> globalDragTarget() override { return dragTarget; }
    void globalDragTarget(const Ref<platform::Object>& rep) override { dragTarget = rep; }
    std::vector<std::string> externalDraggedPaths() override { return dragPaths; }
    void externalDraggedPaths(const std::vector<std::string>& paths) override { dragPaths = paths; }
    void clearDragPaths() override {
        dragSource.reset();
        dragTarget.reset();
        dragPaths.clear();
    }
    Ref<platform::ui::Menu> menuForRep(const Ref<TYFileRep>&, const Ref<TYDisplayManager>&,
                                       const Ref<platform::ui::View>&) override {
        return nullptr;
    }
};

// A view that records what its manager asks; loadRep answers through
// `answer` (the requested rep by default) and shows the rep's folder.
class FakeFSView : public TYFSView {
public:
    explicit FakeFSView(const platform::ui::Rect& frame, int style) : TYFSView(frame), style(style) {}
    int style;
    std::function<RepRef(const RepRef&)> answer;
    std::vector<RepRef> loads, selected, edited;
    std::vector<std::string> approxQueries;
    std::vector<int> madeColumns, readjusted;
    int columnCount = 0;
    int arrowDowns = 0, arrowUps = 0, deselects = 0, unloads = 0, updates = 0;
    RepRef previous, next;
    bool linkTarget = true;
    bool visibleSelection = true;

    RepRef loadRep(const RepRef& rep) override {
        loads.push_back(rep);
        if (hasTerminated() || !displayManager()) return nullptr;
        RepRef shown = answer ? answer(rep) : rep;
        if (shown) directoryRep(shown->directoryAncestor());
        return shown;
    }
    int columns() override { return columnCount; }
    void makeColumnFor(int column) override {
        madeColumns.push_back(column);
        ++columnCount;
    }
    void readjustWidthFor(int columns) override { readjusted.push_back(columns); }
    void startEditRepName(const RepRef& rep) override { edited.push_back(rep); }
    RepRef repWithNameApprox(const std::string& text) override {
        approxQueries.push_back(text);
        auto folder = directoryRep();
        if (!folder) return nullptr;
        for (const auto& child : folder->filteredFiles(1, "", 1))
            if (child->filename().rfind(text, 0) == 0) return child;
        return nullptr;
    }
    void selectRep(const RepRef& rep) override { selected.push_back(rep); }
    RepRef previousSelectionByName() override { return previous; }
    RepRef nextSelectionByName() override { return next; }
    void arrowKeyDown(const platform::ui::Event&) override { ++arrowDowns; }
    void arrowKeyUp(const platform::ui::Event&) override { ++arrowUps; }
    void deselectAll() override { ++deselects; }
    void unload() override { ++unloads; }
    void updateDisplays() override { ++updates; }
    bool hasLinkTarget() override { return linkTarget; }
    bool hasVisibleSelection() override { return visibleSelection; }
    int numberOfItems() override {
        auto folder = directoryRep();
        return folder ? static_cast<int>(folder->childCount()) : 0;
    }
    void hasTerminated(int flag) override {
        TYFSView::hasTerminated(flag);
        if (flag) displayManager(nullptr);
    }
    using TYFSView::hasTerminated;
};

// A site of a kind the test chooses, with a folder tree made by path.
class ViewerSite : public TestSite {
public:
    int local = 0;
    int isLocal() const override { return local; }
    std::string protocolName() const override { return local ? "" : "FTP"; }
};

class ViewerFixture : public ModelFixture {
protected:
    Ref<FakeViewerAppController> viewerApp = platform::make<FakeViewerAppController>();
    std::vector<Ref<FakeFSView>> madeViews;

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (platform::mainBundle().name() != "tessaray") platform::Bundle::setUpMain("tessaray");
        platform::ui::Application::shared();
        platform::ui::AlertScript::setFailureHandler([](const std::string& p) { ADD_FAILURE() << p; });
        ModelFixture::SetUp();
        tyGlobals().appDelegate = viewerApp;
        resetViewerGlobals();
        auto& defaults = platform::UserDefaults::standard();
        defaults.set("TYNumVisibleCols", platform::Value(3));
        defaults.set("TYBrowserColumnWidth", platform::Value(100));
        for (int style = 1; style <= 3; ++style)
            TYDisplayManager::setViewFactory(style, [this](int s, const platform::ui::Rect& frame) {
                auto view = platform::make<FakeFSView>(frame, s);
                madeViews.push_back(view);
                return view;
            });
    }
    void TearDown() override {
        ModelFixture::TearDown();
        TYDisplayManager::resetViewFactories();
        resetViewerGlobals();
        auto& defaults = platform::UserDefaults::standard();
        for (const char* key : {"TYNumVisibleCols", "TYBrowserColumnWidth", "TYReturnOpensFiles"}) defaults.remove(key);
        madeViews.clear();
    }

    // A site with a root "/" (and the folders named, made by path).
    Ref<ViewerSite> makeViewerSite(int local = 0) {
        auto site = platform::make<ViewerSite>();
        EXPECT_TRUE(site->init());
        site->operationClass = operationClass;
        site->local = local;
        site->remoteHostName(local ? "Local File Viewer" : "ftp.example.org");
        site->remoteUserName("ann");
        site->directoryForPath("/");
        return site;
    }
    // Marks the folder as listed, so loading it starts no listing.
    static void listed(const Ref<TYFileRep>& folder) { folder->repStatus(TYRepStatus::Valid); }
    static Ref<FakeFSView> fakeView(const Ref<TYDisplayManager>& manager) {
        return std::dynamic_pointer_cast<FakeFSView>(manager->currentViewer());
    }
    Ref<TYDisplayManager> openViewer(const Ref<ViewerSite>& site, const Ref<TYFileRep>& rep, int style = 1) {
        auto manager = TYDisplayManager::getNewViewerRootedAt(nullptr, site, nullptr, 2, style, rep);
        EXPECT_NE(manager, nullptr);
        return manager;
    }
    static platform::ui::Event key(const std::string& characters, unsigned modifiers = 0) {
        return platform::ui::Event::key(platform::ui::EventType::KeyDown, characters, modifiers);
    }
};

}   // namespace viewertest

// The menus in a test: the controller made by the real main interface file
// (a subclass that counts the panels asked for), viewer windows of sites the
// test builds, with recording views, under the offscreen platform on a
// virtual-clock main loop.
#pragma once

#include "tessaray/app/TYAppController.h"
#include "tessaray/app/TYApplication.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "tessaray/views/ViewerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace menutest {

using namespace viewertest;
namespace ui = platform::ui;

// The controller of the main interface file, counting the panels asked for.
class CountingController : public TYAppController {
public:
    std::vector<Ref<platform::Object>> inspectorSenders, processPanelSenders;
    void getInspectorPanel(const Ref<platform::Object>& sender) override { inspectorSenders.push_back(sender); }
    void getProcessPanel(const Ref<platform::Object>& sender) override { processPanelSenders.push_back(sender); }
};

// A viewer that records the volumes it is asked to eject.
class EjectingViewer : public TYDisplayManager {
public:
    std::vector<RepRef> ejected;
    Ref<TYDisplayManager> makeSameKind() const override {
        auto manager = platform::make<EjectingViewer>();
        EXPECT_TRUE(manager->init());
        return manager;
    }
    void ejectRep(const RepRef& rep) override { ejected.push_back(rep); }
};

class MenuFixture : public ViewerFixture {
protected:
    Ref<CountingController> controller;
    Ref<ui::InterfaceFile> mainInterface;
    std::vector<Ref<ViewerSite>> sites;

    void SetUp() override {
        ViewerFixture::SetUp();
        TYAppController::registerClass();
        platform::ClassRegistry::shared().registerClass<CountingController>("TYAppController");
        std::string error;
        mainInterface = ui::InterfaceFile::load("MainMenu", ui::Application::shared().weak_from_this().lock(), &error);
        ASSERT_TRUE(mainInterface) << error;
        controller = std::dynamic_pointer_cast<CountingController>(ui::Application::shared().delegate());
        ASSERT_TRUE(controller);
        tyGlobals().appDelegate = controller;
        for (const char* key : {"TYAlwaysEnableArchiveMenus", "TYCompressedExtensions"})
            platform::UserDefaults::standard().remove(key);
        platform::UserDefaults::standard().set(
            "TYCompressedExtensions", platform::Value(platform::Array{platform::Value("gz"), platform::Value("zip")}));
    }
    void TearDown() override {
        for (const auto& site : sites) {
            if (auto list = site->displayList())
                for (const auto& viewer : *list)
                    if (auto w = viewer->window()) w->orderOut();
            site->hasTerminated(1);
            site->unload();
        }
        sites.clear();
        for (const auto& w : ui::Application::shared().windows()) w->orderOut();
        for (const char* key : {"TYAlwaysEnableArchiveMenus", "TYCompressedExtensions"})
            platform::UserDefaults::standard().remove(key);
        ui::Application::shared().setDelegate(nullptr);
        ui::Application::shared().setMainMenu(nullptr);
        platform::ClassRegistry::shared().registerClass<TYAppController>("TYAppController");
        controller.reset();
        mainInterface.reset();
        ViewerFixture::TearDown();
    }

    Ref<ViewerSite> site(const std::string& host) {
        auto made = makeViewerSite();
        made->remoteHostName(host);
        sites.push_back(made);
        return made;
    }
    // A file of the site under the folder path (made as needed).
    Ref<TYFileRep> file(const Ref<ViewerSite>& s, const std::string& folder, const std::string& name) {
        auto dir = s->directoryForPath(folder);
        listed(dir);
        return add(dir, name, TYFileType::PlainFile, s);
    }
    // A viewer window of the site showing the rep; key when asked.
    Ref<EjectingViewer> viewer(const Ref<ViewerSite>& s, const Ref<TYFileRep>& rep, bool key) {
        auto made = std::dynamic_pointer_cast<EjectingViewer>(
            TYDisplayManager::getNewViewerRootedAt(nullptr, s, platform::make<EjectingViewer>(), 2, 1, rep));
        EXPECT_TRUE(made && made->window());
        if (!made) return nullptr;
        made->currentFileRep(rep);
        if (key)
            makeKey(made);
        else
            made->window()->orderFront();
        return made;
    }
    void makeKey(const Ref<TYDisplayManager>& v) {
        v->window()->makeKeyAndOrderFront();
        controller->setCurrentDoc(v);
        ui::Application::shared().processEvents();
    }
    // An item of the context menu, or a main-menu item of the tag.
    Ref<ui::MenuItem> contextItem(int tag) {
        auto item = controller->contextMenu()->itemWithTag(tag);
        EXPECT_TRUE(item) << "context item " << tag;
        return item;
    }
    static Ref<ui::MenuItem> menuItem(int tag) {
        auto item = platform::make<ui::MenuItem>("item " + std::to_string(tag));
        item->setTag(tag);
        return item;
    }
    bool enabled(const Ref<ui::MenuItem>& item) { return controller->validateMenuItem(*item); }
};

}   // namespace menutest

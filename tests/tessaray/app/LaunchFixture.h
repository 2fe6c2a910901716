// The program's launch in a test: a temporary home with its own XDG folders,
// a copy of the bundle's resources that a test may damage, a fresh user
// defaults domain, the controller made by the real main interface file, the
// offscreen platform with scripted alerts and a virtual clock. Ending the
// program (terminate or exit) is recorded instead of done.
#pragma once

#include "tessaray/app/TYAppController.h"
#include "tessaray/filetypes/ImageServer.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "tessaray/operations/TYLocalConnection.h"
#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/VirtualClock.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYViewerGlobals.h"
#include "support/WindowDrawn.h"
#include "support/TempPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

namespace launchtest {

using namespace tessaray;
namespace fs = std::filesystem;
using platform::Ref;

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Writes a site document (its folders made first) as an XML property list.
inline void writePropertyList(const std::string& path, const platform::Dictionary& dict) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string error;
    EXPECT_TRUE(platform::PropertyList::write(platform::Value(dict), path, platform::PropertyListFormat::XML, &error))
        << path << ": " << error;
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// The colour count that tells a drawn picture from a blank one.
using testsupport::distinctColours;

class LaunchFixture : public ::testing::Test {
public:
    // The temporary folders (the refusal table damages them).
    std::string root, home, resources, runtime;

protected:
    std::shared_ptr<platform::VirtualClock> clock;
    std::shared_ptr<platform::RunLoop> previousLoop;
    Ref<TYAppController> controller;
    Ref<platform::ui::InterfaceFile> mainInterface;
    int terminated = 0;
    std::optional<int> exitStatus;
    TYLaunchExits savedExits;

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        platform::ui::AlertScript::setFailureHandler([](const std::string& p) { ADD_FAILURE() << p; });
        clock = std::make_shared<platform::VirtualClock>();
        previousLoop = platform::RunLoop::setMain(std::make_shared<platform::RunLoop>(clock, clock));
        platform::ui::Application::shared().processEvents();

        std::string tmpl = testsupport::TempPath("ty-launch-XXXXXX");
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        home = root + "/home";
        resources = root + "/resources";
        runtime = root + "/run";
        fs::create_directories(home);
        fs::create_directories(runtime);
        fs::create_directories(resources + "/tessaray");
        ::chmod(runtime.c_str(), 0700);
        fs::copy(std::string(TY_SOURCE_DIR) + "/resources/tessaray", resources + "/tessaray",
                 fs::copy_options::recursive);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("TY_RESOURCES_DIR", resources.c_str(), 1);
        // Each test has a defaults domain of its own (registration included).
        static int run = 0;
        platform::UserDefaults::setStandardIdentifier("tessaray-launch-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(++run));
        platform::Bundle::setUpMain("tessaray");
        TYFileSystemRep::commandTemplatesPath("");
        resetGlobals();
        TYLocalConnection::registerClass();
        TYAppController::registerClass();
        savedExits = launchExits();
        launchExits().terminate = [this] { ++terminated; };
        launchExits().exit = [this](int status) { exitStatus = status; };
    }

    void TearDown() override {
        closeEverything();
        launchExits() = savedExits;
        resetGlobals();
        platform::ui::Application::shared().processEvents();
        platform::RunLoop::setMain(previousLoop);
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
        unsetenv("TY_RESOURCES_DIR");
        platform::Bundle::setUpMain("tessaray");
        TYFileSystemRep::commandTemplatesPath("");
    }

    static void resetGlobals() {
        _fileManager = false;
        tyGlobals().reset();
        suffixDict.clear();
        typeDict.clear();
        _localTempDir.clear();
        resetViewerGlobals();
    }

    // The class initialiser and the main interface file: the controller.
    void makeController() {
        TYAppController::initializeApplicationClass();
        TYAppController::initializeClass();
        auto& app = platform::ui::Application::shared();
        std::string error;
        mainInterface = platform::ui::InterfaceFile::load("MainMenu", app.weak_from_this().lock(), &error);
        ASSERT_TRUE(mainInterface) << error;
        controller = std::dynamic_pointer_cast<TYAppController>(app.delegate());
        ASSERT_TRUE(controller) << "the main interface file makes the application's delegate";
        // Empty tables at launch would open the application search panel,
        // which waits for the user; tests of the panel run it themselves.
        ImageServer::appListPanelRunner() = nullptr;
    }

    // What the application does when it finishes launching.
    void launch() {
        makeController();
        if (!controller) return;
        controller->applicationWillFinishLaunching();
        controller->applicationDidFinishLaunching();
        platform::ui::Application::shared().processEvents();
    }

    // Settings the user made before this start.
    void setUserDefault(const std::string& key, platform::Value value) {
        auto& defaults = platform::UserDefaults::standard();
        defaults.set(key, std::move(value));
        defaults.synchronize();
    }

    std::string supportFolder() const { return home + "/.local/share/Tessaray"; }

    // Lets the main loop deliver deferred calls and what workers finished.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            clock->advance(0.2);
            platform::ui::Application::shared().processEvents();
        }
    }

    // Ends every open site but the local disk.
    void closeRemoteSites() {
        if (!controller) return;
        for (const auto& doc : controller->docArray())
            if (auto site = std::dynamic_pointer_cast<TYFileSystemRep>(doc); site && site != controller->localSite()) {
                site->hasTerminated(1);
                site->unload();
            }
    }

    // The item of that title in the menu or one of its submenus.
    static platform::Ref<platform::ui::MenuItem> findMenuItem(const platform::Ref<platform::ui::Menu>& menu,
                                                              const std::string& title) {
        if (!menu) return nullptr;
        for (const auto& item : menu->items()) {
            if (item->title() == title) return item;
            if (auto inner = findMenuItem(item->submenu(), title)) return inner;
        }
        return nullptr;
    }

    void closeEverything() {
        if (controller) {
            if (auto site = std::dynamic_pointer_cast<TYFileSystemRep>(controller->localSite())) {
                if (auto list = site->displayList())
                    for (const auto& viewer : *list)
                        if (auto w = viewer->window()) w->orderOut();
                site->hasTerminated(1);
                site->unload();
            }
            controller->localViewerDidRelease();
            if (auto panel = controller->loginPanel()) panel->orderOut();
        }
        for (const auto& w : platform::ui::Application::shared().windows()) w->orderOut();
        platform::ui::Application::shared().setDelegate(nullptr);
        controller.reset();
        mainInterface.reset();
    }
};

}   // namespace launchtest

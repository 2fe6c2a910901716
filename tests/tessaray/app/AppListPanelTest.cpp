// The application search panel of the main interface file, reached from the
// menu item "Refresh Application List" after launch: its Search button
// starts the scan, the panel closes when the scan ends or when its Stop
// button is pressed, and what was found becomes the icon service's tables
// and is written to the application-defaults file.
#include "LaunchFixture.h"

#include "tessaray/filetypes/ImageServer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "support/WaitUntil.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace launchtest {
namespace {

Ref<platform::ui::Button> buttonTitled(const Ref<platform::ui::View>& view, const std::string& title) {
    if (!view) return nullptr;
    if (auto b = std::dynamic_pointer_cast<platform::ui::Button>(view); b && b->title() == title) return b;
    for (const auto& sub : view->subviews())
        if (auto b = buttonTitled(sub, title)) return b;
    return nullptr;
}

std::string bundlePlist(const std::string& extension) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleDocumentTypes</key><dict><key>CFBundleTypeExtensions</key><string>" +
           extension + "</string></dict></dict></plist>\n";
}

void writeBundle(const std::string& path, const std::string& extension) {
    fs::create_directories(path + "/Contents");
    writeFile(path + "/Contents/Info.plist", bundlePlist(extension));
}

class AppListPanelTest : public LaunchFixture {
protected:
    Ref<platform::ui::Panel> panel;
    Ref<platform::ui::Button> search, stop;
    Ref<platform::ui::MenuItem> refreshItem;

    // Launches and finds the panel, its buttons and the menu item.
    void launchWithPanel() {
        launch();
        ASSERT_TRUE(controller);
        // The fixture keeps the panel from running at launch; here the icon
        // service runs it as the controller set it up to.
        ImageServer::appListPanelRunner() = [this](bool searchAtOnce) { controller->runAppListPanel(searchAtOnce); };
        panel = controller->appListPanel();
        ASSERT_TRUE(panel);
        search = buttonTitled(panel->contentView(), "Search");
        stop = buttonTitled(panel->contentView(), "Stop");
        ASSERT_TRUE(search && stop);
        refreshItem =
            LaunchFixture::findMenuItem(platform::ui::Application::shared().mainMenu(), "Refresh Application List");
        ASSERT_TRUE(refreshItem) << "the main menu has the item";
        ASSERT_TRUE(refreshItem->menu());
        refreshItem->menu()->update();
        EXPECT_TRUE(refreshItem->isEnabled());
    }

    // Chooses the menu item; returns when the panel has closed. A panel
    // still up after the wait limit is stopped and fails the test.
    void chooseRefresh() {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false, fired = false;
        std::thread watchdog([&, loop = platform::RunLoop::mainLoop()] {
            std::unique_lock lock(mutex);
            if (cv.wait_for(lock, testsupport::kWaitLimit, [&] { return done; })) return;
            fired = true;
            loop->post([&] { controller->abortScan(nullptr); });
        });
        EXPECT_TRUE(
            platform::ui::Application::shared().sendAction(refreshItem->action(), refreshItem->target(), refreshItem));
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        cv.notify_all();
        watchdog.join();
        EXPECT_FALSE(fired) << "the panel did not close";
        EXPECT_EQ(platform::ui::Application::shared().modalWindow(), nullptr);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(_appListStatusFlag, 0);
    }

    // The extensions of the application-defaults file's extension table.
    std::set<std::string> storedExtensions() {
        std::set<std::string> out;
        auto stored = platform::PropertyList::read(controller->defaultsPath());
        if (!stored) return out;
        EXPECT_TRUE((*stored)["TYTypeMappings"].isDictionary());
        if ((*stored)["TYSuffixMappings"].isDictionary())
            for (const auto& [key, value] : (*stored)["TYSuffixMappings"].asDictionary()) out.insert(key);
        return out;
    }
};

TEST_F(AppListPanelTest, TheMenuItemOpensThePanelAndASearchFillsAndStoresTheTables) {
    const std::string apps = root + "/apps";
    writeBundle(apps + "/Viewer.app", "vwr");
    setUserDefault("TYAppSearchPath", platform::Value(platform::Array{apps}));
    launchWithPanel();
    ASSERT_TRUE(panel);

    const char* keep = std::getenv("TY_SCREENSHOT_DIR");
    const std::string shots = keep ? std::string(keep) : root + "/shots";
    fs::create_directories(shots);
    std::size_t colours = 0;
    std::string shown;
    bool modal = false;
    platform::RunLoop::main().post([&] {
        platform::ui::Application::shared().processEvents();
        modal = platform::ui::Application::shared().modalWindow() == panel.get();
        shown = controller->appListEditText()->string();
        if (auto image = panel->snapshot()) {
            image->writePNG(shots + "/application-search-panel.png");
            colours = distinctColours(*image);
        }
        search->performClick();
    });
    chooseRefresh();

    EXPECT_TRUE(modal) << "the panel runs modally";
    EXPECT_EQ(shown, apps);
    EXPECT_GT(colours, 4u) << "the application search panel is blank";
    ASSERT_TRUE(suffixDict.count("vwr"));
    EXPECT_EQ(suffixDict.at("vwr")[kTYIconEntryAppList].at(0)[kTYIconEntryAppPath].asString(), apps + "/Viewer.app");
    EXPECT_EQ(storedExtensions(), (std::set<std::string>{"vwr"}));
}

// Closed by the window manager (its close box, Alt+F4) while no search
// runs, the panel ends its run: nothing is searched and the path shown is
// stored back.
TEST_F(AppListPanelTest, ClosingThePanelEndsItsRun) {
    const std::string apps = root + "/apps";
    writeBundle(apps + "/Viewer.app", "vwr");
    setUserDefault("TYAppSearchPath", platform::Value(platform::Array{apps}));
    launchWithPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->styleMask() & platform::ui::ClosableWindowMask) << "the panel has a close box";

    bool shown = false;
    platform::RunLoop::main().post([&] {
        shown = panel->isVisible();
        panel->performClose(nullptr);
    });
    chooseRefresh();

    EXPECT_TRUE(shown);
    EXPECT_FALSE(suffixDict.count("vwr")) << "nothing was searched";
    platform::UserDefaults fresh(platform::UserDefaults::standard().identifier());
    EXPECT_EQ(fresh.array("TYAppSearchPath"), (platform::Array{apps}));
}

// The scan is held inside the first bundle's property list (a pipe that the
// test writes only after Stop was pressed), so the stop comes at a known
// place: that bundle is still read, nothing after it.
TEST_F(AppListPanelTest, StopKeepsAndStoresWhatWasFound) {
    const std::string first = root + "/first", second = root + "/second";
    fs::create_directories(first + "/A.app/Contents");
    const std::string pipe = first + "/A.app/Contents/Info.plist";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    writeBundle(first + "/B.app", "bbb");
    writeBundle(second + "/C.app", "ccc");
    setUserDefault("TYAppSearchPath", platform::Value(platform::Array{first, second}));
    launchWithPanel();
    ASSERT_TRUE(panel);

    std::thread writer([&, loop = platform::RunLoop::mainLoop()] {
        // The pipe opens for writing once the scan is reading it.
        int fd = -1;
        if (!testsupport::waitUntil([&] { return (fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                                    "the scan to read the first bundle"))
            return;
        loop->post([&] { stop->performClick(); });
        testsupport::waitUntil([] { return _appListStatusFlag == 0; }, "Stop to be pressed");
        const std::string text = bundlePlist("aaa");
        const ssize_t written = ::write(fd, text.data(), text.size());
        EXPECT_EQ(written, ssize_t(text.size()));
        ::close(fd);
    });
    platform::RunLoop::main().post([&] { search->performClick(); });
    chooseRefresh();
    writer.join();

    EXPECT_TRUE(suffixDict.count("aaa")) << "the bundle read when Stop was pressed";
    EXPECT_FALSE(suffixDict.count("bbb"));
    EXPECT_FALSE(suffixDict.count("ccc"));
    EXPECT_EQ(storedExtensions(), (std::set<std::string>{"aaa"}));
    // The search path is stored back as it was shown.
    platform::UserDefaults fresh(platform::UserDefaults::standard().identifier());
    EXPECT_EQ(fresh.array("TYAppSearchPath"), (platform::Array{first, second}));
}

}   // namespace
}   // namespace launchtest

// The application search panel of the main interface file, run by the
// controller after launch: its Search button starts the scan, the panel
// closes when the scan ends, the tables become the icon service's and are
// written to the application-defaults file.
#include "LaunchFixture.h"

#include "filetypes/ImageServer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Panel.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "support/WaitUntil.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace launchtest {
namespace {

class AppListPanelTest : public LaunchFixture {};

Ref<platform::ui::Button> buttonTitled(const Ref<platform::ui::View>& view, const std::string& title) {
    if (!view) return nullptr;
    if (auto b = std::dynamic_pointer_cast<platform::ui::Button>(view); b && b->title() == title) return b;
    for (const auto& sub : view->subviews())
        if (auto b = buttonTitled(sub, title)) return b;
    return nullptr;
}

TEST_F(AppListPanelTest, SearchFromThePanelFillsAndStoresTheTables) {
    const std::string apps = root + "/apps";
    fs::create_directories(apps + "/Viewer.app/Contents");
    writeFile(apps + "/Viewer.app/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleDocumentTypes</key><dict><key>CFBundleTypeExtensions</key><string>vwr</string>"
              "</dict></dict></plist>\n");
    setUserDefault("TYAppSearchPath", platform::Value(platform::Array{apps}));
    launch();
    ASSERT_TRUE(controller);
    // The fixture keeps the panel from running at launch; here the icon
    // service runs it as the controller set it up to.
    ImageServer::appListPanelRunner() = [this] { controller->runAppListPanel(); };
    auto panel = controller->appListPanel();
    ASSERT_TRUE(panel);
    auto search = buttonTitled(panel->contentView(), "Search");
    ASSERT_TRUE(search);

    const char* keep = std::getenv("TY_SCREENSHOT_DIR");
    const std::string shots = keep ? std::string(keep) : root + "/shots";
    fs::create_directories(shots);
    std::size_t colours = 0;
    std::string shown;
    platform::RunLoop::main().post([&] {
        platform::ui::Application::shared().processEvents();
        shown = controller->appListEditText()->string();
        if (auto image = panel->snapshot()) {
            image->writePNG(shots + "/application-search-panel.png");
            colours = distinctColours(*image);
        }
        search->performClick();
    });
    // Stops a hang: the scan's end closes the panel long before.
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false, fired = false;
    std::thread watchdog([&, loop = platform::RunLoop::mainLoop()] {
        std::unique_lock lock(mutex);
        if (cv.wait_for(lock, testsupport::kWaitLimit, [&] { return done; })) return;
        fired = true;
        loop->post([&] { controller->abortScan(nullptr); });
    });
    ImageServer::rebuildSuffixMappings();   // the controller runs it for the icon service
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    ASSERT_FALSE(fired) << "the panel did not close after the scan";

    EXPECT_EQ(shown, apps);
    EXPECT_GT(colours, 4u) << "the application search panel is blank";
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(suffixDict.count("vwr"));
    EXPECT_EQ(suffixDict.at("vwr")[kTYIconEntryAppList].at(0)[kTYIconEntryAppPath].asString(), apps + "/Viewer.app");
    auto stored = platform::PropertyList::read(controller->defaultsPath());
    ASSERT_TRUE(stored);
    EXPECT_TRUE((*stored)["TYSuffixMappings"]["vwr"].isDictionary());
    EXPECT_TRUE((*stored)["TYTypeMappings"].isDictionary());
}

} // namespace
} // namespace launchtest

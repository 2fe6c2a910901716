// The application search panel run modally, one event pass at a time, on the
// offscreen platform: the search path shown and stored back, a scan started
// from the panel, its end, a stop or a modal run ended elsewhere closing the
// panel, and the tables handed over before it returns.
#include "tessaray/filetypes/TYAppScanPanel.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "support/ScratchFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::make;
using platform::RunLoop;
using platform::ui::Rect;
using tessaray::TYAppScanPanel;
using tessaray::TYAppScanTables;

// Ends a modal run that hangs: after the wait limit it presses stop and
// fails the test.
class Watchdog {
public:
    explicit Watchdog(TYAppScanPanel& panel)
        : thread_([this, &panel, loop = RunLoop::mainLoop()] {
              std::unique_lock lock(mutex_);
              if (cv_.wait_for(lock, testsupport::kWaitLimit, [this] { return done_; })) return;
              fired_ = true;
              loop->post([&panel] { panel.abortScan(); });
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
        EXPECT_FALSE(fired_) << "the panel's modal run did not end within the wait limit";
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false, fired_ = false;
    std::thread thread_;
};

class AppScanPanel : public testsupport::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        const char* config = std::getenv("XDG_CONFIG_HOME");
        savedConfig_ = config ? std::optional<std::string>(config) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        static int run = 0;
        platform::UserDefaults::setStandardIdentifier("tessaray-appscan-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(++run));
        previousLoop_ = RunLoop::setMain(std::make_shared<RunLoop>());
        for (const char* name : {"one", "two", "three", "four"}) {
            fs::create_directories(dir + "/" + name + "/" + name + ".app/Contents");
            std::ofstream(dir + "/" + name + "/" + name + ".app/Contents/Info.plist")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                << "<key>CFBundleDocumentTypes</key><dict><key>CFBundleTypeExtensions</key><string>" << name
                << "</string></dict></dict></plist>\n";
        }
        panelWindow = make<platform::ui::Panel>(Rect(0, 0, 440, 260));
        editText = make<platform::ui::TextView>(Rect(10, 80, 420, 140));
        statusText = make<platform::ui::TextField>(Rect(10, 50, 420, 20));
        panel.setOutlets(panelWindow, editText, statusText);
        panel.setTablesHandler([this](TYAppScanTables t) {
            ++handedOver;
            tables = std::move(t);
        });
    }
    void TearDown() override {
        tessaray::_appListStatusFlag = 0;
        panel.runner().wait();
        panelWindow->orderOut();
        RunLoop::setMain(previousLoop_);
        if (savedConfig_)
            ::setenv("XDG_CONFIG_HOME", savedConfig_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        ScratchFolder::TearDown();
    }

    std::vector<std::string> storedSearchPath() {
        // Read back from the file, as the next start would.
        platform::UserDefaults fresh(platform::UserDefaults::standard().identifier());
        std::vector<std::string> out;
        for (const auto& v : fresh.array("TYAppSearchPath")) out.push_back(v.stringValue());
        return out;
    }

    TYAppScanPanel panel;
    platform::Ref<platform::ui::Panel> panelWindow;
    platform::Ref<platform::ui::TextView> editText;
    platform::Ref<platform::ui::TextField> statusText;
    std::optional<TYAppScanTables> tables;
    int handedOver = 0;

private:
    std::optional<std::string> savedConfig_;
    std::shared_ptr<RunLoop> previousLoop_;
};

TEST_F(AppScanPanel, AScanOfATypedPathClosesThePanelAndThePathIsStoredSplitAtSemicolons) {
    platform::UserDefaults::standard().set("TYAppSearchPath",
                                           platform::Value(platform::Array{dir + "/one", dir + "/two"}));
    std::string shown;
    bool modalWhileRunning = false;
    RunLoop::main().post([&] {
        shown = editText->string();
        modalWhileRunning = platform::ui::Application::shared().modalWindow() == panelWindow.get();
        // Commas, colons and lines separate folders for the scan.
        editText->setString(dir + "/one," + dir + "/two\n" + dir + "/three;" + dir + "/four:" + dir + "/missing");
        panel.startScan();
    });
    {
        Watchdog watchdog(panel);
        panel.runAppListPanel();
    }
    EXPECT_EQ(shown, dir + "/one;" + dir + "/two");
    EXPECT_TRUE(modalWhileRunning);
    EXPECT_EQ(platform::ui::Application::shared().modalWindow(), nullptr);
    EXPECT_FALSE(panelWindow->isVisible());
    EXPECT_EQ(tessaray::_appListStatusFlag, 0);
    ASSERT_EQ(handedOver, 1);
    for (const char* name : {"one", "two", "three", "four"}) EXPECT_TRUE(tables->suffixDict.count(name)) << name;
    EXPECT_EQ(storedSearchPath(), (std::vector<std::string>{dir + "/one," + dir + "/two\n" + dir + "/three",
                                                            dir + "/four:" + dir + "/missing"}));
    // The status texts reached the status line through the run loop.
    EXPECT_EQ(statusText->stringValue().rfind("Scanning " + dir + "/", 0), 0u) << statusText->stringValue();
}

TEST_F(AppScanPanel, StopDuringTheWalkClosesThePanelAndHandsOverWhatWasFound) {
    fs::create_directories(dir + "/entries");
    std::ofstream(dir + "/entries/viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\nMimeType=image/png;\n";
    platform::UserDefaults::standard().set("TYAppSearchPath",
                                           platform::Value(platform::Array{dir + "/entries", dir + "/one"}));
    testsupport::Gate stopped("the stop button to be pressed");
    // The scan stops right while it reads the desktop entry: the stop button
    // is pressed on the main thread, and the scan waits for it.
    panel.setIconPathFinder([&](const std::string&, const std::string&) {
        RunLoop::main().post([&] {
            panel.abortScan();
            stopped.open();
        });
        stopped.wait();
        return std::string();
    });
    RunLoop::main().post([&] { panel.startScan(); });
    {
        Watchdog watchdog(panel);
        panel.runAppListPanel();
    }
    EXPECT_FALSE(panelWindow->isVisible());
    ASSERT_EQ(handedOver, 1);
    EXPECT_TRUE(tables->suffixDict.count("png"));
    EXPECT_FALSE(tables->suffixDict.count("one"));
    EXPECT_EQ(storedSearchPath(), (std::vector<std::string>{dir + "/entries", dir + "/one"}));
}

// The modal run ended by something other than the panel's buttons: the
// next event pass sees it, the flag is cleared, the running scan stops at
// its next entry and what it found is handed over.
TEST_F(AppScanPanel, AModalRunEndedElsewhereStopsTheScan) {
    fs::create_directories(dir + "/entries");
    std::ofstream(dir + "/entries/viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\nMimeType=image/png;\n";
    platform::UserDefaults::standard().set("TYAppSearchPath",
                                           platform::Value(platform::Array{dir + "/entries", dir + "/one"}));
    // The scan, inside the desktop entry, waits until the run has ended.
    panel.setIconPathFinder([&](const std::string&, const std::string&) {
        RunLoop::main().post([] { platform::ui::Application::shared().abortModal(); });
        testsupport::waitUntil([] { return tessaray::_appListStatusFlag == 0; }, "the modal run to end");
        return std::string();
    });
    RunLoop::main().post([&] { panel.startScan(); });
    {
        Watchdog watchdog(panel);
        panel.runAppListPanel();
    }
    EXPECT_EQ(platform::ui::Application::shared().modalWindow(), nullptr);
    EXPECT_FALSE(panelWindow->isVisible());
    ASSERT_EQ(handedOver, 1);
    EXPECT_TRUE(tables->suffixDict.count("png"));
    EXPECT_FALSE(tables->suffixDict.count("one"));
}

// What a scan hands to the main thread when it ends belongs to its own run:
// the panel opened again right away stays up until it is stopped.
TEST_F(AppScanPanel, TheEndOfAScanDoesNotEndTheNextRun) {
    platform::UserDefaults::standard().set("TYAppSearchPath", platform::Value(platform::Array{dir + "/one"}));
    RunLoop::main().post([&] { panel.startScan(); });
    {
        Watchdog watchdog(panel);
        panel.runAppListPanel();
    }
    ASSERT_EQ(handedOver, 1);
    // Checked a pass later than anything left over from the first run.
    bool upInSecondRun = false;
    RunLoop::main().post([&] {
        RunLoop::main().post([&] {
            upInSecondRun = platform::ui::Application::shared().modalWindow() == panelWindow.get();
            panel.abortScan();
        });
    });
    {
        Watchdog watchdog(panel);
        panel.runAppListPanel();
    }
    EXPECT_TRUE(upInSecondRun);
    EXPECT_EQ(handedOver, 1) << "no scan in the second run";
}

// The search asked for at once (the first start) needs no button: it runs
// over the stored path and the panel closes when it is done.
TEST_F(AppScanPanel, ASearchAskedAtOnceStartsByItselfAndClosesThePanelWhenDone) {
    platform::UserDefaults::standard().set("TYAppSearchPath",
                                           platform::Value(platform::Array{dir + "/one", dir + "/two"}));
    {
        Watchdog watchdog(panel);
        panel.runAppListPanel(true);
    }
    EXPECT_FALSE(panelWindow->isVisible());
    EXPECT_EQ(platform::ui::Application::shared().modalWindow(), nullptr);
    ASSERT_EQ(handedOver, 1);
    EXPECT_TRUE(tables->suffixDict.count("one"));
    EXPECT_TRUE(tables->suffixDict.count("two"));
    EXPECT_FALSE(tables->suffixDict.count("three"));
}

TEST_F(AppScanPanel, StopWithoutAScanHandsOverNothing) {
    RunLoop::main().post([&] { panel.abortScan(); });
    {
        Watchdog watchdog(panel);
        panel.runAppListPanel();
    }
    EXPECT_EQ(handedOver, 0);
    EXPECT_FALSE(panelWindow->isVisible());
}

}   // namespace

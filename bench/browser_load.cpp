// Opens a folder of many empty files (not read before) in the column
// browser on the real local disk site under the offscreen platform and
// reports how long it takes until the column shows every name, split into
// opening the window, reading the folder (until the folder is valid; the
// viewer has it read) and filling the column, and the longest main-thread
// stall meanwhile (a 10 ms run-loop timer records how late it fires). `ls -U -l` of the same
// folder is timed for reference. As in the program, the viewer of the home
// folder is open before (TY_BENCH_NO_LAUNCH_VIEWER=1: the folder's window is
// the process's first; TY_BENCH_SAME_WINDOW=1: the folder is opened in that
// viewer instead of a new one). Not a test.
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYGlobals.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Application.h"
#include "tessaray/views/TYBrowserView.h"
#include "tessaray/views/TYDisplayManager.h"

#include <algorithm>
#include "FolderBench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tessaray;
using bench::makeFolder;
using bench::runTool;
using bench::seconds;

namespace {

// The program's application controller as far as a viewer of the local
// disk site needs it: a folder read (on a worker or not) queues
// updateDisplays, which the program's controller sends to every open site.
// Without a controller the column would wait for the site's next change
// check.
class BenchController final : public platform::Object, public TYAppControllerBase {
public:
    platform::Ref<TYFileSystemRep> site;
    void updateDisplays() override {
        if (site) site->updateDisplays();
    }
    void updateWindows() override {}
    platform::Ref<platform::ui::Window> currentViewerWindow() override { return nullptr; }
    std::string docPathForHost(const std::string&, const std::string&, const std::string&) override { return {}; }
    int runAlertSheetInWindow(const platform::Ref<platform::ui::Window>&, const std::string&, const std::string&,
                              const std::string&, const std::string&, int*, const std::string&,
                              const std::vector<platform::FormatArg>&) override {
        return 1;
    }
    int runAlertSheetForKey(const std::string&, const std::string&, const std::string&, const std::string&,
                            const std::string&, int*, const std::string&,
                            const std::vector<platform::FormatArg>&) override {
        return 1;
    }
    void beep() override {}
    std::string currentDisplayID() override { return {}; }
    platform::Ref<platform::ui::Window> loginPanel() override { return nullptr; }
    platform::Ref<TYFileSystemRep> getLocalViewer(int) override { return site; }
    void reRunLoginPanelFor(const platform::Ref<TYFileSystemRep>&) override {}
    void launchNewConnection(const platform::Ref<TYFileSystemRep>&) override {}
    std::string defaultToolbarID() override { return {}; }
    void queueInspectorUpdate() override {}
    void reloadConnectionMenusLater() override {}
};

}   // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = argc > 1 ? argv[1] : std::string(tmp ? tmp : "/tmp") + "/ty-bench-browser-load";
    makeFolder(dir, count);

    platform::Bundle::setUpMain("tessaray");
    platform::ui::Application::shared();
    TYDisplayManager::registerClasses();
    runTool({"ls", "-U", "-l", dir});   // warm the cache

    // The names to expect, counted by a site of their own.
    std::size_t wanted = 0;
    {
        auto counter = platform::make<TYLocalFileSystemRep>();
        counter->init();
        counter->loadHomeDirectory(nullptr);
        if (auto counted = counter->directoryForPath(dir)) {
            counted->reloadSelf();
            wanted = counted->filteredFiles(1, "", 1).size();
        }
        counter->unload();
    }

    auto site = platform::make<TYLocalFileSystemRep>();
    site->init();
    site->loadHomeDirectory(nullptr);
    auto controller = platform::make<BenchController>();
    controller->site = site;
    tyGlobals().appDelegate = controller;
    auto folder = site->directoryForPath(dir);
    if (!folder) {
        std::fprintf(stderr, "cannot reach %s\n", dir.c_str());
        return 1;
    }

    auto& loop = platform::RunLoop::main();
    // The launch: the program shows the viewer of the home folder before a
    // user can open any other folder, so the process's one-time set-up of
    // its first window (interface file, images, fonts) is done by then.
    double launchTime = 0;
    platform::Ref<TYDisplayManager> launchViewer;
    if (!std::getenv("TY_BENCH_NO_LAUNCH_VIEWER")) {
        const auto t = std::chrono::steady_clock::now();
        launchViewer = TYDisplayManager::getNewViewerRootedAt(nullptr, site, nullptr, 2, TYViewerStyleColumns,
                                                              site->homeDirectoryRep());
        launchTime = seconds(t);
        loop.runUntil([] { return false; }, 0.5);
    }
    // The longest stall, and apart from it the one of opening the window
    // (the first tick after it) and the longest of all the others.
    double expected = loop.now() + 0.01, worst = 0, openStall = 0, worstAfterOpen = 0;
    bool justOpened = false;
    auto ticker = platform::Timer::schedule(0.01, true, [&](platform::Timer&) {
        const double now = loop.now();
        const double late = now - expected;
        worst = std::max(worst, late);
        if (justOpened)
            openStall = std::max(openStall, late);
        else
            worstAfterOpen = std::max(worstAfterOpen, late);
        justOpened = false;
        expected = now + 0.01;
    });
    loop.runUntil([] { return false; }, 0.1);   // the ticker settles
    worst = worstAfterOpen = 0;

    double openTime = 0, readTime = -1;
    std::size_t shown = 0;
    const auto start = std::chrono::steady_clock::now();
    platform::Ref<TYDisplayManager> manager;
    loop.performAfter(0, [&] {
        const auto t = std::chrono::steady_clock::now();
        if (launchViewer && std::getenv("TY_BENCH_SAME_WINDOW")) {
            // The folder chosen in the open viewer, as a click on it does.
            manager = launchViewer;
            manager->loadRep(folder);
        } else {
            manager = TYDisplayManager::getNewViewerRootedAt(nullptr, site, nullptr, 2, TYViewerStyleColumns, folder);
        }
        openTime = seconds(t);
        justOpened = true;
    });
    const bool done = loop.runUntil(
        [&] {
            if (readTime < 0 && folder->repStatus() == TYRepStatus::Valid && !folder->isLoading())
                readTime = seconds(start);
            auto view = manager ? std::dynamic_pointer_cast<TYBrowserView>(manager->currentViewer()) : nullptr;
            auto* column = view ? view->currentMatrix() : nullptr;
            shown = column && column->directoryRep() == folder ? static_cast<std::size_t>(column->lastRow() + 1) : 0;
            return wanted > 0 && shown >= wanted;
        },
        std::getenv("TY_BENCH_GIVE_UP") ? std::atof(std::getenv("TY_BENCH_GIVE_UP")) : 600);
    const double total = seconds(start);
    ticker->invalidate();
    const double ls = runTool({"ls", "-U", "-l", dir});

    std::printf("folder of %zu names, column shows %zu%s\n", wanted, shown, done ? "" : " (gave up)");
    if (launchViewer) std::printf("%-32s %8.3f s   (before, not counted)\n", "the launch's home viewer", launchTime);
    std::printf("%-32s %8.3f s\n", "until every name is shown", total);
    std::printf("%-32s %8.3f s\n", "  opening the window", openTime);
    std::printf("%-32s %8.3f s\n", "  until the folder is read", readTime);
    std::printf("%-32s %8.3f s\n", "  filling the column after", total - readTime);
    std::printf("%-32s %8.1f ms   (target: under 50 ms)\n", "longest main-thread stall", worst * 1000);
    std::printf("%-32s %8.1f ms\n", "  opening the window", openStall * 1000);
    std::printf("%-32s %8.1f ms\n", "  longest of the others", worstAfterOpen * 1000);
    std::printf("%-32s %8.3f s\n", "ls -U -l (reference)", ls);
    // The windows would outlive the toolkit's own teardown at exit: leave at once.
    std::fflush(stdout);
    _exit(done ? 0 : 1);
}

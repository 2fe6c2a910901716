// Opens a folder of many empty files in the column browser on the real
// local disk site under the offscreen platform and reports how long it
// takes until the column shows every name, split into reading the folder
// and filling the column, and the longest main-thread stall meanwhile (a
// 10 ms run-loop timer records how late it fires). `ls -U -l` of the same
// folder is timed for reference. Not a test.
#include "model/TYLocalFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Application.h"
#include "views/TYBrowserView.h"
#include "views/TYDisplayManager.h"

#include <algorithm>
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

namespace {

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double runTool(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double t = seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    return t;
}

void makeFolder(const std::string& dir, int count) {
    struct stat st {};
    const std::string marker = dir + "/.complete";
    if (stat(marker.c_str(), &st) == 0) return;
    mkdir(dir.c_str(), 0755);
    std::printf("making %d files in %s ...\n", count, dir.c_str());
    for (int i = 0; i < count; ++i) {
        const std::string path = dir + "/file" + std::to_string(i);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) close(fd);
    }
    const int fd = open(marker.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
}

} // namespace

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

    auto site = platform::make<TYLocalFileSystemRep>();
    site->init();
    site->loadHomeDirectory(nullptr);
    auto folder = site->directoryForPath(dir);
    if (!folder) {
        std::fprintf(stderr, "cannot reach %s\n", dir.c_str());
        return 1;
    }

    auto& loop = platform::RunLoop::main();
    double expected = loop.now() + 0.01, worst = 0;
    auto ticker = platform::Timer::schedule(0.01, true, [&](platform::Timer&) {
        const double now = loop.now();
        worst = std::max(worst, now - expected);
        expected = now + 0.01;
    });
    loop.runUntil([] { return false; }, 0.1);   // the ticker settles
    worst = 0;

    double readTime = 0, fillTime = 0;
    std::size_t shown = 0, wanted = 0;
    const auto start = std::chrono::steady_clock::now();
    platform::Ref<TYDisplayManager> manager;
    loop.performAfter(0, [&] {
        const auto t = std::chrono::steady_clock::now();
        folder->reloadSelf();
        readTime = seconds(t);
        wanted = folder->filteredFiles(1, "", 1).size();
    });
    loop.performAfter(0, [&] {
        const auto t = std::chrono::steady_clock::now();
        manager = TYDisplayManager::getNewViewerRootedAt(nullptr, site, nullptr, 2, TYViewerStyleColumns, folder);
        fillTime = seconds(t);
    });
    const bool done = loop.runUntil(
        [&] {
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
    std::printf("%-32s %8.3f s\n", "until every name is shown", total);
    std::printf("%-32s %8.3f s\n", "  reading the folder", readTime);
    std::printf("%-32s %8.3f s\n", "  filling the column", fillTime);
    std::printf("%-32s %8.1f ms   (target: at most 100 ms)\n", "longest main-thread stall", worst * 1000);
    std::printf("%-32s %8.3f s\n", "ls -U -l (reference)", ls);
    // The windows would outlive the toolkit's own teardown at exit: leave at once.
    std::fflush(stdout);
    _exit(done ? 0 : 1);
}

// Folder read of the local disk site against ls -l and find, in one run:
// a folder of empty files (made once) read by the local folder rep and
// turned into the viewer's list (all entries, sorted by name), as a first
// read and as a re-read of the unchanged folder. Prints the best of five
// seconds of each, the ratios to ls -l, and the resident memory per rep.
#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "platform/core/RunLoop.h"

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

long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

}   // namespace

int main(int argc, char** argv) {
    const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = argc > 1 ? argv[1] : std::string(tmp ? tmp : "/tmp") + "/ty-bench-folder-read";
    makeFolder(dir, count);
    constexpr int rounds = 5;

    // Warm the cache once.
    runTool({"ls", "-l", dir});

    double bestFirst = 1e9, bestAgain = 1e9, bestLs = 1e9, bestFind = 1e9;
    double bytesPerRep = 0;
    std::size_t listed = 0;
    for (int round = 0; round < rounds; ++round) {
        auto site = platform::make<TYLocalFileSystemRep>();
        site->init();
        site->loadHomeDirectory(nullptr);
        auto folder = site->directoryForPath(dir);
        const long before = residentBytes();
        auto start = std::chrono::steady_clock::now();
        folder->reloadSelf();
        auto list = folder->filteredFiles(1, "", 1);
        bestFirst = std::min(bestFirst, seconds(start));
        const long after = residentBytes();
        listed = list.size();
        if (round == 0 && listed) bytesPerRep = static_cast<double>(after - before) / static_cast<double>(listed);
        list.clear();

        start = std::chrono::steady_clock::now();
        folder->reloadSelf();
        list = folder->filteredFiles(1, "", 1);
        bestAgain = std::min(bestAgain, seconds(start));
        list.clear();
        site->unload();

        bestLs = std::min(bestLs, runTool({"ls", "-l", dir}));
        bestFind = std::min(bestFind, runTool({"find", dir, "-maxdepth", "1", "-printf", "%M %u %g %s %T@ %f\\n"}));
    }
    std::printf("folder of %zu entries, best of %d\n", listed, rounds);
    std::printf("%-28s %8.3f s  %5.2fx ls -l\n", "first read + list", bestFirst, bestFirst / bestLs);
    std::printf("%-28s %8.3f s  %5.2fx ls -l\n", "re-read + list", bestAgain, bestAgain / bestLs);
    std::printf("%-28s %8.3f s\n", "ls -l", bestLs);
    std::printf("%-28s %8.3f s  %5.2fx ls -l\n", "find -printf", bestFind, bestFind / bestLs);
    std::printf("memory per rep: %.0f bytes (resident growth over the first read)\n", bytesPerRep);
    std::printf("target: at most 2x ls -l\n");
    return 0;
}

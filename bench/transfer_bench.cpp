// Transfer comparison in one run: a tree of 10,000 small files (1-8 KiB,
// nested folders) plus one 1 GiB file, downloaded by the recursive engine
// (preparing pass, assembly and transfer pass, ops 39 and 40) from the
// folder-backed remote family into an empty local folder, and copied by
// `cp -a --reflink=never` into another empty folder on the same file
// system. The source is made once and read once before the rounds, so both
// start from the same warm cache; every run starts after a sync. Prints the
// best of three seconds of each and the ratio.
//
// Usage: transfer_bench [folder] [files] [MiB of the big file]
#include "model/TYMultipleRep.h"
#include "operations/TYFileTransfer.h"
#include "support/FolderRemoteFamily.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tessaray;
namespace fs = std::filesystem;

namespace {

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool writeFile(const std::string& path, const std::vector<char>& block, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const std::size_t n = std::min(block.size(), size - done);
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) break;
        done += n;
    }
    ::close(fd);
    return done == size;
}

// The source: src/tree/dA/dB/fN (10,000 files by default) and src/big.
void makeSource(const std::string& src, int files, std::size_t bigMiB) {
    const std::string marker = src + "/.complete";
    if (fs::exists(marker)) return;
    std::printf("making the source in %s ...\n", src.c_str());
    std::mt19937 random(17);
    std::vector<char> block(1 << 20);
    for (auto& c : block) c = static_cast<char>(random());
    for (int i = 0; i < files; ++i) {
        const std::string folder = src + "/tree/d" + std::to_string(i % 20) + "/d" + std::to_string((i / 20) % 25);
        fs::create_directories(folder);
        const std::size_t size = 1024 + random() % (7 * 1024 + 1);
        writeFile(folder + "/f" + std::to_string(i), block, size);
    }
    writeFile(src + "/big", block, bigMiB << 20);
    writeFile(marker, block, 0);
}

// Reads every file of the tree once.
void warm(const std::string& src) {
    std::vector<char> buffer(1 << 20);
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    }
}

void freshFolder(const std::string& path) {
    fs::remove_all(path);
    fs::create_directories(path);
    ::sync();
}

double runCp(const std::string& src, const std::string& dest) {
    freshFolder(dest);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string tree = src + "/tree", big = src + "/big";
        ::execlp("cp", "cp", "-a", "--reflink=never", tree.c_str(), big.c_str(), dest.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double t = seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "cp failed\n");
    return t;
}

double runEngine(const std::string& src, const std::string& dest) {
    freshFolder(dest);
    const auto start = std::chrono::steady_clock::now();
    auto site = testsupport::FolderSite::create(src);
    auto connection = platform::make<testsupport::FolderConnection>();
    connection->connectionObject(site);
    connection->srcConnectionObject(site);
    auto root = site->rootRep();
    connection->synchronousValidate(root);
    auto selection = TYMultipleRep::newWithReps({root->fileWithCSName("tree"), root->fileWithCSName("big")}, site);
    auto target = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, dest, nullptr);

    connection->op(TYOpCode::RemoteToLocalPrepare);
    connection->srcRep(selection);
    connection->targetRep(target);
    connection->srcDir("/");
    connection->targetDir(dest);
    TYRetCode result = connection->recursiveOp(TYOpCode::RemoteToLocalPrepare, nullptr);
    if (result == TYRetCode::Done) result = connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal);
    if (result == TYRetCode::Done) {
        connection->op(TYOpCode::RemoteToLocal);
        connection->setTotalTransferSize(0);
        result = connection->executeFileTransfer();
        connection->totalTransferFinished();
    }
    const double t = seconds(start);
    if (result != TYRetCode::Done) std::fprintf(stderr, "engine failed: %s\n", connection->errorString().c_str());
    connection->transferObjects({});
    connection->srcRep(nullptr);
    site->unload();
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string work = argc > 1 ? argv[1] : std::string(tmp ? tmp : "/var/tmp") + "/ty-bench-transfer";
    const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
    const std::string src = work + "/src";
    const std::size_t bigMiB = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 1024;
    makeSource(src, files, bigMiB);
    warm(src);

    double bestEngine = 1e30, bestCp = 1e30;
    for (int round = 0; round < 3; ++round) {
        // The order alternates from round to round.
        if (round % 2 == 0) {
            bestEngine = std::min(bestEngine, runEngine(src, work + "/engine"));
            bestCp = std::min(bestCp, runCp(src, work + "/cp"));
        } else {
            bestCp = std::min(bestCp, runCp(src, work + "/cp"));
            bestEngine = std::min(bestEngine, runEngine(src, work + "/engine"));
        }
    }
    fs::remove_all(work + "/engine");
    fs::remove_all(work + "/cp");
    std::printf("engine (ops 39, 40)      %8.3f s\n", bestEngine);
    std::printf("cp -a --reflink=never    %8.3f s\n", bestCp);
    std::printf("ratio engine / cp        %8.3f   (target: at most 1.5)\n", bestEngine / bestCp);
    return 0;
}

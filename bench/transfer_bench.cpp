// Transfer comparison in one run: a tree of 10,000 small files (1-8 KiB,
// nested folders) plus one 1 GiB file, downloaded by the recursive engine
// (preparing pass, assembly and transfer pass, ops 39 and 40) from the
// folder-backed remote family into an empty local folder, and copied by
// `cp -a --reflink=never` into another empty folder on the same file
// system. The source is made once and read once before the rounds, so both
// start from the same warm cache; every run starts after a sync, and every
// copy is compared with the source afterwards (names, types, sizes and
// bytes; a copy that differs ends the run). Prints the median seconds of
// five rounds of each (alternating order) and the median of the per-round
// ratios.
//
// Usage: transfer_bench [folder] [files] [MiB of the big file] [rounds]
#include "model/TYMultipleRep.h"
#include "operations/TYFileTransfer.h"
#include "support/FolderRemoteFamily.h"

#include "RandomFileBench.h"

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
        while (::read(fd, buffer.data(), buffer.size()) > 0) {}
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

// Whether the copy in dest holds exactly the source's tree and big file:
// the same relative names of the same types, and regular files with the
// same bytes. Prints the first difference.
bool sameCopy(const std::string& src, const std::string& dest) {
    std::size_t files = 0;
    auto compareFile = [&](const fs::path& a, const fs::path& b) {
        ++files;
        std::error_code ec;
        if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
        const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC), fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
        bool same = fa >= 0 && fb >= 0;
        std::vector<char> ba(1 << 20), bb(1 << 20);
        while (same) {
            const ssize_t na = ::read(fa, ba.data(), ba.size());
            const ssize_t nb = na > 0 ? ::read(fb, bb.data(), static_cast<std::size_t>(na)) : ::read(fb, bb.data(), 1);
            if (na != nb || na < 0)
                same = false;
            else if (na == 0)
                break;
            else
                same = std::equal(ba.begin(), ba.begin() + na, bb.begin());
        }
        if (fa >= 0) ::close(fa);
        if (fb >= 0) ::close(fb);
        return same;
    };
    auto walk = [&](const fs::path& from, const fs::path& to) {
        std::size_t seen = 0;
        for (const auto& entry : fs::recursive_directory_iterator(from)) {
            const fs::path other = to / fs::relative(entry.path(), from);
            const auto type = entry.symlink_status().type();
            if (fs::symlink_status(other).type() != type) {
                std::fprintf(stderr, "%s: missing or of another type\n", other.c_str());
                return false;
            }
            if (type == fs::file_type::regular && !compareFile(entry.path(), other)) {
                std::fprintf(stderr, "%s: differs\n", other.c_str());
                return false;
            }
            ++seen;
        }
        // Nothing more in the copy than in the source.
        std::size_t copied = 0;
        for (auto it = fs::recursive_directory_iterator(to); it != fs::recursive_directory_iterator(); ++it) ++copied;
        if (copied != seen) {
            std::fprintf(stderr, "%s: %zu entries, the source has %zu\n", to.c_str(), copied, seen);
            return false;
        }
        return true;
    };
    if (!walk(src + "/tree", dest + "/tree")) return false;
    if (!compareFile(src + "/big", dest + "/big")) {
        std::fprintf(stderr, "%s/big: missing or differs\n", dest.c_str());
        return false;
    }
    return files > 1;
}

}   // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string work = argc > 1 ? argv[1] : std::string(tmp ? tmp : "/var/tmp") + "/ty-bench-transfer";
    const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
    const std::string src = work + "/src";
    const std::size_t bigMiB = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 1024;
    makeSource(src, files, bigMiB);
    warm(src);

    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    std::vector<double> engine, cp, ratios;
    auto check = [&](const char* who, const std::string& dest) {
        if (!sameCopy(src, dest)) {
            std::fprintf(stderr, "transfer_bench: the copy by %s is not the source\n", who);
            std::exit(1);
        }
    };
    for (int round = 0; round < rounds; ++round) {
        // The order alternates from round to round.
        double e = 0, c = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                e = runEngine(src, work + "/engine");
                check("the engine", work + "/engine");
            } else {
                c = runCp(src, work + "/cp");
                check("cp", work + "/cp");
            }
        }
        engine.push_back(e);
        cp.push_back(c);
        ratios.push_back(e / c);
        std::printf("round %d: engine %.3f s, cp %.3f s, ratio %.3f\n", round + 1, e, c, e / c);
        std::fflush(stdout);
    }
    fs::remove_all(work + "/engine");
    fs::remove_all(work + "/cp");
    int met = 0;
    for (double r : ratios) met += r <= 1.5;
    std::printf("medians of %d rounds (both copies compared with the source every round):\n", rounds);
    std::printf("engine (ops 39, 40)      %8.3f s  (+/- %.0f%%)\n", bench::median(engine), bench::spread(engine));
    std::printf("cp -a --reflink=never    %8.3f s  (+/- %.0f%%)\n", bench::median(cp), bench::spread(cp));
    std::printf("ratio engine / cp        %8.3f    (target: at most 1.5; met in %d of %d rounds)\n",
                bench::median(ratios), met, rounds);
    return 0;
}

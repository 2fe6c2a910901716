// Copy comparison in one run: a tree of 10,000 small files (1-8 KiB,
// nested folders, of several modes) plus one 1 GiB file, copied as a user's
// copy on the local disk site copies (the workspace's file operation, which
// copies each item with the platform's file manager) into an empty folder,
// and by `cp -a --reflink=never` into another empty folder on the same file
// system. The source is made once and read once before the rounds, so both
// start from the same warm cache; every run starts after a sync, and every
// copy is compared with the source afterwards (names, types, bytes, modes
// and modification times; a copy that differs ends the run). Prints every
// round, the median seconds of five rounds of each (alternating order) and
// the median of the per-round ratios.
//
// Usage: transfer_bench [folder] [files] [MiB of the big file] [rounds]
#include "platform/workspace/FileOperations.h"

#include "BenchFailure.h"
#include "RandomFileBench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    const std::string marker = src + "/.complete-with-modes";
    if (fs::exists(marker)) return;
    std::printf("making the source in %s ...\n", src.c_str());
    std::mt19937 random(17);
    std::vector<char> block(1 << 20);
    for (auto& c : block) c = static_cast<char>(random());
    for (int i = 0; i < files; ++i) {
        const std::string folder = src + "/tree/d" + std::to_string(i % 20) + "/d" + std::to_string((i / 20) % 25);
        fs::create_directories(folder);
        const std::size_t size = 1024 + random() % (7 * 1024 + 1);
        const std::string file = folder + "/f" + std::to_string(i);
        writeFile(file, block, size);
        // Modes of several kinds, which a copy keeps.
        ::chmod(file.c_str(), i % 7 == 0 ? 0600 : i % 11 == 0 ? 0755 : i % 13 == 0 ? 0444 : 0644);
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) bench::fail("cp failed");
    return t;
}

// The copy a user makes on the local disk site: the site hands the names to
// the workspace, whose worker copies each item with the platform's file
// manager (runFileOperation, what that worker runs).
double runCopy(const std::string& src, const std::string& dest) {
    freshFolder(dest);
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    const bool ok =
        platform::runFileOperation(platform::WorkspaceOperation::Copy, src, dest, {"tree", "big"}, nullptr, &error);
    const double t = seconds(start);
    if (!ok) bench::fail("the copy failed: " + error);
    return t;
}

// Whether the copy in dest holds exactly the source's tree and big file:
// the same relative names of the same types, regular files with the same
// bytes, and every item with the same mode and modification time (to the
// nanosecond). Prints the first difference.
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
    auto sameAttributes = [](const fs::path& a, const fs::path& b) {
        struct stat sa {
        }, sb{};
        if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
        if ((sa.st_mode & 07777) != (sb.st_mode & 07777)) {
            std::fprintf(stderr, "%s: mode %o, the source's %o\n", b.c_str(), sb.st_mode & 07777, sa.st_mode & 07777);
            return false;
        }
        if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec || sa.st_mtim.tv_nsec != sb.st_mtim.tv_nsec) {
            std::fprintf(stderr, "%s: modified %lld.%09ld, the source %lld.%09ld\n", b.c_str(),
                         static_cast<long long>(sb.st_mtim.tv_sec), sb.st_mtim.tv_nsec,
                         static_cast<long long>(sa.st_mtim.tv_sec), sa.st_mtim.tv_nsec);
            return false;
        }
        return true;
    };
    auto walk = [&](const fs::path& from, const fs::path& to) {
        if (!sameAttributes(from, to)) return false;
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
            if (!sameAttributes(entry.path(), other)) return false;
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
    if (!sameAttributes(src + "/big", dest + "/big")) return false;
    return files > 1;
}

int benchMain(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string work = argc > 1 ? argv[1] : std::string(tmp ? tmp : "/var/tmp") + "/ty-bench-transfer";
    const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
    const std::string src = work + "/src";
    const std::size_t bigMiB = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 1024;
    makeSource(src, files, bigMiB);
    warm(src);

    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    // The two copies go on every way out; the source is kept for later runs.
    const bench::ScratchFolder ours(work + "/copy"), theirs(work + "/cp");
    std::vector<double> copy, cp, ratios;
    auto check = [&](const char* who, const std::string& dest) {
        if (!sameCopy(src, dest)) bench::fail(std::string("the copy by ") + who + " is not the source");
    };
    for (int round = 0; round < rounds; ++round) {
        // The order alternates from round to round.
        double e = 0, c = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                e = runCopy(src, ours.path);
                check("the local site", ours.path);
            } else {
                c = runCp(src, theirs.path);
                check("cp", theirs.path);
            }
        }
        copy.push_back(e);
        cp.push_back(c);
        ratios.push_back(e / c);
        std::printf("round %d: local site %.3f s, cp %.3f s, ratio %.3f\n", round + 1, e, c, e / c);
        std::fflush(stdout);
    }
    int met = 0;
    for (double r : ratios) met += r <= 1.5;
    std::printf("medians of %d rounds (both copies compared with the source every round):\n", rounds);
    std::printf("local site's copy        %8.3f s  (+/- %.0f%%)\n", bench::median(copy), bench::spread(copy));
    std::printf("cp -a --reflink=never    %8.3f s  (+/- %.0f%%)\n", bench::median(cp), bench::spread(cp));
    std::printf("ratio local site / cp    %8.3f    (target: at most 1.5; met in %d of %d rounds)\n",
                bench::median(ratios), met, rounds);
    return 0;
}

}   // namespace

int main(int argc, char** argv) {
    return bench::runMain("transfer_bench", [&] { return benchMain(argc, argv); });
}

// Remote listings into reps (bench/README.md): a large listing as a server
// prints it, read by the FTP tokenizer alone, into the child entries of an
// FTP folder (a first load, a reload that reuses them), of an FTP folder on
// a DOS server, and of a shell-site folder; Brimfile's engine UNIX parser on
// the same lines. Each in entries per second, with the fresh memory pages
// each FTP load took (and in how many page faults) and what touching as
// many fresh pages costs alone on this machine, a fault for each page.
//
// ftp_listing_bench [LINES]
#include "tessaray/foundation/TYFunctions.h"
#include "brimfile/engine/CFileInfoList.h"
#include "brimfile/engine/CFtpClient.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "tessaray/remote/ftp/TYFTPListing.h"
#include "tessaray/remote/shell/TYRexecFileRep.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tessaray;
using Clock = std::chrono::steady_clock;

// A UNIX listing as an FTP server prints it: folders, files, executables and
// links, owners of several widths, times of this year and years.
std::string makeListing(int lines) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const owners[] = {"ann", "bob", "carol", "www-data"};
    std::string out = "total " + std::to_string(lines * 4) + "\r\n";
    char line[256];
    for (int i = 0; i < lines; ++i) {
        const char* owner = owners[i % 4];
        const char* month = months[i % 12];
        const int day = i % 28 + 1;
        const char* when = i % 3 == 0 ? " 2019" : "12:34";
        switch (i % 10) {
        case 0:
            std::snprintf(line, sizeof line, "drwxr-xr-x    2 %-8s staff        4096 %s %2d %5s folder%06d\r\n", owner,
                          month, day, when, i);
            break;
        case 1:
            std::snprintf(line, sizeof line,
                          "lrwxrwxrwx    1 %-8s staff          12 %s %2d %5s link%06d -> file%06d\r\n", owner, month,
                          day, when, i, i - 1);
            break;
        case 2:
            std::snprintf(line, sizeof line, "-rwxr-xr-x    1 %-8s staff    %8d %s %2d %5s tool%06d\r\n", owner,
                          i * 7 % 9999999, month, day, when, i);
            break;
        default:
            std::snprintf(line, sizeof line, "-rw-r--r--    1 %-8s staff    %8d %s %2d %5s file%06d.txt\r\n", owner,
                          i * 13 % 99999999, month, day, when, i);
        }
        out += line;
    }
    return out;
}

// The same entries as a DOS-style server prints them.
std::string makeDOSListing(int lines) {
    std::string out;
    char line[256];
    for (int i = 0; i < lines; ++i) {
        const int month = i % 12 + 1, day = i % 28 + 1;
        if (i % 10 == 0)
            std::snprintf(line, sizeof line, "%02d-%02d-19  %02d:34PM       <DIR>          Folder%06d\r\n", month, day,
                          i % 12 + 1, i);
        else
            std::snprintf(line, sizeof line, "%02d-%02d-19  %02d:34AM             %8d File%06d.txt\r\n", month, day,
                          i % 12 + 1, i * 13 % 99999999, i);
        out += line;
    }
    return out;
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

long minorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The pages of memory the process holds (resident).
long residentPages() {
    long size = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident;
}

void report(const char* what, long entries, double secs) {
    std::printf("%-48s %8ld entries %9.3f s %14.0f entries/s\n", what, entries, secs, entries / secs);
}

// Reads the listing into the folder (a writable copy), timed.
bool load(const platform::Ref<TYFTPFileRep>& folder, const platform::Ref<TYFTPFileSystemRep>& site,
          const std::string& listing, const char* what, int lines) {
    std::vector<char> bytes(listing.size() + 1);
    std::memcpy(bytes.data(), listing.data(), listing.size());
    std::string error;
    const long faults = minorFaults();
    const long resident = residentPages();
    const auto start = Clock::now();
    const int result =
        folder->parseData(bytes.data(), listing.size(), TYOpCode::ListFolder, site, folder->fullPath(), 0, &error);
    const double secs = seconds(start);
    report(what, static_cast<long>(folder->childCount()), secs);
    std::printf("%-48s %8ld fresh pages in %ld page faults\n", "", residentPages() - resident, minorFaults() - faults);
    if (result != 1 || folder->childCount() != static_cast<std::size_t>(lines)) {
        std::fprintf(stderr, "the load made %zu of %d entries (result %d)\n", folder->childCount(), lines, result);
        return false;
    }
    return true;
}

platform::Ref<TYFTPFileSystemRep> ftpSite(TYFTPStyle style) {
    auto site = platform::make<TYFTPFileSystemRep>();
    if (!site->init()) return nullptr;
    site->remoteHostName("bench");
    site->characterEncoding(platform::TextEncoding::UTF8);
    site->ftpStyle(style);
    site->hasTotal(style == TYFTPStyle::FTPStyleUnix ? 1 : 0);
    site->ownerNameLength(10);
    return site;
}

// What touching as many fresh pages as the first load took costs here, a
// page fault for each page.
void freshPages(long pages) {
    const long size = ::sysconf(_SC_PAGESIZE);
    const auto start = Clock::now();
    auto* memory = static_cast<volatile char*>(std::malloc(static_cast<std::size_t>(pages * size)));
    if (!memory) return;
    for (long i = 0; i < pages; ++i) memory[i * size] = 1;
    const double secs = seconds(start);
    std::free(const_cast<char*>(memory));
    std::printf("%-48s %8ld pages   %9.3f s %11.1f us/page\n", "touching fresh pages alone", pages, secs,
                pages ? secs * 1e6 / static_cast<double>(pages) : 0.0);
}

}   // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (lines <= 0) {
        std::fprintf(stderr, "usage: ftp_listing_bench [LINES]\n");
        return 2;
    }
    const std::string listing = makeListing(lines);
    std::printf("UNIX listing of %d lines, %zu bytes\n", lines, listing.size());
    resetStaticDates();

    // 1. The tokenizer alone: every line cut into its fields.
    {
        std::vector<char> bytes(listing.begin(), listing.end());
        bytes.push_back('\0');
        char* end = bytes.data() + listing.size();
        const auto start = Clock::now();
        long entries = 0;
        char* p = static_cast<char*>(std::memchr(bytes.data(), '\n', listing.size())) + 1;   // after "total"
        TYFTPLineFields fields;
        while (p && p < end) {
            char* next = ftpCutLine(p, end, 0, TYFTPStyle::FTPStyleUnix, &fields);
            if (fields.outcome == TYFTPLineFields::Entry) ++entries;
            p = next ? next + 1 : nullptr;
        }
        report("tokenizer alone (fields of every line)", entries, seconds(start));
        if (entries != lines) {
            std::fprintf(stderr, "the tokenizer read %ld of %d lines\n", entries, lines);
            return 1;
        }
    }

    // 2. Into the child entries of an FTP folder: a first load (into memory
    // the process never used), a reload; then a first load into another
    // folder after the first one was given up (memory used before).
    long firstLoadPages = 0;
    {
        auto site = ftpSite(TYFTPStyle::FTPStyleUnix);
        auto folder = site ? std::dynamic_pointer_cast<TYFTPFileRep>(site->directoryForPath("/bench")) : nullptr;
        if (!folder) return 1;
        const long resident = residentPages();
        if (!load(folder, site, listing, "FTP child entries, first load", lines)) return 1;
        firstLoadPages = residentPages() - resident;
        if (!load(folder, site, listing, "FTP child entries, reload reusing them", lines)) return 1;
        folder->unload();
        site->unload();
    }
    {
        auto site = ftpSite(TYFTPStyle::FTPStyleUnix);
        auto folder = site ? std::dynamic_pointer_cast<TYFTPFileRep>(site->directoryForPath("/again")) : nullptr;
        if (!folder || !load(folder, site, listing, "FTP entries, first load, memory used before", lines)) return 1;
        folder->unload();
        site->unload();
    }
    freshPages(firstLoadPages);

    // 3. A DOS-style server (names compared without letter case).
    {
        auto site = ftpSite(TYFTPStyle::FTPStyleDOS);
        auto folder = site ? std::dynamic_pointer_cast<TYFTPFileRep>(site->directoryForPath("/dos")) : nullptr;
        if (!folder || !load(folder, site, makeDOSListing(lines), "FTP entries of a DOS server, first load", lines))
            return 1;
        folder->unload();
        site->unload();
    }

    // 4. A shell site's folder: the same lines as its ls prints them.
    {
        auto site = platform::make<TYRexecFileSystemRep>();
        if (!site->init()) return 1;
        site->remoteHostName("bench");
        site->characterEncoding(platform::TextEncoding::UTF8);
        site->ownerNameLength(10);
        auto folder = std::dynamic_pointer_cast<TYRexecFileRep>(site->directoryForPath("/shell"));
        if (!folder) return 1;
        std::string text = listing;
        std::erase(text, '\r');
        for (const char* what : {"shell child entries, first load", "shell child entries, reload reusing them"}) {
            std::string error;
            const auto start = Clock::now();
            const int result = folder->tokenize(text, site, "/shell", 0, &error, 0);
            report(what, static_cast<long>(folder->childCount()), seconds(start));
            if (result != 1 || folder->childCount() != static_cast<std::size_t>(lines)) {
                std::fprintf(stderr, "the shell load made %zu of %d entries\n", folder->childCount(), lines);
                return 1;
            }
        }
        folder->unload();
        site->unload();
    }

    // 5. Brimfile's engine, its UNIX parser on the same lines.
    {
        std::vector<std::string> textLines;
        textLines.reserve(static_cast<std::size_t>(lines));
        std::size_t from = listing.find('\n') + 1;
        while (from < listing.size()) {
            const std::size_t lf = listing.find('\n', from);
            std::size_t to = lf == std::string::npos ? listing.size() : lf;
            if (to > from && listing[to - 1] == '\r') --to;
            textLines.push_back(listing.substr(from, to - from));
            from = lf == std::string::npos ? listing.size() : lf + 1;
        }
        brimfile::CFtpClient client;
        client.fShowAlias = true;   // links are entries too
        client.fShowPer = true;
        brimfile::CFileInfoList list;
        const auto start = Clock::now();
        for (const std::string& line : textLines) client.UnixListing(line.c_str(), list);
        report("Brimfile's engine UNIX parser", list.Count(), seconds(start));
    }
    return 0;
}

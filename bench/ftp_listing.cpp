// The FTP listing tokenizer on a large UNIX listing (bench/README.md):
// the lines cut into fields alone, the same listing read into the child
// entries of a folder (a first load, then a reload that reuses them), and
// Brimfile's engine UNIX parser on the same lines, each in entries per
// second.
//
// ftp_listing_bench [LINES]
#include "foundation/TYFunctions.h"
#include "ftpclient/engine/CFileInfoList.h"
#include "ftpclient/engine/CFtpClient.h"
#include "remote/ftp/TYFTPFileRep.h"
#include "remote/ftp/TYFTPFileSystemRep.h"
#include "remote/ftp/TYFTPListing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tessaray;
using Clock = std::chrono::steady_clock;

// A listing as an FTP server prints it: folders, files, executables and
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
            std::snprintf(line, sizeof line, "lrwxrwxrwx    1 %-8s staff          12 %s %2d %5s link%06d -> file%06d\r\n",
                          owner, month, day, when, i, i - 1);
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

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void report(const char* what, long entries, double secs) {
    std::printf("%-44s %8ld entries %9.3f s %14.0f entries/s\n", what, entries, secs, entries / secs);
}

} // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (lines <= 0) {
        std::fprintf(stderr, "usage: ftp_listing_bench [LINES]\n");
        return 2;
    }
    const std::string listing = makeListing(lines);
    std::printf("UNIX listing of %d lines, %zu bytes\n", lines, listing.size());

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

    // 2. Into child entries of a folder: a first load and a reload.
    {
        auto site = platform::make<TYFTPFileSystemRep>();
        if (!site->init()) return 1;
        site->remoteHostName("bench");
        site->characterEncoding(platform::TextEncoding::UTF8);
        site->ftpStyle(TYFTPStyle::FTPStyleUnix);
        site->hasTotal(1);
        site->ownerNameLength(10);
        auto folder = std::dynamic_pointer_cast<TYFTPFileRep>(site->directoryForPath("/bench"));
        if (!folder) return 1;
        resetStaticDates();
        for (const char* what : {"child entries, first load", "child entries, reload reusing them"}) {
            std::vector<char> bytes(listing.begin(), listing.end());
            bytes.push_back('\0');
            std::string error;
            const auto start = Clock::now();
            const int result =
                folder->parseData(bytes.data(), bytes.size(), TYOpCode::ListFolder, site, "/bench", 0, &error);
            const double secs = seconds(start);
            report(what, static_cast<long>(folder->childCount()), secs);
            if (result != 1 || folder->childCount() != static_cast<std::size_t>(lines)) {
                std::fprintf(stderr, "the load made %zu of %d entries (result %d)\n", folder->childCount(), lines,
                             result);
                return 1;
            }
        }
        folder->unload();
        site->unload();
    }

    // 3. Brimfile's engine, its UNIX parser on the same lines.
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

// The memory a large FTP listing takes in Tessaray (bench/ftp_listing_memory.sh):
// logs in with an FTP site, lists its home folder with the operation's
// loadDir (the bytes of the listing, as a folder load reads them) and reads
// the listing into the folder's entries as the main thread does when the
// load ends. Prints the listing's size, the entries made, the peak of the
// process's resident memory (VmHWM) above what it held after the log-in,
// and that peak and the memory still held with the entries, per entry.
//
//   tessaray_listing_memory HOST PORT USER PASSWORD
#include "tessaray/model/TYFileRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "tessaray/remote/ftp/TYFTPListing.h"
#include "tessaray/remote/ftp/TYFTPOperation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace tessaray;

namespace {

// A "VmXXX:   N kB" figure of /proc/self/status, in bytes.
double statusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::strtod(line.c_str() + prefix.size(), nullptr) * 1024;
    return 0;
}

double mb(double bytes) { return bytes / (1024 * 1024); }

}   // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD\n", argv[0]);
        return 2;
    }
    platform::Bundle::setUpMain("tessaray");
    if (auto defaults = platform::PropertyList::read(platform::mainBundle().pathForResource("GlobalDefaults", "xml"));
        defaults && defaults->isDictionary())
        platform::UserDefaults::standard().registerDefaults(defaults->asDictionary());
    auto site = platform::make<TYFTPFileSystemRep>();
    if (!site->init()) return 1;
    site->remoteHostName(argv[1]);
    site->remoteHostPort(static_cast<std::uint16_t>(std::atoi(argv[2])));
    site->remoteUserName(argv[3]);
    site->remotePassword(argv[4]);
    site->isPassive(1);
    if (auto failed = site->setAddressInfo()) {
        std::fprintf(stderr, "%s\n", failed->c_str());
        return 1;
    }
    // The server test lists the home folder to find the listing command:
    // the generated listing is the same for every LIST, so the site is told
    // its style instead.
    site->ftpStyle(TYFTPStyle::FTPStyleUnix);
    site->hasTotal(0);
    site->dirCommand("LIST");
    auto op = platform::make<TYFTPOperation>();
    op->connectionObject(site);
    if (op->allocateHandle() != TYRetCode::Done) {
        std::fprintf(stderr, "log-in failed: %s\n", op->errorString().c_str());
        return 1;
    }
    auto folder = std::dynamic_pointer_cast<TYFTPFileRep>(site->directoryForPath("/"));
    if (!folder) return 1;
    const double before = statusBytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();

    platform::Data data;
    if (op->loadDir(std::string("/"), "LIST", &data) != 1) {
        std::fprintf(stderr, "the listing failed: %s\n", op->errorString().c_str());
        return 1;
    }
    const double listingBytes = data.empty() ? 0 : static_cast<double>(data.size() - 1);
    const double lines = static_cast<double>(std::count(data.begin(), data.end(), '\n'));
    const double afterRead = statusBytes("VmHWM");
    // The worker's answer is boxed and handed to the main thread, which reads it.
    platform::Ref<platform::Object> answer = platform::box(platform::Value(std::move(data)));
    std::string error;
    folder->parseData(platform::unbox(answer), TYOpCode::ListFolder, site, "/", 0, &error);
    answer.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double entries = static_cast<double>(folder->childCount());
    const double peak = statusBytes("VmHWM") - before;
    const double held = statusBytes("VmRSS") - before;

    std::printf("listing read                 %12.1f MB in %.0f lines\n", mb(listingBytes), lines);
    std::printf("entries made                 %12.0f (at most %zu)\n", entries, kFTPMaxListingEntries);
    if (!error.empty()) std::printf("told the user                %s\n", error.c_str());
    std::printf("peak while reading           %12.1f MB\n", mb(afterRead - before));
    std::printf("peak in all                  %12.1f MB (%.2f times the listing)\n", mb(peak),
                listingBytes > 0 ? peak / listingBytes : 0.0);
    std::printf("held with the entries        %12.1f MB\n", mb(held));
    if (entries > 0) {
        std::printf("peak per entry               %12.0f bytes\n", peak / entries);
        std::printf("held per entry               %12.0f bytes\n", held / entries);
    }
    std::printf("time                         %12.2f s\n", seconds);
    op->releaseHandle();
    site->unload();
    return 0;
}

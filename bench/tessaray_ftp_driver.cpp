// Runs one download with Tessaray's FTP site classes: log-in, then the
// operation's per-file download into a local folder, as the transfer pass
// does for each file. Used by ftp_throughput.sh.
//
//   tessaray_ftp_bench_driver HOST PORT USER PASSWORD MODE REMOTE LOCAL
//     MODE file    download the file REMOTE of the home folder into the folder LOCAL
//     MODE folder  list the folder REMOTE and download every file of it into
//                  LOCAL/REMOTE
//     MODE put     upload the local file LOCAL into the home folder, under
//                  its own name (REMOTE is that name, as a check)
//     MODE list    list the folder REMOTE of the home folder into its entries,
//                  as a user's load of the folder does (the worker's listing,
//                  then the main thread's reading of it); prints the entries
//                  made and the seconds, and writes "name size" of each entry
//                  into the file LOCAL unless it is "-" (outside the time)
// Prints the bytes moved and the seconds the transfer took (log-in not
// counted) on one line; a failed file fails the run with the error text.
#include "tessaray/model/TYFileRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "tessaray/remote/ftp/TYFTPOperation.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tessaray;

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD file|folder|put|list REMOTE LOCAL\n", argv[0]);
        return 2;
    }
    const std::string host = argv[1], user = argv[3], password = argv[4], mode = argv[5], remote = argv[6],
                      local = argv[7];
    platform::Bundle::setUpMain("tessaray");
    // The program's registered defaults (pool sizes, line ending, ...).
    if (auto defaults = platform::PropertyList::read(platform::mainBundle().pathForResource("GlobalDefaults", "xml"));
        defaults && defaults->isDictionary())
        platform::UserDefaults::standard().registerDefaults(defaults->asDictionary());
    auto site = platform::make<TYFTPFileSystemRep>();
    if (!site->init()) return 1;
    site->remoteHostName(host);
    site->remoteHostPort(static_cast<std::uint16_t>(std::atoi(argv[2])));
    site->remoteUserName(user);
    site->remotePassword(password);
    site->isPassive(1);
    if (auto failed = site->setAddressInfo()) {
        std::fprintf(stderr, "%s\n", failed->c_str());
        return 1;
    }
    auto op = platform::make<TYFTPOperation>();
    op->connectionObject(site);
    if (op->allocateHandle() != TYRetCode::Done) {
        std::fprintf(stderr, "log-in failed: %s\n", op->errorString().c_str());
        return 1;
    }
    // The server test of a log-in: home folder, system, listing command.
    if (op->remoteTest() != TYRetCode::Done) {
        std::fprintf(stderr, "server test failed: %s\n", op->errorString().c_str());
        return 1;
    }
    if (site->dirCommand().empty()) site->dirCommand("LIST");
    op->op(TYOpCode::RemoteToLocal);
    double bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    auto download = [&](const platform::Ref<TYFileRep>& rep) {
        if (op->transferRemoteToLocal(rep, TYOpCode::RemoteToLocal) != TYRetCode::Done) {
            std::fprintf(stderr, "%s: %s\n", rep->filename().c_str(), op->errorString().c_str());
            std::exit(1);
        }
        bytes += rep->fSize();
    };
    if (mode == "list") {
        const std::string home = site->homePath().empty() || site->homePath() == "/" ? "" : site->homePath();
        const std::string path = home + "/" + remote;
        auto folder = std::dynamic_pointer_cast<TYFTPFileRep>(site->directoryForPath(path));
        if (!folder) return 1;
        const auto start = std::chrono::steady_clock::now();
        platform::Data data;
        if (op->loadDir(path, site->dirCommand(), &data) != 1 || op->code() != 226) {
            std::fprintf(stderr, "listing %s failed: %s\n", remote.c_str(), op->errorString().c_str());
            return 1;
        }
        // The worker's answer is boxed and handed to the main thread, which reads it.
        platform::Ref<platform::Object> answer = platform::box(platform::Value(std::move(data)));
        std::string error;
        if (folder->parseData(platform::unbox(answer), TYOpCode::ListFolder, site, path, 0, &error) != 1) {
            std::fprintf(stderr, "reading the listing of %s failed: %s\n", remote.c_str(), error.c_str());
            return 1;
        }
        answer.reset();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%zu %.6f\n", folder->childCount(), seconds);
        if (local != "-") {
            std::FILE* out = std::fopen(local.c_str(), "w");
            if (!out) return 1;
            for (const auto& rep : folder->fileArray())
                std::fprintf(out, "%s %.0f\n", rep->filename().c_str(), rep->fSize());
            std::fclose(out);
        }
        op->releaseHandle();
        site->unload();
        return 0;
    }
    if (mode == "put") {
        const std::string name = local.substr(local.rfind('/') + 1);
        if (name != remote) {
            std::fprintf(stderr, "the upload keeps the local name %s, not %s\n", name.c_str(), remote.c_str());
            return 2;
        }
        struct stat status {};
        if (::stat(local.c_str(), &status) != 0) {
            std::fprintf(stderr, "%s cannot be read\n", local.c_str());
            return 1;
        }
        op->op(TYOpCode::LocalToRemote);
        auto rep = TYFileRep::newWithType<TYFileRep>(TYFileType::PlainFile, local, nullptr);
        const double size = static_cast<double>(status.st_size);
        if (op->transferLocalToRemote(rep, TYOpCode::LocalToRemote, size, 0) != TYRetCode::Done) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), op->errorString().c_str());
            return 1;
        }
        bytes = size;
    } else if (mode == "file") {
        op->targetDir(local);
        auto rep = TYFileRep::newWithType<TYFileRep>(TYFileType::PlainFile, remote, site);
        op->fillDateAndSizeForRep(rep);
        download(rep);
    } else {
        const std::string into = local + "/" + remote;
        ::mkdir(into.c_str(), 0755);
        op->targetDir(into);
        const std::string home = site->homePath().empty() || site->homePath() == "/" ? "" : site->homePath();
        auto folder = site->directoryForPath(home + "/" + remote);
        if (!folder || op->synchronousValidate(folder) != TYRetCode::Done) {
            std::fprintf(stderr, "listing %s failed: %s\n", remote.c_str(), op->errorString().c_str());
            return 1;
        }
        for (const auto& rep : folder->fileArray())
            if (!rep->isDirectory()) download(rep);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.0f %.6f\n", bytes, seconds);
    op->releaseHandle();
    site->unload();
    return 0;
}

// Runs one download with Brimfile's FTP engine, playing the window: it
// starts the commands, polls the engine and answers its notices, as the
// main window does. Used by ftp_throughput.sh.
//
//   ftp_bench_driver ADDRESS USER PASSWORD MODE REMOTE LOCAL
//     MODE file    download the remote file REMOTE into the folder LOCAL
//     MODE null    download the remote file REMOTE into the file LOCAL (a named pipe
//                  or /dev/null)
//     MODE folder  download the remote folder REMOTE into the folder LOCAL
//     MODE list    change into the remote folder REMOTE and list it; prints the
//                  entries listed and the seconds, and writes "name size" of
//                  each entry but the parent folder's ("..") into the file
//                  LOCAL unless it is "-" (outside the time)
// Prints the bytes received and the seconds the download took (log-in not
// counted) on one line. Any question other than the engine's notices (an
// existing file, a failed item) fails the run with the question's text, and
// so does a download whose bytes on disk are not the size the server listed
// (into a pipe or /dev/null, where nothing can be counted afterwards: whose progress
// did not reach 100 % of that size).
#include "brimfile/engine/CFtpClient.h"

#include "platform/core/Bundle.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

using namespace brimfile;

namespace {

// The total size of the FtpSetSize notice: the items of the transfer list,
// folders with the size the engine found for them.
std::uint64_t gAnnouncedTotal = 0;

std::uint64_t ListTotal(const CFileInfoList& list) {
    std::uint64_t total = 0;
    FileInfoRef entry;
    for (int i = 1; list.Get(entry, i);) total += entry->size;
    return total;
}

// Polls as the window's timer does, but without its 0.15 s pause, so that
// a notice never waits long. Only the notices are expected; any other
// question ends the command (Cancel) and the run.
bool Run(CFtpClient& client, const Command& command) {
    if (!client.DoCommand(command)) return false;
    bool unexpected = false;
    while (!client.CommandFinished()) {
        if (std::optional<Question> q = client.WaitingQuestion()) {
            if (q->code == FtpSetSize) {
                gAnnouncedTotal = ListTotal(q->list);
                client.AnswerQuestion(kBtnOK);
            } else if (q->code == FtpBBEReady) {
                client.AnswerQuestion(kBtnOK);
            } else {
                std::fprintf(stderr, "unexpected question %u: %s\n", static_cast<unsigned>(q->code), q->text.c_str());
                unexpected = true;
                client.AnswerQuestion(kBtnCancel);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (client.Error() != FtpNoErr) {
        std::fprintf(stderr, "command %d failed: %s\n", CommandCode(command), client.ErrorName().c_str());
        return false;
    }
    return !unexpected;
}

// Bytes of the regular files below a path (the path itself when it is one).
std::uint64_t BytesOnDisk(const std::filesystem::path& path) {
    std::error_code e;
    if (std::filesystem::is_regular_file(path, e)) return std::filesystem::file_size(path, e);
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, e))
        if (entry.is_regular_file(e)) total += entry.file_size(e);
    return total;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s ADDRESS USER PASSWORD file|null|folder|list REMOTE LOCAL\n", argv[0]);
        return 2;
    }
    platform::Bundle::setUpMain("brimfile");
    const std::string mode = argv[4];
    CFtpClient client;
    client.fPassive = true;

    if (!Run(client, cmd::CONN{argv[1]}) || !Run(client, cmd::LOGN{argv[2], argv[3], ""}) || !Run(client, cmd::LIST{}))
        return 1;

    FileInfoRef entry;
    if (mode == "list") {
        auto start = std::chrono::steady_clock::now();
        if (!Run(client, cmd::CWD{argv[5]}) || !Run(client, cmd::LIST{})) return 1;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%d %.6f\n", client.FileList().Count(), seconds);
        if (std::string(argv[6]) != "-") {
            std::FILE* out = std::fopen(argv[6], "w");
            if (!out) return 1;
            const CFileInfoList& listed = client.FileList();
            for (int i = 0; listed.Get(entry, i);)
                if (entry->name != "..")   // the engine's entry for the parent folder
                    std::fprintf(out, "%s %llu\n", entry->name.c_str(), static_cast<unsigned long long>(entry->size));
            std::fclose(out);
        }
        client.Disconnect();
        return 0;
    }

    FileInfoRef item;
    const CFileInfoList listing = client.FileList();
    for (int i = 0; listing.Get(entry, i);)
        if (entry->name == argv[5]) item = std::make_shared<FileInfoClass>(*entry);
    if (!item) {
        std::fprintf(stderr, "no %s in the listing\n", argv[5]);
        return 1;
    }

    CFileInfoList list;
    bool forEditor = false;
    if (mode == "null") {
        // The editor's download writes into a file the window names.
        forEditor = true;
        list.Add(std::make_shared<FileInfoClass>(static_cast<const FSSpec*>(nullptr), "", 0, 0u, nullptr));
        FSSpec target(argv[6]);
        item->SetInfo(&target);
    } else {
        FSSpec folder(argv[6]);
        list.Add(std::make_shared<FileInfoClass>(&folder, "", 0, static_cast<std::uint32_t>(kAttrFolder), nullptr));
    }
    list.Add(item);

    auto start = std::chrono::steady_clock::now();
    if (!Run(client,
             forEditor ? Command(cmd::GETBBE{list, kTransferBinary}) : Command(cmd::GET{list, kTransferBinary})))
        return 1;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    client.Disconnect();

    // What arrived, against what the server listed. The bytes that went
    // into /dev/null are gone: there the engine's own count must have
    // reached the size (its progress is cut to whole per cent, so 100 means
    // every byte; the engine refuses more than the size itself).
    const std::uint64_t expected = item->IsFolder() ? gAnnouncedTotal : item->size;
    std::uint64_t received = 0;
    if (forEditor)
        received = client.Progress().percent == 100 ? expected : 0;
    else
        received = BytesOnDisk(std::filesystem::path(argv[6]) / argv[5]);
    if (received != expected) {
        std::fprintf(stderr, "received %llu bytes of %llu\n", static_cast<unsigned long long>(received),
                     static_cast<unsigned long long>(expected));
        return 1;
    }
    std::printf("%llu %.6f\n", static_cast<unsigned long long>(received), seconds);
    return 0;
}

// Runs one download with Brimfile's FTP engine, playing the window: it
// starts the commands, polls the engine and answers its notices, as the
// main window does. Used by ftp_throughput.sh.
//
//   ftp_bench_driver ADDRESS USER PASSWORD MODE REMOTE LOCAL
//     MODE file    download the remote file REMOTE into the folder LOCAL
//     MODE null    download the remote file REMOTE into the file LOCAL (/dev/null)
//     MODE folder  download the remote folder REMOTE into the folder LOCAL
// Prints the bytes received and the seconds the download took (log-in not
// counted) on one line.
#include "ftpclient/engine/CFtpClient.h"

#include "platform/core/Bundle.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace brimfile;

namespace {

// Polls as the window's timer does, but without its 0.15 s pause, so that
// a question never waits long.
bool Run(CFtpClient& client, const Command& command) {
    if (!client.DoCommand(command))
        return false;
    while (!client.CommandFinished()) {
        // Notices (sizes, editor files) and existing files: go on.
        if (client.WaitingQuestion())
            client.AnswerQuestion(kBtnOK);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (client.Error() != FtpNoErr) {
        std::fprintf(stderr, "command %d failed: %s\n", CommandCode(command), client.ErrorName().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s ADDRESS USER PASSWORD file|null|folder REMOTE LOCAL\n", argv[0]);
        return 2;
    }
    platform::Bundle::setUpMain("brimfile");
    const std::string mode = argv[4];
    CFtpClient client;
    client.fPassive = true;

    if (!Run(client, cmd::CONN{argv[1]}) || !Run(client, cmd::LOGN{argv[2], argv[3], ""}) ||
        !Run(client, cmd::LIST{}))
        return 1;

    FileInfoRef item;
    FileInfoRef entry;
    const CFileInfoList listing = client.FileList();
    for (int i = 0; listing.Get(entry, i);)
        if (entry->name == argv[5])
            item = std::make_shared<FileInfoClass>(*entry);
    if (!item) {
        std::fprintf(stderr, "no %s in the listing\n", argv[5]);
        return 1;
    }

    CFileInfoList list;
    bool forEditor = false;
    if (mode == "null") {
        // The editor's download writes into a file the window names.
        forEditor = true;
        list.Add(std::make_shared<FileInfoClass>(static_cast<const FSSpec*>(nullptr), "", kTransferBinary, 0u,
                                                 nullptr));
        FSSpec target(argv[6]);
        item->SetInfo(&target);
    } else {
        FSSpec folder(argv[6]);
        list.Add(std::make_shared<FileInfoClass>(&folder, "", kTransferBinary, static_cast<std::uint32_t>(kAttrFolder),
                                                 nullptr));
    }
    list.Add(item);

    auto start = std::chrono::steady_clock::now();
    if (!Run(client, forEditor ? Command(cmd::GETBBE{list}) : Command(cmd::GET{list})))
        return 1;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unsigned long rate = client.Rate();
    std::printf("%.0f %.6f %lu\n", static_cast<double>(item->size), seconds, rate);
    client.Disconnect();
    return 0;
}

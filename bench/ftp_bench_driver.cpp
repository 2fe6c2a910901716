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

namespace {

// Polls as the window's timer does, but without its 0.15 s pause, so that
// a question never waits long.
bool Run(CFtpClient& client, ECommands command, const void* parameter) {
    if (!client.DoCommand(command, parameter))
        return false;
    while (!client.CommandFinished()) {
        if (client.ThrMsg().IsWaiting()) {
            client.ThrMsg().Get();
            // Notices (sizes, editor files) and existing files: go on.
            client.ThrMsg().SetAndSignal(CFtpClient::AnswerPointer(kBtnOK));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (client.fError != FtpNoErr) {
        std::fprintf(stderr, "command %d failed: %s\n", command, client.ErrorName());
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

    YString address(argv[1]);
    YString user(argv[2]), password(argv[3]), account;
    const YString* login[3] = {&user, &password, &account};
    if (!Run(client, cmdCONN, &address) || !Run(client, cmdLOGN, login) || !Run(client, cmdLIST, nullptr))
        return 1;

    FileInfoRef item;
    FileInfoRef entry;
    for (int i = 0; client.fFileList.Get(entry, i);)
        if (entry->name == argv[5])
            item = std::make_shared<FileInfoClass>(*entry);
    if (!item) {
        std::fprintf(stderr, "no %s in the listing\n", argv[5]);
        return 1;
    }

    CFileInfoList list;
    ECommands command = cmdGET;
    if (mode == "null") {
        // The editor's download writes into a file the window names.
        command = cmdGETBBE;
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
    if (!Run(client, command, &list))
        return 1;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unsigned long rate = client.fRate.Get();
    std::printf("%.0f %.6f %lu\n", static_cast<double>(item->size), seconds, rate);
    client.Disconnect();
    return 0;
}

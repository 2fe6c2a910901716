// Memory per entry of a large listing in Brimfile's engine (bench/README.md):
// logs in to ADDRESS, lists the home folder with cmd::LIST, takes the
// entries over as the window does, and prints the heap they hold per
// entry, the heap the engine took at its peak while it read them, and the
// process's peak resident memory.
//
// brim_listing_memory ADDRESS USER PASSWORD
#include "brimfile/engine/CFtpClient.h"

#include "platform/core/Bundle.h"

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <thread>

using namespace brimfile;

namespace {

double HeapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

double PeakResidentMB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    double kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
    std::fclose(status);
    return kb / 1024;
}

// Runs a command to its end, sampling the heap while it runs; false when
// it failed.
bool Run(CFtpClient& client, const Command& command, double* peakHeap = nullptr) {
    if (!client.DoCommand(command)) return false;
    while (!client.CommandFinished()) {
        if (std::optional<Question> q = client.WaitingQuestion()) client.AnswerQuestion(kBtnCancel);
        if (peakHeap) *peakHeap = std::max(*peakHeap, HeapInUse());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (client.Error() != FtpNoErr) {
        std::fprintf(stderr, "command %d: %s\n", CommandCode(command), client.ErrorName().c_str());
        return false;
    }
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ADDRESS USER PASSWORD\n", argv[0]);
        return 2;
    }
    platform::Bundle::setUpMain("brimfile");
    CFtpClient client;
    client.fPassive = true;
    if (!Run(client, cmd::CONN{argv[1]}) || !Run(client, cmd::LOGN{argv[2], argv[3], ""})) return 1;
    const double before = HeapInUse();
    double peak = before;
    const auto start = std::chrono::steady_clock::now();
    const bool listed = Run(client, cmd::LIST{}, &peak);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CFileInfoList list = client.TakeFileList();
    const double held = HeapInUse() - before;
    peak = std::max(peak, HeapInUse());
    const int entries = list.Count();
    if (entries == 0) return 1;
    std::printf("entries                   %d%s\n", entries, listed ? "" : " (cut at the engine's limit)");
    std::printf("listing time              %.2f s\n", seconds);
    std::printf("heap held per entry       %.0f bytes\n", held / entries);
    std::printf("heap held                 %.1f MB\n", held / 1048576);
    std::printf("engine's peak heap        %.1f MB\n", (peak - before) / 1048576);
    std::printf("peak resident memory      %.1f MB\n", PeakResidentMB());
    client.Disconnect();
    return 0;
}

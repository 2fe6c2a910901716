// The engine against a server that fails on purpose (fault_ftpd.py), one
// table row per fault: what the command ends with, what is left on the
// local disk, and, where the row stops the command, how long the stop took.
// Waits that the engine measures on its own clock (the reply time-out, the
// short wait for a second reply to ABOR) run on a test clock that moves only
// when the row says so; the socket wake-ups are real, so a stop is bounded
// by a generous limit that only guards against a hang.
#include "EngineWindow.h"
#include "support/FtpTestServer.h"

#include "brimfile/engine/CFtpClient.h"

#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brimfile {

namespace {

using Clock = std::chrono::steady_clock;

// How long a stop may take before the row counts the engine as hung: far
// beyond the engine's wake-ups of 0.2 s.
constexpr std::chrono::seconds kStopLimit{30};
constexpr std::size_t kFileSize = 1000000;

std::unique_ptr<FtpTestServer> FaultServer(const std::string& keys) {
    std::string error;
    auto server = FtpTestServer::StartScripted(keys, &error, "fault_ftpd.py");
    EXPECT_TRUE(server) << error;
    return server;
}

bool Received(const FtpTestServer& server, const std::string& line) {
    return Contains(server.ReceivedCommands(), line);
}

// A clock that stands still until it is given a step; from then on every
// reading moves it on by that step. The engine reads it at each 0.2 s
// wake-up of a silent wait, so its waits end after a number of wake-ups,
// not of seconds.
class SteppingClock final : public platform::Clock {
public:
    double now() const override { return fTime.fetch_add(fStep.load()); }
    void Step(double seconds) { fStep = seconds; }

private:
    mutable std::atomic<double> fTime{1000.0};
    std::atomic<double> fStep{0.0};
};

// The names in a folder.
std::vector<std::string> FolderContents(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out.empty() ? "nothing" : out;
}

// --- downloads of a 1,000,000-byte file --------------------------------------

enum class Then { kRun, kStop, kStepClock };

struct DownloadFault {
    const char* name;
    const char* keys;   // the server's faults
    ETransferType type;
    bool asLink;   // the item comes as a link: the listing's size is not the file's
    Then then;     // once `when` is in the server's log: stop, or set the clock going
    const char* when;
    double clockStep;
    BrimfileError result;
    bool fileLeft;             // the local file is there afterwards (complete)
    bool inStep;               // the next command on the same connection works
    const char* mustReceive;   // a command the server must have seen, or null
};

// Runs one row; the text of the row's line in the summary.
std::string RunDownloadRow(const DownloadFault& row) {
    SCOPED_TRACE(row.name);
    auto server = FaultServer(row.keys);
    if (!server) return std::string(row.name) + ": no server";
    const std::string content = BinaryBytes(kFileSize, 7);
    WriteLocalFile(server->Root() + "/big.bin", content);

    CFtpClient client;
    client.fPassive = true;
    SteppingClock clock;
    client.SetClock(&clock);
    EngineWindow window(client);
    EXPECT_TRUE(window.LogIn(*server));
    auto items = Entries(window, client, {"big.bin"});
    if (items.size() != 1) return std::string(row.name) + ": no listing";
    EXPECT_EQ(items[0]->size, kFileSize);
    if (row.asLink) items[0]->attributes |= kAttrLink;
    cmd::GET download = DownloadCommand(server->Scratch(), items, row.type);

    bool triggered = false;
    Clock::time_point stopAt{};
    window.fOnPoll = [&] {
        if (triggered || row.then == Then::kRun || !Received(*server, row.when)) return;
        // A server frozen after the data: the engine has all of it first.
        if (std::string(row.when) == "#frozen after the data" && client.Bytes().done < kFileSize) return;
        triggered = true;
        if (row.then == Then::kStop) {
            stopAt = Clock::now();
            client.AbortTransmission();
        } else {
            clock.Step(row.clockStep);
        }
    };
    BrimfileError result = window.Run(download);
    auto stopTook = triggered && row.then == Then::kStop ? Clock::now() - stopAt : Clock::duration::zero();

    EXPECT_EQ(result, row.result) << client.ErrorName().c_str();
    EXPECT_EQ(triggered, row.then != Then::kRun);
    EXPECT_LT(stopTook, kStopLimit) << "the stop took longer than a hang guard allows";
    const std::string local = server->Scratch() + "/big.bin";
    std::vector<std::string> left = FolderContents(server->Scratch());
    if (row.fileLeft) {
        EXPECT_EQ(left, std::vector<std::string>{"big.bin"});
        EXPECT_TRUE(ReadLocalFile(local) == content) << "the file differs from the server's";
    } else {
        EXPECT_TRUE(left.empty()) << "left on disk: " << Joined(left);
    }
    if (row.mustReceive) {
        EXPECT_TRUE(Received(*server, row.mustReceive)) << "the server never saw " << row.mustReceive;
    }

    // The replies are still in step with the commands, or the engine has
    // closed a connection whose replies no longer are.
    BrimfileError next = window.Run(cmd::PWD{});
    if (row.inStep) {
        EXPECT_EQ(next, FtpNoErr);
        EXPECT_EQ(client.CurrentDir(), "/");
    } else {
        EXPECT_EQ(next, FtpClosedErr);
    }

    char line[200];
    std::snprintf(
        line, sizeof line, "%-44s error %2u  left: %-8s  stop: %s", row.name, static_cast<unsigned>(result),
        Joined(left).c_str(),
        row.then == Then::kStop
            ? (std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(stopTook).count()) + " ms").c_str()
            : "-");
    return line;
}

TEST(FaultServer, DownloadsEndAsTheTableSays) {
    REQUIRE_SCRIPTED();
    const DownloadFault rows[] = {
        {"no fault", "", kTransferBinary, false, Then::kRun, nullptr, 0, FtpNoErr, true, true, nullptr},
        // The data connection closes early and the server says 426.
        {"426 early, size in 150", R"("short": 300000, "final": "426", "announce": true)", kTransferBinary, false,
         Then::kRun, nullptr, 0, FtpRecvDataErr, false, true, nullptr},
        {"426 early, size from SIZE", R"("short": 300000, "final": "426")", kTransferBinary, true, Then::kRun, nullptr,
         0, FtpRecvDataErr, false, true, nullptr},
        {"426 early, size from the listing", R"("short": 300000, "final": "426", "size": false)", kTransferBinary,
         false, Then::kRun, nullptr, 0, FtpRecvDataErr, false, true, nullptr},
        {"426 early, no size anywhere", R"("short": 300000, "final": "426", "size": false)", kTransferBinary, true,
         Then::kRun, nullptr, 0, FtpReplyErr, false, true, nullptr},
        {"426 early, ASCII, no size anywhere", R"("short": 300000, "final": "426", "size": false)", kTransferASCII,
         true, Then::kRun, nullptr, 0, FtpReplyErr, false, true, nullptr},
        // The data connection closes early and the server says 226 all the same.
        {"lying 226, size in 150", R"("short": 300000, "announce": true, "size": false)", kTransferBinary, true,
         Then::kRun, nullptr, 0, FtpRecvDataErr, false, true, "ABOR"},
        {"lying 226, size from SIZE", R"("short": 300000)", kTransferBinary, true, Then::kRun, nullptr, 0,
         FtpRecvDataErr, false, true, "ABOR"},
        {"lying 226, size from the listing", R"("short": 300000, "size": false)", kTransferBinary, false, Then::kRun,
         nullptr, 0, FtpRecvDataErr, false, true, "ABOR"},
        {"lying 226, ASCII, size from the listing", R"("short": 300000, "size": false)", kTransferASCII, false,
         Then::kRun, nullptr, 0, FtpRecvDataErr, false, true, "ABOR"},
        // More bytes than the file holds.
        {"extra bytes, size in 150", R"("extra": 1000, "announce": true, "size": false)", kTransferBinary, true,
         Then::kRun, nullptr, 0, FtpRecvDataErr, false, true, nullptr},
        {"extra bytes, size from SIZE", R"("extra": 1000)", kTransferBinary, true, Then::kRun, nullptr, 0,
         FtpRecvDataErr, false, true, nullptr},
        {"extra bytes, size from the listing", R"("extra": 1000, "size": false)", kTransferBinary, false, Then::kRun,
         nullptr, 0, FtpRecvDataErr, false, true, nullptr},
        // The server answers ABOR with one reply only; nobody stops, so the
        // short wait for a second reply runs on the engine's clock.
        {"extra bytes, single-reply ABOR", R"("extra": 50000000, "announce": true, "single_abor": true)",
         kTransferBinary, false, Then::kStepClock, "ABOR", 1.0, FtpRecvDataErr, false, true, "ABOR"},
        // Stops.
        {"data stall, stop", R"("stall": 65536)", kTransferBinary, false, Then::kStop, "#stalled", 0, FtpUserErr, false,
         true, "ABOR"},
        {"data stall, single-reply ABOR, stop", R"("stall": 65536, "single_abor": true)", kTransferBinary, false,
         Then::kStop, "#stalled", 0, FtpUserErr, false, true, "ABOR"},
        // All the bytes of the file's known size came: the file is kept,
        // whatever becomes of the final reply.
        {"frozen after the data, stop", R"("freeze": "RETR")", kTransferBinary, false, Then::kStop,
         "#frozen after the data", 0, FtpUserErr, true, false, nullptr},
        // The final reply never comes: the reply time-out (the clock jumps
        // 50 s at every reading once the server is frozen).
        {"frozen after the data, reply time-out", R"("freeze": "RETR")", kTransferBinary, false, Then::kStepClock,
         "#frozen after the data", 50.0, FtpTimeoutErr, true, false, nullptr},
        // Without a size to hold it to, a file whose end the server never
        // confirmed does not count.
        {"frozen after the data, no size, stop", R"("freeze": "RETR", "size": false)", kTransferBinary, true,
         Then::kStop, "#frozen after the data", 0, FtpUserErr, false, false, nullptr},
    };
    std::string summary;
    for (const auto& row : rows) summary += RunDownloadRow(row) + "\n";
    std::printf("%s", summary.c_str());
}

// --- a control reply that never comes ------------------------------------------

TEST(FaultServer, AFrozenControlConnectionEndsByStopOrTimeOut) {
    REQUIRE_SCRIPTED();
    struct Row {
        const char* name;
        Then then;
        BrimfileError result;
    } rows[] = {
        {"stop", Then::kStop, FtpUserErr},
        {"reply time-out", Then::kStepClock, FtpTimeoutErr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto server = FaultServer(R"("freeze": "NOOP")");
        ASSERT_TRUE(server);
        CFtpClient client;
        SteppingClock clock;
        client.SetClock(&clock);
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*server));
        bool triggered = false;
        Clock::time_point stopAt{};
        window.fOnPoll = [&] {
            if (triggered || !Received(*server, "NOOP")) return;
            triggered = true;
            if (row.then == Then::kStop) {
                stopAt = Clock::now();
                client.AbortTransmission();
            } else {
                clock.Step(50.0);
            }
        };
        EXPECT_EQ(window.Run(cmd::NOOP{}), row.result);
        EXPECT_TRUE(triggered);
        if (row.then == Then::kStop) {
            const auto took = Clock::now() - stopAt;
            EXPECT_LT(took, kStopLimit) << "the stop took longer than a hang guard allows";
            std::printf("%-44s stop: %lld ms\n", "silent reply to NOOP, stop",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        }
        // The reply that may still come would answer the wrong command: the
        // connection is closed.
        EXPECT_EQ(window.Run(cmd::PWD{}), FtpClosedErr);
    }
}

// --- folders without end -----------------------------------------------------

TEST(FaultServer, WalksOfFoldersWithoutEndStopAtTheDepthLimit) {
    REQUIRE_SCRIPTED();
    enum class Walk { kSize, kDownload, kFind, kPermissions };
    struct Row {
        const char* name;
        Walk walk;
        bool stop;   // the server freezes 20 levels down and the walk is stopped there
        BrimfileError result;
    } rows[] = {
        {"size", Walk::kSize, false, FtpDirDepthErr},
        {"download", Walk::kDownload, false, FtpDirDepthErr},
        {"find", Walk::kFind, false, FtpDirDepthErr},
        {"permissions", Walk::kPermissions, false, FtpDirDepthErr},
        {"download, stopped", Walk::kDownload, true, FtpUserErr},
    };
    constexpr int kFreezeDepth = 20;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto server = FaultServer(row.stop ? R"("nested": true, "freeze_depth": 20)" : R"("nested": true)");
        ASSERT_TRUE(server);
        CFtpClient client;
        client.fPassive = true;
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*server));
        auto deeper = Entries(window, client, {"deeper"});
        ASSERT_EQ(deeper.size(), 1u);
        bool stopped = false;
        Clock::time_point stopAt{};
        window.fOnPoll = [&] {
            if (row.stop && !stopped && Received(*server, "#frozen at depth 20")) {
                stopped = true;
                stopAt = Clock::now();
                client.AbortTransmission();
            }
        };
        BrimfileError result = EngineWindow::kNotStarted;
        switch (row.walk) {
        case Walk::kSize: result = window.Run(cmd::SIZE{"deeper"}); break;
        case Walk::kDownload: result = window.Run(DownloadCommand(server->Scratch(), deeper)); break;
        case Walk::kFind: result = window.Run(cmd::FIND{"nothing-matches", "/", "Y"}); break;
        case Walk::kPermissions: result = window.Run(cmd::PERM{"deeper", "755", "Y"}); break;
        }
        EXPECT_EQ(result, row.result) << client.ErrorName().c_str();
        EXPECT_EQ(stopped, row.stop);
        if (stopped) {
            const auto took = Clock::now() - stopAt;
            EXPECT_LT(took, kStopLimit) << "the stop took longer than a hang guard allows";
            std::printf("walk, listing frozen 20 levels down, %-19s stop: %lld ms\n", row.name,
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        }
        // The walk went down to the limit (or to where it was stopped) and
        // no further, and nothing was made here.
        std::vector<std::string> commands = server->ReceivedCommands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "CWD deeper"),
                  row.stop ? kFreezeDepth : CFtpClient::kMaxFolderDepth);
        std::vector<std::string> left = FolderContents(server->Scratch());
        EXPECT_TRUE(left.empty()) << "left on disk: " << Joined(left);
        // In step with the server; after the stop in a silent wait the
        // connection is closed.
        EXPECT_EQ(window.Run(cmd::PWD{}), row.stop ? FtpClosedErr : FtpNoErr);
    }
}

// --- FIFOs ---------------------------------------------------------------------

// Opens the other end of a FIFO that a hung engine may wait on, once the
// hang guard has passed, so that the test can end and fail.
class FifoRelease {
public:
    FifoRelease(std::string path, int flags) : fPath(std::move(path)), fFlags(flags), fStart(Clock::now()) {}
    ~FifoRelease() {
        if (fFd >= 0) ::close(fFd);
    }
    void Poll() {
        if (fFd >= 0 || Clock::now() - fStart < kStopLimit) return;
        fFd = ::open(fPath.c_str(), fFlags | O_NONBLOCK | O_CLOEXEC);
        ADD_FAILURE() << "the engine was still busy with the FIFO " << fPath << " after " << kStopLimit.count() << " s";
    }

private:
    std::string fPath;
    int fFlags;
    Clock::time_point fStart;
    int fFd = -1;
};

TEST(FaultServer, FifosAreRefusedWithoutWaiting) {
    REQUIRE_SCRIPTED();
    auto server = FaultServer("");
    ASSERT_TRUE(server);
    const std::string fifo = server->Scratch() + "/pipe";
    const std::string link = server->Scratch() + "/link-to-pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);

    struct Row {
        const char* name;
        std::string path;
    } uploads[] = {{"a FIFO", fifo}, {"a link to a FIFO", link}};
    for (const auto& row : uploads) {
        SCOPED_TRACE(std::string("upload of ") + row.name);
        CFtpClient client;
        client.fPassive = true;
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*server));
        FifoRelease release(fifo, O_WRONLY);
        window.fOnPoll = [&] { release.Poll(); };
        EXPECT_EQ(window.Run(UploadCommand({row.path})), FtpFileReadErr);
        ASSERT_EQ(window.CountOf(FtpFileReadErr), 1u);
        EXPECT_FALSE(Contains(server->ReceivedCommands(), "STOR pipe"));
        EXPECT_FALSE(Contains(server->ReceivedCommands(), "STOR link-to-pipe"));
    }

    // A download onto a FIFO of the same name, answered with "replace".
    WriteLocalFile(server->Root() + "/pipe", "remote content");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    FifoRelease release(fifo, O_RDONLY);
    window.fOnPoll = [&] { release.Poll(); };
    window.fAnswer = [](const Question& q) { return q.code == FtpFileExistErr ? kBtnOK : kBtnCancel; };
    EXPECT_EQ(window.Run(DownloadCommand(server->Scratch(), Entries(window, client, {"pipe"}))), FtpFileCreateErr);
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}   // namespace

}   // namespace brimfile

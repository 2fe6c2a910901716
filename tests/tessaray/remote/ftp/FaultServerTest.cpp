// An FTP site against a server that fails on purpose (fault_ftpd.py), one
// table row per fault: what the operation ends with, what is left in the
// local folder, and, where the row stops the operation, how long the stop
// took. Downloads run the transfer pass of a one-file plan on a worker, as
// the site runs them; a stop is the row's kill (deallocateHandle) on this
// thread once the server's log shows the row's moment. Time-outs are a
// fraction of a second here, so no row waits long.
#include "ConnectionTestSupport.h"
#include "support/FolderState.h"
#include "support/StoppableRun.h"

#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/operations/TYFileTransfer.h"
#include "platform/core/Sleeper.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace ftpconntest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using enum codes::TYOpCode;

constexpr std::size_t kFileSize = 1000000;
// How long a stop may take before the row counts the operation as hung:
// far beyond the waits' slices of 0.2 s.
constexpr std::chrono::seconds kStopLimit{30};
// The network time-out of the rows that wait for one.
constexpr double kShortTimeout = 0.5;

// Multiplying by 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern, so
// with seed 1 index 0 gives 1 and index 256 gives 2. Data written at a wrong offset therefore
// differs from the original, and different seeds tell files apart.
std::string Bytes(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xFF);
    return s;
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the function returns.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

using testsupport::FolderState;
using testsupport::Milliseconds;

class FtpFaultServer : public FtpConnectionFixture {
protected:
    // Pauses (between reloads of a failing listing) pass at once.
    platform::RecordingSleeper sleeper;
    // Refers to the sleeper declared just above. Members are built in the order of declaration and
    // destroyed in reverse, so this one must stay second.
    platform::ScopedSleeper scopedSleeper{sleeper};
    std::string local;   // the download folder
    Ref<TYFileRep> localFolder;
    std::string summary;

    void SetUp() override {
        FtpConnectionFixture::SetUp();
        // The process id keeps test programs that run at the same time out of each other's folder.
        // Whatever an earlier process with the same id left there is removed before use.
        local = (fs::temp_directory_path() / ("ty-ftp-faults-" + std::to_string(::getpid()))).string();
        fs::remove_all(local);
        fs::create_directories(local);
        localFolder = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, local, nullptr);
        // Cleared here as well as at the end, so every test begins with the default time-out
        // whatever was stored before.
        platform::UserDefaults::standard().remove("TYNetworkTimeout");
    }
    // Clearing the setting here also covers a row that ended early on a failed assertion, before
    // its own clean-up. The base fixture is torn down before the download folder is deleted.
    void TearDown() override {
        platform::UserDefaults::standard().remove("TYNetworkTimeout");
        FtpConnectionFixture::TearDown();
        fs::remove_all(local);
        if (!summary.empty()) std::printf("%s", summary.c_str());
    }

    static std::unique_ptr<FtpTestServer> FaultServer(const std::string& keys) {
        std::string error;
        auto server = FtpTestServer::StartScripted(keys, &error, "fault_ftpd.py");
        // Only an expectation, so a server that did not start still comes back as a null pointer,
        // and every caller has to check it before use.
        EXPECT_TRUE(server) << error;
        return server;
    }
    // Matches a whole log line. Besides the commands, the log holds marks of the server's own,
    // such as "#stalled", and the tests use them to learn how far the server has got.
    static bool Received(const FtpTestServer& server, const std::string& line) {
        const auto lines = server.ReceivedCommands();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Looks for a part of a line, which suits checks that a command was never sent, whatever its
    // argument would have been.
    static bool ReceivedContaining(const FtpTestServer& server, const std::string& part) {
        for (const auto& line : server.ReceivedCommands())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    // A logged-in site on the server with its home listed.
    Ref<TYFTPFileSystemRep> OpenSite(const FtpTestServer& server) {
        auto site = openSite(server);
        // Listing the home gives the tests entries to work on, and it also has the site settle its
        // listing command before the operation under test starts.
        List(site, site->homeDirectoryRep());
        return site;
    }
    void List(const Ref<TYFTPFileSystemRep>& site, const Ref<TYFileRep>& folder) {
        auto op = NewOp(site);
        op->srcRep(folder);
        op->srcDir(folder->fullPath());
        Ref<platform::Object> out;
        ASSERT_EQ(op->runCommand(ListFolder, &out), TYRetCode::Done) << op->errorString();
        // The connection is released before parsing, so the operation under test finds it free in
        // the pool.
        op->releaseHandle();
        std::string error;
        ASSERT_EQ(std::dynamic_pointer_cast<TYFTPFileRep>(folder)->parseData(platform::unbox(out), ListFolder, site,
                                                                             folder->fullPath(), 1, &error),
                  1)
            << error;
    }
    Ref<TYFTPOperation> NewOp(const Ref<TYFTPFileSystemRep>& site) {
        auto op = platform::make<TYFTPOperation>();
        op->connectionObject(site);
        operations.push_back(op);
        return op;
    }

    // Without a stop, stopTook stays zero, so the comparisons with kStopLimit hold by themselves
    // in rows that simply run to their end.
    struct Outcome {
        TYRetCode result = TYRetCode::NoResult;
        std::string error;
        bool stopped = false;
        Clock::duration stopTook{};
    };
    // Runs the op on a worker; when `stopWhen` is given, stops it on this
    // thread as soon as that holds.
    Outcome RunOp(const Ref<TYFTPOperation>& op, TYOpCode code, const std::function<bool()>& stopWhen = {}) {
        Outcome outcome;
        op->op(code);
        // The op runs on the worker while this thread watches the condition and issues the kill.
        // The lambdas write to outcome by reference, and the fields are read only after this call
        // has returned.
        const auto run = testsupport::RunStoppable(
            [&] {
                Ref<platform::Object> out;
                outcome.result = op->runCommand(code, &out);
            },
            stopWhen, [&] { op->deallocateHandle(); },
            [&] {
                for (auto& handle : handles) handle->closeFile();
                // The op's own handle is closed too, because it need not be among the handles that
                // the fixture keeps.
                if (auto h = op->targetHandle()) h->closeFile();
            },
            kStopLimit);
        outcome.stopped = run.stopped;
        outcome.stopTook = run.stopTook;
        outcome.error = op->errorString();
        op->releaseHandle();
        return outcome;
    }

    // The download of the home's entry into the local folder: a one-file
    // plan (continuing the local file when `resume`) and the transfer pass.
    Outcome Download(const Ref<TYFTPFileSystemRep>& site, const Ref<TYFileRep>& rep, bool resume,
                     const std::function<bool()>& stopWhen = {}) {
        auto op = NewOp(site);
        op->srcRep(rep);
        op->targetRep(localFolder);
        auto node = TYFileTransfer::newWithRep(rep);
        // The flag on the plan's node and the op code have to agree: 1 goes with RemoteToLocal2
        // and 0 with RemoteToLocal, as the call at the end chooses.
        node->resumeTransfer(resume ? 1 : 0);
        op->transferObjects({node});
        return RunOp(op, resume ? RemoteToLocal2 : RemoteToLocal, stopWhen);
    }

    // The connection pool still gives a connection whose replies answer its commands.
    void ExpectInStep(const Ref<TYFTPFileSystemRep>& site) {
        auto op = NewOp(site);
        ASSERT_EQ(op->allocateHandle(), TYRetCode::Done) << op->errorString();
        // A result of 2 is only the first digit of the reply. If a 226 of an earlier transfer were
        // still unread, this command would receive it and also give 2, so the text is checked for
        // 257, the reply that belongs to PWD.
        EXPECT_EQ(op->command("PWD"), 2);
        EXPECT_NE(std::string(op->reply_string()).find("257"), std::string::npos) << op->reply_string();
        op->releaseHandle();
    }
};

// --- downloads of a 1,000,000-byte file -------------------------------------------------------------

enum class Then { kRun, kStop, kTimeOut };
// Both partial kinds hold the first 300,000 bytes of the file. They differ only in date: kPartial
// carries the remote file's own date and kStalePartial one that is an hour later.
enum class Before { kNothing, kOldFile, kPartial, kStalePartial };

// The rows fill this struct by position, so a new field has to go into every row at the same
// place.
struct DownloadRow {
    const char* name;
    const char* keys;   // the server's faults
    bool text;          // the site transfers text
    bool unlisted;      // the listing told no size
    Before before;      // what the local folder holds first
    bool resume;        // the plan continues the local file (the user's Resume)
    Then then;
    const char* when;   // the log line that starts the stop or the time-out
    TYRetCode result;
    const char* left;   // the folder afterwards ("whole": big.bin as on the server)
    // This is compared with whole log lines, while the next field is searched for inside them, so
    // it can be the command without its argument here only if it was sent that way.
    const char* mustReceive;
    const char* mustNotReceive;
};

TEST_F(FtpFaultServer, DownloadsNeverLeaveAWrongFileUnderTheRealName) {
    REQUIRE_SCRIPTED();
    const std::string content = Bytes(kFileSize, 1);
    // Another seed and a length of 4000 make the earlier file easy to tell from the start of the
    // new one, by size as well as by content.
    const std::string old = Bytes(4000, 9);
    // A cut binary transfer leaves its bytes under .typart when a full size is known to compare
    // with; without one, or in text mode, nothing is kept. Resumed rows add up: 300000 present
    // plus 300000 sent before the cut gives 600000, and 300000 plus 65536 before a stall gives
    // 365536.
    const DownloadRow rows[] = {
        {"no fault", "", false, false, Before::kNothing, false, Then::kRun, nullptr, TYRetCode::Done, "whole", nullptr,
         nullptr},
        // The data connection closes early and the server says 426: what
        // arrived stays as a partial file that the site can continue.
        {"426 early, size in 150", R"("short": 300000, "final": "426", "announce": true, "size": false)", false, true,
         Before::kNothing, false, Then::kRun, nullptr, TYRetCode::Failed, "big.bin.typart (300000)", nullptr, nullptr},
        {"426 early, size from SIZE", R"("short": 300000, "final": "426")", false, true, Before::kNothing, false,
         Then::kRun, nullptr, TYRetCode::Failed, "big.bin.typart (300000)", nullptr, nullptr},
        {"426 early, size from the listing", R"("short": 300000, "final": "426", "size": false)", false, false,
         Before::kNothing, false, Then::kRun, nullptr, TYRetCode::Failed, "big.bin.typart (300000)", nullptr, nullptr},
        {"426 early, no size anywhere", R"("short": 300000, "final": "426", "size": false)", false, true,
         Before::kNothing, false, Then::kRun, nullptr, TYRetCode::Failed, "nothing", nullptr, nullptr},
        // The data connection closes early and the server says 226 all the same.
        {"lying 226, size in 150", R"("short": 300000, "announce": true, "size": false)", false, true, Before::kNothing,
         false, Then::kRun, nullptr, TYRetCode::Failed, "big.bin.typart (300000)", nullptr, nullptr},
        {"lying 226, size from SIZE", R"("short": 300000)", false, true, Before::kNothing, false, Then::kRun, nullptr,
         TYRetCode::Failed, "big.bin.typart (300000)", nullptr, nullptr},
        {"lying 226, size from the listing", R"("short": 300000, "size": false)", false, false, Before::kNothing, false,
         Then::kRun, nullptr, TYRetCode::Failed, "big.bin.typart (300000)", nullptr, nullptr},
        {"lying 226, text, size from the listing", R"("short": 300000, "size": false)", true, false, Before::kNothing,
         false, Then::kRun, nullptr, TYRetCode::Failed, "nothing", nullptr, nullptr},
        // More bytes than the file holds: the transfer is stopped, nothing kept.
        {"extra bytes, size in 150", R"("extra": 1000, "announce": true, "size": false)", false, true, Before::kNothing,
         false, Then::kRun, nullptr, TYRetCode::Failed, "nothing", "ABOR", nullptr},
        {"extra bytes, size from SIZE", R"("extra": 1000)", false, true, Before::kNothing, false, Then::kRun, nullptr,
         TYRetCode::Failed, "nothing", "ABOR", nullptr},
        {"extra bytes, size from the listing", R"("extra": 1000, "size": false)", false, false, Before::kNothing, false,
         Then::kRun, nullptr, TYRetCode::Failed, "nothing", "ABOR", nullptr},
        {"50 MB extra, size in 150", R"("extra": 50000000, "announce": true)", false, true, Before::kNothing, false,
         Then::kRun, nullptr, TYRetCode::Failed, "nothing", "ABOR", nullptr},
        // An earlier file of that name is what stays under the name.
        {"426 early over an earlier file", R"("short": 300000, "final": "426")", false, false, Before::kOldFile, false,
         Then::kRun, nullptr, TYRetCode::Failed, "big.bin (4000), big.bin.typart (300000)", nullptr, nullptr},
        {"lying 226 over an earlier file, text", R"("short": 300000, "size": false)", true, false, Before::kOldFile,
         false, Then::kRun, nullptr, TYRetCode::Failed, "big.bin (4000)", nullptr, nullptr},
        // Stops and time-outs.
        {"data stall, stop", R"("stall": 65536)", false, false, Before::kNothing, false, Then::kStop, "#stalled",
         TYRetCode::Cancelled, "big.bin.typart (65536)", nullptr, nullptr},
        {"data stall, time-out", R"("stall": 65536)", false, false, Before::kNothing, false, Then::kTimeOut, nullptr,
         TYRetCode::Failed, "big.bin.typart (65536)", nullptr, nullptr},
        {"data stall over an earlier file, stop", R"("stall": 65536)", false, false, Before::kOldFile, false,
         Then::kStop, "#stalled", TYRetCode::Cancelled, "big.bin (4000), big.bin.typart (65536)", nullptr, nullptr},
        {"frozen after the data, stop", R"("freeze": "RETR")", false, false, Before::kNothing, false, Then::kStop,
         "#frozen after the data", TYRetCode::Cancelled, "nothing", nullptr, nullptr},
        {"frozen after the data, reply time-out", R"("freeze": "RETR")", false, false, Before::kNothing, false,
         Then::kTimeOut, nullptr, TYRetCode::Failed, "nothing", nullptr, nullptr},
        {"silent SIZE, stop", R"("freeze": "SIZE")", false, false, Before::kNothing, false, Then::kStop, "#frozen SIZE",
         TYRetCode::Cancelled, "nothing", nullptr, "RETR big.bin"},
        {"silent SIZE, reply time-out", R"("freeze": "SIZE")", false, false, Before::kNothing, false, Then::kTimeOut,
         nullptr, TYRetCode::Failed, "nothing", nullptr, "RETR big.bin"},
        // Resuming: a kept partial file is continued while the remote file
        // keeps its date; the user's Resume continues the local file.
        {"kept partial, resumed", "", false, false, Before::kPartial, false, Then::kRun, nullptr, TYRetCode::Done,
         "whole", "REST 300000", nullptr},
        {"kept partial of another date, fetched anew", "", false, false, Before::kStalePartial, false, Then::kRun,
         nullptr, TYRetCode::Done, "whole", nullptr, "REST 300000"},
        {"resumed, 426 early again", R"("short": 300000, "final": "426")", false, false, Before::kPartial, true,
         Then::kRun, nullptr, TYRetCode::Failed, "big.bin.typart (600000)", "REST 300000", nullptr},
        {"resumed, data stall, stop", R"("stall": 65536)", false, false, Before::kPartial, true, Then::kStop,
         "#stalled", TYRetCode::Cancelled, "big.bin.typart (365536)", "REST 300000", nullptr},
        {"resumed, extra bytes", R"("extra": 1000)", false, false, Before::kPartial, true, Then::kRun, nullptr,
         TYRetCode::Failed, "nothing", "REST 300000", nullptr},
    };

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with an empty folder, since the state is compared as a whole and a file
        // left by the row before would show up in it.
        fs::remove_all(local);
        fs::create_directories(local);
        auto server = FaultServer(row.keys);
        ASSERT_TRUE(server);
        WriteFile(server->Root() + "/big.bin", content);
        // Set before the site is opened, so it is in force for the whole row, and removed again
        // before the connection is checked at the end of the row.
        if (row.then == Then::kTimeOut)
            platform::UserDefaults::standard().set("TYNetworkTimeout", platform::Value(kShortTimeout));
        auto site = OpenSite(*server);
        site->ftpTransferType(row.text ? TYFTPTransferType::FTPTransferText : TYFTPTransferType::FTPTransferBinary);
        auto rep = site->homeDirectoryRep()->fileWithCSName("big.bin");
        ASSERT_TRUE(rep);
        // The date is needed below, where a partial file is given the remote file's date, so a
        // listing without one has to end the test here.
        ASSERT_TRUE(rep->modifyDate());
        // A size of -1 stands for a listing that told none. The download is then left with the
        // size in the 150 reply or the answer to SIZE, if the row's server gives either.
        if (row.unlisted) rep->fSize(-1);

        const std::string target = local + "/big.bin";
        const std::string partial = target + ".typart";
        if (row.before == Before::kOldFile) WriteFile(target, old);
        if (row.before == Before::kPartial || row.before == Before::kStalePartial) {
            // When the user resumes, the bytes lie under the real name. When the site is to find
            // its own leftover, they lie under the partial name. The same choice is made for the
            // date below.
            WriteFile(row.resume ? target : partial, content.substr(0, 300000));
            // A kept partial file carries the remote file's date.
            const auto seconds =
                static_cast<time_t>(rep->modifyDate()->unixTime()) + (row.before == Before::kStalePartial ? 3600 : 0);
            // Access and modification time are set alike, in whole seconds. For the stale case the
            // time is 3600 seconds later, enough for the partial file to count as that of another
            // version.
            const timespec times[2] = {{seconds, 0}, {seconds, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (row.resume ? target : partial).c_str(), times, 0), 0);
        }

        std::function<bool()> stopWhen;
        if (row.then == Then::kStop) {
            // Once the server has got there, and whatever it sent has arrived.
            std::string awaited;
            // The partial file's part is cut out of the expected state, so "big.bin (4000),
            // big.bin.typart (65536)" gives "big.bin.typart (65536)". In the row frozen after the
            // data the expected end is "nothing", so the full 1,000,000 bytes are awaited instead.
            const std::string left = row.left;
            if (const auto at = left.find("big.bin.typart"); at != std::string::npos)
                awaited = left.substr(at);
            else if (std::string(row.when) == "#frozen after the data")
                awaited = "big.bin.typart (1000000)";
            // The awaited text is captured by value because it belongs to this block and would be
            // gone when the condition is checked. Seeing the mark in the log is not enough, since
            // bytes the server has sent may not be written locally yet and the sizes below would
            // vary.
            stopWhen = [&, awaited] {
                return Received(*server, row.when) && FolderState(local).find(awaited) != std::string::npos;
            };
        }
        const Outcome outcome = Download(site, rep, row.resume, stopWhen);

        EXPECT_EQ(outcome.result, row.result) << outcome.error;
        // A stop row whose operation ended by itself before the moment came would otherwise pass
        // without having tested a stop.
        EXPECT_EQ(outcome.stopped, row.then == Then::kStop);
        EXPECT_LT(outcome.stopTook, kStopLimit);
        const std::string state = FolderState(local);
        if (std::string(row.left) == "whole") {
            EXPECT_EQ(state, "big.bin (1000000)");
            // Compared inside EXPECT_TRUE, so that a mismatch does not print a million bytes.
            EXPECT_TRUE(slurp(target) == content) << "the file differs from the server's";
        } else {
            EXPECT_EQ(state, row.left);
            if (row.before == Before::kOldFile) {
                EXPECT_TRUE(slurp(target) == old) << "the earlier file changed";
            }
            if (fs::exists(partial)) {
                // Size alone would not show bytes from a wrong offset. The partial file is
                // compared with as much of the original as it is long, which is what a later
                // resume depends on.
                EXPECT_TRUE(content.compare(0, fs::file_size(partial), slurp(partial)) == 0)
                    << "the partial file is not the start of the file";
            }
        }
        // A failure has to explain itself, while a stop that the user asked for may end without
        // any text.
        if (row.result != TYRetCode::Done && row.result != TYRetCode::Cancelled) {
            EXPECT_NE(outcome.error, "");
        }
        if (row.mustReceive) {
            // The server may write a late command such as ABOR to its log shortly after the
            // operation has ended here, so the line is waited for and not looked up just once.
            EXPECT_TRUE(testsupport::waitFor([&] { return Received(*server, row.mustReceive); }, row.mustReceive,
                                             std::chrono::seconds(10)));
        }
        if (row.mustNotReceive) {
            EXPECT_FALSE(ReceivedContaining(*server, row.mustNotReceive)) << row.mustNotReceive;
        }
        platform::UserDefaults::standard().remove("TYNetworkTimeout");
        // A stop or an abort can leave replies unread on a connection. If such a connection went
        // back to the pool, the next operation would take an old reply for its own.
        ExpectInStep(site);

        char line[300];
        // The length is bounded by the buffer, so an overlong state is cut off in the printed
        // table. The checks above use the full string.
        std::snprintf(line, sizeof line, "FTP  %-44s result %d  left: %-40s stop: %s\n", row.name,
                      static_cast<int>(outcome.result), state.c_str(),
                      outcome.stopped ? Milliseconds(outcome.stopTook).c_str() : "-");
        summary += line;
    }
}

// --- a folder download cut by the server --------------------------------------------------------------

// The server dies (or only the session does) 300,000 bytes into the third
// of five files of a folder: the files that arrived whole stay in the new
// local folder, the cut one stays under its partial name, and the rest is
// fetched on a new connection, or named with the reason it could not be.
TEST_F(FtpFaultServer, AFolderDownloadCutByTheServerKeepsWhatArrived) {
    REQUIRE_SCRIPTED();
    const char* names[] = {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin"};
    struct Row {
        const char* name;
        bool sessionOnly;   // the server goes on serving new sessions
        const char* left;
    } rows[] = {
        {"the server dies", false, "a.bin (1000000), b.bin (1000000), c.bin.typart (300000)"},
        {"the session dies", true,
         "a.bin (1000000), b.bin (1000000), c.bin.typart (300000), d.bin (1000000), e.bin (1000000)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(local);
        fs::create_directories(local);
        // The first number picks the file by its place in the transfer and the second the byte at
        // which the server breaks off. Both rows share this cut and differ only in whether new
        // sessions are accepted afterwards.
        auto server = FaultServer(std::string(R"("tree": true, "die_at": [3, 300000])") +
                                  (row.sessionOnly ? R"(, "die_session": true)" : ""));
        ASSERT_TRUE(server);
        fs::create_directories(server->Root() + "/tree");
        std::map<std::string, std::string> contents;
        unsigned seed = 1;
        for (const char* name : names) {
            // Each file gets a seed of its own, so content stored under a neighbour's name after
            // the reconnection would be noticed.
            contents[name] = Bytes(kFileSize, seed++);
            WriteFile(server->Root() + "/tree/" + name, contents[name]);
        }
        auto site = OpenSite(*server);
        auto folder = site->homeDirectoryRep()->fileWithCSName("tree");
        ASSERT_TRUE(folder);
        List(site, folder);

        auto op = NewOp(site);
        op->srcRep(folder);
        op->targetRep(localFolder);
        // The preparing pass leaves its plan in the operation, and the transfer pass below runs
        // that plan, so both must use the same object and come in this order.
        const Outcome prepared = RunOp(op, RemoteToLocalPrepare);
        ASSERT_EQ(prepared.result, TYRetCode::Done) << prepared.error;
        const Outcome outcome = RunOp(op, RemoteToLocal);

        // The result is Failed in both rows, even where four of the five files arrived, because
        // the cut file is not retried within the pass.
        EXPECT_EQ(outcome.result, TYRetCode::Failed) << outcome.error;
        EXPECT_EQ(FolderState(local), "tree (folder)");
        ASSERT_TRUE(fs::is_directory(local + "/tree"));
        EXPECT_EQ(FolderState(local + "/tree"), row.left);
        for (const auto& [name, content] : contents) {
            // Only files under their real names are compared here, and each must be complete. The
            // cut file has just its partial name and is checked after the loop.
            if (fs::exists(local + "/tree/" + name)) {
                EXPECT_TRUE(slurp(local + "/tree/" + name) == content) << name;
            }
        }
        EXPECT_TRUE(slurp(local + "/tree/c.bin.typart") == contents["c.bin"].substr(0, 300000))
            << "the partial file is not the start of the file";

        // Each file not transferred is named once, with its reason.
        const std::string& error = outcome.error;
        // Returns the rest of the line after "Could not transfer" and the name, so a reason is
        // matched against its own file and not against a neighbour's line. A file that is not
        // mentioned gives "(not named)", which contains none of the reasons looked for.
        const auto reasonOf = [&](const std::string& name) {
            const std::string head = "Could not transfer " + name;
            const auto at = error.find(head);
            if (at == std::string::npos) return std::string("(not named)");
            const auto end = error.find('\n', at);
            return error.substr(at + head.size(),
                                end == std::string::npos ? std::string::npos : end - at - head.size());
        };
        EXPECT_NE(reasonOf("c.bin").find("closed connection"), std::string::npos) << error;
        for (const char* name : {"d.bin", "e.bin"}) {
            // With only the session gone, the remaining two files arrive over a new connection and
            // must not be mentioned. With the server gone, each of them carries the refusal of
            // that new connection.
            if (row.sessionOnly) {
                EXPECT_EQ(error.find(name), std::string::npos) << error;
            } else {
                EXPECT_NE(reasonOf(name).find("Connection refused"), std::string::npos) << name << ": " << error;
            }
        }
        for (const char* name : {"a.bin", "b.bin"}) EXPECT_EQ(error.find(name), std::string::npos) << error;

        if (row.sessionOnly) {
            // The cut file is continued where it stopped by a later download of it.
            ExpectInStep(site);
            auto cut = folder->fileWithCSName("c.bin");
            ASSERT_TRUE(cut);
            auto into = NewOp(site);
            into->srcRep(cut);
            // The target is the folder that holds the partial file, so the download finds it
            // beside the name it is about to write.
            into->targetRep(TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, local + "/tree", nullptr));
            into->transferObjects({TYFileTransfer::newWithRep(cut)});
            // This is the ordinary download and not the user's resume. It picks up the partial
            // file by itself and sends REST with its size, and the partial name is gone once the
            // file is complete.
            const Outcome again = RunOp(into, RemoteToLocal);
            EXPECT_EQ(again.result, TYRetCode::Done) << again.error;
            EXPECT_TRUE(slurp(local + "/tree/c.bin") == contents["c.bin"]);
            EXPECT_TRUE(Received(*server, "REST 300000"));
            EXPECT_FALSE(fs::exists(local + "/tree/c.bin.typart"));
        }
        summary += "FTP  folder download, " + std::string(row.name) + ": result " +
                   std::to_string(static_cast<int>(outcome.result)) + "  left: " + FolderState(local + "/tree") + "\n";
    }
}

// --- folders without end -----------------------------------------------------------------------------

std::size_t Listings(const FtpTestServer& server) {
    // Counts log lines that begin with LIST, whatever options or path follow, so each folder
    // listed adds one.
    std::size_t n = 0;
    for (const auto& line : server.ReceivedCommands())
        if (line.rfind("LIST", 0) == 0) ++n;
    return n;
}

TEST_F(FtpFaultServer, WalksOfFoldersWithoutEndStopAtTheDepthLimitOrWhenStopped) {
    REQUIRE_SCRIPTED();
    // Each kind is an operation that goes down a tree by itself, so the depth limit has to hold in
    // all of them and not in one shared place only.
    enum class Walk { kSize, kDownload, kDelete, kPermissions, kCopy };
    struct Row {
        const char* name;
        Walk walk;
        bool stop;   // the server freezes 20 levels down and the walk is stopped there
        TYRetCode result;
    } rows[] = {
        {"size", Walk::kSize, false, TYRetCode::Failed},
        {"download", Walk::kDownload, false, TYRetCode::Failed},
        {"delete", Walk::kDelete, false, TYRetCode::Failed},
        {"permissions", Walk::kPermissions, false, TYRetCode::Failed},
        {"copy to another server", Walk::kCopy, false, TYRetCode::Failed},
        {"download, stopped", Walk::kDownload, true, TYRetCode::Cancelled},
        {"delete, stopped", Walk::kDelete, true, TYRetCode::Cancelled},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto server = FaultServer(row.stop ? R"("nested": true, "freeze_depth": 20)" : R"("nested": true)");
        ASSERT_TRUE(server);
        auto site = OpenSite(*server);
        auto home = site->homeDirectoryRep();
        auto deeper = home->fileWithCSName("deeper");
        ASSERT_TRUE(deeper);
        // Opening the site has already listed the home, so that count is taken now and subtracted
        // later to leave the walk's own listings.
        const std::size_t listedBefore = Listings(*server);

        std::unique_ptr<FtpTestServer> target;
        Ref<TYFTPFileSystemRep> targetSite;
        auto op = NewOp(site);
        op->srcRep(deeper);
        op->srcDir(home->fullPath());
        TYOpCode code = Size;
        switch (row.walk) {
        case Walk::kSize: code = Size; break;
        case Walk::kDownload:
            // The preparing pass is enough here, as it is the part that walks the remote tree to
            // make the plan. No transfer pass follows.
            code = RemoteToLocalPrepare;
            op->targetRep(localFolder);
            break;
        case Walk::kDelete: code = Delete; break;
        case Walk::kPermissions:
            code = SetPermissions;
            // The flag makes the change go down into subfolders; without it there would be no walk
            // to limit. The mask 0777 covers all nine permission bits.
            op->recursiveFlag(1);
            op->perms(0755);
            op->changedFlag(0777);
            break;
        case Walk::kCopy: {
            target = brimfile::Scripted("");
            ASSERT_TRUE(target);
            // A file, so that the server's listing style can be recognised.
            WriteFile(target->Root() + "/listed.txt", "x");
            targetSite = OpenSite(*target);
            // The copy belongs to the receiving site, so the operation made above for the source
            // site is replaced. The source entry still belongs to the first site, and the walk
            // therefore shows up in the first server's log.
            op = NewOp(targetSite);
            op->srcRep(deeper);
            op->srcFileReps({deeper});
            op->srcDir(home->fullPath());
            op->targetRep(targetSite->homeDirectoryRep());
            op->targetDir(targetSite->homeDirectoryRep()->fullPath());
            code = Copy;
            break;
        }
        }
        std::function<bool()> stopWhen;
        // The mark is written when the server falls silent 20 levels down, so the stop meets a
        // walk that is waiting for an answer and not one between two commands.
        if (row.stop) stopWhen = [&] { return Received(*server, "#frozen at depth 20"); };
        const Outcome outcome = RunOp(op, code, stopWhen);

        EXPECT_EQ(outcome.result, row.result) << outcome.error;
        EXPECT_LT(outcome.stopTook, kStopLimit);
        const std::size_t levels = Listings(*server) - listedBefore;
        if (row.stop) {
            // No more listings than the freeze depth may appear. A higher count would mean that
            // the walk went on after the stop.
            EXPECT_LE(levels, 20u);
        } else {
            EXPECT_NE(outcome.error.find("more than 256 folders deep"), std::string::npos) << outcome.error;
            // Every level down to the limit was listed (the download lists
            // the folder above its source first), none below it.
            EXPECT_GE(levels, 256u);
            EXPECT_LE(levels, 257u);
        }
        // Holds for the delete rows above all: a walk that ends at the limit or by a stop must not
        // have begun to remove folders, or a tree would be left half deleted.
        EXPECT_FALSE(ReceivedContaining(*server, "RMD")) << "a folder was removed";
        // The download walks only make plans here, so ending one early must not leave folders
        // behind on the local disk.
        EXPECT_EQ(FolderState(local), "nothing");

        char line[300];
        std::snprintf(line, sizeof line, "FTP  walk: %-34s result %d  levels listed: %-4zu stop: %s\n", row.name,
                      static_cast<int>(outcome.result), levels,
                      outcome.stopped ? Milliseconds(outcome.stopTook).c_str() : "-");
        summary += line;
    }
}

// --- FIFOs ---------------------------------------------------------------------------------------------

// Opens the other end of a FIFO that a hung operation may wait on, once the
// hang guard has passed, so that the test can end and fail.
class FifoRelease {
public:
    // The flags name the end that the operation is not using: writing when the operation would
    // read from the FIFO, reading when it would write to it.
    FifoRelease(std::string path, int flags) : path_(std::move(path)) {
        thread_ = std::thread([this, flags] {
            std::unique_lock lock(mutex_);
            // The wait returns true as soon as the destructor has set the flag, and the thread
            // then ends without touching the FIFO. Only after the full 30 seconds does it report a
            // failure and open the other end.
            if (wake_.wait_for(lock, kStopLimit, [this] { return done_; })) return;
            ADD_FAILURE() << "still busy with the FIFO " << path_ << " after " << kStopLimit.count() << " s";
            // Non-blocking, so this thread cannot get stuck on the FIFO itself. Once both ends are
            // open, an operation blocked in its own open can go on and end.
            fd_ = ::open(path_.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
        });
    }
    ~FifoRelease() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so the waiting thread cannot check the flag, miss the wake-up
            // and then sleep for the whole limit.
            done_ = true;
        }
        wake_.notify_all();
        // The join comes before the descriptor is looked at, since the thread may still be storing
        // it. The descriptor stays open until here, so a released operation keeps its other end
        // while it finishes.
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }

private:
    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    int fd_ = -1;
    std::thread thread_;
};

TEST_F(FtpFaultServer, FifosAreRefusedWithoutWaiting) {
    REQUIRE_SCRIPTED();
    auto server = FaultServer("");
    ASSERT_TRUE(server);
    WriteFile(server->Root() + "/pipe", "remote content");
    auto site = OpenSite(*server);
    const std::string fifo = local + "/pipe";
    const std::string link = local + "/link-to-pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);

    // The link is tried as well because opening it leads to the same FIFO. A check that looks only
    // at the link itself would let it through and then wait.
    for (const std::string& path : {fifo, link}) {
        SCOPED_TRACE("upload of " + path);
        // Created before the operation starts and destroyed at the end of the loop body, so the
        // guard covers the whole run.
        FifoRelease release(fifo, O_WRONLY);
        auto op = NewOp(site);
        // The entry claims to be a plain file, so the refusal has to come from looking at the disk
        // and not from the kind recorded in the entry.
        auto rep = TYFileRep::newWithType<TYLocalFileRep>(TYFileType::PlainFile, path, nullptr);
        op->srcRep(rep);
        op->targetRep(site->homeDirectoryRep());
        op->transferObjects({TYFileTransfer::newWithRep(rep)});
        const Outcome outcome = RunOp(op, LocalToRemote);
        EXPECT_EQ(outcome.result, TYRetCode::Failed);
        EXPECT_NE(outcome.error.find("is not a regular file"), std::string::npos) << outcome.error;
        // The log is shared by both uploads, so this also confirms that the earlier one sent no
        // STOR. The refusal comes before the server hears of a new file.
        EXPECT_FALSE(ReceivedContaining(*server, "STOR"));
        summary += "FTP  upload of a " + std::string(path == fifo ? "FIFO" : "link to a FIFO") + ": result " +
                   std::to_string(static_cast<int>(outcome.result)) + "\n";
    }

    // A download onto a FIFO of the same name.
    ::unlink(link.c_str());
    // Opens the reading end this time, because a download onto the FIFO would be waiting to write.
    FifoRelease release(fifo, O_RDONLY);
    const Outcome outcome = Download(site, site->homeDirectoryRep()->fileWithCSName("pipe"), false);
    EXPECT_EQ(outcome.result, TYRetCode::Failed);
    EXPECT_EQ(FolderState(local), "pipe (FIFO)");
    // The refusal comes before the transfer is asked for, so no data is on its way when the
    // operation ends.
    EXPECT_FALSE(ReceivedContaining(*server, "RETR"));
    summary += "FTP  download onto a FIFO: result " + std::to_string(static_cast<int>(outcome.result)) +
               "  left: " + FolderState(local) + "\n";
}

// --- links and names ---------------------------------------------------------------------------------

TEST_F(FtpFaultServer, DownloadsNeitherReplaceALocalLinkByAFolderNorWriteThroughOne) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    fs::create_directories(server->Root() + "/docs");
    WriteFile(server->Root() + "/docs/a.txt", "docs a");
    fs::create_directories(server->Root() + "/tree/sub");
    WriteFile(server->Root() + "/tree/sub/b.txt", "tree b");
    auto site = OpenSite(*server);
    auto home = site->homeDirectoryRep();

    // Somewhere else on the local disk, reached through links in the download folder.
    const std::string elsewhere =
        (fs::path(local).parent_path() / ("ty-ftp-elsewhere-" + std::to_string(::getpid()))).string();
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    // The name of the remote folder "docs" is taken locally by a link to the other folder. For
    // "tree" the link sits one level lower, where only "sub" would lead outside.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (local + "/docs").c_str()), 0);
    fs::create_directories(local + "/tree");
    ASSERT_EQ(::symlink(elsewhere.c_str(), (local + "/tree/sub").c_str()), 0);

    struct Row {
        const char* name;
        const char* folder;
        bool resume;   // the folder is continued rather than replaced
    } rows[] = {
        {"a folder onto a link", "docs", false},
        {"into a folder holding a link", "tree", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto folder = home->fileWithCSName(row.folder);
        ASSERT_TRUE(folder);
        List(site, folder);
        // The inner folder is listed too, so that the entry for b.txt, the file that would go
        // through the link, exists before the plan is made.
        if (std::string(row.folder) == "tree") List(site, folder->fileWithCSName("sub"));
        auto op = NewOp(site);
        op->srcRep(folder);
        op->targetRep(localFolder);
        // The plan the preparing walk makes.
        const Outcome prepared = RunOp(op, RemoteToLocalPrepare);
        ASSERT_EQ(prepared.result, TYRetCode::Done) << prepared.error;
        // The preparing walk cannot know the user's choice between replacing and continuing, so it
        // is put on the plan's nodes between the two passes. The op code below follows the same
        // choice.
        for (const auto& node : op->transferObjects()) node->resumeTransfer(row.resume ? 1 : 0);
        const Outcome outcome = RunOp(op, row.resume ? RemoteToLocal2 : RemoteToLocal);
        EXPECT_EQ(outcome.result, TYRetCode::Failed);
        EXPECT_NE(outcome.error.find("is a symbolic link"), std::string::npos) << outcome.error;
        // The links must still be links: neither replaced by real folders nor removed to make
        // room. Both are checked after each row, though a row is aimed at only one of them.
        EXPECT_TRUE(fs::is_symlink(local + "/docs"));
        EXPECT_TRUE(fs::is_symlink(local + "/tree/sub"));
        // The decisive check, since a file written to local/tree/sub would in fact land in this
        // folder.
        EXPECT_EQ(FolderState(elsewhere), "nothing") << "written through a link";
        summary += "FTP  " + std::string(row.name) + ": result " + std::to_string(static_cast<int>(outcome.result)) +
                   "  left: " + FolderState(local) + "\n";
    }
    // Removed by hand, since it lies outside the download folder. The fixture's own clean-up
    // deletes the links but does not follow them.
    fs::remove_all(elsewhere);
}

// A downloaded link takes the place of nothing: what the user agreed to
// replace was set aside before the pass; whatever else is at its name (a
// FIFO, never set aside; a folder of a download that is continued) stays.
TEST_F(FtpFaultServer, DownloadedLinksNeverRemoveWhatIsInTheirPlace) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    fs::create_directories(server->Root() + "/d");
    WriteFile(server->Root() + "/d/f.txt", "f");
    fs::create_symlink("f.txt", server->Root() + "/d/inner");
    fs::create_symlink("d/f.txt", server->Root() + "/ln");
    auto site = OpenSite(*server);
    auto home = site->homeDirectoryRep();
    List(site, home->fileWithCSName("d"));

    ASSERT_EQ(::mkfifo((local + "/ln").c_str(), 0600), 0);
    // A real folder with a file in it stands where the remote folder "d" has a link of the same
    // name. Taking its place would mean deleting the user's file.
    fs::create_directories(local + "/d/inner");
    WriteFile(local + "/d/inner/keep.txt", "kept");

    struct Row {
        const char* name;
        const char* item;     // what is downloaded
        const char* placed;   // what the link would replace
        bool resume;
    } rows[] = {
        {"a link onto a FIFO", "ln", "ln", false},
        {"a link of a continued folder onto a folder", "d", "d/inner", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto rep = home->fileWithCSName(row.item);
        ASSERT_TRUE(rep);
        auto op = NewOp(site);
        op->srcRep(rep);
        op->targetRep(localFolder);
        // The plan is built by hand, without a preparing pass. Nodes marked DropLink are to be
        // made as links, while unmarked ones such as f.txt are downloaded as files.
        auto node = TYFileTransfer::newWithRep(rep);
        if (rep->isDirectory()) {
            // One level is enough for this tree. The children come from the listing of "d" done
            // earlier; without it the loop would find nothing and the link would never be tried.
            for (const auto& child : rep->fileArray()) {
                auto inner = TYFileTransfer::newWithRep(child);
                if (child->isLink()) inner->opNeeded(DropLink);
                node->addTransferObject(inner);
            }
        } else {
            node->opNeeded(DropLink);
        }
        node->resumeTransfer(row.resume ? 1 : 0);
        op->transferObjects({node});
        const Outcome outcome = RunOp(op, row.resume ? RemoteToLocal2 : RemoteToLocal);
        EXPECT_EQ(outcome.result, TYRetCode::Failed);
        // The message must name the full local path that is in the way, for example the one ending
        // in "d/inner", so the user can tell which item blocked the link.
        EXPECT_NE(outcome.error.find(local + "/" + row.placed), std::string::npos) << outcome.error;
    }
    struct stat st {};
    // Uses lstat because stat would follow a link, and a link that had wrongly replaced the FIFO
    // would be described by its target.
    ASSERT_EQ(::lstat((local + "/ln").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(slurp(local + "/d/inner/keep.txt"), "kept");
    // A blocked link does not hold up the rest of its folder: the ordinary file beside it is still
    // downloaded.
    EXPECT_EQ(slurp(local + "/d/f.txt"), "f");
}

TEST_F(FtpFaultServer, NamesAreSentBackAsListedOrTheirEntriesSkipped) {
    REQUIRE_SCRIPTED();
    // "テスト.txt" in Shift-JIS, invalid as UTF-8; a file really named "????".
    const std::string sjis = "\x83\x65\x83\x58\x83\x67.txt";
    const std::string badSJIS = std::string("bad\x80\xFF.txt");
    // The raw string keeps the backslash sequence for the server's JSON reader, which turns it
    // into a real NUL. A file system cannot hold such a name, so it is added as a listing line of
    // its own.
    auto server = FaultServer(R"("lines": ["-rw-r--r--   1 owner    group           5 Jan 01  2020 nul\u0000name"])");
    ASSERT_TRUE(server);
    WriteFile(server->Root() + "/" + sjis, "the Shift-JIS file");
    WriteFile(server->Root() + "/????", "the question marks");
    WriteFile(server->Root() + "/" + badSJIS, "bytes no encoding reads");
    // Sent as it stands, this name would put a CR in the middle of a command, and what follows it
    // could be read as a DELE command for "y".
    WriteFile(server->Root() + "/x\rDELE y", "a name with a CR");
    // This is the name the entry above would get if the CR were merely dropped, so a count of
    // exactly one shows that the entry was skipped and not renamed.
    WriteFile(server->Root() + "/xDELE y", "the name without it");
    // The server's log has each byte of a line as one character.
    const auto logged = [](const std::string& bytes) {
        std::string out;
        for (unsigned char c : bytes) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                // Writes a byte from 0x80 up as the two UTF-8 bytes of the character with that
                // number. For 0x83 the top bits give 0xC0 | 2 = 0xC2 and the low six give 0x80 | 3
                // = 0x83, while 0xFF becomes 0xC3 0xBF.
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    };

    struct Row {
        const char* name;
        platform::StringEncoding encoding;
        std::string file;    // the name as listed (in the site's text)
        std::string bytes;   // as the server has it
        std::string content;
    } rows[] = {
        {"Shift-JIS name on a UTF-8 site", platform::TextEncoding::UTF8, sjis, sjis, "the Shift-JIS file"},
        {"the same on a Shift-JIS site", platform::TextEncoding::ShiftJIS, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt",
         sjis, "the Shift-JIS file"},
        {"bytes no encoding reads, Shift-JIS site", platform::TextEncoding::ShiftJIS, badSJIS, badSJIS,
         "bytes no encoding reads"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(local);
        fs::create_directories(local);
        auto site = ftpSite(*server);
        site->isPassive(1);
        // The site is opened step by step here, without OpenSite, because the encoding has to be
        // in place before the first listing is turned into names.
        site->characterEncoding(row.encoding);
        std::string error;
        ASSERT_EQ(site->loadHomeDirectory(&error), TYRetCode::Done) << error;
        List(site, site->homeDirectoryRep());
        std::vector<std::string> names;
        for (const auto& child : site->homeDirectoryRep()->fileArray()) names.push_back(child->filename());
        std::sort(names.begin(), names.end());
        // The CR and NUL names make no entries; nothing reads as "????" but the file of that name.
        EXPECT_EQ(std::count(names.begin(), names.end(), "????"), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), "xDELE y"), 1);
        // The four are the Shift-JIS name, the one with unreadable bytes, the question marks and
        // "xDELE y". The names with a CR and with a NUL make up the rest of the listing and are
        // left out.
        EXPECT_EQ(names.size(), 4u);
        for (const auto& name : names) {
            EXPECT_EQ(name.find('\r'), std::string::npos);
            EXPECT_EQ(name.find("nul"), std::string::npos);
        }

        auto rep = site->homeDirectoryRep()->fileWithCSName(row.file);
        ASSERT_TRUE(rep);
        const Outcome outcome = Download(site, rep, false);
        EXPECT_EQ(outcome.result, TYRetCode::Done) << outcome.error;
        // The local file takes the name as the site shows it, so the Shift-JIS site stores it
        // under the converted text while the server is still asked for the original bytes.
        EXPECT_EQ(slurp(local + "/" + row.file), row.content);
        EXPECT_TRUE(Received(*server, "RETR " + logged(row.bytes)));
        // Replacing unreadable bytes by question marks would fetch the other file, which really
        // has that name, and still look like success.
        EXPECT_FALSE(Received(*server, "RETR ????"));
        EXPECT_FALSE(ReceivedContaining(*server, "DELE"));
        summary +=
            "FTP  " + std::string(row.name) + ": result " + std::to_string(static_cast<int>(outcome.result)) + "\n";
    }
}

}   // namespace
}   // namespace ftpconntest

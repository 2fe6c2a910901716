// A shell site whose host fails on purpose, one table row per fault: the
// host's uuencode is replaced by fault_uuencode.sh (a stream cut short,
// padded, stalled, or no answer at all), and the transfer pass runs on a
// worker as the site runs it. Each row records what the operation ends
// with, what is left in the local folder, and, where the row stops the
// operation, how long the stop took. Also walks of a tree deeper than the
// walk limit, FIFOs, local links and names the site's encoding cannot read.
#include "TransferTestSupport.h"
#include "support/FolderState.h"
#include "support/StoppableRun.h"

#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/operations/TYFileTransfer.h"
#include "tessaray/remote/shell/TYRexecFileRep.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

using namespace shelltest;
using Op = TYOpCode;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The expected texts in the fault table spell this size out, as in "received 300000 of 1000000
// bytes" and "big.bin (1000000)", so a change here has to be made there too.
constexpr std::size_t kFileSize = 1000000;
// Used three ways: as the limit handed to RunStoppable, as the bound each measured stop must stay
// under, and as the time after which the FIFO test opens the pipe's other end itself.
constexpr std::chrono::seconds kStopLimit{30};
constexpr double kShortTimeout = 0.5;

// Gives the text that stands in for the site's uuencode path: the script followed by its two
// arguments, ending for example in "fault_uuencode.sh short 300000". The stop condition below
// searches the sent commands for the script name, one space and the mode, so this order and
// spacing must stay.
std::string FaultTool(const std::string& mode, long count) {
    return std::string(TY_FIXTURES_DIR) + "/rexec/fault_uuencode.sh " + mode + " " + std::to_string(count);
}

using testsupport::FolderState;
using testsupport::Milliseconds;

// Adds a local download folder and runs on a worker thread to the transfer fixture. The trace sink
// fills `commands` while that worker is busy, so the test's thread reads or clears the list only
// under commandLock.
class ShellFaults : public TransferFixture {
protected:
    std::string downloads;   // the local folder of the downloads
    Ref<TYFileRep> downloadFolder;
    // Result lines the tests gather as they go; TearDown prints them in one piece.
    std::string summary;

    void SetUp() override {
        // The base goes first because it makes `scratch`, which the download path is built from.
        TransferFixture::SetUp();
        downloads = scratch + "/downloads";
        fs::create_directories(downloads);
        downloadFolder = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, downloads, nullptr);
        // Rows that do not test the time-out must run without a short value left in the defaults,
        // which outlive a single test.
        platform::UserDefaults::standard().remove("TYNetworkTimeout");
    }
    void TearDown() override {
        // Repeated here so that a test that ends early cannot hand its short time-out to the next
        // one.
        platform::UserDefaults::standard().remove("TYNetworkTimeout");
        TransferFixture::TearDown();
        if (!summary.empty()) std::printf("%s", summary.c_str());
    }

    // Inside this class the name hides shelltest::Outcome, which the inherited run() still
    // returns. This one holds the error text and the stop's timing in place of the returned object
    // and the sent commands.
    struct Outcome {
        TYRetCode result = TYRetCode::NoResult;
        std::string error;
        bool stopped = false;
        Clock::duration stopTook{};
    };
    // Runs the op through the worker body on a worker; when `stopWhen` is
    // given, stops it on this thread as soon as that holds.
    Outcome RunOp(const Ref<TYRexecOperation>& object, TYOpCode op, const std::function<bool()>& stopWhen = {}) {
        Outcome outcome;
        object->op(op);
        // The worker writes outcome.result through a reference, so the other fields are filled in
        // only after RunStoppable has returned. The stop itself is deallocateHandle(), called
        // while the operation is still busy on the worker.
        const auto run = testsupport::RunStoppable(
            [&] {
                Ref<platform::Object> out;
                outcome.result = object->executeThreadCommand("", op, nullptr, &out);
            },
            stopWhen, [&] { object->deallocateHandle(); },
            [&] {
                // Either handle may be null, depending on how far the operation got and on which
                // sides it uses, so each is tested before its file is closed.
                if (auto h = object->targetHandle()) h->closeFile();
                if (auto h = object->srcHandle()) h->closeFile();
            },
            kStopLimit);
        outcome.stopped = run.stopped;
        outcome.stopTook = run.stopTook;
        outcome.error = object->errorString();
        // Gives the session back whatever the result was, after the error text has been copied.
        // Unlike run(), this method does not clear `commands`; a caller that counts or searches
        // them clears them first.
        object->releaseHandle();
        return outcome;
    }
    // The download of one remote entry into the download folder: a one-file
    // plan and the transfer pass.
    Outcome Download(const Ref<TYFileRep>& rep, const std::function<bool()>& stopWhen = {}) {
        auto object = operation();
        object->srcRep(rep);
        object->targetRep(downloadFolder);
        // The plan is written by hand with one entry, so no prepare pass has to walk the host
        // before the transfer.
        object->transferObjects({TYFileTransfer::newWithRep(rep)});
        return RunOp(object, Op::RemoteToLocal, stopWhen);
    }
    // Looks through everything recorded since `commands` was last cleared. It takes commandLock
    // itself, and that mutex is not recursive, so a caller must not already hold it.
    bool Sent(const std::string& fragment) {
        std::lock_guard guard(commandLock);
        for (const auto& line : commands)
            if (line.find(fragment) != std::string::npos) return true;
        return false;
    }
};

// How a row ends: kRun waits for the operation to finish, kStop stops it once the row's condition
// holds, and kTimeOut sets the short network time-out and lets that end it.
enum class Then { kRun, kStop, kTimeOut };

// After each fault the folder may hold the whole file, the untouched earlier file or nothing. Data
// arrives under big.bin.typart, and a leftover of that name fails the row as well, because the
// folder's state is compared in full.
TEST_F(ShellFaults, DownloadsNeverLeaveAWrongFileUnderTheRealName) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start();
    const std::string content = RandomBytes(kFileSize, 21);
    // Its 4000 bytes differ in length from the host's file, so "big.bin (4000)" in the table can
    // only mean the earlier file.
    const std::string old = RandomBytes(4000, 22);
    write(remote + "/big.bin", content);

    // `left` is either the word "whole" or the exact text FolderState must give. A null `says`
    // means the error text is not checked.
    struct Row {
        const char* name;
        const char* mode;   // of fault_uuencode.sh
        long count;
        bool compress;
        bool earlier;   // an earlier file of that name is in the folder
        Then then;
        TYRetCode result;
        const char* left;   // "whole": big.bin as on the host
        const char* says;   // a part of the error text
    } rows[] = {
        {"no fault", "whole", 0, false, false, Then::kRun, TYRetCode::Done, "whole", nullptr},
        {"no fault, compressed", "whole", 0, true, false, Then::kRun, TYRetCode::Done, "whole", nullptr},
        {"cut short to 300000 bytes", "short", 300000, false, false, Then::kRun, TYRetCode::Failed, "nothing",
         "received 300000 of 1000000 bytes"},
        {"1000 bytes more", "extra", 1000, false, false, Then::kRun, TYRetCode::Failed, "nothing",
         "received 1001000 of 1000000 bytes"},
        {"stream cut, then the prompt", "cut", 400000, false, false, Then::kRun, TYRetCode::Failed, "nothing", nullptr},
        {"stream cut, compressed", "cut", 100000, true, false, Then::kRun, TYRetCode::Failed, "nothing", nullptr},
        {"cut short over an earlier file", "short", 300000, false, true, Then::kRun, TYRetCode::Failed,
         "big.bin (4000)", "received 300000 of 1000000 bytes"},
        {"stall, stop", "stall", 65536, false, false, Then::kStop, TYRetCode::Cancelled, "nothing", nullptr},
        {"stall over an earlier file, stop", "stall", 65536, false, true, Then::kStop, TYRetCode::Cancelled,
         "big.bin (4000)", nullptr},
        {"stall, time-out", "stall", 65536, false, false, Then::kTimeOut, TYRetCode::Failed, "nothing",
         "No reply from"},
        {"silent, stop", "silent", 0, false, false, Then::kStop, TYRetCode::Cancelled, "nothing", nullptr},
        {"silent, time-out", "silent", 0, false, false, Then::kTimeOut, TYRetCode::Failed, "nothing", "No reply from"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty folder, so that a file left by one row cannot pass for the
        // result of the next.
        fs::remove_all(downloads);
        fs::create_directories(downloads);
        if (row.earlier) write(downloads + "/big.bin", old);
        useCompression(site, row.compress);
        site->uuencodePath(FaultTool(row.mode, row.count));
        if (row.then == Then::kTimeOut)
            platform::UserDefaults::standard().set("TYNetworkTimeout", platform::Value(kShortTimeout));
        {
            // Rows repeat a mode, such as the stall rows. Without the clearing, the stop condition
            // would find the previous row's command and hold before this row has asked for
            // anything.
            std::lock_guard guard(commandLock);
            commands.clear();
        }
        auto rep = fileRep(remote, "big.bin", site);
        Ref<TYRexecOperation> running;
        std::function<bool()> stopWhen;
        // Stopped once the host has been asked for the file and has gone
        // quiet (the stalled stream has arrived, or nothing comes).
        if (row.then == Then::kStop) {
            std::string mode = row.mode;
            stopWhen = [this, mode] {
                if (!Sent("fault_uuencode.sh " + mode)) return false;
                // In this mode no data will come, so the sent command is all there is to wait for.
                if (mode == "silent") return true;
                std::error_code ec;
                // On a missing file file_size returns the largest uintmax_t, which passes the
                // comparison, so `ec` is needed to reject it. It must be read second, since the
                // call on the left sets it. The 40000 lies below the rows' count of 65536, so the
                // condition does not depend on the last bytes having been written.
                return fs::file_size(downloads + "/big.bin.typart", ec) >= 40000 && !ec;
            };
        }
        const Outcome outcome = Download(rep, stopWhen);
        platform::UserDefaults::standard().remove("TYNetworkTimeout");

        EXPECT_EQ(outcome.result, row.result) << outcome.error;
        EXPECT_EQ(outcome.stopped, row.then == Then::kStop);
        EXPECT_LT(outcome.stopTook, kStopLimit);
        const std::string state = FolderState(downloads);
        if (std::string(row.left) == "whole") {
            EXPECT_EQ(state, "big.bin (1000000)");
            // EXPECT_TRUE on the comparison keeps a failure from printing a million random bytes,
            // as EXPECT_EQ would.
            EXPECT_TRUE(read(downloads + "/big.bin") == content) << "the file differs from the host's";
        } else {
            EXPECT_EQ(state, row.left);
            if (row.earlier) {
                // The state text gives only name and size, so the bytes are compared too.
                EXPECT_TRUE(read(downloads + "/big.bin") == old) << "the earlier file changed";
            }
        }
        if (row.says) {
            EXPECT_NE(outcome.error.find(row.says), std::string::npos) << outcome.error;
        }
        // The site's next session answers in step.
        auto next = operation();
        // Bytes of a broken stream left unread in a session, such as the 1000 extra ones, would be
        // taken for the answer to the next command. This check runs after every row to catch that.
        ASSERT_EQ(next->allocateHandle(), TYRetCode::Done) << next->errorString();
        expectInStep(site, next->targetHandle());
        next->releaseHandle();

        char line[300];
        std::snprintf(line, sizeof line, "Shell %-43s result %d  left: %-30s stop: %s\n", row.name,
                      static_cast<int>(outcome.result), state.c_str(),
                      outcome.stopped ? Milliseconds(outcome.stopTook).c_str() : "-");
        summary += line;
    }
    site->uuencodePath("uuencode");
}

// --- a tree deeper than the walk goes ----------------------------------------------------------------

// Every level costs a shell command or two, so the limit is lowered here;
// the FTP site's test walks to the real one.
TEST_F(ShellFaults, WalksStopAtTheDepthLimitOrWhenStopped) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    // The expected error text below contains this 40 as a literal, so both have to change
    // together.
    constexpr int kLimit = 40;
    TYConnection::maxFolderDepth(kLimit);
    // The limit is a static setting shared by all connections in the process. The destructor
    // resets it on every way out, including a failed ASSERT, which returns from the test.
    struct Restore {
        ~Restore() { TYConnection::maxFolderDepth(0); }
    } restore;
    start();
    std::string path = remote + "/deep";
    // Makes 50 levels below "deep", 10 more than the limit, so a walk that ignored the limit would
    // list too many folders and fail the upper bound below.
    for (int level = 0; level < kLimit + 10; ++level) path += "/d";
    fs::create_directories(path);
    auto top = entry(folder(remote), "deep", TYFileType::Folder);

    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "to the limit");
        // Both rounds use the same rep, so its status is set back to keep the second walk from
        // relying on what the first one loaded.
        top->repStatus(TYRepStatus::NotLoaded);
        auto object = operation();
        object->srcRep(top);
        object->targetRep(downloadFolder);
        std::function<bool()> stopWhen;
        if (stop) {
            stopWhen = [this] {
                std::lock_guard guard(commandLock);
                // Holds from the 21st command on, about half way to the 40 listings of a full
                // walk, which leaves the stop room to take effect before the limit is reached.
                return commands.size() > 20;
            };
        }
        {
            std::lock_guard guard(commandLock);
            // The first round leaves at least 40 listings behind. Kept, they would trip the stop
            // condition at once and be counted again below.
            commands.clear();
        }
        const Outcome outcome = RunOp(object, Op::RemoteToLocalPrepare, stopWhen);
        std::size_t listings = 0;
        {
            std::lock_guard guard(commandLock);
            for (const auto& line : commands)
                if (line.find("ty-list") != std::string::npos) ++listings;
        }
        if (stop) {
            EXPECT_EQ(outcome.result, TYRetCode::Cancelled) << outcome.error;
            EXPECT_LT(listings, static_cast<std::size_t>(kLimit));
        } else {
            EXPECT_EQ(outcome.result, TYRetCode::Failed);
            EXPECT_NE(outcome.error.find("more than 40 folders deep"), std::string::npos) << outcome.error;
            // Every level down to the limit was listed (and the folder above the source), none below it.
            EXPECT_GE(listings, static_cast<std::size_t>(kLimit));
            EXPECT_LE(listings, static_cast<std::size_t>(kLimit + 1));
        }
        // The prepare pass only plans, so even a walk that fails or is stopped must leave the
        // local folder empty.
        EXPECT_EQ(FolderState(downloads), "nothing");
        char line[300];
        std::snprintf(line, sizeof line, "Shell walk (limit %d): %-27s result %d  levels listed: %-4zu stop: %s\n",
                      kLimit, stop ? "download, stopped" : "download", static_cast<int>(outcome.result), listings,
                      outcome.stopped ? Milliseconds(outcome.stopTook).c_str() : "-");
        summary += line;
    }
}

// --- FIFOs, links, names ---------------------------------------------------------------------------------

TEST_F(ShellFaults, AFifoIsNeverOpenedForAnUploadNorReplacedByADownload) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start();
    const std::string fifo = local + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The link checks that the upload looks at what a link leads to and not only at the link
    // itself.
    ASSERT_EQ(::symlink(fifo.c_str(), (local + "/link-to-pipe").c_str()), 0);
    // Opens the FIFO's other end should the upload wait on it, so that the test ends.
    std::atomic<bool> done{false};
    // Opening a FIFO for reading blocks until a writer comes, which would hang the test. One
    // deadline covers all four uploads. Only EXPECT checks may stand between here and the join: an
    // ASSERT would return with the thread still joinable, and that ends the process.
    std::thread release([&] {
        const auto deadline = Clock::now() + kStopLimit;
        while (!done.load() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!done.load()) {
            ADD_FAILURE() << "the upload waited on the FIFO";
            // With O_NONBLOCK the open fails at once if nobody is reading, hence the test of `fd`.
            // If an upload is waiting, the open lets it go on and the close gives it an end of
            // file.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    });
    for (const char* name : {"pipe", "link-to-pipe"}) {
        for (const bool compress : {false, true}) {
            SCOPED_TRACE(std::string(name) + (compress ? ", compressed" : ""));
            useCompression(site, compress);
            // The rep claims to be a plain file, so the refusal has to come from examining the
            // file on disk and not from the rep's type.
            auto rep = TYFileRep::newWithType<TYLocalFileRep>(TYFileType::PlainFile, local + "/" + name, nullptr);
            auto object = operation();
            object->srcRep(rep);
            object->targetRep(folder(remote));
            object->transferObjects({TYFileTransfer::newWithRep(rep)});
            {
                std::lock_guard guard(commandLock);
                commands.clear();
            }
            const Outcome outcome = RunOp(object, Op::LocalToRemote);
            EXPECT_EQ(outcome.result, TYRetCode::Failed);
            EXPECT_NE(outcome.error.find("is not a regular file"), std::string::npos) << outcome.error;
            // The upload's command on the host is uudecode, so its absence shows that the refusal
            // came before anything was started there.
            EXPECT_FALSE(Sent("uudecode")) << "the upload began";
            summary += "Shell upload of " + std::string(name) + (compress ? ", compressed" : "") + ": result " +
                       std::to_string(static_cast<int>(outcome.result)) + "\n";
        }
    }
    // Must be set before the join; otherwise the thread would run to its deadline and report a
    // wait that never happened.
    done = true;
    release.join();

    // A download onto a FIFO of the same name.
    write(remote + "/pipe", "remote content");
    ASSERT_EQ(::mkfifo((downloads + "/pipe").c_str(), 0644), 0);
    // Compression is still on here, left so by the last round of the loop above.
    const Outcome outcome = Download(fileRep(remote, "pipe", site));
    EXPECT_EQ(outcome.result, TYRetCode::Failed);
    EXPECT_EQ(FolderState(downloads), "pipe (FIFO)");
    summary += "Shell download onto a FIFO: result " + std::to_string(static_cast<int>(outcome.result)) +
               "  left: " + FolderState(downloads) + "\n";
}

TEST_F(ShellFaults, DownloadsNeitherReplaceALocalLinkByAFolderNorWriteThroughOne) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start();
    fs::create_directories(remote + "/docs");
    write(remote + "/docs/a.txt", "docs a");
    fs::create_directories(remote + "/tree/sub");
    write(remote + "/tree/sub/b.txt", "tree b");
    // Both links lead here, so a single file in this folder is proof that a download followed one
    // of them.
    const std::string elsewhere = scratch + "/elsewhere";
    fs::create_directories(elsewhere);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (downloads + "/docs").c_str()), 0);
    fs::create_directories(downloads + "/tree");
    ASSERT_EQ(::symlink(elsewhere.c_str(), (downloads + "/tree/sub").c_str()), 0);

    // The first row meets a link where the downloaded folder itself should go; the second meets
    // one a level down, inside a real local folder that is already there.
    struct Row {
        const char* name;
        const char* folder;
        bool resume;
    } rows[] = {
        {"a folder onto a link", "docs", false},
        {"into a folder holding a link", "tree", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = entry(folder(remote), row.folder, TYFileType::Folder);
        auto object = operation();
        object->srcRep(source);
        object->targetRep(downloadFolder);
        const Outcome prepared = RunOp(object, Op::RemoteToLocalPrepare);
        ASSERT_EQ(prepared.result, TYRetCode::Done) << prepared.error;
        // Only the second row marks the planned nodes for resuming and runs RemoteToLocal2, so
        // that the existing "tree" is entered and its link "sub" is met.
        for (const auto& node : object->transferObjects()) node->resumeTransfer(row.resume ? 1 : 0);
        const Outcome outcome = RunOp(object, row.resume ? Op::RemoteToLocal2 : Op::RemoteToLocal);
        EXPECT_EQ(outcome.result, TYRetCode::Failed);
        EXPECT_NE(outcome.error.find("is a symbolic link"), std::string::npos) << outcome.error;
        // is_symlink does not follow the link, so this fails if a folder has taken its place. Both
        // links are checked in both rounds because they share one download folder.
        EXPECT_TRUE(fs::is_symlink(downloads + "/docs"));
        EXPECT_TRUE(fs::is_symlink(downloads + "/tree/sub"));
        EXPECT_EQ(FolderState(elsewhere), "nothing") << "written through a link";
        summary += "Shell " + std::string(row.name) + ": result " + std::to_string(static_cast<int>(outcome.result)) +
                   "  left: " + FolderState(downloads) + "\n";
    }
}

TEST_F(ShellFaults, NamesAreSentBackAsListedOrRefused) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start();
    // The lead byte 0x83 cannot start a UTF-8 character, so this name cannot be read as UTF-8 and
    // has to travel as raw bytes.
    const std::string sjis = "\x83\x65\x83\x58\x83\x67.txt";
    const std::string names = remote + "/names";
    fs::create_directories(names);
    write(names + "/" + sjis, "the Shift-JIS file");
    // A decoy for a name whose unreadable bytes were turned into question marks: a request built
    // from such a name could reach this file instead.
    write(names + "/????", "the question marks");
    write(names + "/x\rrm y", "a name with a CR");
    // This is what "x\rrm y" becomes when its CR is dropped, so a lost CR would silently pick this
    // file.
    write(names + "/xrm y", "the name without it");

    // The folder's listing, parsed as the load's completion parses it.
    auto listed = folder(names);
    auto list = operation();
    list->srcRep(listed);
    // The path is quoted for the shell here, while parseData below is given the plain one.
    list->srcDir(bourneString(names).text());
    list->op(Op::ListFolder);
    Ref<platform::Object> out;
    // Called directly on this thread, not through RunOp, because the test needs the returned
    // listing and RunOp drops it.
    ASSERT_EQ(list->executeThreadCommand("", Op::ListFolder, nullptr, &out), TYRetCode::Done) << list->errorString();
    std::string error;
    auto shellFolder = std::dynamic_pointer_cast<TYRexecFileRep>(listed);
    ASSERT_TRUE(shellFolder);
    shellFolder->parseData(platform::unbox(out), Op::ListFolder, site, names, 1, &error);
    std::vector<std::string> seen;
    for (const auto& child : listed->fileArray()) seen.push_back(child->filename());
    std::sort(seen.begin(), seen.end());
    // Sorted by unsigned bytes: '?' is 0x3f, 'x' is 0x78 and the Shift-JIS lead byte is 0x83; of
    // the two x names, the CR (0x0d) comes before 'r' (0x72).
    EXPECT_EQ(seen, (std::vector<std::string>{"????", "x\rrm y", "xrm y", sjis}));

    auto rep = listed->fileWithCSName(sjis);
    ASSERT_TRUE(rep);
    const Outcome got = Download(rep);
    EXPECT_EQ(got.result, TYRetCode::Done) << got.error;
    EXPECT_EQ(read(downloads + "/" + sjis), "the Shift-JIS file");
    EXPECT_FALSE(exists(downloads + "/????"));
    EXPECT_TRUE(exists(names + "/x\rrm y")) << "a name was sent with its CR";
    EXPECT_TRUE(exists(names + "/xrm y"));

    // The name with a CR is listed, but a terminal would not pass it on as it
    // is: its download is refused with a message, and no other file comes.
    auto withCR = listed->fileWithCSName("x\rrm y");
    ASSERT_TRUE(withCR);
    const Outcome refused = Download(withCR);
    EXPECT_NE(refused.result, TYRetCode::Done);
    // The message must show the CR as a backslash and an r, not as the raw byte.
    EXPECT_NE(refused.error.find("The name \"x\\rrm y\" holds a carriage return and cannot be sent to the host"),
              std::string::npos)
        << refused.error;
    // Nothing clears `commands` in this test, so this covers the listing and both downloads.
    EXPECT_FALSE(Sent("x\rrm y")) << "a command line holding the CR went out";
    // The folder still holds the Shift-JIS file from the first download, so it cannot be compared
    // with "nothing". "rm y" is part of both x names and catches either.
    EXPECT_EQ(FolderState(downloads).find("rm y"), std::string::npos) << FolderState(downloads);
    summary += "Shell name with a CR: result " + std::to_string(static_cast<int>(refused.result)) + "\n";
    summary += "Shell Shift-JIS name on a UTF-8 site: result " + std::to_string(static_cast<int>(got.result)) + "\n";
}

}   // namespace

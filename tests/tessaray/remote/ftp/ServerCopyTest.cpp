// Copies between two FTP servers on loopback, the data going straight from
// one server to the other: vsftpd and proftpd both ways, a move, a
// duplicate, overwriting with and without success, a source that refuses
// RETR for one file only, a target whose PASV reply names another host, and
// servers that refuse a file, a folder or never answer ABOR.
#include "ConnectionTestSupport.h"

#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/Sleeper.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "support/StoppableRun.h"

#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace ftpconntest {
namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::vector<std::string> folderNames(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string bytes(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) & 0xff);
    return s;
}

class ServerCopy : public FtpConnectionFixture {
protected:
    // Reloads of a failing listing pause through this sleeper, not for real.
    platform::RecordingSleeper sleeper;
    platform::ScopedSleeper scopedSleeper{sleeper};

    // The server's site, opened with passive transfers or without, its
    // home listed.
    Ref<TYFTPFileSystemRep> openListed(const FtpTestServer& server, bool passive = true) {
        auto site = openSite(server);
        site->isPassive(passive ? 1 : 0);
        list(site);
        return site;
    }
    Ref<TYFileRep> home(const Ref<TYFTPFileSystemRep>& site) { return site->homeDirectoryRep(); }
    void list(const Ref<TYFTPFileSystemRep>& site) {
        auto folder = home(site);
        auto op = newOp(site);
        op->srcRep(folder);
        op->srcDir(folder->fullPath());
        Ref<platform::Object> out;
        ASSERT_EQ(op->runCommand(TYOpCode::ListFolder, &out), TYRetCode::Done) << op->errorString();
        op->releaseHandle();
        std::string error;
        ASSERT_EQ(std::dynamic_pointer_cast<TYFTPFileRep>(folder)->parseData(platform::unbox(out), TYOpCode::ListFolder,
                                                                             site, folder->fullPath(), 1, &error),
                  1)
            << error;
    }
    Ref<TYFTPOperation> newOp(const Ref<TYFTPFileSystemRep>& site) {
        auto op = platform::make<TYFTPOperation>();
        op->connectionObject(site);
        operations.push_back(op);
        return op;
    }
    // An operation on the target that copies the entries of the source's
    // home into the target's home.
    Ref<TYFTPOperation> copyOp(const Ref<TYFTPFileSystemRep>& from, const Ref<TYFTPFileSystemRep>& to,
                               const std::vector<Ref<TYFileRep>>& reps) {
        auto op = newOp(to);
        op->srcFileReps(reps);
        op->srcDir(home(from)->fullPath());
        op->targetRep(home(to));
        return op;
    }
    // Copies (or moves) the named entries of the source's home into the
    // target's home: the operation's result.
    TYRetCode copy(TYOpCode code, const Ref<TYFTPFileSystemRep>& from, const Ref<TYFTPFileSystemRep>& to,
                   const std::vector<std::string>& names, std::string* error) {
        std::vector<Ref<TYFileRep>> reps;
        for (const auto& name : names) {
            auto rep = home(from)->fileWithCSName(name);
            EXPECT_TRUE(rep) << name;
            if (rep) reps.push_back(rep);
        }
        auto op = copyOp(from, to, reps);
        const TYRetCode result = op->runCommand(code, nullptr);
        *error = op->errorString();
        op->releaseHandle();
        return result;
    }
};

TEST_F(ServerCopy, CopiesAndMovesBetweenVsftpdAndProftpd) {
    REQUIRE_VSFTPD();
    REQUIRE_PROFTPD();
    auto vs = brimfile::Vsftpd();
    std::string startError;
    auto pro = FtpTestServer::StartProftpd(&startError);
    ASSERT_TRUE(vs && pro) << startError;
    const std::string big = bytes(300000, 7);
    std::ofstream(vs->Root() + "/big.bin", std::ios::binary) << big;
    std::ofstream(pro->Root() + "/moved.txt") << "moving\r\nalong\n";
    auto vsSite = openListed(*vs);
    auto proSite = openListed(*pro);

    std::string error;
    EXPECT_EQ(copy(TYOpCode::Copy, vsSite, proSite, {"big.bin"}, &error), TYRetCode::Done) << error;
    EXPECT_EQ(slurp(pro->Root() + "/big.bin"), big);
    EXPECT_EQ(slurp(vs->Root() + "/big.bin"), big);

    EXPECT_EQ(copy(TYOpCode::Move, proSite, vsSite, {"moved.txt"}, &error), TYRetCode::Done) << error;
    EXPECT_EQ(slurp(vs->Root() + "/moved.txt"), "moving\r\nalong\n");   // binary: bytes unchanged
    EXPECT_FALSE(exists(pro->Root() + "/moved.txt"));
}

// Every file copied from server to server counts its bytes in the
// operation's progress, against the size of what is copied.
TEST_F(ServerCopy, EachCopiedFileCountsInTheProgress) {
    REQUIRE_VSFTPD();
    REQUIRE_SCRIPTED();
    auto vs = brimfile::Vsftpd();
    auto py = brimfile::Scripted("");
    ASSERT_TRUE(vs && py);
    std::ofstream(vs->Root() + "/one.bin", std::ios::binary) << bytes(70000, 3);
    std::ofstream(vs->Root() + "/two.txt") << "twelve bytes";
    std::ofstream(vs->Root() + "/three.bin", std::ios::binary) << bytes(4000, 5);
    std::ofstream(py->Root() + "/there.txt") << "already there";
    auto vsSite = openListed(*vs);
    auto pySite = openListed(*py);
    auto from = home(vsSite);

    auto op = copyOp(vsSite, pySite, {from->fileWithCSName("one.bin"), from->fileWithCSName("two.txt")});
    ASSERT_EQ(op->runCommand(TYOpCode::Copy, nullptr), TYRetCode::Done) << op->errorString();
    double *fileSize, *totalSize, *fileBytes, *totalBytes;
    int *filePercent, *totalPercent, *fileAverage, *totalAverage;
    std::uint32_t *lastReport, *started;
    std::string *message, *totalLeft, *fileLeft, *current;
    op->addresses(&fileSize, &totalSize, &fileBytes, &totalBytes, &filePercent, &totalPercent, &fileAverage,
                  &totalAverage, &lastReport, &started, &message, &totalLeft, &fileLeft, &current);
    EXPECT_EQ(*totalSize, 70012);
    EXPECT_EQ(*totalBytes, 70012);
    EXPECT_EQ(*totalPercent, 100);

    // The transfer pass of a drop: file by file, on the same connections.
    op->setTotalTransferSize(8000);
    ASSERT_EQ(op->transferRemoteToRemote(from->fileWithCSName("three.bin"), TYOpCode::RemoteToRemote), TYRetCode::Done)
        << op->errorString();
    EXPECT_EQ(*totalBytes, 4000);
    EXPECT_EQ(*fileBytes, 4000);
    EXPECT_EQ(*totalPercent, 50);
    op->releaseHandle();
    EXPECT_EQ(slurp(py->Root() + "/three.bin"), bytes(4000, 5));
}

TEST_F(ServerCopy, DuplicatesWithinOneServerUnderTheNewName) {
    REQUIRE_VSFTPD();
    auto vs = brimfile::Vsftpd();
    ASSERT_TRUE(vs);
    std::ofstream(vs->Root() + "/orig.txt") << "original";
    auto site = openListed(*vs);
    auto folder = home(site);
    auto op = newOp(site);
    op->srcRep(folder->fileWithCSName("orig.txt"));
    op->srcDir(folder->fullPath());
    op->targetDir(folder->fullPath());
    op->targetRep(
        site->directoryForPath(folder->fullPath() == "/" ? "/orig copy.txt" : folder->fullPath() + "/orig copy.txt"));
    EXPECT_EQ(op->runCommand(TYOpCode::Duplicate, nullptr), TYRetCode::Done) << op->errorString();
    op->releaseHandle();
    EXPECT_EQ(slurp(vs->Root() + "/orig copy.txt"), "original");
}

TEST_F(ServerCopy, OverwritingKeepsTheOldFileUntilTheCopySucceeded) {
    REQUIRE_VSFTPD();
    REQUIRE_SCRIPTED();
    // The source refuses its first RETR only.
    auto source = brimfile::Scripted(R"("replies": {"RETR": "550 Not now."}, "once": ["RETR"])");
    auto target = brimfile::Vsftpd();
    ASSERT_TRUE(source && target);
    std::ofstream(source->Root() + "/same.txt") << "new contents";
    std::ofstream(target->Root() + "/same.txt") << "old";
    auto from = openListed(*source);
    auto to = openListed(*target);

    std::string error;
    EXPECT_EQ(copy(TYOpCode::Copy, from, to, {"same.txt"}, &error), TYRetCode::Failed);
    EXPECT_NE(error.find("550 Not now."), std::string::npos) << error;
    EXPECT_EQ(slurp(target->Root() + "/same.txt"), "old");
    EXPECT_EQ(folderNames(target->Root()), std::vector<std::string>{"same.txt"});   // no temporary left

    EXPECT_EQ(copy(TYOpCode::Copy, from, to, {"same.txt"}, &error), TYRetCode::Done) << error;
    EXPECT_EQ(slurp(target->Root() + "/same.txt"), "new contents");
    EXPECT_EQ(folderNames(target->Root()), std::vector<std::string>{"same.txt"});
}

TEST_F(ServerCopy, ARefusedRetrLeavesAWorkingTargetConnectionForTheNextFile) {
    REQUIRE_VSFTPD();
    REQUIRE_SCRIPTED();
    auto source = brimfile::Scripted(R"("replies": {"RETR": "550 Refused."}, "once": ["RETR"])");
    auto target = brimfile::Vsftpd();
    ASSERT_TRUE(source && target);
    std::ofstream(source->Root() + "/a.txt") << "first";
    std::ofstream(source->Root() + "/b.txt") << "second";
    std::ofstream(target->Root() + "/other.txt") << "other";
    auto from = openListed(*source);
    auto to = openListed(*target);

    std::string error;
    EXPECT_EQ(copy(TYOpCode::Move, from, to, {"a.txt", "b.txt"}, &error), TYRetCode::Failed);
    EXPECT_NE(error.find("550 Refused."), std::string::npos) << error;
    EXPECT_FALSE(exists(target->Root() + "/a.txt"));
    EXPECT_EQ(slurp(source->Root() + "/a.txt"), "first");   // a failed move keeps its source
    EXPECT_EQ(slurp(target->Root() + "/b.txt"), "second");
    EXPECT_FALSE(exists(source->Root() + "/b.txt"));
}

// A target slow to read its control connection runs the STOR of a file the
// source refused (it went after the listing) only well after the copy gave
// that file up: what that STOR makes does not stay on the target, and the
// next file still arrives.
TEST_F(ServerCopy, ATargetThatRunsTheStorOfARefusedFileLateKeepsNoTemporary) {
    REQUIRE_VSFTPD();
    REQUIRE_SCRIPTED();
    auto source = brimfile::Vsftpd();
    auto target = brimfile::Scripted(R"("stor_delay": 2)");
    ASSERT_TRUE(source && target);
    std::ofstream(source->Root() + "/gone.txt") << "never";
    std::ofstream(source->Root() + "/b.txt") << "second";
    std::ofstream(target->Root() + "/other.txt") << "other";
    auto from = openListed(*source);
    auto to = openListed(*target);
    std::filesystem::remove(source->Root() + "/gone.txt");

    std::string error;
    EXPECT_EQ(copy(TYOpCode::Copy, from, to, {"gone.txt", "b.txt"}, &error), TYRetCode::Failed);
    EXPECT_NE(error.find("550"), std::string::npos) << error;
    // The target has run that STOR (and made its file) by now, at the latest.
    const auto storRun = [&] {
        for (const std::string& line : target->ReceivedCommands())
            if (line.starts_with("STOR run gone.txt")) return true;
        return false;
    };
    ASSERT_TRUE(testsupport::waitUntil(storRun, "the target to run the STOR of gone.txt"));
    EXPECT_EQ(folderNames(target->Root()), (std::vector<std::string>{"b.txt", "other.txt"}));
    EXPECT_EQ(slurp(target->Root() + "/b.txt"), "second");
}

// A copy stopped while the source has stopped sending and the target waits
// for more: the stop ends the operation at once, and the target keeps
// nothing under the file's name.
TEST_F(ServerCopy, AStopEndsACopyBetweenTwoBusyServers) {
    REQUIRE_SCRIPTED();
    REQUIRE_VSFTPD();
    std::string why;
    auto source = FtpTestServer::StartScripted(R"("stall": 65536)", &why, "fault_ftpd.py");
    ASSERT_TRUE(source) << why;
    auto target = brimfile::Vsftpd();
    ASSERT_TRUE(target);
    std::ofstream(source->Root() + "/big.bin", std::ios::binary) << bytes(1000000, 3);
    auto from = openListed(*source);
    auto to = openListed(*target);
    auto rep = home(from)->fileWithCSName("big.bin");
    ASSERT_TRUE(rep);
    auto op = copyOp(from, to, {rep});
    TYRetCode result = TYRetCode::Done;
    const auto run = testsupport::RunStoppable([&] { result = op->runCommand(TYOpCode::Copy, nullptr); },
                                               [&] {
                                                   for (const auto& line : source->ReceivedCommands())
                                                       if (line == "#stalled") return true;
                                                   return false;
                                               },
                                               [&] { op->deallocateHandle(); },
                                               [&] {
                                                   from->closeConnection();
                                                   to->closeConnection();
                                               },
                                               std::chrono::seconds(30));
    op->releaseHandle();
    EXPECT_TRUE(run.stopped);
    EXPECT_NE(result, TYRetCode::Done);
    EXPECT_FALSE(exists(target->Root() + "/big.bin")) << "a stopped copy is not the file";
    // What a benchmark reads (bench/stop_latency.sh); the limit above is only a hang guard.
    std::printf("FTP  server to server, data stall, stop: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(run.stopTook).count()));
}

TEST_F(ServerCopy, AHostilePasvReplyCannotSendTheSourceElsewhere) {
    REQUIRE_SCRIPTED();
    // The target names 127.0.0.2 in its PASV reply: the source is told the
    // target's own address instead, and the copy arrives.
    auto target = brimfile::Scripted(R"("pasv_host": "127.0.0.2",
                                           "pasv_format": "227 Entering Passive Mode ({h1},{h2},{h3},{h4},{p1},{p2}).")");
    auto source = brimfile::Scripted("");
    ASSERT_TRUE(source && target);
    std::ofstream(source->Root() + "/file.txt") << "data";
    std::ofstream(target->Root() + "/other.txt") << "other";
    auto from = openListed(*source);
    auto to = openListed(*target);

    std::string error;
    EXPECT_EQ(copy(TYOpCode::Copy, from, to, {"file.txt"}, &error), TYRetCode::Done) << error;
    EXPECT_EQ(slurp(target->Root() + "/file.txt"), "data");
    bool told = false;
    for (const auto& line : source->ReceivedCommands()) {
        EXPECT_EQ(line.find("PORT 127,0,0,2,"), std::string::npos) << line;
        told = told || line.rfind("PORT 127,0,0,1,", 0) == 0;
    }
    EXPECT_TRUE(told);
}

// Every entry below the folder, folders marked "/", for comparing what a
// server holds.
std::vector<std::string> entriesBelow(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        out.push_back(e.path().lexically_relative(root).string() + (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

// A source that refuses one file and never answers ABOR, a target that
// refuses one folder: those two are reported and skipped, everything else
// arrives in its folder, no temporary file stays on either server, and no
// wait for a reply that never comes holds the copy up (no time-out is set).
struct RefusingServers {
    std::unique_ptr<FtpTestServer> source, target;
    std::vector<std::string> sourceBefore;

    // The servers, and a tree "tree" in the source's home.
    bool start() {
        source = brimfile::Scripted(R"("line_replies": {"RETR refused.txt": "550 Refused by the source."},
                                       "replies": {"ABOR": null})");
        target = brimfile::Scripted(R"("line_replies": {"MKD refused dir": "553 Refused by the target."})");
        if (!source || !target) return false;
        const std::string tree = source->Root() + "/tree";
        std::filesystem::create_directories(tree + "/refused dir");
        std::filesystem::create_directories(tree + "/sub");
        std::ofstream(tree + "/a.txt") << "first";
        std::ofstream(tree + "/refused.txt") << "never";
        std::ofstream(tree + "/refused dir/x.txt") << "inside";
        std::ofstream(tree + "/sub/y.txt") << "deeper";
        std::ofstream(tree + "/z.txt") << "last";
        std::ofstream(target->Root() + "/other.txt") << "other";
        sourceBefore = entriesBelow(source->Root());
        return true;
    }
    // proftpd as the source and pure-ftpd as the target, their homes empty.
    bool startProftpdToPureFtpd(std::string* why) {
        source = FtpTestServer::StartProftpd(why);
        if (!source) return false;
        target = FtpTestServer::StartPureFtpd(why);
        return target != nullptr;
    }
    void expectTheRestArrived(const std::string& error) const {
        EXPECT_NE(error.find("550 Refused by the source."), std::string::npos) << error;
        EXPECT_NE(error.find("553 Refused by the target."), std::string::npos) << error;
        const std::vector<std::string> arrived{"other.txt", "tree/",          "tree/a.txt",
                                               "tree/sub/", "tree/sub/y.txt", "tree/z.txt"};
        EXPECT_EQ(entriesBelow(target->Root()), arrived);
        EXPECT_EQ(slurp(target->Root() + "/tree/sub/y.txt"), "deeper");
        EXPECT_EQ(slurp(target->Root() + "/tree/z.txt"), "last");
        EXPECT_EQ(entriesBelow(source->Root()), sourceBefore);
    }
};

class ServerCopyRefusals : public ServerCopy {
protected:
    RefusingServers servers;
    // Copies the named entries of the source's home into the target's home
    // on a worker; a copy that hangs fails the test and is stopped.
    TYRetCode copyOnWorker(const std::vector<std::string>& names, std::string* error) {
        auto from = openListed(*servers.source);
        auto to = openListed(*servers.target);
        std::atomic<bool> done{false};
        TYRetCode result = TYRetCode::Done;
        std::thread worker([&] {
            result = copy(TYOpCode::Copy, from, to, names, error);
            done = true;
        });
        if (!testsupport::waitUntil([&] { return done.load(); }, "the copy to end"))
            for (auto& op : operations) op->deallocateHandle();
        worker.join();
        return result;
    }
    void SetUp() override {
        ServerCopy::SetUp();
        platform::UserDefaults::standard().set("TYNetworkTimeout", platform::Value(0.0));
    }
    void TearDown() override {
        platform::UserDefaults::standard().remove("TYNetworkTimeout");
        ServerCopy::TearDown();
    }
};

TEST_F(ServerCopyRefusals, ACopyOfATreeSkipsWhatEitherServerRefuses) {
    REQUIRE_SCRIPTED();
    ASSERT_TRUE(servers.start());
    std::string error;
    EXPECT_EQ(copyOnWorker({"tree"}, &error), TYRetCode::Failed);
    servers.expectTheRestArrived(error);
}

// The refused file alone, among others: no abort is waited for.
TEST_F(ServerCopyRefusals, AFileTheSourceRefusesHoldsNothingUp) {
    REQUIRE_SCRIPTED();
    ASSERT_TRUE(servers.start());
    for (const char* name : {"a.txt", "refused.txt", "z.txt"})
        std::filesystem::copy_file(servers.source->Root() + "/tree/" + name, servers.source->Root() + "/" + name);
    std::string error;
    EXPECT_EQ(copyOnWorker({"a.txt", "refused.txt", "z.txt"}, &error), TYRetCode::Failed);
    EXPECT_NE(error.find("550 Refused by the source."), std::string::npos) << error;
    EXPECT_EQ(entriesBelow(servers.target->Root()), (std::vector<std::string>{"a.txt", "other.txt", "z.txt"}));
    EXPECT_EQ(slurp(servers.target->Root() + "/z.txt"), "last");
}

// proftpd to pure-ftpd: the target refuses a name with a backslash while
// the source is already sending it. The source's end of that transfer is
// read there, so the files after it are copied in step; the refused one is
// named, and no temporary stays on the target. A name with a leading blank
// is stored by pure-ftpd as "_...", so its temporary cannot be renamed: it
// is named too, and its temporary goes all the same.
TEST_F(ServerCopyRefusals, AFileTheTargetRefusesLeavesTheSourceInStep) {
    REQUIRE_PROFTPD();
    REQUIRE_PUREFTPD();
    std::string startError;
    ASSERT_TRUE(servers.startProftpdToPureFtpd(&startError)) << startError;
    const std::vector<std::string> names{"a.txt", "b\\c.txt", " lead.txt", "d.txt", "e.txt"};
    for (const auto& name : names) std::ofstream(servers.source->Root() + "/" + name) << "contents of " << name;
    std::string error;
    EXPECT_EQ(copyOnWorker(names, &error), TYRetCode::Failed);
    // Each named as the user knows it, not by the temporary it was sent under.
    EXPECT_NE(error.find("b\\c.txt: "), std::string::npos) << error;
    EXPECT_NE(error.find(" lead.txt: "), std::string::npos) << error;
    EXPECT_EQ(entriesBelow(servers.target->Root()), (std::vector<std::string>{"a.txt", "d.txt", "e.txt"})) << error;
    EXPECT_EQ(slurp(servers.target->Root() + "/e.txt"), "contents of e.txt");
}

// Over an entry of the same name on pure-ftpd, which stores a leading
// blank as "_": the copy is not known under the name it was sent under, so
// the old entry stays as it was, the failure names the file, and nothing
// else stands on the target.
TEST_F(ServerCopyRefusals, AReplacingCopyTheTargetRenamesLeavesTheOldEntry) {
    REQUIRE_PROFTPD();
    REQUIRE_PUREFTPD();
    std::string startError;
    ASSERT_TRUE(servers.startProftpdToPureFtpd(&startError)) << startError;
    for (const char* name : {" lead.txt", "plain.txt"}) {
        std::ofstream(servers.source->Root() + "/" + name) << "new " << name;
        std::ofstream(servers.target->Root() + "/" + name) << "old";
    }
    std::string error;
    EXPECT_EQ(copyOnWorker({" lead.txt", "plain.txt"}, &error), TYRetCode::Failed);
    EXPECT_NE(error.find(" lead.txt: "), std::string::npos) << error;
    EXPECT_EQ(entriesBelow(servers.target->Root()), (std::vector<std::string>{" lead.txt", "plain.txt"})) << error;
    EXPECT_EQ(slurp(servers.target->Root() + "/ lead.txt"), "old");
    EXPECT_EQ(slurp(servers.target->Root() + "/plain.txt"), "new plain.txt");
}

// A tree dropped on another site's folder, as a viewer hands it over: the
// preparing pass lists it on the source site, the transfer pass copies it
// server to server over the connection that pass kept. Threads are off, so
// both passes and their completions run here.
class ServerCopyDrop : public ServerCopy {
protected:
    bool previousThreads = true;
    void SetUp() override {
        ServerCopy::SetUp();
        previousThreads = TYThreadArgument::usesThreads();
        TYThreadArgument::usesThreads(false);
    }
    void TearDown() override {
        TYThreadArgument::usesThreads(previousThreads);
        ServerCopy::TearDown();
    }
};

// Every entry below `root` as "relative path" -> content ("/" for a folder).
std::map<std::string, std::string> treeOf(const std::string& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = e.path().lexically_relative(root).string();
        out[relative] = e.is_directory() ? std::string("/") : slurp(e.path().string());
    }
    return out;
}

TEST_F(ServerCopyDrop, ADroppedTreeArrivesWholeOnVsftpdAndProftpdInBothModes) {
    REQUIRE_VSFTPD();
    REQUIRE_PROFTPD();
    struct Case {
        const char* what;
        bool proftpdTarget;
        bool passive;
    } cases[] = {
        {"vsftpd to vsftpd, passive", false, true},
        {"vsftpd to vsftpd, active", false, false},
        {"vsftpd to proftpd, passive", true, true},
        {"vsftpd to proftpd, active", true, false},
    };
    // The servers outlive the sites, which the fixture closes at the end.
    std::vector<std::unique_ptr<FtpTestServer>> servers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FtpTestServer* source = servers.emplace_back(brimfile::Vsftpd()).get();
        std::string startError;
        FtpTestServer* target =
            servers.emplace_back(c.proftpdTarget ? FtpTestServer::StartProftpd(&startError) : brimfile::Vsftpd()).get();
        ASSERT_TRUE(source && target) << startError;
        const std::string tree = source->Root() + "/a tree";
        std::filesystem::create_directories(tree + "/sub dir/deeper");
        std::filesystem::create_directories(tree + "/empty");
        std::ofstream(tree + "/blank name.txt") << "some text\n";
        std::ofstream(tree + "/gr\xc3\xbc\xc3\x9f"
                             "e \xe2\x82\xac.bin",
                      std::ios::binary)
            << bytes(70000, 3);
        std::ofstream(tree + "/sub dir/inner.bin", std::ios::binary) << bytes(200000, 11);
        std::ofstream(tree + "/sub dir/deeper/last", std::ios::binary) << bytes(10, 5);
        auto from = openListed(*source, c.passive);
        auto to = openListed(*target, c.passive);   // its home is empty: it lists as an empty folder
        auto folder = home(from)->fileWithCSName("a tree");
        ASSERT_TRUE(folder);

        home(to)->remoteFileDropped(folder, TYDropModeCopy);
        EXPECT_TRUE(app->alerts.empty()) << app->alerts.front().message;
        EXPECT_TRUE(panel->rows.empty()) << "every row ended";
        EXPECT_EQ(treeOf(target->Root() + "/a tree"), treeOf(tree));
        EXPECT_EQ(treeOf(source->Root() + "/a tree"), treeOf(tree)) << "the source stays";
        app->alerts.clear();
    }
}

// The same refusals when the tree is dropped on the other site's folder.
TEST_F(ServerCopyDrop, ADroppedTreeSkipsWhatEitherServerRefuses) {
    REQUIRE_SCRIPTED();
    RefusingServers servers;
    ASSERT_TRUE(servers.start());
    // Runs on this thread: a time-out, far above what the copy takes, ends a hang.
    platform::UserDefaults::standard().set("TYNetworkTimeout", platform::Value(30.0));
    auto from = openListed(*servers.source);
    auto to = openListed(*servers.target);
    auto folder = home(from)->fileWithCSName("tree");
    ASSERT_TRUE(folder);
    app->answers = {1};   // the alert that names what failed
    home(to)->remoteFileDropped(folder, TYDropModeCopy);
    platform::UserDefaults::standard().remove("TYNetworkTimeout");
    EXPECT_EQ(app->alerts.size(), 1u);
    EXPECT_TRUE(panel->rows.empty()) << "every row ended";
    std::string shown;
    for (const auto& alert : app->alerts) shown += alert.message + "\n";
    servers.expectTheRestArrived(shown);
}

// One source site, its tree dropped on one site and then on another: the
// second copy gets a connection of the source after the first one ended.
TEST_F(ServerCopyDrop, ASecondDropFromTheSameSiteArrivesWholeToo) {
    REQUIRE_VSFTPD();
    REQUIRE_PROFTPD();
    auto source = brimfile::Vsftpd();
    auto first = brimfile::Vsftpd();
    std::string startError;
    auto second = FtpTestServer::StartProftpd(&startError);
    ASSERT_TRUE(source && first && second) << startError;
    const std::string tree = source->Root() + "/a tree";
    std::filesystem::create_directories(tree + "/sub dir");
    std::ofstream(tree + "/blank name.txt") << "some text\n";
    std::ofstream(tree + "/sub dir/inner.bin", std::ios::binary) << bytes(200000, 11);
    auto from = openListed(*source, false);
    auto folder = home(from)->fileWithCSName("a tree");
    ASSERT_TRUE(folder);
    struct Target {
        FtpTestServer* server;
        bool passive;
    } targets[] = {{first.get(), false}, {second.get(), true}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.server->Root());
        auto to = openListed(*t.server, t.passive);
        home(to)->remoteFileDropped(folder, TYDropModeCopy);
        EXPECT_TRUE(app->alerts.empty()) << app->alerts.front().message;
        EXPECT_TRUE(panel->rows.empty()) << "every row ended";
        EXPECT_EQ(treeOf(t.server->Root() + "/a tree"), treeOf(tree));
        app->alerts.clear();
    }
}

}   // namespace
}   // namespace ftpconntest

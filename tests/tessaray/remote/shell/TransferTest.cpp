// Uploads, downloads and copies between two shell sites, through real shells
// run by the rexec fixture and the real gzip, uuencode and uudecode.
#include "TransferTestSupport.h"

#include "platform/core/QuietWrite.h"
#include "tessaray/remote/shell/TYUUCode.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

using namespace shelltest;
using Op = TYOpCode;

// 2021-03-04 05:06:07 local time.
std::time_t FixedTime() {
    std::tm parts{};
    parts.tm_year = 121;
    parts.tm_mon = 2;
    parts.tm_mday = 4;
    parts.tm_hour = 5;
    parts.tm_min = 6;
    parts.tm_sec = 7;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

void SetModeAndTime(const std::string& path, mode_t mode, std::time_t when) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

class ShellTransfer : public TransferFixture {};

TEST_F(ShellTransfer, UploadAndDownloadKeepEveryByteTheModeAndTheDate) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start(ShellPath("dash").empty() ? "/bin/sh" : ShellPath("dash"));

    struct Case {
        std::string name;
        std::string bytes;
        bool compress;
        int dateIndex;
    };
    const std::vector<Case> cases = {
        {"random data.bin", RandomBytes(300000, 1), false, 1},
        {"random data.bin", RandomBytes(200001, 2), true, 2},
        {"-lead 'q\" x", RandomBytes(4999, 3), true, 0},
        {"$(touch pwned)", RandomBytes(46, 4), false, 1},
        {"empty", "", true, 1},
        {"a.gz", RandomBytes(1000, 5), true, 1},
    };
    const std::time_t when = FixedTime();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.compress ? " compressed" : "") + " date index " + std::to_string(c.dateIndex));
        useCompression(site, c.compress);
        site->modifyDateIndex(c.dateIndex);
        const std::string source = local + "/" + c.name;
        write(source, c.bytes);
        SetModeAndTime(source, 0640, when);
        std::filesystem::remove(remote + "/" + c.name);

        // Upload.
        auto up = transferOperation(Op::LocalToRemote, remote, site);
        {
            std::lock_guard guard(commandLock);
            commands.clear();
        }
        EXPECT_EQ(up->transferLocalToRemote(fileRep(local, c.name, site), Op::LocalToRemote, -1, 0), TYRetCode::Done)
            << up->errorString();
        EXPECT_EQ(up->errorString(), "");
        expectInStep(site, up->targetHandle());
        std::vector<std::string> sent;
        {
            std::lock_guard guard(commandLock);
            sent = commands;
        }
        const auto sentAny = [&](const std::string& text) {
            return std::any_of(sent.begin(), sent.end(),
                               [&](const auto& l) { return l.find(text) != std::string::npos; });
        };
        // Compressed data is uncompressed on the host; a.gz and an off switch never are.
        EXPECT_EQ(sentAny("gunzip -f"), c.compress && c.name != "a.gz");
        up->releaseHandle();
        const std::string uploaded = remote + "/" + c.name;
        EXPECT_TRUE(read(uploaded) == c.bytes) << "the uploaded file differs";
        const struct stat info = StatOf(uploaded);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        // Index 2 gives no seconds; index 0 no date at all.
        const std::time_t expected = c.dateIndex == 1 ? when : c.dateIndex == 2 ? when - 7 : 0;
        if (expected) {
            EXPECT_EQ(info.st_mtime, expected);
        } else {
            EXPECT_NE(info.st_mtime, when);
        }
        EXPECT_TRUE(scratchFiles(remote).empty());
        EXPECT_FALSE(exists(remote + "/pwned"));

        // Download of what was uploaded, into another local folder.
        const std::string back = scratch + "/back";
        std::filesystem::create_directories(back);
        std::filesystem::remove(back + "/" + c.name);
        SetModeAndTime(uploaded, 0604, when + 3600);
        auto down = transferOperation(Op::RemoteToLocal, back, site);
        ASSERT_EQ(down->cdToDir(remote, down->targetHandle()), TYRetCode::Done);
        {
            std::lock_guard guard(commandLock);
            commands.clear();
        }
        EXPECT_EQ(down->transferRemoteToLocal(fileRep(remote, c.name, site), Op::RemoteToLocal), TYRetCode::Done)
            << down->errorString();
        EXPECT_EQ(down->errorString(), "");
        if (c.bytes.empty()) {
            std::lock_guard guard(commandLock);
            EXPECT_TRUE(commands.empty()) << "an empty file needs no remote command";
        }
        expectInStep(site, down->targetHandle());
        down->releaseHandle();
        EXPECT_TRUE(read(back + "/" + c.name) == c.bytes) << "the downloaded file differs";
        const struct stat got = StatOf(back + "/" + c.name);
        EXPECT_EQ(got.st_mode & 07777, 0604u);
        EXPECT_EQ(got.st_mtime, when + 3600);
    }
}

// A host cannot hand the user a set-uid program or a world-writable file:
// a download keeps only the permission bits, less the umask, and a copy made
// for editing keeps no execute bit.
TEST_F(ShellTransfer, DownloadedModesDropSpecialBitsAndFollowTheUmask) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start(ShellPath("dash").empty() ? "/bin/sh" : ShellPath("dash"));
    struct Case {
        mode_t listed;
        Op op;
        mode_t expected;
    } cases[] = {
        {06755, Op::RemoteToLocal, 0750}, {0777, Op::RemoteToLocal, 0750}, {03777, Op::RemoteToLocal, 0750},
        {0644, Op::RemoteToLocal, 0640},  {0600, Op::RemoteToLocal, 0600}, {0755, Op::OpenDocument, 0640},
    };
    const std::string back = scratch + "/modes";
    std::filesystem::create_directories(back);
    write(remote + "/mode.bin", RandomBytes(300, 7));
    const mode_t saved = ::umask(027);
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::format("%o, op %d", static_cast<int>(c.listed), static_cast<int>(c.op)));
        ASSERT_EQ(::chmod((remote + "/mode.bin").c_str(), c.listed), 0);
        std::filesystem::remove(back + "/mode.bin");
        auto down = transferOperation(c.op, back, site);
        ASSERT_EQ(down->cdToDir(remote, down->targetHandle()), TYRetCode::Done);
        EXPECT_EQ(down->transferRemoteToLocal(fileRep(remote, "mode.bin", site), c.op), TYRetCode::Done)
            << down->errorString();
        down->releaseHandle();
        EXPECT_EQ(StatOf(back + "/mode.bin").st_mode & 07777, c.expected);
    }
    ::umask(saved);
}

// A saved-back file keeps the mode of the host file it replaces (the editing
// copy has no execute bits); without a listed mode, and for other uploads,
// the local mode goes up.
TEST_F(ShellTransfer, ASavedBackFileKeepsTheModeOfTheHostFile) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    struct Case {
        const char* name;
        mode_t listed;   // 0: not listed
        Op op;
        mode_t expected;
    } cases[] = {
        {"script.sh", 0755, Op::SaveBack, 0755},
        {"other.sh", 0751, Op::SaveBack, 0751},
        {"unlisted.sh", 0, Op::SaveBack, 0640},
        {"upload.sh", 0755, Op::LocalToRemote, 0640},
        // Listed as a link (lrwxrwxrwx): that is no file's mode.
        {"linked.sh", 0777, Op::SaveBack, 0640},
    };
    write(remote + "/real.sh", "#!/bin/sh\n");
    ASSERT_EQ(::symlink("real.sh", (remote + "/linked.sh").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string onHost = remote + "/" + c.name;
        write(onHost, "#!/bin/sh\n");
        if (std::filesystem::is_symlink(onHost)) {
            auto link = fileRep(remote, c.name, site);
            link->linkTo("real.sh");
        } else if (c.listed) {
            ASSERT_EQ(::chmod(onHost.c_str(), c.listed), 0);
            fileRep(remote, c.name, site);
        }
        write(local + "/" + c.name, "#!/bin/sh\necho edited\n");
        ASSERT_EQ(::chmod((local + "/" + c.name).c_str(), 0640), 0);
        auto up = transferOperation(c.op, remote, site);
        EXPECT_EQ(up->transferLocalToRemote(fileRep(local, c.name, site), c.op, -1, 0), TYRetCode::Done)
            << up->errorString();
        up->releaseHandle();
        EXPECT_EQ(read(onHost), "#!/bin/sh\necho edited\n");
        EXPECT_EQ(StatOf(onHost).st_mode & 07777, c.expected);
    }
}

TEST_F(ShellTransfer, ANewEmptyUploadMakesTheFileInTheTargetFolder) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    const std::string name = "new 'empty' -file";
    write(local + "/" + name, "");
    write(remote + "/" + name, "old contents");
    auto up = transferOperation(Op::LocalToRemote, remote, site);
    EXPECT_EQ(up->transferLocalToRemote(fileRep(local, name, site), Op::LocalToRemote, -1, 1), TYRetCode::Done)
        << up->errorString();
    EXPECT_EQ(read(remote + "/" + name), "");
    EXPECT_TRUE(std::filesystem::is_directory(remote)) << "the folder itself is left alone";
    // A name the folder cannot take fails with the host's words.
    std::filesystem::create_directories(remote + "/taken/inner");
    write(local + "/taken", "");
    EXPECT_EQ(up->transferLocalToRemote(fileRep(local, "taken", site), Op::LocalToRemote, -1, 1), TYRetCode::Failed);
    EXPECT_NE(up->errorString(), "");
    expectInStep(site, up->targetHandle());
}

// The finishing step refuses a target that is a folder: the upload fails
// with the host's words, compressed or not, and nothing is left behind.
TEST_F(ShellTransfer, AnUploadOntoAFolderFailsWithTheHostsWords) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start();
    std::filesystem::create_directories(remote + "/taken/inner");
    write(local + "/taken", RandomBytes(3000, 12));
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        useCompression(site, compress);
        auto up = transferOperation(Op::LocalToRemote, remote, site);
        EXPECT_EQ(up->transferLocalToRemote(fileRep(local, "taken", site), Op::LocalToRemote, -1, 0),
                  TYRetCode::Failed);
        EXPECT_NE(up->errorString().find("Is a directory"), std::string::npos) << up->errorString();
        EXPECT_TRUE(std::filesystem::is_directory(remote + "/taken/inner"));
        EXPECT_TRUE(scratchFiles(remote).empty());
        EXPECT_TRUE(scratchFiles(scratch + "/tmp").empty());
        expectInStep(site, up->targetHandle());
    }
}

TEST_F(ShellTransfer, RemoteToRemoteCopiesThroughThePumpBetweenTwoShells) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    const std::string bash = ShellPath("bash");
    if (bash.empty()) GTEST_SKIP() << "bash is not installed";
    start(ShellPath("dash").empty() ? "/bin/sh" : ShellPath("dash"));
    const Ref<TYRexecFileSystemRep> source = site;

    // The target site: bash on a second fixture.
    RexecTestServer::Options options;
    options.shell = bash;
    options.home = scratch + "/home";
    auto targetServer = startServer(options);
    ASSERT_TRUE(targetServer);
    auto target = shellSite(targetServer->Port(), options);
    for (const auto& s : {source, target}) {
        s->lsPath("ls");
        s->lsFlags("-la");
        s->uuencodePath("uuencode");
        s->uudecodePath("uudecode");
        s->compressPath("gzip");
        s->uncompressPath("gunzip");
        s->tmpDir(scratch + "/tmp");
        s->modifyDateIndex(1);
    }
    const std::string from = scratch + "/home/source";
    std::filesystem::create_directories(from);

    struct Case {
        std::string name;
        std::string bytes;
        bool compress;
        std::string targetCompressor;   // the data goes compressed only when the names agree
    };
    // Data whose encoded lines hold the prompt's text ("]-]-]") inside: it
    // is data, not the end of the stream.
    std::string promptInData;
    for (int line = 0; line < 100; ++line) {
        std::string chars = "A]-]-]AAAAAA";   // three groups of four characters
        for (std::size_t i = 0; i < chars.size(); i += 4) {
            const unsigned v0 = uuValue(chars[i]), v1 = uuValue(chars[i + 1]), v2 = uuValue(chars[i + 2]),
                           v3 = uuValue(chars[i + 3]);
            promptInData.push_back(static_cast<char>(v0 << 2 | v1 >> 4));
            promptInData.push_back(static_cast<char>((v1 & 15) << 4 | v2 >> 2));
            promptInData.push_back(static_cast<char>((v2 & 3) << 6 | v3));
        }
        promptInData += RandomBytes(36, static_cast<unsigned>(line));   // the rest of a 45-byte line
    }
    for (const auto& c : std::vector<Case>{{"copy me.bin", RandomBytes(500000, 6), false, "gzip"},
                                           {"prompt inside", promptInData, false, "gzip"},
                                           {"copy me.bin", RandomBytes(90000, 7), true, "/bin/gzip"},
                                           {"copy me.bin", RandomBytes(9000, 8), true, "xz"},
                                           {"empty file", "", true, "gzip"}}) {
        SCOPED_TRACE(c.name + (c.compress ? " compressed, target " + c.targetCompressor : ""));
        for (const auto& s : {source, target}) s->usesCompress(c.compress ? 1 : 0);
        target->compressPath(c.targetCompressor);
        write(from + "/" + c.name, c.bytes);
        SetModeAndTime(from + "/" + c.name, 0751, FixedTime());
        std::filesystem::remove(remote + "/" + c.name);

        auto copy = transferOperation(Op::RemoteToRemote, remote, target);
        copy->srcConnectionObject(source);
        std::string error;
        copy->srcHandle(source->getFileHandle(&error, copy));
        ASSERT_TRUE(copy->srcHandle()) << error;
        ASSERT_EQ(copy->cdToDir(from, copy->srcHandle()), TYRetCode::Done);
        {
            std::lock_guard guard(commandLock);
            commands.clear();
        }
        EXPECT_EQ(copy->transferRemoteToRemote(fileRep(from, c.name, source), Op::RemoteToRemote), TYRetCode::Done)
            << copy->errorString();
        EXPECT_EQ(copy->errorString(), "");
        {
            std::lock_guard guard(commandLock);
            const bool compressed = std::any_of(commands.begin(), commands.end(),
                                                [](const auto& l) { return l.find("gzip -c") != std::string::npos; });
            EXPECT_EQ(compressed, c.compress && !c.bytes.empty() && c.targetCompressor != "xz");
        }
        expectInStep(target, copy->targetHandle());
        expectInStep(source, copy->srcHandle());
        copy->releaseHandle();
        EXPECT_TRUE(exists(remote + "/" + c.name));
        EXPECT_TRUE(read(remote + "/" + c.name) == c.bytes) << "the copy differs";
        if (!c.bytes.empty()) {
            EXPECT_EQ(StatOf(remote + "/" + c.name).st_mode & 07777, 0751u);
            EXPECT_EQ(StatOf(remote + "/" + c.name).st_mtime, FixedTime());
        }
        EXPECT_TRUE(scratchFiles(remote).empty());
        EXPECT_TRUE(scratchFiles(scratch + "/tmp").empty());
    }
}

// A stream that ends early: the fixture closes the session after a number of bytes.
TEST_F(ShellTransfer, ADownloadCutShortFailsAndLeavesNoFile) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        RexecTestServer::Options options;
        options.home = scratch + "/home";
        options.closeAfter = 60000;
        auto cut = startServer(options);
        ASSERT_TRUE(cut);
        auto cutSite = shellSite(cut->Port(), options);
        cutSite->uuencodePath("uuencode");
        cutSite->compressPath("gzip");
        cutSite->tmpDir(scratch + "/tmp");
        useCompression(cutSite, compress);
        write(remote + "/big", RandomBytes(400000, 8));
        std::filesystem::remove(local + "/big");

        auto down = transferOperation(Op::RemoteToLocal, local, cutSite);
        ASSERT_EQ(down->cdToDir(remote, down->targetHandle()), TYRetCode::Done);
        EXPECT_EQ(down->transferRemoteToLocal(fileRep(remote, "big", cutSite), Op::RemoteToLocal), TYRetCode::Failed);
        EXPECT_NE(down->errorString(), "");
        EXPECT_FALSE(exists(local + "/big")) << "the partial file is removed";
        down->releaseHandle();
    }
}

// The listing said there was data, but nothing came: a failure, and the
// empty file does not stay looking like a copy.
TEST_F(ShellTransfer, AnEmptyDownloadOfAFileListedWithDataFails) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start();
    write(remote + "/shrunk", "");
    auto rep = fileRep(remote, "shrunk", site);
    rep->fSize(10);
    auto down = transferOperation(Op::RemoteToLocal, local, site);
    ASSERT_EQ(down->cdToDir(remote, down->targetHandle()), TYRetCode::Done);
    EXPECT_EQ(down->transferRemoteToLocal(rep, Op::RemoteToLocal), TYRetCode::Failed);
    EXPECT_NE(down->errorString().find("Failed to transfer shrunk"), std::string::npos) << down->errorString();
    EXPECT_EQ(down->errorCount(), 1);
    EXPECT_FALSE(exists(local + "/shrunk"));
    expectInStep(site, down->targetHandle());
}

TEST_F(ShellTransfer, ALocalNameFromTheHostNeverLeavesTheChosenFolder) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    std::filesystem::create_directories(local + "/inside");
    ::symlink((scratch + "/outside").c_str(), (local + "/inside/linked").c_str());
    auto down = transferOperation(Op::RemoteToLocal, local + "/inside", site);
    for (const std::string name : {"", ".", "..", "../escape", "linked"}) {
        SCOPED_TRACE("name \"" + name + "\"");
        auto parent = site->directoryForPath(remote);
        auto rep = TYFileRep::newWithType<TYRexecFileRep>(TYFileType::PlainFile, name, site);
        rep->parent(parent);
        rep->fSize(10);
        down->errorString("");
        EXPECT_EQ(down->transferRemoteToLocal(rep, Op::RemoteToLocal), TYRetCode::Failed);
        EXPECT_NE(down->errorString(), "");
    }
    EXPECT_FALSE(exists(local + "/escape"));
    EXPECT_FALSE(exists(scratch + "/outside")) << "the file was made through the link";
}

// Cancels from the test thread once data flows, the way the operations
// panel's cancel does (connStatus 0, the session closed). A download's data
// comes from a FIFO on the host that the test feeds, so the transfer is
// always under way.
class ShellTransferCancel : public TransferFixture {
protected:
    // As in the programs: a write to a reader that has gone fails with EPIPE.
    void (*previousPipeAction)(int) = nullptr;
    void SetUp() override {
        TransferFixture::SetUp();
        previousPipeAction = std::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override {
        std::signal(SIGPIPE, previousPipeAction);
        TransferFixture::TearDown();
    }
    // Writes 300000 bytes into the FIFO, then holds it open until released.
    // The write end is open before the transfer starts: a reader that opens
    // the FIFO without waiting for a writer (gzip does) would otherwise find
    // none and read an empty stream. A reader of the test's own, which reads
    // nothing, makes that open return at once and stays open until the
    // transfer is over, so that no write fails before the transfer's reader
    // has come; closing it lets a write still waiting on a full FIFO end.
    struct Feeder {
        std::thread thread;
        std::atomic<bool> release{false};
        int holder = -1;
        int writeEnd = -1;
        ::testing::AssertionResult start(const std::string& fifo) {
            holder = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (holder < 0) return ::testing::AssertionFailure() << "no reader for the FIFO: " << std::strerror(errno);
            writeEnd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            if (writeEnd < 0) return ::testing::AssertionFailure() << "the FIFO did not open: " << std::strerror(errno);
            thread = std::thread([this] {
                const std::string bytes = RandomBytes(300000, 11);
                // The reader goes away at the cancel: no SIGPIPE for that.
                (void)platform::writeQuietly(writeEnd, bytes.data(), bytes.size());
                while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ::close(writeEnd);
            });
            return ::testing::AssertionSuccess();
        }
        // After the transfer: the last reader goes, the writing ends.
        ~Feeder() {
            release.store(true);
            if (holder >= 0) ::close(holder);
            if (thread.joinable())
                thread.join();
            else if (writeEnd >= 0)
                ::close(writeEnd);
        }
    };

    void expectNothingLeft(const Ref<TYRexecOperation>& object, TYRetCode result) {
        EXPECT_NE(result, TYRetCode::Done);
        EXPECT_EQ(object->errorString(), "");
        object->releaseHandle();
        // Once the shells of the closed sessions are done, nothing of the
        // transfer is left on the host.
        for (auto& session : sessions) session->closeFile();
        site->unload();
        ASSERT_TRUE(testsupport::waitFor([&] { return !shellsLeft(scratch + "/home"); }, "the shells to end"));
        EXPECT_TRUE(scratchFiles(remote).empty());
        EXPECT_TRUE(scratchFiles(scratch + "/tmp").empty());
    }
};

TEST_F(ShellTransferCancel, CancellingAnUploadLeavesNoScratchOrErrorFile) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        start();
        useCompression(site, compress);
        // Only regular files are uploaded: a large one (with no blocks on
        // the disk) keeps the transfer under way until the cancel.
        const std::string big = local + "/stream";
        std::filesystem::remove(big);
        {
            const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, 2000000000), 0);
            ::close(fd);
        }
        auto rep = fileRep(local, "stream", site);
        auto up = transferOperation(Op::LocalToRemote, remote, site);
        TYRetCode result = TYRetCode::NoResult;
        std::thread transfer([&] { result = up->transferLocalToRemote(rep, Op::LocalToRemote, -1, 0); });
        EXPECT_TRUE(testsupport::waitFor([&] { return fileBytes(up) > 0; }, "data to flow"));
        up->deallocateHandle();
        transfer.join();
        std::filesystem::remove(big);
        expectNothingLeft(up, result);
    }
}

TEST_F(ShellTransferCancel, CancellingADownloadLeavesNoPartialFile) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        start();
        useCompression(site, compress);
        site->compressPath("gzip");
        const std::string fifo = remote + "/stream";
        std::filesystem::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        auto rep = fileRep(remote, "stream", site);
        rep->fSize(1e7);
        std::filesystem::remove(local + "/stream");
        auto down = transferOperation(Op::RemoteToLocal, local, site);
        ASSERT_EQ(down->cdToDir(remote, down->targetHandle()), TYRetCode::Done);
        Feeder feeder;
        ASSERT_TRUE(feeder.start(fifo));
        TYRetCode result = TYRetCode::NoResult;
        std::thread transfer([&] { result = down->transferRemoteToLocal(rep, Op::RemoteToLocal); });
        EXPECT_TRUE(testsupport::waitFor([&] { return fileBytes(down) > 0; }, "data to flow"));
        down->deallocateHandle();
        feeder.release.store(true);
        transfer.join();
        EXPECT_FALSE(exists(local + "/stream")) << "the partial file is removed";
        expectNothingLeft(down, result);
    }
}

// Backups on the host, made and put back by the transfer pass.
TEST_F(ShellTransfer, BackupsAreMadeOnlyForShownNamesRemovedAfterSuccessAndRestoredAfterFailure) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    auto folderRep = site->directoryForPath(remote);
    const std::string name = "doc 'one'";

    // Not shown in the target folder: nothing to keep, no command.
    write(remote + "/" + name, "old");
    {
        auto op = transferOperation(Op::LocalToRemote, remote, site);
        write(local + "/" + name, "new");
        auto node = TYFileTransfer::newWithRep(fileRep(local, name, site));
        {
            std::lock_guard guard(commandLock);
            commands.clear();
        }
        EXPECT_EQ(op->backupFileTransfer(node), std::nullopt);
        std::lock_guard guard(commandLock);
        EXPECT_TRUE(commands.empty());
    }
    fileRep(remote, name, site);   // now listed

    // The pass succeeds: the backup is made, then removed.
    {
        auto op = transferOperation(Op::LocalToRemote, remote, site);
        write(local + "/" + name, "new");
        auto node = TYFileTransfer::newWithRep(fileRep(local, name, site));
        const auto backup = op->backupFileTransfer(node);
        ASSERT_TRUE(backup);
        EXPECT_EQ(read(remote + "/" + *backup), "old");
        EXPECT_FALSE(exists(remote + "/" + name));
        EXPECT_EQ(op->transferLocalToRemote(node->fileRep(), Op::LocalToRemote, -1, 0), TYRetCode::Done);
        EXPECT_EQ(op->removeBackupFile(*backup), TYRetCode::Done) << op->errorString();
        EXPECT_FALSE(exists(remote + "/" + *backup));
        EXPECT_EQ(read(remote + "/" + name), "new");
    }

    // The transfer fails: the old file comes back.
    {
        write(remote + "/" + name, "old");
        auto op = transferOperation(Op::LocalToRemote, remote, site);
        auto node = TYFileTransfer::newWithRep(fileRep(local, name, site));
        const auto backup = op->backupFileTransfer(node);
        ASSERT_TRUE(backup);
        write(remote + "/" + name, "partial");
        EXPECT_EQ(op->restoreBackup(*backup, node->fileRep()), TYRetCode::Done);
        EXPECT_EQ(read(remote + "/" + name), "old");
        EXPECT_FALSE(exists(remote + "/" + *backup));
        expectInStep(site, op->targetHandle());
    }
    (void)folderRep;
}

// The transfer pass of an upload as the dispatcher runs it (op 42 through
// the worker body and the engine): the target's existing file is kept aside
// while the new one comes, dropped after success, put back after a failure.
TEST_F(ShellTransfer, TheUploadPassKeepsABackupOnlyUntilTheFileHasArrived) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start();
    const std::string name = "doc 'one'";
    for (const bool sourceThere : {true, false}) {
        SCOPED_TRACE(sourceThere ? "the upload succeeds" : "the upload fails");
        write(remote + "/" + name, "old");
        fileRep(remote, name, site);   // listed in the target folder
        std::filesystem::remove(local + "/" + name);
        if (sourceThere) write(local + "/" + name, "new contents");
        auto source = fileRep(local, name, site);
        source->fSize(12);
        auto pass = operation();
        pass->srcRep(source);
        pass->targetRep(site->directoryForPath(remote));
        pass->transferObjects({TYFileTransfer::newWithRep(source)});
        const auto out = run(pass, Op::LocalToRemote);
        EXPECT_EQ(out.code, sourceThere ? TYRetCode::Done : TYRetCode::Failed) << out.text;
        EXPECT_TRUE(sentContaining(out, ".tybbackup")) << "a backup was made";
        EXPECT_EQ(read(remote + "/" + name), sourceThere ? "new contents" : "old");
        EXPECT_FALSE(exists(remote + "/" + name + ".tybbackup"));
        EXPECT_TRUE(scratchFiles(remote).empty());
    }
}

TEST_F(ShellTransfer, ASaveBackAsTheSuperUserGivesTheSavedFileItsListedOwnerBack) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    if (::geteuid() != 0) GTEST_SKIP() << "needs the super-user";
    const passwd* nobody = ::getpwnam("nobody");
    const group* nogroup = ::getgrgid(nobody ? nobody->pw_gid : 65534);
    if (!nobody || !nogroup) GTEST_SKIP() << "no user nobody";
    start();
    site->isRoot(1);
    std::filesystem::create_directories(remote + "/folder");
    write(remote + "/folder/inner", "x");
    write(remote + "/real", "x");
    for (const std::string name : {"saved", "folder", "link"}) {
        SCOPED_TRACE(name);
        if (name == "saved") write(remote + "/saved", "x");
        if (name == "link") ::symlink("real", (remote + "/link").c_str());
        auto listed = fileRep(remote, name, site);
        listed->fileOwner(nobody->pw_name);
        listed->fileGroup(nogroup->gr_name);
        write(remote + "/" + name + ".tybbackup", "backup");
        auto op = transferOperation(Op::SaveBack, remote, site);
        write(local + "/" + name, "x");
        op->srcRep(fileRep(local, name, site));
        EXPECT_EQ(op->removeBackupFile(name + ".tybbackup"), TYRetCode::Done) << op->errorString();
        EXPECT_EQ(StatOf(remote + "/" + name).st_uid, nobody->pw_uid);
        EXPECT_EQ(StatOf(remote + "/" + name).st_gid, nogroup->gr_gid);
    }
    // Only that name: never what lies below the folder or behind the link.
    EXPECT_EQ(StatOf(remote + "/folder/inner").st_uid, 0u);
    EXPECT_EQ(StatOf(remote + "/real").st_uid, 0u);
}

// A local compressor or uncompressor that cannot be started fails the file
// with the program's name. The upload ends the remote decoder's input with
// no data, leaves no scratch file and keeps the session in step; the
// download stops the operation (its reason stays) and leaves no local file.
TEST_F(ShellTransfer, ALocalToolThatCannotStartFailsTheFileAndLeavesNothingOfIt) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start();
    useCompression(site, true);
    site->compressPath("gzip");
    const std::string missing = scratch + "/no such tool";
    site->localCompressPath(missing);
    site->localUncompressPath(missing);
    const std::string reason = "Could not open " + missing + ", aborting...";

    write(local + "/up.bin", RandomBytes(5000, 21));
    write(remote + "/up.bin", "old");
    auto up = transferOperation(Op::LocalToRemote, remote, site);
    EXPECT_EQ(up->transferLocalToRemote(fileRep(local, "up.bin", site), Op::LocalToRemote, -1, 0), TYRetCode::Failed);
    EXPECT_NE(up->errorString().find(reason), std::string::npos) << up->errorString();
    EXPECT_EQ(up->connStatus(), TYConnStatus::Running);
    EXPECT_EQ(read(remote + "/up.bin"), "old");
    EXPECT_TRUE(scratchFiles(remote).empty());
    EXPECT_TRUE(scratchFiles(scratch + "/tmp").empty());
    expectInStep(site, up->targetHandle());
    up->releaseHandle();

    write(remote + "/down.bin", RandomBytes(5000, 22));
    auto down = transferOperation(Op::RemoteToLocal, local, site);
    ASSERT_EQ(down->cdToDir(remote, down->targetHandle()), TYRetCode::Done);
    EXPECT_EQ(down->transferRemoteToLocal(fileRep(remote, "down.bin", site), Op::RemoteToLocal), TYRetCode::Failed);
    EXPECT_NE(down->errorString().find(reason), std::string::npos) << down->errorString();
    EXPECT_EQ(down->connStatus(), TYConnStatus::Stopped);
    EXPECT_FALSE(exists(local + "/down.bin"));
    EXPECT_FALSE(exists(TYConnection::partialPathFor(local + "/down.bin")));
    down->releaseHandle();
}

}   // namespace

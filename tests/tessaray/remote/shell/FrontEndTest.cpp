// The shell site's front-ends: every request starts from its rep, gets an
// operations-panel row, runs as a shell operation (inline here: threads off,
// so the completion arrives before the start returns) and ends on the row's
// target, against real shells on the rexec fixture.
#include "DispatcherTestSupport.h"

#include "tessaray/framework/ZNUtil.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/operations/TYLocalConnection.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "tessaray/remote/shell/TYRexecFSInfo.h"
#include "tessaray/remote/shell/TYRexecMultipleRep.h"

#include <pwd.h>
#include <unistd.h>

#include <set>

namespace {

using namespace shelltest;
using Op = TYOpCode;

class FrontEnd : public DispatcherFixture {
protected:
    std::string d;
    Ref<TYFileRep> dir;
    bool previousThreads = true;
    void SetUp() override {
        DispatcherFixture::SetUp();
        previousThreads = TYThreadArgument::usesThreads();
        TYThreadArgument::usesThreads(false);
        d = scratch + "/front end";
        std::filesystem::create_directories(d);
        write(d + "/a b", "hello");
        write(d + "/-n", "dash");
        start(ShellPath("dash").empty() ? "/bin/sh" : ShellPath("dash"));
        dir = folder(d);
        ASSERT_TRUE(dir);
    }
    void TearDown() override {
        TYThreadArgument::usesThreads(previousThreads);
        dir.reset();
        DispatcherFixture::TearDown();
    }
    std::vector<std::string> sent() {
        std::lock_guard guard(commandLock);
        return commands;
    }
    void forget() {
        std::lock_guard guard(commandLock);
        commands.clear();
    }
};

// Rename, delete, new folder and new file, each from its rep through a row
// that is gone again once the work is done.
TEST_F(FrontEnd, FileOperationsRunFromTheirRepsThroughTheirRows) {
    auto file = entry(dir, "a b");
    ASSERT_EQ(file->changeNameTo("$(x) renamed"), 1);
    EXPECT_EQ(read(d + "/$(x) renamed"), "hello");
    EXPECT_FALSE(exists(d + "/a b"));
    EXPECT_TRUE(panel->rows.empty());

    app->answers = {1};   // "Delete"
    auto doomed = entry(dir, "-n");
    doomed->fileOp(Op::Delete, doomed);
    EXPECT_FALSE(exists(d + "/-n"));
    EXPECT_TRUE(panel->rows.empty());

    dir->fileOp(Op::NewFolder, dir);
    dir->fileOp(Op::NewFile, dir);
    int folders = 0, files = 0;
    for (const auto& item : std::filesystem::directory_iterator(d)) {
        if (item.is_directory())
            ++folders;
        else if (item.is_regular_file() && item.file_size() == 0)
            ++files;
    }
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(files, 1);
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_EQ(app->alerts.size(), 1u) << "only the delete question, no failure";

    // The new entries show what the host made: its mode, owner and date.
    for (const auto& item : std::filesystem::directory_iterator(d)) {
        const std::string name = item.path().filename();
        if (name == "$(x) renamed") continue;
        SCOPED_TRACE(name);
        auto made = dir->fileWithCSName(name);
        ASSERT_TRUE(made);
        struct stat st {};
        ASSERT_EQ(::stat(item.path().c_str(), &st), 0);
        EXPECT_EQ(made->permissions(), int(st.st_mode & 07777));
        EXPECT_EQ(made->fileOwner(), std::string(::getpwuid(::getuid())->pw_name));
        EXPECT_TRUE(made->modifyDate());
    }
}

// A site without an uncompressor refuses to compress (the compressor alone
// is not enough) and to expand; nothing reaches the host.
TEST_F(FrontEnd, CompressingNeedsBothPrograms) {
    site->uncompressPath("");
    auto file = entry(dir, "a b");
    for (Op op : {Op::Compress, Op::Decompress}) {
        app->answers = {1};
        forget();
        file->fileOp(op, file);
        ASSERT_EQ(app->alerts.size(), 1u);
        EXPECT_EQ(app->alerts[0].title, "Alert");
        EXPECT_EQ(app->alerts[0].message,
                  "No uncompress program is specified for this connection, please reset your Connection Preferences!");
        EXPECT_TRUE(sent().empty());
        EXPECT_TRUE(panel->rows.empty());
        app->alerts.clear();
    }
    site->compressPath("");
    app->answers = {1};
    file->fileOp(Op::Compress, file);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].message,
              "No compress program is specified for this connection, please reset your Connection Preferences!");
}

// A move whose source yields no names (the user stopped at the replace
// question) starts nothing and answers 0.
TEST_F(FrontEnd, AMoveWithoutNamesStartsNothing) {
    std::filesystem::create_directories(d + "/sub");
    write(d + "/sub/a b", "other");
    auto sub = folder(d + "/sub");
    entry(sub, "a b");
    sub->repStatus(TYRepStatus::Valid);   // listed already: nothing is read first
    platform::UserDefaults::standard().set("TYOverwriteWarning", platform::Value(true));
    app->answers = {0};   // "Stop"
    forget();
    EXPECT_EQ(site->fileOp(Op::Move, sub, entry(dir, "a b"), "no row"), 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(read(d + "/sub/a b"), "other");
    platform::UserDefaults::standard().remove("TYOverwriteWarning");
}

// A code the op table does not let shell sites start is an internal error
// that starts nothing and sends nothing to the host.
TEST_F(FrontEnd, CodesTheShellDoesNotStartAreInternalErrors) {
    std::vector<std::string> internalErrors;
    setInternalErrorPresenter([&](const std::string&, const std::string& message) {
        internalErrors.push_back(message);
        return 1;
    });
    auto file = entry(dir, "a b");
    for (int number = -1; number <= 60; ++number) {
        const auto op = static_cast<Op>(number);
        if (startsOnShell(op)) continue;
        SCOPED_TRACE(number);
        forget();
        internalErrors.clear();
        EXPECT_EQ(site->fileOp(op, dir, file, "k"), 0);
        EXPECT_EQ(internalErrors, std::vector<std::string>{"Illegal rexec operation"});
        EXPECT_TRUE(sent().empty());
    }
    setInternalErrorPresenter(nullptr);
    EXPECT_TRUE(app->alerts.empty());
    EXPECT_EQ(read(d + "/a b"), "hello");
}

// Duplicating a selection duplicates each member on its own row, next to it.
TEST_F(FrontEnd, ASelectionIsDuplicatedMemberByMember) {
    write(d + "/b", "bee");
    auto selection = TYMultipleRep::newWithReps(site->multipleRepClass(), {entry(dir, "a b"), entry(dir, "b")}, site);
    ASSERT_TRUE(std::dynamic_pointer_cast<TYRexecMultipleRep>(selection));
    selection->fileOp(Op::Duplicate, selection);
    EXPECT_EQ(read(d + "/a b Copy"), "hello");
    EXPECT_EQ(read(d + "/b Copy"), "bee");
    EXPECT_TRUE(dir->fileWithName("a b Copy"));
    EXPECT_TRUE(dir->fileWithName("b Copy"));
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_TRUE(app->alerts.empty());
}

// Volume information: the free blocks are the reply's leading number.
TEST_F(FrontEnd, VolumeInformationTakesTheFreeBlocks) {
    auto info = TYFSInfo::newWithSourceRep<TYRexecFSInfo>(dir);
    info->fsRep(site);
    ASSERT_TRUE(info->validateRep());
    EXPECT_EQ(info->repStatus(), TYRepStatus::Valid);
    EXPECT_GT(info->availBlocks(), 0u);
    EXPECT_TRUE(panel->rows.empty());
}

// A download from the URL command (59) shows and runs as a download (39).
TEST_F(FrontEnd, AURLDownloadShowsAsADownload) {
    TYThreadArgument::usesThreads(true);
    auto source = entry(dir, "a b");
    const std::string key = dir->startOperation(Op::Download, source, nullptr, 1, 1);
    ASSERT_FALSE(key.empty());
    auto row = panel->rows.back();
    // The local side is not needed: the operation is stopped before it runs.
    auto local = TYFileRep::newWithType(TYFileType::Folder, "nowhere", nullptr);
    ASSERT_EQ(site->remoteToLocal(source, local, Op::Download, key), 1);
    EXPECT_EQ(row->op(), Op::RemoteToLocalPrepare);
    auto object = std::dynamic_pointer_cast<TYRexecOperation>(row->opObject());
    ASSERT_TRUE(object);
    EXPECT_EQ(object->isDownload(), 1);
    EXPECT_EQ(object->postAction(), 1) << "the downloaded item is shown in the local viewer";
    EXPECT_EQ(object->op(), Op::RemoteToLocalPrepare);
    EXPECT_EQ(object->transactionDisplayType(), 2);
    object->deallocateHandle();
    ASSERT_TRUE(testsupport::waitFor(
        [] {
            for (const auto& record : TYThreadArgument::objects())
                if (record->threadStatus() == TYThreadArgument::Running) return false;
            return true;
        },
        "the worker to end"));
    clock->advance(1);
}

// A copy between two shell sites: the preparing pass runs on the source
// site's session, then the target site takes that session as the source of
// the transfer pass, which runs on both sessions.
TEST_F(FrontEnd, ACopyBetweenTwoSitesRunsInTwoPhases) {
    const std::string bash = ShellPath("bash");
    if (bash.empty()) GTEST_SKIP() << "bash is not installed";
    RexecTestServer::Options options;
    options.shell = bash;
    options.home = scratch + "/home";
    auto targetServer = startServer(options);
    ASSERT_TRUE(targetServer);
    auto other = shellSite(targetServer->Port(), options);
    for (const auto& s : {site, other}) {
        s->lsPath("ls");
        s->lsFlags("-la");
        s->ownerNameLength(0);
        s->uuencodePath("uuencode");
        s->uudecodePath("uudecode");
        s->compressPath("gzip");
        s->uncompressPath("gunzip");
        s->tmpDir(scratch + "/tmp");
        s->modifyDateIndex(1);
        s->usesCompress(0);
    }
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>((i * 131 + i / 7) & 0xff));
    write(d + "/a b", bytes);
    std::filesystem::create_directories(scratch + "/to");
    ASSERT_EQ(dir->validateRep(), 0) << "the listing was started";
    auto source = dir->fileWithName("a b");
    ASSERT_TRUE(source);
    auto target = other->directoryForPath(scratch + "/to");
    ASSERT_TRUE(target);
    target->validateRep();
    forget();
    target->remoteFileDropped(source, TYDropModeCopy);
    EXPECT_TRUE(app->alerts.empty());
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_TRUE(read(scratch + "/to/a b") == bytes) << "the copy differs";
    // Both sessions were used: commands went out on two descriptors.
    std::set<std::string> descriptors;
    for (const auto& line : sent()) descriptors.insert(line.substr(0, line.find(']')));
    EXPECT_GE(descriptors.size(), 2u);
}

// An upload and a download, each dropped on its target folder's rep: both
// passes of each run through the shell site's front-ends.
TEST_F(FrontEnd, UploadAndDownloadRunFromTheirReps) {
    TYLocalConnection::registerClass();
    app->supportFolder = scratch + "/support";
    std::filesystem::create_directories(app->supportFolder);
    auto local = platform::make<TYLocalFileSystemRep>();
    ASSERT_TRUE(local->init());
    ASSERT_EQ(local->loadHomeDirectory(nullptr), 1);
    std::filesystem::create_directories(scratch + "/local");
    std::string up, down;
    for (int i = 0; i < 50000; ++i) {
        up.push_back(static_cast<char>((i * 7) & 0xff));
        down.push_back(static_cast<char>((i * 13 + 1) & 0xff));
    }
    write(scratch + "/local/up load", up);
    write(d + "/down load", down);
    auto localDir = local->directoryForPath(scratch + "/local");
    ASSERT_TRUE(localDir);
    localDir->reloadSelf();
    auto localFile = localDir->fileWithName("up load");
    ASSERT_TRUE(localFile);
    dir->validateRep();
    auto remoteFile = dir->fileWithName("down load");
    ASSERT_TRUE(remoteFile);

    dir->remoteFileDropped(localFile, TYDropModeCopy);
    EXPECT_TRUE(read(d + "/up load") == up) << "the upload differs";
    localDir->remoteFileDropped(remoteFile, TYDropModeCopy);
    EXPECT_TRUE(read(scratch + "/local/down load") == down) << "the download differs";
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_TRUE(app->alerts.empty());
    local->unload();
}

}   // namespace

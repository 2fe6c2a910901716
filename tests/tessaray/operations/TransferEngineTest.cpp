// The recursive engine and the transfer pass on the folder-backed remote
// family: a real folder plays the server, another real folder is the local
// target. Failures are injected per primitive and name.
#include "tessaray/model/ModelTestDoubles.h"

#include "tessaray/model/TYMultipleRep.h"
#include "tessaray/operations/TYConnection.h"
#include "tessaray/operations/TYFileTransfer.h"
#include "tessaray/operations/TYHandleSource.h"
#include "tessaray/model/TYGlobals.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/FileManager.h"
#include "platform/core/Sleeper.h"
#include "support/FolderRemoteFamily.h"
#include "support/TempPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace modeltest {
namespace {

namespace fs = std::filesystem;
using testsupport::FolderConnection;
using testsupport::FolderSite;
using Node = Ref<TYFileTransfer>;

// Gives a test its own scratch folder with "server" and "local" inside, and one connection that
// uses the same site as source and as target. Most tests plan with prepareDownload() or by hand
// with node(), run pass(), and then compare the real files on disk and the connection's count of
// primitive calls.
class TransferEngineTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        std::string tmpl = testsupport::TempPath("ty-engine-XXXXXX");
        // mkdtemp() replaces the X's in the string it is given, so the path is copied to dir only
        // afterwards.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        server = dir + "/server";
        local = dir + "/local";
        fs::create_directories(server);
        fs::create_directories(local);
        site = FolderSite::create(server);
        connection = platform::make<FolderConnection>();
        connection->connectionObject(site);
        connection->srcConnectionObject(site);
        connection->connectionKey("k1");
        // The local side has no site; the rep's name is the whole path of the folder.
        localRep = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, local, nullptr);
    }
    void TearDown() override {
        // The plan and the source refer to reps of the site's tree, so the connection gives them
        // up before the site is unloaded.
        connection->transferObjects({});
        connection->srcRep(nullptr);
        site->unload();
        // With an error code, a folder that cannot be fully removed does not throw out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
        ModelFixture::TearDown();
    }

    static void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that is absent or cannot be opened reads as "", so comparing with a non-empty text
    // also checks that the file is there.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Looks at the entry itself and does not follow it, so a link whose target is missing still
    // counts as present.
    static bool present(const std::string& path) {
        std::error_code ec;
        return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
    }
    // The rep at the remote path, listing the folders on the way.
    Ref<TYFileRep> rep(const std::string& path) {
        Ref<TYFileRep> current = site->rootRep();
        std::stringstream parts(path);
        std::string part;
        while (std::getline(parts, part, '/')) {
            // Empty parts are skipped, so "/" gives the root and a leading slash does no harm.
            if (part.empty()) continue;
            // A folder is listed only while its rep is not Valid. Files written after that stay
            // unknown to rep() until the folder is listed again, so tests write their files first.
            // These listings also add to the connection's "list" count. The rep that is returned
            // is not listed itself.
            if (current->repStatus() != TYRepStatus::Valid) {
                EXPECT_EQ(connection->synchronousValidate(current), TYRetCode::Done);
            }
            current = current->fileWithCSName(part);
            if (!current) {
                ADD_FAILURE() << "no rep at " << path;
                return nullptr;
            }
        }
        return current;
    }
    // A download of the source into the local folder: the preparing walk,
    // then the transfer pass.
    TYRetCode download(const Ref<TYFileRep>& source) {
        prepareDownload(source);
        return pass();
    }
    void prepareDownload(const Ref<TYFileRep>& source) {
        connection->op(TYOpCode::RemoteToLocalPrepare);
        connection->srcRep(source);
        connection->targetRep(localRep);
        connection->srcDir(source->parent() ? source->parent()->fullPath() : "/");
        connection->targetDir(local);
        ASSERT_EQ(connection->recursiveOp(TYOpCode::RemoteToLocalPrepare, nullptr), TYRetCode::Done);
    }
    // Works on whatever plan the connection holds at the moment, so a test can change the nodes
    // between the two steps, or run the same plan twice.
    TYRetCode pass(TYOpCode op = TYOpCode::RemoteToLocal) {
        connection->op(op);
        connection->targetRep(localRep);
        return connection->executeFileTransfer();
    }
    // Plan nodes made by hand.
    Node node(const Ref<TYFileRep>& source, int resume = 0) {
        auto n = TYFileTransfer::newWithRep(source);
        n->resumeTransfer(resume);
        return n;
    }
    // Everything under the scratch folder, as relative paths.
    std::vector<std::string> tree() {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            paths.push_back(fs::relative(entry.path(), dir));
        // Directory iteration has no fixed order, so the paths are sorted to be comparable. The
        // iterator does not descend into links to folders.
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    std::string dir, server, local;
    Ref<FolderSite> site;
    Ref<FolderConnection> connection;
    Ref<TYFileRep> localRep;
};

// --- the walk ---------------------------------------------------------------------------------

TEST_F(TransferEngineTest, DeletingAFolderRemovesALinkInsideItNotWhatItPointsTo) {
    write(server + "/keep/precious", "data");
    write(server + "/gone/file", "x");
    // Read from inside /gone, "../keep" leads to /keep, so a walk that entered the link would
    // reach "precious".
    fs::create_directory_symlink("../keep", server + "/gone/link");
    auto gone = rep("/gone");
    connection->op(TYOpCode::Delete);
    connection->srcRep(gone);
    connection->srcDir("/");
    EXPECT_EQ(connection->recursiveOp(TYOpCode::Delete, nullptr), TYRetCode::Done);
    EXPECT_FALSE(present(server + "/gone"));
    EXPECT_EQ(read(server + "/keep/precious"), "data");
    // One each for the file, the link and the folder itself. Entering the link would add more.
    EXPECT_EQ(connection->count("remove"), 3);
}

TEST_F(TransferEngineTest, ASelectionGoesOnAfterAFailureAndStopsOnACancel) {
    for (const char* name : {"a", "b", "c"}) write(server + "/" + name, name);
    auto selection = TYMultipleRep::newWithReps({rep("/a"), rep("/b"), rep("/c")}, site);
    connection->op(TYOpCode::Delete);
    connection->srcRep(selection);
    connection->srcDir("/");
    connection->fail = [](const std::string& primitive, const std::string& name) {
        return primitive == "remove" && name == "b";
    };
    EXPECT_EQ(connection->recursiveOp(TYOpCode::Delete, nullptr), TYRetCode::Failed);
    // The count includes the failed attempt on b, and c shows that the walk went on after it.
    EXPECT_EQ(connection->count("remove"), 3);
    EXPECT_FALSE(present(server + "/a"));
    EXPECT_TRUE(present(server + "/b"));
    EXPECT_FALSE(present(server + "/c"));

    // A cancel after the first item.
    for (const char* name : {"a", "c"}) write(server + "/" + name, name);
    // A fresh connection starts with a count of zero and without the failure hook set above.
    auto again = platform::make<FolderConnection>();
    again->connectionObject(site);
    again->op(TYOpCode::Delete);
    again->srcRep(TYMultipleRep::newWithReps({rep("/a"), rep("/b"), rep("/c")}, site));
    again->srcDir("/");
    // The hook is stored in the connection itself, so a Ref captured in it would make the
    // connection hold itself and never be freed. A plain pointer avoids that.
    FolderConnection* raw = again.get();
    // The hook is asked before the primitive takes effect and returns false, so the first remove
    // still goes through. The Stopped status is noticed before the second.
    again->fail = [raw](const std::string& primitive, const std::string&) {
        if (primitive == "remove") raw->connStatus(tessaray::TYConnStatus::Stopped);
        return false;
    };
    EXPECT_EQ(again->recursiveOp(TYOpCode::Delete, nullptr), TYRetCode::Cancelled);
    EXPECT_EQ(again->count("remove"), 1);
    EXPECT_TRUE(present(server + "/c"));
}

TEST_F(TransferEngineTest, TheSixthFailureStopsTheWalk) {
    TYFileRep::RepArray members;
    for (int i = 0; i < 8; ++i) write(server + "/f" + std::to_string(i), "x");
    // A loop of its own, because the first rep() call lists the root and later calls reuse that
    // listing. Written and looked up in one loop, the files after f0 would not be found.
    for (int i = 0; i < 8; ++i) members.push_back(rep("/f" + std::to_string(i)));
    connection->op(TYOpCode::Delete);
    connection->srcRep(TYMultipleRep::newWithReps(members, site));
    connection->srcDir("/");
    connection->fail = [](const std::string& primitive, const std::string&) { return primitive == "remove"; };
    EXPECT_EQ(connection->recursiveOp(TYOpCode::Delete, nullptr), TYRetCode::Failed);
    // All eight removes would fail. f0 to f5 are tried, the sixth failure ends the walk, and f6
    // and f7 are not touched.
    EXPECT_EQ(connection->count("remove"), 6);
}

TEST_F(TransferEngineTest, IgnoredNamesArePassedOverExceptWhenDeleting) {
    write(server + "/top/.DS_Store", "junk");
    write(server + "/top/kept", "k");
    write(server + "/top/sub/.DS_Store", "junk");
    // The list is global to the process, so the old value is kept and put back at the end for the
    // tests that follow.
    const auto previous = tyGlobals().ignoreFiles;
    tyGlobals().ignoreFiles = {".DS_Store"};
    prepareDownload(rep("/top"));
    std::vector<std::string> planned;
    // A std::function rather than a plain lambda, because it calls itself by name to go down the
    // plan tree.
    std::function<void(const Node&)> collect = [&](const Node& n) {
        planned.push_back(n->fileRep()->fullPath());
        for (const auto& child : n->transferObjects()) collect(child);
    };
    for (const auto& n : connection->transferObjects()) collect(n);
    std::sort(planned.begin(), planned.end());
    // The ignored name is missing at both levels, while the folder that held it, /top/sub, is
    // still planned.
    EXPECT_EQ(planned, (std::vector<std::string>{"/top", "/top/kept", "/top/sub"}));

    connection->op(TYOpCode::Delete);
    connection->srcRep(rep("/top"));
    connection->srcDir("/");
    // Deleting has to take the ignored files too, since a folder that still holds an entry cannot
    // be removed.
    EXPECT_EQ(connection->recursiveOp(TYOpCode::Delete, nullptr), TYRetCode::Done);
    EXPECT_FALSE(present(server + "/top"));
    tyGlobals().ignoreFiles = previous;
}

// A source site that lends connections, and cannot connect.
class UnreachableSite : public FolderSite, public TYHandleSource {
public:
    // A null handle means that no session could be had. The reason is appended to the caller's
    // text, and asked counts the attempts.
    Ref<ZNFileHandle> getFileHandle(std::string* errorString, const Ref<platform::Object>&) override {
        ++asked;
        if (errorString) *errorString += "Connection refused";
        return nullptr;
    }
    int maxConnections() const override { return 1; }
    int asked = 0;
};

TEST_F(TransferEngineTest, ThePreparingWalkOfARemoteSourceNeedsASession) {
    write(server + "/f", "x");
    auto unreachable = platform::make<UnreachableSite>();
    // This site is built with make() and not with FolderSite::create(), so init() is called by
    // hand.
    unreachable->init();
    connection->srcConnectionObject(unreachable);
    connection->srcRep(rep("/f"));
    EXPECT_EQ(connection->recursiveOp(TYOpCode::RemoteToLocalPrepare, nullptr), TYRetCode::ErrorText);
    // One attempt only: the refusal ends the walk at once, and its text becomes the connection's
    // error.
    EXPECT_EQ(unreachable->asked, 1);
    EXPECT_EQ(connection->errorString(), "Connection refused");
    EXPECT_EQ(connection->count("list"), 1);   // only rep() listed the root
    EXPECT_TRUE(connection->transferObjects().empty());
}

TEST_F(TransferEngineTest, ThePreparingWalkBuildsThePlanTree) {
    write(server + "/top/one", "1");
    write(server + "/top/sub/two", "22");
    prepareDownload(rep("/top"));
    const auto plan = connection->transferObjects();
    // The plan has one node for each item at the top of the source, and the contents of a folder
    // hang below its node.
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0]->fileRep()->filename(), "top");
    std::vector<std::string> names;
    for (const auto& child : plan[0]->transferObjects()) {
        names.push_back(child->fileRep()->filename());
        if (child->fileRep()->filename() == "sub") {
            ASSERT_EQ(child->transferObjects().size(), 1u);
            EXPECT_EQ(child->transferObjects()[0]->fileRep()->filename(), "two");
        }
    }
    // The order of the children follows the listing, which is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one", "sub"}));
    // The cursor that the walk moves through the tree is cleared once the walk ends.
    EXPECT_EQ(connection->currentTransfer(), nullptr);
}

// --- links ------------------------------------------------------------------------------------

TEST_F(TransferEngineTest, LinkTargetsResolveThroughTheTree) {
    write(server + "/dir1/file", "x");
    write(server + "/dir2/inside", "y");
    // A link's text is read from the folder that holds the link: from /dir1, "../dir2/" gives
    // /dir2. The slash at the end must not count as one more, empty name.
    fs::create_directory_symlink("../dir2/", server + "/dir1/up");
    fs::create_symlink("../nowhere", server + "/top");
    fs::create_symlink("/dir2/inside", server + "/abs");
    fs::create_symlink("dir1/file/more", server + "/through");

    // The answer has to be the very rep that the site's tree holds for that path, not an equal
    // copy.
    EXPECT_EQ(connection->loadLinkTargetFor(rep("/dir1/up")), rep("/dir2"));
    // ".." from the root finds no rep.
    EXPECT_EQ(connection->loadLinkTargetFor(rep("/top")), nullptr);
    EXPECT_EQ(connection->loadLinkTargetFor(rep("/abs")), rep("/dir2/inside"));
    // A file in the middle of the path ends it.
    EXPECT_EQ(connection->loadLinkTargetFor(rep("/through")), nullptr);

    // getDocumentRep swaps a link source for what it points to.
    connection->srcRep(rep("/abs"));
    EXPECT_EQ(connection->getDocumentRep(), 1);
    EXPECT_EQ(connection->srcRep(), rep("/dir2/inside"));
}

// A folder whose entry also names a link (a server that lists a folder as a
// link, and lets it be entered) stays a folder when what its link names
// cannot be listed: looking for the link's target changes nothing of it.
TEST_F(TransferEngineTest, ResolvingALinkLeavesTheFolderItsType) {
    fs::create_symlink("/nonexistent", server + "/d");
    auto d = rep("/d");
    ASSERT_TRUE(d);
    ASSERT_EQ(d->linkTo(), "/nonexistent");
    // On disk the entry is a link, so the listed rep is turned into a folder by hand, with linkTo
    // still set and its contents marked as not yet loaded.
    d->fileType(TYFileType::Folder);
    d->repStatus(TYRepStatus::NotLoaded);

    EXPECT_EQ(connection->loadLinkTargetFor(d), nullptr);
    EXPECT_EQ(d->fileType(), TYFileType::Folder);
    connection->srcRep(d);
    // With no target found, the source stays the folder itself and the call still answers 1.
    EXPECT_EQ(connection->getDocumentRep(), 1);
    EXPECT_EQ(connection->srcRep(), d);
    EXPECT_EQ(d->fileType(), TYFileType::Folder);
}

// The walk of a download does not enter links: a link is made as a link
// (or left out), so what it leads to is never listed, and a link to a
// folder above does not lead the walk round and round.
TEST_F(TransferEngineTest, TheWalkOfADownloadDoesNotEnterLinks) {
    write(server + "/top/f", "f");
    write(server + "/other/deep/g", "g");
    // From /top, ".." is the root, which contains /top again. A walk that entered it would go on
    // as /top/loop/top/loop and so forth.
    fs::create_directory_symlink("..", server + "/top/loop");
    fs::create_directory_symlink("../other", server + "/top/beside");
    auto top = rep("/top");
    ASSERT_TRUE(top);
    prepareDownload(top);
    const auto plan = connection->transferObjects();
    ASSERT_EQ(plan.size(), 1u);
    std::vector<std::string> names;
    for (const auto& child : plan[0]->transferObjects()) {
        names.push_back(child->fileRep()->filename());
        // Links get nodes of their own, but nothing is planned below them.
        EXPECT_TRUE(child->transferObjects().empty()) << child->fileRep()->filename();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"beside", "f", "loop"}));
    // The walk may list "/top" itself. A call text with "list /top/" would mean that something
    // inside it was entered, and neither child folder-link may be.
    for (const auto& call : connection->calls()) EXPECT_EQ(call.find("list /top/"), std::string::npos) << call;
}

TEST_F(TransferEngineTest, AFolderBeingLoadedIsWaitedForTwentyTimesAtMost) {
    write(server + "/busy/f", "x");
    fs::create_symlink("busy/f", server + "/link");
    auto busy = rep("/busy");
    auto link = rep("/link");
    // Stands for another operation that is listing the folder just now. The link's target lies
    // inside it, so it cannot be resolved before that listing ends.
    busy->isLoading(1);
    TYThreadArgument::usesThreads(true);

    // The recording sleeper takes the place of the real one, so twenty waits of 2 s are noted down
    // instead of holding up the test for 40 s.
    platform::RecordingSleeper stuck;
    {
        platform::ScopedSleeper scope(stuck);
        EXPECT_EQ(connection->loadLinkTargetFor(link), nullptr);
    }
    EXPECT_EQ(stuck.pauses(), std::vector<double>(20, 2.0));

    // The other operation finishes while the third wait runs.
    int waits = 0;
    platform::RecordingSleeper finishing([&](double) {
        // The flag is cleared during the third pause, so the next look finds the folder free and
        // the target is resolved with no fourth pause.
        if (++waits == 3) busy->isLoading(0);
    });
    {
        platform::ScopedSleeper scope(finishing);
        EXPECT_EQ(connection->loadLinkTargetFor(link), rep("/busy/f"));
    }
    EXPECT_EQ(finishing.pauses().size(), 3u);

    // A cancel during the waits answers nothing.
    busy->isLoading(1);
    // Stopped is set during the first pause, and the loop has to look at the status before it
    // pauses again: one pause, not twenty.
    platform::RecordingSleeper cancelling([&](double) { connection->connStatus(tessaray::TYConnStatus::Stopped); });
    platform::ScopedSleeper scope(cancelling);
    EXPECT_EQ(connection->loadLinkTargetFor(link), nullptr);
    EXPECT_EQ(cancelling.pauses().size(), 1u);
}

// --- the transfer pass into a local folder ------------------------------------------------------

TEST_F(TransferEngineTest, TheBackupExistsDuringTheTransferAndGoesAfterSuccess) {
    write(server + "/f.txt", "new");
    write(local + "/f.txt", "old");
    bool seen = false;
    // Runs while the file is arriving. At that time the old file must already carry its backup
    // name, and the final name must be free. As seen begins as false, a hook that is never called
    // fails the test too.
    connection->duringTransfer = [&](const Ref<TYFileRep>&) {
        seen = read(local + "/f.txt.tybbackup") == "old" && !present(local + "/f.txt");
    };
    EXPECT_EQ(download(rep("/f.txt")), TYRetCode::Done);
    EXPECT_TRUE(seen);
    EXPECT_EQ(read(local + "/f.txt"), "new");
    EXPECT_FALSE(present(local + "/f.txt.tybbackup"));
}

TEST_F(TransferEngineTest, AFailedTransferPutsTheBackupBack) {
    write(server + "/f.txt", "new contents");
    write(local + "/f.txt", "old");
    // The get fails after the old file has been moved aside, so only a restore can bring "old"
    // back under its own name.
    connection->fail = [](const std::string& primitive, const std::string&) { return primitive == "get"; };
    EXPECT_EQ(download(rep("/f.txt")), TYRetCode::Failed);
    EXPECT_EQ(read(local + "/f.txt"), "old");
    EXPECT_FALSE(present(local + "/f.txt.tybbackup"));
}

TEST_F(TransferEngineTest, ABackupThatCannotBePutBackStays) {
    write(server + "/f.txt", "new contents");
    write(local + "/f.txt", "old");
    // The local folder goes away while the file arrives.
    connection->duringTransfer = [&](const Ref<TYFileRep>&) { fs::rename(local, dir + "/moved"); };
    // The backup moves away together with the folder. Neither the new file nor the backup can then
    // reach its path, so the old contents have to survive under the backup name.
    EXPECT_EQ(download(rep("/f.txt")), TYRetCode::Failed);
    EXPECT_EQ(read(dir + "/moved/f.txt.tybbackup"), "old");
    EXPECT_NE(connection->errorString().find("Could not restore"), std::string::npos) << connection->errorString();
}

TEST_F(TransferEngineTest, ResumeAndReplaceAreDecidedPerNode) {
    write(server + "/a", "0123456789");
    write(server + "/b", "fresh");
    write(local + "/a", "01234");
    write(local + "/b", "stale-and-longer");
    bool backupOfA = false;
    // The hook runs once for each file, so the result is gathered with |=; a backup of a seen
    // during either transfer counts.
    connection->duringTransfer = [&](const Ref<TYFileRep>&) { backupOfA |= present(local + "/a.tybbackup"); };
    // a has 5 of its 10 characters locally and is continued. b is replaced by a shorter text:
    // written over the old file without cutting it, "fresh" would leave "fresh-and-longer".
    connection->transferObjects({node(rep("/a"), 1), node(rep("/b"), 0)});
    connection->srcRep(rep("/a"));
    EXPECT_EQ(pass(), TYRetCode::Done);
    EXPECT_EQ(read(local + "/a"), "0123456789");
    EXPECT_EQ(read(local + "/b"), "fresh");
    EXPECT_FALSE(backupOfA);
    // The whole scratch tree is compared, so a backup or partial file left behind anywhere would
    // show.
    EXPECT_EQ(tree(), (std::vector<std::string>{"local", "local/a", "local/b", "server", "server/a", "server/b"}));

    // A failed resumed node does not end the pass, and the pass fails.
    connection->fail = [](const std::string& primitive, const std::string& name) {
        return primitive == "get" && name == "a";
    };
    write(local + "/a", "01234");
    connection->errorString("");
    EXPECT_EQ(pass(), TYRetCode::Failed);
    // The counter runs on from the first pass: two gets then and two now, so b was still fetched
    // after a had failed.
    EXPECT_EQ(connection->count("get"), 4);
}

TEST_F(TransferEngineTest, AFolderWithAFailedFileFailsAndGetsItsBackupBack) {
    for (const char* name : {"1", "2", "3"}) write(server + "/d/" + name, std::string("new") + name);
    // The local folder already exists, so it is moved aside as a whole and a new one is filled in
    // its place.
    write(local + "/d/old", "kept");
    connection->fail = [](const std::string& primitive, const std::string& name) {
        return primitive == "get" && name == "2";
    };
    EXPECT_EQ(download(rep("/d")), TYRetCode::Failed);
    EXPECT_EQ(connection->count("get"), 3);   // the files after it were still tried
    EXPECT_EQ(read(local + "/d/old"), "kept");
    // Files 1 and 3 did arrive, but they went into the new folder, which is given up when the old
    // one comes back.
    EXPECT_FALSE(present(local + "/d/1"));
    EXPECT_FALSE(present(local + "/d.tybbackup"));
}

TEST_F(TransferEngineTest, TheSixthFailedFileEndsThePass) {
    for (int i = 0; i < 9; ++i) write(server + "/d/f" + std::to_string(i), "x");
    connection->fail = [](const std::string& primitive, const std::string&) { return primitive == "get"; };
    EXPECT_EQ(download(rep("/d")), TYRetCode::Failed);
    // Of nine planned files six are tried. The limit holds for files inside one folder, just as it
    // does for the items of a selection in the walk.
    EXPECT_EQ(connection->count("get"), 6);
}

TEST_F(TransferEngineTest, LinksAreRecreatedAndDatesKept) {
    write(server + "/d/file", "x");
    fs::create_symlink("file", server + "/d/ln");
    prepareDownload(rep("/d"));
    // The planned link is marked by hand to be made again as a link.
    for (const auto& child : connection->transferObjects()[0]->transferObjects())
        if (child->fileRep()->isLink()) child->opNeeded(TYOpCode::DropLink);
    EXPECT_EQ(pass(), TYRetCode::Done);
    // The link's text is carried over as it stands and is not resolved against the server's
    // folders.
    EXPECT_EQ(fs::read_symlink(local + "/d/ln"), "file");
    EXPECT_EQ(read(local + "/d/file"), "x");
    // Creating entries in a folder changes its date, so the date has to be set after the contents
    // are in. A difference of under one second, in either direction, is accepted.
    const auto drift = fs::last_write_time(local + "/d") - fs::last_write_time(server + "/d");
    EXPECT_LT(std::chrono::abs(std::chrono::duration_cast<std::chrono::milliseconds>(drift)).count(), 1000);
}

// A downloaded folder takes the listed permission bits less the umask,
// never set-group-ID or sticky.
TEST_F(TransferEngineTest, DownloadedFoldersDropSpecialBitsAndFollowTheUmask) {
    write(server + "/shared/file", "x");
    // 03777 is read, write and enter for everybody plus the set-group-ID and sticky bits.
    fs::permissions(server + "/shared", static_cast<fs::perms>(03777));
    site->permissionBits = 1;
    // The umask belongs to the whole process, so it is put back right after the pass, before an
    // ASSERT can leave the test.
    const mode_t saved = ::umask(027);
    prepareDownload(rep("/shared"));
    EXPECT_EQ(pass(), TYRetCode::Done) << connection->errorString();
    ::umask(saved);
    struct stat status {};
    ASSERT_EQ(::stat((local + "/shared").c_str(), &status), 0);
    // Without the special bits 03777 becomes 0777, and the umask 027 takes that to 0750. The mask
    // 07777 keeps the special bits in the comparison, so one that was left set would fail it.
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    EXPECT_EQ(read(local + "/shared/file"), "x");
}

TEST_F(TransferEngineTest, HostileRemoteNamesWriteNothingAnywhere) {
    // From the local folder, "../x" leads exactly to this file, so a name that is joined to the
    // path unchecked would overwrite it.
    write(dir + "/x", "outside");
    // The last name is built with its length, so that the NUL stays inside it; built from the
    // literal alone it would end after "a".
    const std::vector<std::string> names = {"../x", "a/b", "", ".", "..", std::string("a\0b", 3)};
    write(server + "/real", "payload");
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // Both ways of making an entry are tried, the file and the link, since each builds a local
        // path from the name.
        for (const TYOpCode needed : {TYOpCode::Copy, TYOpCode::DropLink}) {
            // A rep as a hostile listing would make it, backed by a real file.
            auto hostile = TYFileRep::newWithType<TYFileRep>(TYFileType::PlainFile, name, site);
            hostile->linkTo("/etc/passwd");
            auto n = node(hostile);
            n->opNeeded(needed);
            connection->transferObjects({n});
            connection->srcRep(rep("/real"));
            // Cleared for each round, so that the text checked below comes from this name and not
            // from the one before.
            connection->errorString("");
            EXPECT_EQ(pass(), TYRetCode::Failed);
            EXPECT_FALSE(connection->errorString().empty());
        }
        // Inside a folder too.
        auto folder = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, "box", site);
        // The outer name "box" is harmless, so the pass gets as far as the child and must refuse
        // it there. The box folder may have been made by then, so it is removed before the next
        // round.
        folder->parent(site->rootRep());
        auto hostile = TYFileRep::newWithType<TYFileRep>(TYFileType::PlainFile, name, site);
        auto f = node(folder);
        f->addTransferObject(node(hostile));
        connection->transferObjects({f});
        EXPECT_EQ(pass(), TYRetCode::Failed);
        fs::remove_all(local + "/box");
    }
    // The names are refused before any data is asked for, not after a file has arrived.
    EXPECT_EQ(connection->count("get"), 0);
    EXPECT_EQ(read(dir + "/x"), "outside");
    EXPECT_EQ(tree(), (std::vector<std::string>{"local", "server", "server/real", "x"}));
}

TEST_F(TransferEngineTest, ALocalLinkNamedLikeAPlannedFolderIsNotEntered) {
    write(server + "/d/f", "remote");
    write(dir + "/elsewhere/keep", "mine");
    // The name of the planned folder is taken by a link that leads out of the local folder.
    // Following it would write f into /elsewhere.
    fs::create_directory_symlink(dir + "/elsewhere", local + "/d");
    prepareDownload(rep("/d"));

    // Continued, the folder has no backup: the link is refused.
    connection->transferObjects()[0]->resumeTransfer(1);
    EXPECT_EQ(pass(), TYRetCode::Failed);
    EXPECT_FALSE(present(dir + "/elsewhere/f"));
    EXPECT_TRUE(fs::is_symlink(local + "/d"));

    // Replaced, neither: a folder never takes the place of a link.
    connection->transferObjects()[0]->resumeTransfer(0);
    EXPECT_EQ(pass(), TYRetCode::Failed);
    EXPECT_NE(connection->errorString().find("is a symbolic link"), std::string::npos) << connection->errorString();
    EXPECT_FALSE(present(dir + "/elsewhere/f"));
    EXPECT_TRUE(fs::is_symlink(local + "/d"));
    // The link was not even moved aside: it is refused before a backup is made.
    EXPECT_FALSE(present(local + "/d.tybbackup"));
    EXPECT_EQ(read(dir + "/elsewhere/keep"), "mine");
}

TEST_F(TransferEngineTest, ACancelEndsThePassWithFour) {
    for (const char* name : {"a", "b"}) write(server + "/d/" + name, name);
    FolderConnection* raw = connection.get();
    connection->duringTransfer = [raw](const Ref<TYFileRep>&) { raw->connStatus(tessaray::TYConnStatus::Stopped); };
    EXPECT_EQ(download(rep("/d")), TYRetCode::Cancelled);
    // The status changes during the first get. The second file is then not begun, and the result
    // is Cancelled, not Failed.
    EXPECT_EQ(connection->count("get"), 1);
}

}   // namespace
}   // namespace modeltest

namespace modeltest {
namespace {

// The other directions and the copy walk, on the same double.
TEST_F(TransferEngineTest, UploadsAndCopiesBetweenFoldersRecreateTheTree) {
    // Upload: a local tree into the server's "/in".
    write(local + "/up/a", "A");
    write(local + "/up/deeper/b", "BB");
    // Made before the first rep() call below, which lists the root and would otherwise not know
    // "/in".
    fs::create_directories(server + "/in");
    auto up = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, local + "/up", nullptr);
    auto a = TYFileRep::newWithType<TYFileRep>(TYFileType::PlainFile, "a", nullptr);
    auto deeper = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, "deeper", nullptr);
    auto b = TYFileRep::newWithType<TYFileRep>(TYFileType::PlainFile, "b", nullptr);
    // The parents give the reps their paths: b in deeper in up reads from local/up/deeper/b. The
    // plan below repeats the same shape by hand, because no preparing walk is run for the upload.
    a->parent(up);
    deeper->parent(up);
    b->parent(deeper);
    auto top = node(up);
    top->addTransferObject(node(a));
    auto mid = node(deeper);
    mid->addTransferObject(node(b));
    top->addTransferObject(mid);
    connection->op(TYOpCode::LocalToRemote);
    connection->srcRep(up);
    connection->targetRep(rep("/in"));
    connection->transferObjects({top});
    // The local folder's name is its whole path here; the server gets its last part.
    up->filename("up");
    // With the local folder as parent, the shortened name still leads to the same place on disk.
    up->parent(TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, local, nullptr));
    EXPECT_EQ(connection->executeFileTransfer(), TYRetCode::Done);
    EXPECT_EQ(read(server + "/in/up/a"), "A");
    EXPECT_EQ(read(server + "/in/up/deeper/b"), "BB");

    // An unreadable local file fails its node with a text.
    connection->errorString("");
    auto missing = TYFileRep::newWithType<TYFileRep>(TYFileType::PlainFile, "missing", nullptr);
    // Nothing was written under this name, so the pass has to notice that when it comes to read
    // the file.
    missing->parent(up->parent());
    connection->transferObjects({node(missing)});
    EXPECT_EQ(connection->executeFileTransfer(), TYRetCode::Failed);
    EXPECT_NE(connection->errorString().find("missing is not readable"), std::string::npos);
    up->parent(nullptr);
    b->parent(nullptr);
    a->parent(nullptr);
    deeper->parent(nullptr);
    missing->parent(nullptr);

    // Copy on the server (op 14): folders are made, files copied.
    connection->op(TYOpCode::Copy);
    connection->srcRep(rep("/in/up"));
    connection->srcDir("/in");
    // Source folder /in and target folder / make /in/up arrive as /up.
    connection->targetDir("/");
    EXPECT_EQ(connection->recursiveOp(TYOpCode::Copy, nullptr), TYRetCode::Done);
    EXPECT_EQ(read(server + "/up/a"), "A");
    EXPECT_EQ(read(server + "/up/deeper/b"), "BB");

    // Between two sites (op 49): the second site serves another folder.
    const std::string other = dir + "/other";
    fs::create_directories(other);
    auto second = FolderSite::create(other);
    // Only the target changes. srcConnectionObject still names the first site, so the connection
    // now lies between two.
    connection->connectionObject(second);
    // Two sessions: the source's and the target's.
    connection->srcHandle(ZNFileHandle::newWithReadFD(::open("/dev/null", O_RDWR | O_CLOEXEC), -1));
    // /dev/null gives each handle a real open descriptor that carries no data.
    connection->targetHandle(ZNFileHandle::newWithReadFD(::open("/dev/null", O_RDWR | O_CLOEXEC), -1));
    connection->op(TYOpCode::RemoteToRemotePrepare);
    // Drops the upload plan, so that the new walk starts from nothing.
    connection->transferObjects({});
    // The root was listed before the copy made "/up", and rep() does not list a Valid folder
    // again.
    ASSERT_EQ(connection->synchronousValidate(site->rootRep()), TYRetCode::Done);   // "/up" is new
    connection->srcRep(rep("/up"));
    connection->srcDir("/");
    ASSERT_EQ(connection->recursiveOp(TYOpCode::RemoteToRemotePrepare, nullptr), TYRetCode::Done);
    connection->op(TYOpCode::RemoteToRemote);
    connection->targetRep(second->rootRep());
    EXPECT_EQ(connection->executeFileTransfer(), TYRetCode::Done);
    EXPECT_EQ(read(other + "/up/deeper/b"), "BB");

    // A source folder that cannot be entered fails at once with the source's error.
    connection->errorString("");
    // The plan of the pass before is still in place, so the same transfer is run again, now with
    // the source folder closed to it.
    connection->fail = [](const std::string& primitive, const std::string& path) {
        return primitive == "cd" && path == "/up";
    };
    EXPECT_EQ(connection->executeFileTransfer(), TYRetCode::Failed);
    EXPECT_NE(connection->errorString().find("cd: /up"), std::string::npos) << connection->errorString();
    // Both calls belong to the pass that succeeded, one for a and one for b. The failed pass
    // stopped before it copied anything.
    EXPECT_EQ(connection->count("between"), 2);
    connection->srcHandle(nullptr);
    connection->targetHandle(nullptr);
    // TearDown() unloads only the first site, so the connection is turned back to it and the
    // second site is unloaded here, when the connection no longer uses it.
    connection->connectionObject(site);
    second->unload();
}

}   // namespace
}   // namespace modeltest

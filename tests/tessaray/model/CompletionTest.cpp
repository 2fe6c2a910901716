// The completion of file operations on a file rep: the failure sheet, the
// per-operation update of the tree, the two-phase transfers, the actions
// after a download and the success sound.
#include "ModelTestDoubles.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "tessaray/operations/TYConnection.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"
#include "platform/workspace/Sound.h"
#include "support/RecordingWorkspace.h"
#include "support/TempPath.h"

#include <fstream>
#include <unistd.h>

namespace {

using namespace modeltest;
using Op = codes::TYOpCode;
using Ret = codes::TYRetCode;

using testsupport::RecordingWorkspace;

// A site that records the transfer passes it is asked to run.
class ConcludingSite : public TestSite {
public:
    // Direction and operation in the order of the calls. The overrides answer 1 and start nothing,
    // so a test sees the state right after the handover.
    std::vector<std::pair<std::string, TYOpCode>> concluded;
    int concludeRemoteToLocal(const Ref<TYConnection>&, TYOpCode op) override {
        concluded.emplace_back("remoteToLocal", op);
        return 1;
    }
    int concludeLocalToRemote(const Ref<TYConnection>&, TYOpCode op) override {
        concluded.emplace_back("localToRemote", op);
        return 1;
    }
    int concludeRemoteToRemote(const Ref<TYConnection>&, TYOpCode op) override {
        concluded.emplace_back("remoteToRemote", op);
        return 1;
    }
};

// Stands in for the connection behind a row. It counts what the completion asks of it, and the
// test sets its answers beforehand.
class FakeTransfer : public TYConnection {
public:
    // Done lets a prepared transfer go on to its second pass; AbortAll ends it there.
    TYRetCode assembleAnswer = Ret::Done;
    int local = 0;
    int preTransfers = 0;
    std::vector<TYOpCode> assembled;
    TYRetCode assembleFinalTransferObjects(TYOpCode op) override {
        assembled.push_back(op);
        return assembleAnswer;
    }
    int preTransferFinished() override {
        ++preTransfers;
        return 1;
    }
    // Zero unless a test sets it, so the operation object counts as remote.
    int isLocalConnection() const override { return local; }
};

class LocalFolder : public TYFileRep {
public:
    // Makes the folder count as part of the local disk whatever site it was made with.
    int isLocal() const override { return 1; }
};

class CountingSound : public platform::Sound {
public:
    // The file need not exist, as play is overridden and only counts.
    CountingSound() : platform::Sound("/nowhere.wav") {}
    // Mutable because play is const in the base class.
    mutable int plays = 0;
    bool play() const override {
        ++plays;
        return true;
    }
};

// The tree used below is root, then "d", which holds "f.txt" and the folder "s", all on the site
// h1. The second site, h2, serves as the far end of transfers.
class CompletionTest : public ModelFixture {
protected:
    Ref<ConcludingSite> site, other;
    Ref<TYFileRep> root, dir, file, sub;
    Ref<TYFSInfo> volume;
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    Ref<CountingSound> sound = platform::make<CountingSound>();
    // Counts loader calls apart from plays, which shows whether the loaded sound is kept.
    int soundLoads = 0;

    void SetUp() override {
        ModelFixture::SetUp();
        site = makeConcludingSite("h1");
        other = makeConcludingSite("h2");
        root = add(nullptr, "", TYFileType::Folder, site);
        site->rootRep(root);
        dir = add(root, "d", TYFileType::Folder, site);
        file = add(dir, "f.txt", TYFileType::PlainFile, site);
        sub = add(dir, "s", TYFileType::Folder, site);
        // The folders start out Valid, so a later change of status comes from the operation under
        // test.
        for (const auto& r : {root, dir, sub}) r->repStatus(TYRepStatus::Valid);
        volume = TYFSInfo::newWithSourceRep(root);
        site->addFSInfo(volume);
        // A volume that is Valid now and NotLoaded later has been invalidated by the completion.
        volume->repStatus(TYRepStatus::Valid);
        tyGlobals().workspace = workspace;
        // The loader captures this fixture, so TearDown has to replace it before the fixture goes
        // away.
        TYFileRep::setSoundLoader([this](const std::string&) -> Ref<platform::Object> {
            ++soundLoads;
            return sound;
        });
        auto& d = platform::UserDefaults::standard();
        d.set("TYSuccessSoundPath", platform::Value(std::string("/sounds/done.wav")));
        d.set("TYBeepAfterFileOp", platform::Value(true));
        // Off by default here; the test that checks the panel coming to the front turns it on.
        d.set("TYShowProgressBar", platform::Value(false));
        d.set("TYDownloadDecode", platform::Value(false));
    }
    void TearDown() override {
        auto& d = platform::UserDefaults::standard();
        // The standard defaults are shared by the whole process, so keys that a single test sets
        // are removed here as well.
        for (const char* k : {"TYSuccessSoundPath", "TYBeepAfterFileOp", "TYShowProgressBar", "TYDownloadDecode",
                              "TYDefaultDecompressApp", "TYCompressedExtensions"})
            d.remove(k);
        TYFileRep::setSoundLoader(nullptr);
        tyGlobals().workspace.reset();
        // The root is missing if SetUp stopped early.
        if (root) root->unload();
        ModelFixture::TearDown();
    }
    Ref<ConcludingSite> makeConcludingSite(const std::string& host) {
        auto s = platform::make<ConcludingSite>();
        EXPECT_TRUE(s->init());
        // The site starts its operations with the fixture's class.
        s->operationClass = operationClass;
        s->remoteHostName(host);
        return s;
    }
    // Starts a row for op on the rep and answers its key.
    std::string start(const Ref<TYFileRep>& rep, TYOpCode op, Ref<TYGenericRep> source = nullptr,
                      Ref<TYInfoDictionary> info = nullptr) {
        // The key names the row in the process panel; operationFinished and transferFor find their
        // row or connection through it.
        auto key = rep->startOperation(op, source, info, 1, 1);
        EXPECT_FALSE(key.empty());
        return key;
    }
    // Null once the row has ended.
    Ref<FakeCell> row(const std::string& key) {
        return std::dynamic_pointer_cast<FakeCell>(panel->processCellWithKey(key));
    }
    // A reload shows up as a ListFolder request at the first site. Requests pile up, so a test
    // that runs several cases clears them between runs.
    bool reloaded(const Ref<TYFileRep>& rep) const {
        return std::any_of(site->validations.begin(), site->validations.end(),
                           [&](const auto& v) { return v.first == rep && v.second == Op::ListFolder; });
    }
    // Ties the fake to the row's key, by which the completion finds it; call it after start and
    // before operationFinished.
    Ref<FakeTransfer> transferFor(const std::string& key) {
        return TYConnection::newConnectionForKey<FakeTransfer>(key, site);
    }
};

// --- per-operation table ------------------------------------------------------------------

TEST_F(CompletionTest, PerOperationTable) {
    // One row of the table: the operation and its result, the rep it ends on, the folder that must
    // be listed again, whether the volume's figures go stale, and whether the success sound plays.
    struct Case {
        const char* name;
        TYOpCode op;
        TYRetCode ret;
        const char* on;       // "file", "dir", "sub"
        const char* reload;   // "dir", "sub", "root", "none"
        bool volume;
        bool sound;
    };
    // Operations on an item reload the folder that holds it, so those on "f.txt" reload "d".
    // Operations into a folder reload that folder itself, so a copy onto "s" reloads "s" and
    // leaves "d" alone. Those that can change the space used also make the volume stale.
    const Case cases[] = {
        {"permissions", Op::SetPermissions, Ret::Done, "file", "dir", false, false},
        {"copy into a folder", Op::Copy, Ret::Done, "sub", "sub", true, false},
        {"link by drop", Op::DropLink, Ret::Done, "sub", "sub", true, false},
        {"compress", Op::Compress, Ret::Done, "file", "dir", true, false},
        {"decompress", Op::Decompress, Ret::Done, "file", "dir", true, false},
        {"duplicate", Op::Duplicate, Ret::Done, "file", "dir", true, false},
        {"group", Op::SetGroup, Ret::Done, "file", "dir", false, false},
        {"menu link", Op::MenuLink, Ret::Done, "file", "dir", false, false},
        {"new folder made", Op::NewFolder, Ret::Done, "sub", "none", false, false},
        {"new folder cancelled", Op::NewFolder, Ret::Cancelled, "sub", "sub", false, false},
        {"upload pass done", Op::LocalToRemote, Ret::Done, "sub", "sub", false, true},
        {"upload pass cancelled", Op::LocalToRemote, Ret::Cancelled, "sub", "sub", false, false},
        {"remote copy pass", Op::RemoteToRemote, Ret::Done, "sub", "sub", false, true},
        {"listing failed", Op::ListFolder, Ret::Failed, "sub", "none", false, false},
        {"error text", Op::Copy, Ret::ErrorText, "sub", "none", false, false},
        {"other code", Op::ResolveLinks, Ret::Done, "sub", "none", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site->validations.clear();
        volume->repStatus(TYRepStatus::Valid);
        sound->plays = 0;
        app->alerts.clear();
        auto rep = std::string(c.on) == "file" ? file : sub;
        // The error text case leaves its rep marked with an error, and the case after it uses the
        // same rep.
        rep->repStatus(TYRepStatus::Valid);
        auto key = start(rep, c.op);
        // An answer is queued only where a sheet comes up. A failed listing shows none.
        if (c.ret == Ret::ErrorText || (c.ret == Ret::Failed && c.op != Op::ListFolder)) app->answers = {1};
        // The text is handed over whatever the result, so the successful cases also show that it
        // brings up no sheet.
        rep->operationFinished(key, platform::box(std::string("boom")), c.ret);
        EXPECT_FALSE(panel->processCellWithKey(key)) << "the row ends";
        const std::string want = c.reload;
        // Both folders are compared in both directions, so a reload of the wrong one fails as much
        // as a missing one.
        EXPECT_EQ(reloaded(dir), want == "dir");
        EXPECT_EQ(reloaded(sub), want == "sub");
        // Compares two truth values, so a volume made stale without need fails too.
        EXPECT_EQ(volume->repStatus() == TYRepStatus::NotLoaded, c.volume);
        EXPECT_EQ(sound->plays, c.sound ? 1 : 0);
        EXPECT_EQ(app->alerts.size(), (c.ret == Ret::ErrorText) ? 1u : 0u);
        if (c.ret == Ret::ErrorText) {
            EXPECT_EQ(rep->repStatus(), TYRepStatus::LoadedWithError);
        }
        if (c.op == Op::ListFolder) {
            // A listing that failed must still clear the loading state.
            EXPECT_EQ(rep->isLoading(), 0);
        }
    }
}

TEST_F(CompletionTest, DeleteAndItsFailure) {
    for (TYRetCode ret : {Ret::Done, Ret::Failed}) {
        SCOPED_TRACE(static_cast<int>(ret));
        // A new file for each round, since the first round deletes its own.
        auto victim = add(dir, "gone.txt", TYFileType::PlainFile, site);
        site->validations.clear();
        workspace->changed.clear();
        volume->repStatus(TYRepStatus::Valid);
        // The row's dictionary holds the rep to delete under the operation's number written as
        // text.
        auto info = platform::make<TYInfoDictionary>();
        (*info)[std::to_string(Op::Delete)] = victim;
        auto key = start(victim, Op::Delete, victim, info);
        if (ret == Ret::Failed) app->answers = {1};
        victim->operationFinished(key, nullptr, ret);
        EXPECT_EQ(victim->isDeleted(), ret == Ret::Done);
        // This and the two checks below hold for both results: even a failed delete lists the
        // folder again, reports the change to the workspace and makes the volume stale.
        EXPECT_TRUE(reloaded(dir));
        EXPECT_EQ(workspace->changed, std::vector<std::string>{"/d"});
        EXPECT_EQ(volume->repStatus(), TYRepStatus::NotLoaded);
    }
}

TEST_F(CompletionTest, RenameTakesTheNewNameFromTheRow) {
    // The new name travels in the row's dictionary, under the operation's number as text;
    // operationFinished itself is given no name.
    auto info = platform::make<TYInfoDictionary>();
    (*info)[std::to_string(Op::Rename)] = platform::box(std::string("g.txt"));
    auto key = start(file, Op::Rename, nullptr, info);
    file->operationFinished(key, nullptr, Ret::Done);
    EXPECT_EQ(file->filename(), "g.txt");
    // The parent finds the same rep under the new name and nothing under the old one, so its
    // lookup follows the rename.
    EXPECT_EQ(dir->fileWithCSName("g.txt"), file);
    EXPECT_FALSE(dir->fileWithCSName("f.txt"));
    EXPECT_TRUE(reloaded(dir));
}

// --- failure sheet ---------------------------------------------------------------------------

TEST_F(CompletionTest, FailureSheetTexts) {
    struct Case {
        TYRetCode ret;
        Ref<platform::Object> data;
        std::string want;
    };
    const std::string copying = TYGenericRep::opName(Op::Copy);
    // The message is the operation's name and "Failed", with the detail after a colon and a line
    // break if there is one. Strings and raw bytes count as detail, a number does not. The percent
    // signs must come through unchanged, so the text may not be used as a format.
    const Case cases[] = {
        {Ret::Failed, nullptr, copying + " Failed"},
        {Ret::ErrorText, platform::box(std::string("disk 100% full %s %@")),
         copying + " Failed:\ndisk 100% full %s %@"},
        {Ret::Failed, platform::box(platform::Value(platform::Data{'n', 'o', 'p', 'e'})), copying + " Failed:\nnope"},
        {Ret::Failed, platform::box(platform::Value(std::int64_t(5))), copying + " Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        app->alerts.clear();
        app->answers = {1};
        auto key = start(sub, Op::Copy);
        sub->operationFinished(key, c.data, c.ret);
        ASSERT_EQ(app->alerts.size(), 1u);
        // The sheet carries the row's key.
        EXPECT_EQ(app->alerts[0].key, key);
        EXPECT_EQ(app->alerts[0].title, "Error");
        EXPECT_EQ(app->alerts[0].defaultButton, "");
        EXPECT_EQ(app->alerts[0].message, c.want);
    }
    // A row that has gone: named after code 0, and nothing else happens.
    app->alerts.clear();
    app->answers = {1};
    sub->operationFinished("99_1", nullptr, Ret::Failed);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].message, "File Operation Failed");
}

// --- two-phase transfers ---------------------------------------------------------------------

TEST_F(CompletionTest, PreparingPassesSwitchToTheirTransferPass) {
    // Each preparing operation has a transfer operation that takes over its row. The other fields
    // say which site call runs it, whether the final objects are assembled first, and whether the
    // panel comes to the front.
    struct Case {
        TYOpCode prepare, transfer;
        const char* conclude;
        bool assembles;
        bool front;
    };
    // Opening and saving back a document skip the assembling. Saving back and copying between
    // remote sites leave the panel where it is.
    const Case cases[] = {
        {Op::RemoteToLocalPrepare, Op::RemoteToLocal, "remoteToLocal", true, true},
        {Op::OpenDocumentPrepare, Op::OpenDocument, "remoteToLocal", false, true},
        {Op::RemoteToLocal2Prepare, Op::RemoteToLocal2, "remoteToLocal", true, true},
        {Op::LocalToRemotePrepare, Op::LocalToRemote, "localToRemote", true, true},
        {Op::SaveBackPrepare, Op::SaveBack, "localToRemote", false, false},
        {Op::LocalToRemote2Prepare, Op::LocalToRemote2, "localToRemote", true, true},
        {Op::RemoteToRemotePrepare, Op::RemoteToRemote, "remoteToRemote", true, false},
    };
    // The fixture turns this off, and the front column is about the panel being shown.
    platform::UserDefaults::standard().set("TYShowProgressBar", platform::Value(true));
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.prepare));
        site->concluded.clear();
        other->concluded.clear();
        panel->frontOrders = 0;
        auto key = start(sub, c.prepare);
        auto transfer = transferFor(key);
        auto remoteFile = add(nullptr, "r", TYFileType::PlainFile, other);
        // Remote-to-local passes run on the source's site, the others on the target's.
        transfer->srcRep(c.transfer == Op::RemoteToLocal || c.transfer == Op::OpenDocument ||
                                 c.transfer == Op::RemoteToLocal2
                             ? remoteFile
                             : file);
        // Downloads end in the folder "s", the others at the second site. With the source chosen
        // above, the site that must run the pass is the second one in each case.
        transfer->targetRep(c.conclude == std::string("remoteToLocal") ? sub : remoteFile);
        sound->plays = 0;
        sub->operationFinished(key, nullptr, Ret::Done);
        auto cell = row(key);
        ASSERT_TRUE(cell) << "the row stays for the transfer pass";
        // The same row, found by the same key, now carries the transfer operation.
        EXPECT_EQ(cell->op(), c.transfer);
        // The title is built again once, for the new operation.
        EXPECT_EQ(cell->titleBuilds, 1);
        EXPECT_EQ(panel->displayUpdates > 0, true);
        EXPECT_EQ(transfer->preTransfers, 1);
        EXPECT_EQ(transfer->assembled.size(), c.assembles ? 1u : 0u);
        // The remote end is the other site in every family here.
        EXPECT_TRUE(site->concluded.empty());
        ASSERT_EQ(other->concluded.size(), 1u);
        // The site is given the transfer operation, not the preparing one.
        EXPECT_EQ(other->concluded[0], std::make_pair(std::string(c.conclude), c.transfer));
        EXPECT_EQ(panel->frontOrders, c.front ? 1 : 0);
        // Half a transfer is no success yet, so no sound plays.
        EXPECT_EQ(sound->plays, 0);
        // The pass never finishes here, so the row has to be taken out by hand and its connection
        // let go.
        panel->removeProcessCell(cell);
        cell->opObject(nullptr);
    }
}

TEST_F(CompletionTest, PreparingPassesThatEndTheRow) {
    struct Case {
        const char* name;
        TYOpCode op;
        TYRetCode ret;
        TYRetCode assemble;
    };
    // A cancelled download ends although assembling would answer Done. The cancelled upload ends
    // through the AbortAll that assembling answers, and so does the finished download with nothing
    // left to fetch.
    const Case cases[] = {
        {"download cancelled", Op::RemoteToLocalPrepare, Ret::Cancelled, Ret::Done},
        {"open failed", Op::OpenDocumentPrepare, Ret::Failed, Ret::Done},
        {"nothing left to download", Op::RemoteToLocalPrepare, Ret::Done, Ret::AbortAll},
        {"upload cancelled: assemble stops", Op::LocalToRemotePrepare, Ret::Cancelled, Ret::AbortAll},
        {"error text", Op::LocalToRemotePrepare, Ret::ErrorText, Ret::Done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        other->concluded.clear();
        auto key = start(sub, c.op);
        auto transfer = transferFor(key);
        transfer->assembleAnswer = c.assemble;
        // Both ends lie on the second site, so a transfer pass started by mistake is recorded
        // there whichever side is asked.
        transfer->srcRep(add(nullptr, "r", TYFileType::PlainFile, other));
        transfer->targetRep(add(nullptr, "t", TYFileType::Folder, other));
        if (c.ret == Ret::Failed || c.ret == Ret::ErrorText) app->answers = {1};
        sub->operationFinished(key, nullptr, c.ret);
        EXPECT_FALSE(panel->processCellWithKey(key));
        EXPECT_TRUE(other->concluded.empty());
    }
}

TEST_F(CompletionTest, SaveBackOfALink) {
    std::string path = testsupport::TempPath("ty-saveback-XXXXXX");
    // mkstemp replaces the X's in place, so path then holds the real name, which the local copy
    // below needs.
    int fd = ::mkstemp(path.data());
    ASSERT_GE(fd, 0);
    // The five bytes are the size that must end up in the remote rep.
    ASSERT_EQ(::write(fd, "12345", 5), 5);
    ::close(fd);
    auto localCopy = TYFileRep::newWithType(TYFileType::PlainFile, path, nullptr);
    // Being a link is what brings up the question before saving back.
    file->linkTo("elsewhere.txt");
    struct Case {
        int answer;
        bool goesOn;
        bool monitorClosed;
    };
    // Answer 1 is Cancel and ends the row. Answer -1 is the third button, which ends the row and
    // also closes the monitored document. Answer 0 saves back anyway, and the row lives on.
    for (const Case& c : {Case{1, false, false}, Case{-1, false, true}, Case{0, true, false}}) {
        SCOPED_TRACE(c.answer);
        services->closedDocs.clear();
        other->concluded.clear();
        site->concluded.clear();
        auto key = start(file, Op::SaveBackPrepare);
        auto transfer = transferFor(key);
        transfer->srcRep(localCopy);
        transfer->targetRep(file);
        app->answers = {c.answer};
        app->alerts.clear();
        file->operationFinished(key, nullptr, Ret::Done);
        ASSERT_EQ(app->alerts.size(), 1u);
        EXPECT_EQ(app->alerts[0].title, "Alert");
        EXPECT_EQ(app->alerts[0].defaultButton, "Cancel");
        EXPECT_EQ(app->alerts[0].alternateButton, "Save Back Anyway");
        EXPECT_EQ(app->alerts[0].otherButton, "Stop monitoring this document");
        EXPECT_EQ(services->closedDocs.size(), c.monitorClosed ? 1u : 0u);
        auto cell = row(key);
        EXPECT_EQ(static_cast<bool>(cell), c.goesOn);
        if (c.goesOn) {
            ASSERT_TRUE(cell->infoDict());
            // The size of the local copy waits in the row's dictionary until the transfer pass is
            // done.
            EXPECT_EQ(platform::unbox(cell->infoDict()->at("saveBackNewSize")).doubleValue(), 5);
            // The target is "f.txt", so here its own site runs the pass and not the second one.
            EXPECT_EQ(site->concluded.size(), 1u);
            // The pass ends: the size saved back becomes the rep's.
            file->operationFinished(key, nullptr, Ret::Done);
            EXPECT_EQ(file->fSize(), 5);
            EXPECT_FALSE(panel->processCellWithKey(key));
        }
    }
    ::unlink(path.c_str());
}

TEST_F(CompletionTest, SaveBackWithoutStoredSizeKeepsTheSize) {
    // The row starts straight in the transfer pass, so no size was stored in it; the completion
    // must cope with that and leave 42 alone.
    file->fSize(42);
    auto key = start(file, Op::SaveBack);
    file->operationFinished(key, nullptr, Ret::Done);
    EXPECT_EQ(file->fSize(), 42);
}

// --- transfer passes into the local disk -----------------------------------------------------------

TEST_F(CompletionTest, DownloadOpensCompressedItemsOnceAndShowsTheFirst) {
    // With decoding on, arrived files whose extension is in the list are handed to the named
    // application. Only "gz" is listed, so "b.txt" stays closed.
    platform::UserDefaults::standard().set("TYDownloadDecode", platform::Value(true));
    platform::UserDefaults::standard().set("TYDefaultDecompressApp", platform::Value(std::string("Expander")));
    platform::UserDefaults::standard().set("TYCompressedExtensions",
                                           platform::Value(platform::Array{platform::Value(std::string("gz"))}));
    auto local = makeConcludingSite("");
    auto target = TYFileRep::newWithType<LocalFolder>(TYFileType::Folder, "dl", local);
    target->repStatus(TYRepStatus::Valid);
    // The items are already in the target under the names of the selection, as they would be after
    // a real download.
    for (const char* n : {"a.gz", "b.txt", "c.gz"}) add(target, n, TYFileType::PlainFile, local);
    // The selection: three files of the remote site, one of them twice.
    struct Selection : TYFileRep {
        // Stands in for a multiple selection: the completion reads the transferred items from
        // selectedArray.
        RepArray members;
        RepArray selectedArray() override { return members; }
    };
    auto selection = platform::make<Selection>();
    for (const char* n : {"a.gz", "b.txt", "c.gz", "a.gz"})
        selection->members.push_back(TYFileRep::newWithType(TYFileType::PlainFile, n, other));
    auto localViewer = platform::make<FakeViewer>("L");
    local->addViewer(localViewer);
    app->localSite = local;
    // Starts directly with the transfer pass; the selection is the row's source.
    auto key = target->startOperation(Op::RemoteToLocal, selection, nullptr, 1, 1);
    auto transfer = transferFor(key);
    transfer->isDownload(1);
    // With this action the local viewer is given the first item that arrived.
    transfer->postAction(1);
    target->operationFinished(key, nullptr, Ret::Done);
    // "a.gz" is selected twice but opened once, and the order of the selection is kept.
    EXPECT_EQ(workspace->opened, (std::vector<std::string>{"dl/a.gz", "dl/c.gz"}));
    EXPECT_EQ(workspace->openedWith, (std::vector<std::string>{"Expander", "Expander"}));
    ASSERT_EQ(localViewer->loaded.size(), 1u);
    EXPECT_EQ(localViewer->loaded[0]->filename(), "a.gz");
    EXPECT_EQ(app->localViewerFlags, std::vector<int>{1});
    EXPECT_EQ(workspace->changed, std::vector<std::string>{"dl"});
    // One sound for the whole transfer, not one per file.
    EXPECT_EQ(sound->plays, 1);
    target->unload();
}

TEST_F(CompletionTest, UrlDownloadNeedsALocalOperationObjectForItsName) {
    auto target = TYFileRep::newWithType<LocalFolder>(TYFileType::Folder, "Downloads", site);
    target->repStatus(TYRepStatus::Valid);
    add(target, "f.gz", TYFileType::PlainFile, site);
    // The two rounds differ only in whether the connection calls itself local. The folder is
    // listed again in both, but the file is selected in the workspace only in the local round.
    for (int local : {0, 1}) {
        SCOPED_TRACE(local);
        workspace->selected.clear();
        site->validations.clear();
        auto key = target->startOperation(Op::Download, nullptr, nullptr, 1, 1);
        auto transfer = transferFor(key);
        transfer->local = local;
        // The last part of the address, "f.gz", is the name looked for in the folder.
        transfer->downloadURL("http://example.invalid/x/f.gz");
        transfer->postAction(2);
        target->operationFinished(key, nullptr, Ret::Done);
        EXPECT_TRUE(reloaded(target));
        EXPECT_EQ(workspace->selected, local ? std::vector<std::string>{"Downloads/f.gz"} : std::vector<std::string>{});
    }
    target->unload();
}

TEST_F(CompletionTest, ArrivedDocumentIsAnnounced) {
    int seen = 0;
    // Registered for this one rep, so an announcement by another rep is not counted.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        file->initNotificationName(), file, [&](const platform::Notification&) { ++seen; });
    auto key = start(file, Op::OpenDocument);
    file->operationFinished(key, nullptr, Ret::Done);
    EXPECT_EQ(seen, 1);
    // The block refers to the local counter, so it must not outlive this test.
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// --- sound and the closed site ---------------------------------------------------------------------

TEST_F(CompletionTest, SuccessSoundOrBeep) {
    // Two finished uploads play the sound twice but load it once, so the second play uses the kept
    // sound.
    auto key = start(sub, Op::LocalToRemote);
    sub->operationFinished(key, nullptr, Ret::Done);
    key = start(sub, Op::LocalToRemote);
    sub->operationFinished(key, nullptr, Ret::Done);
    EXPECT_EQ(sound->plays, 2);
    EXPECT_EQ(soundLoads, 1) << "the sound is loaded once";
    EXPECT_EQ(app->beeps, 0);
    // A new loader also makes the kept sound go, or the next upload would play it again. As this
    // loader finds nothing, the beep takes its place.
    TYFileRep::setSoundLoader([](const std::string&) -> Ref<platform::Object> { return nullptr; });
    key = start(sub, Op::LocalToRemote);
    sub->operationFinished(key, nullptr, Ret::Done);
    EXPECT_EQ(app->beeps, 1);
    platform::UserDefaults::standard().set("TYBeepAfterFileOp", platform::Value(false));
    key = start(sub, Op::LocalToRemote);
    sub->operationFinished(key, nullptr, Ret::Done);
    // Still one: with the beep turned off and no sound to play, success is silent.
    EXPECT_EQ(app->beeps, 1);
}

TEST_F(CompletionTest, ClosedSiteOnlyEndsTheRow) {
    auto key = start(sub, Op::Copy);
    site->hasTerminated(1);
    // On an open site this result would bring up the sheet and mark the folder with an error; here
    // neither may happen.
    sub->operationFinished(key, platform::box(std::string("x")), Ret::ErrorText);
    EXPECT_FALSE(panel->processCellWithKey(key));
    EXPECT_TRUE(app->alerts.empty());
    EXPECT_NE(sub->repStatus(), TYRepStatus::LoadedWithError);
    // Put back before TearDown unloads the tree.
    site->hasTerminated(0);
}

TEST_F(CompletionTest, VolumeHelpers) {
    auto info = TYFSInfo::newWithSourceRep(dir);
    // From now on "d" counts as the place where a volume is mounted.
    dir->fsInfo(info);
    info->repStatus(TYRepStatus::Valid);
    // The file has no volume of its own, so the search climbs to its parent. The root has none and
    // no parent, so it finds nothing.
    EXPECT_EQ(file->mountRootRep(), dir);
    EXPECT_FALSE(root->mountRootRep());
    dir->invalidateFSInfo();
    // Invalidating works on the rep's own volume, and the entry stays in place to be loaded again.
    EXPECT_EQ(info->repStatus(), TYRepStatus::NotLoaded);
    file->invalidateFSInfo();   // nothing to invalidate
    dir->fsInfo(nullptr);
}

}   // namespace

// The FTP site's front-ends: what FTP cannot do is refused with its alert
// and starts nothing; everything else becomes an FTP operation carrying
// plain paths. The operations here record what they were given and end at
// once (threads off: they run inline), so no server is needed.
#include "SiteTestSupport.h"

#include "tessaray/framework/ZNUtil.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "tessaray/remote/ftp/TYFTPFSInfo.h"
#include "tessaray/remote/ftp/TYFTPMultipleRep.h"
#include "tessaray/remote/ftp/TYFTPOperation.h"

#include "platform/core/ValueObject.h"

namespace {

using namespace ftpsitetest;
using Op = TYOpCode;
using FT = TYFileType;

// What an operation carried when it ran.
struct Started {
    Op op = Op::None;
    std::string key, srcDir, targetDir;
    Ref<TYFileRep> srcRep, targetRep;
    std::vector<Ref<TYFileRep>> srcFileReps;
    int perms = 0, recursive = 0, changed = 0;
};

class RecordingOperation : public TYFTPOperation {
public:
    std::vector<Started>* runs = nullptr;
    TYRetCode executeThreadCommand(const std::string& key, TYOpCode op, const Ref<platform::Object>&,
                                   Ref<platform::Object>* returnObject) override {
        runs->push_back({op, key, srcDir(), targetDir(), srcRep(), targetRep(), srcFileReps(), perms(), recursiveFlag(),
                         changedFlag()});
        // A folder load hands over an empty listing.
        if (returnObject)
            *returnObject =
                op == TYOpCode::ListFolder ? platform::box(platform::Value(platform::Data{'\r', '\n', 0})) : nullptr;
        return TYRetCode::Done;
    }
};

class RecordingSite : public TYFTPFileSystemRep {
public:
    std::vector<Started> runs;
    StringArray groupsOfUser{"staff"};
    Ref<TYRexecOperation> newOperation(const std::string& key, const Ref<TYFileSystemRep>& site) override {
        auto operation = TYConnection::newConnectionForKey<RecordingOperation>(key, site);
        operation->runs = &runs;
        return operation;
    }
    StringArray namedGroups() override { return groupsOfUser; }
};

class FtpFrontEnd : public FtpSiteFixture {
protected:
    Ref<RecordingSite> rec;
    Ref<TYFTPFileRep> dir;
    bool previousThreads = true;

    void SetUp() override {
        FtpSiteFixture::SetUp();
        previousThreads = TYThreadArgument::usesThreads();
        TYThreadArgument::usesThreads(false);
        rec = platform::make<RecordingSite>();
        ASSERT_TRUE(rec->init());
        rec->remoteHostName("host");
        rec->characterEncoding(platform::TextEncoding::UTF8);
        rec->ftpStyle(TYFTPStyle::FTPStyleUnix);
        rec->maxConnections(2);
        dir = std::dynamic_pointer_cast<TYFTPFileRep>(rec->directoryForPath("/pub/my dir"));
        ASSERT_TRUE(dir);
        // The tree above is loaded.
        for (Ref<TYFileRep> rep = dir; rep; rep = rep->parent()) rep->repStatus(TYRepStatus::Valid);
    }
    void TearDown() override {
        TYThreadArgument::usesThreads(previousThreads);
        dir.reset();
        rec->unload();
        rec.reset();
        FtpSiteFixture::TearDown();
    }
    Ref<TYFileRep> file(const std::string& name, int perms = 0644) {
        auto rep = TYFileRep::newWithType<TYFTPFileRep>(FT::PlainFile, name, rec);
        rep->parent(dir);
        dir->addFileRep(rep);
        rep->permissions(perms);
        rep->fSize(10);
        return rep;
    }
};

// Copy, move and duplicate need a second connection; compress, expand, the
// Trash and links are refused outright. None of them starts an operation.
TEST_F(FtpFrontEnd, RefusalsShowTheirAlertAndStartNothing) {
    auto a = file("a");
    const std::string twoConnections =
        "Copy or move operations require at least 2 simultaneous connections to the remote FTP host. The number "
        "of simultaneous connections is set using the Connection Preferences";
    struct Case {
        Op op;
        int maxConnections;
        std::string message;
    } cases[] = {
        {Op::Copy, 1, twoConnections},
        {Op::Move, 1, twoConnections},
        {Op::Duplicate, 1, twoConnections},
        {Op::Compress, 4, "Compress/Uncompress are not supported in the FTP protocol."},
        {Op::Decompress, 4, "Compress/Uncompress are not supported in the FTP protocol."},
        {Op::MoveToTrash, 4, "Move to Trash is not supported on FTP due to server constraints."},
        {Op::DropLink, 4, "FTP protocol does not support symbolic links"},
        {Op::MenuLink, 4, "FTP protocol does not support symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        rec->maxConnections(c.maxConnections);
        app->alerts.clear();
        app->answers = {1};
        EXPECT_EQ(rec->fileOp(c.op, dir, a, "k"), 0);
        ASSERT_EQ(app->alerts.size(), 1u);
        EXPECT_EQ(app->alerts[0].title, "Protocol Error");
        EXPECT_EQ(app->alerts[0].message, c.message);
        if (c.message == twoConnections) {
            EXPECT_EQ(app->alerts[0].defaultButton, "Show Connection Preferences");
            EXPECT_EQ(app->alerts[0].alternateButton, "Cancel");
        }
        EXPECT_TRUE(rec->runs.empty());
    }
    // Group and owner cannot be set over FTP: 2 and nothing started.
    EXPECT_EQ(rec->setGroup("wheel", a, "k", 0), 2);
    EXPECT_EQ(rec->setOwner("root", a, "k", 1), 2);
    EXPECT_TRUE(rec->runs.empty());
}

// Every code given to the front-end: the ones the op table lets FTP sites
// start run with their code and carry the entries their kind needs; the
// others start nothing, and any but the refused archive, Trash and link ops
// is an internal error.
TEST_F(FtpFrontEnd, EveryCodeEitherStartsAsTheTableSaysOrIsRefused) {
    auto a = file("a");
    auto target = std::dynamic_pointer_cast<TYFTPFileRep>(rec->directoryForPath("/pub/elsewhere"));
    ASSERT_TRUE(target);
    std::vector<std::string> internalErrors;
    setInternalErrorPresenter([&](const std::string&, const std::string& message) {
        internalErrors.push_back(message);
        return 1;
    });
    for (int number = -1; number <= 60; ++number) {
        const auto op = static_cast<Op>(number);
        SCOPED_TRACE(number);
        const TYOpInfo& info = opInfo(op);
        rec->runs.clear();
        app->alerts.clear();
        internalErrors.clear();
        app->answers = {0};
        const int started = rec->fileOp(op, target, a, "k");
        if (!startsOnFTP(op)) {
            EXPECT_EQ(started, 0);
            EXPECT_TRUE(rec->runs.empty());
            const bool refused = info.kind == TYFileOpKind::Archive || info.kind == TYFileOpKind::Trash ||
                                 info.kind == TYFileOpKind::Link;
            EXPECT_EQ(app->alerts.size(), refused ? 1u : 0u);
            EXPECT_EQ(internalErrors,
                      refused ? std::vector<std::string>{} : std::vector<std::string>{"Illegal operation"});
            continue;
        }
        EXPECT_EQ(started, 1);
        EXPECT_TRUE(app->alerts.empty());
        EXPECT_TRUE(internalErrors.empty());
        ASSERT_EQ(rec->runs.size(), 1u);
        const Started& run = rec->runs[0];
        EXPECT_EQ(run.op, op);
        EXPECT_EQ(run.srcRep, a);
        EXPECT_EQ(run.srcDir, "/pub/my dir");
        // A link carries nothing more; a duplicate stays in its folder; the
        // others go to the target.
        if (info.kind == TYFileOpKind::Link) {
            EXPECT_TRUE(run.srcFileReps.empty());
            EXPECT_EQ(run.targetRep, nullptr);
        } else {
            ASSERT_EQ(run.srcFileReps.size(), 1u);
            EXPECT_EQ(run.srcFileReps[0], a);
            EXPECT_EQ(run.targetRep, target);
            EXPECT_EQ(run.targetDir, info.kind == TYFileOpKind::Duplicate ? "/pub/my dir" : "/pub/elsewhere");
        }
    }
    setInternalErrorPresenter(nullptr);
}

// The Trash refused from the entry's own menu: the entry's row is closed,
// the file stays.
TEST_F(FtpFrontEnd, MoveToTrashFromTheEntryLeavesNoRow) {
    auto a = file("a");
    app->answers = {1, 1, 1};   // any confirmation before the refusal, then the refusal
    a->fileOp(Op::MoveToTrash, a);
    ASSERT_FALSE(app->alerts.empty());
    EXPECT_EQ(app->alerts.back().message, "Move to Trash is not supported on FTP due to server constraints.");
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_TRUE(rec->runs.empty());
    EXPECT_TRUE(dir->fileWithName("a"));
}

// The operations carry plain paths (blanks and quotes untouched) in the
// fields the dispatcher reads.
TEST_F(FtpFrontEnd, OperationsCarryPlainPaths) {
    auto a = file("it's a");
    auto target = std::dynamic_pointer_cast<TYFTPFileRep>(rec->directoryForPath("/pub/to there"));
    ASSERT_TRUE(target);

    EXPECT_EQ(rec->validateDirectory(dir, "load", Op::ListFolder), 1);
    EXPECT_EQ(rec->changeName(a, "new 'name'", "ren"), 1);
    EXPECT_EQ(rec->setPerms(0640, a, 1, 0700, 0, 0, "perm"), 1);
    EXPECT_EQ(rec->getSizeInfoFor(dir, "size"), 1);
    EXPECT_EQ(rec->fileOp(Op::Copy, target, a, "copy"), 1);
    EXPECT_EQ(rec->fileOp(Op::Delete, nullptr, a, "del"), 1);
    ASSERT_EQ(rec->runs.size(), 6u);

    const Started& load = rec->runs[0];
    EXPECT_EQ(load.op, Op::ListFolder);
    EXPECT_EQ(load.srcDir, "/pub/my dir");
    EXPECT_EQ(load.srcRep, dir);

    const Started& rename = rec->runs[1];
    EXPECT_EQ(rename.op, Op::Rename);
    EXPECT_EQ(rename.srcDir, "/pub/my dir");
    EXPECT_EQ(rename.targetDir, "new 'name'");
    EXPECT_EQ(rename.srcRep, a);

    const Started& perms = rec->runs[2];
    EXPECT_EQ(perms.op, Op::SetPermissions);
    EXPECT_EQ(perms.srcDir, "/pub/my dir");
    EXPECT_EQ(perms.perms, 0640);
    EXPECT_EQ(perms.recursive, 1);
    EXPECT_EQ(perms.changed, 0700);

    EXPECT_EQ(rec->runs[3].op, Op::Size);
    EXPECT_EQ(rec->runs[3].srcRep, dir);

    const Started& copy = rec->runs[4];
    EXPECT_EQ(copy.op, Op::Copy);
    EXPECT_EQ(copy.srcDir, "/pub/my dir");
    EXPECT_EQ(copy.targetDir, "/pub/to there");
    EXPECT_EQ(copy.targetRep, target);
    ASSERT_EQ(copy.srcFileReps.size(), 1u);
    EXPECT_EQ(copy.srcFileReps[0], a);

    const Started& del = rec->runs[5];
    EXPECT_EQ(del.op, Op::Delete);
    ASSERT_EQ(del.srcFileReps.size(), 1u);
    EXPECT_EQ(del.srcFileReps[0], a);
}

// Duplicating three selected files: one row and one operation each, every
// copy placed next to its original under its duplicate name, in the same
// folder.
TEST_F(FtpFrontEnd, ASelectionIsDuplicatedMemberByMember) {
    auto a = file("a"), b = file("b"), c = file("c.txt");
    auto selection = TYMultipleRep::newWithReps(rec->multipleRepClass(), {a, b, c}, rec);
    ASSERT_TRUE(std::dynamic_pointer_cast<TYFTPMultipleRep>(selection));
    selection->parent(dir);
    selection->fileOp(Op::Duplicate, selection);
    // Each finished duplicate reads the folder again; those loads aside:
    std::vector<Started> duplicates;
    for (const auto& run : rec->runs)
        if (run.op != Op::ListFolder) duplicates.push_back(run);
    ASSERT_EQ(duplicates.size(), 3u);
    std::vector<std::string> copies;
    for (std::size_t i = 0; i < 3; ++i) {
        const Started& run = duplicates[i];
        EXPECT_EQ(run.op, Op::Duplicate);
        EXPECT_EQ(run.srcDir, "/pub/my dir");
        EXPECT_EQ(run.targetDir, "/pub/my dir");
        ASSERT_EQ(run.srcFileReps.size(), 1u);
        EXPECT_EQ(run.srcFileReps[0], (std::vector<Ref<TYFileRep>>{a, b, c})[i]);
        ASSERT_TRUE(run.targetRep);
        EXPECT_EQ(run.targetRep->isUpperAscii(), 1);
        EXPECT_EQ(run.targetRep->parent(), dir);
        copies.push_back(run.targetRep->filename());
    }
    EXPECT_EQ(copies, (std::vector<std::string>{a->duplicateName(), b->duplicateName(), c->duplicateName()}));
    EXPECT_TRUE(panel->rows.empty()) << "every row ended";
    EXPECT_TRUE(app->alerts.empty());

    // With one connection, each refused duplicate still ends its row.
    rec->runs.clear();
    rec->maxConnections(1);
    app->answers = {1, 1, 1};
    selection->fileOp(Op::Duplicate, selection);
    EXPECT_TRUE(rec->runs.empty());
    EXPECT_EQ(app->alerts.size(), 3u);
    EXPECT_TRUE(panel->rows.empty());
}

// Links: the entry refuses before anything starts.
TEST_F(FtpFrontEnd, EntriesRefuseLinks) {
    auto a = file("a");
    for (Op op : {Op::DropLink, Op::MenuLink}) {
        app->alerts.clear();
        app->answers = {1};
        dir->fileOp(op, a);
        ASSERT_EQ(app->alerts.size(), 1u);
        EXPECT_EQ(app->alerts[0].title, "Protocol Error");
        EXPECT_EQ(app->alerts[0].message, "FTP protocol does not support symbolic links");
        EXPECT_TRUE(panel->rows.empty());
        EXPECT_TRUE(rec->runs.empty());
    }
}

// Modes beyond 0777 ask first: "Cancel" starts nothing, "Set" goes on.
TEST_F(FtpFrontEnd, AdvancedPermissionsAskFirst) {
    auto setuid = file("tool", 04755);
    app->answers = {1};   // "Cancel"
    EXPECT_EQ(setuid->setPerms(0755, 0, 0777, 0, 0), 0);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].title, "Alert");
    EXPECT_EQ(app->alerts[0].defaultButton, "Cancel");
    EXPECT_EQ(app->alerts[0].alternateButton, "Set");
    EXPECT_EQ(app->alerts[0].message,
              "/pub/my dir/tool has advanced permissions, setting permissions is likely to fail. You should use a "
              "shell to change permissions on this file. Are you sure you want to try to set the permissions?");
    EXPECT_TRUE(rec->runs.empty());
    EXPECT_TRUE(panel->rows.empty());

    app->answers = {0};   // "Set"
    EXPECT_EQ(setuid->setPerms(0755, 0, 0777, 0, 0), 1);
    ASSERT_FALSE(rec->runs.empty());
    EXPECT_EQ(rec->runs[0].op, Op::SetPermissions);
    EXPECT_EQ(rec->runs[0].perms, 0755);

    // Plain modes do not ask.
    rec->runs.clear();
    app->alerts.clear();
    EXPECT_EQ(file("plain", 0644)->setPerms(0600, 0, 0077, 0, 0), 1);
    EXPECT_TRUE(app->alerts.empty());
    ASSERT_FALSE(rec->runs.empty());
    EXPECT_EQ(rec->runs[0].op, Op::SetPermissions);
}

// Volume information takes a number as free blocks; op 9 itself does
// nothing on FTP, so no figure shows.
TEST_F(FtpFrontEnd, VolumeInformationTakesANumber) {
    auto info = TYFSInfo::newWithSourceRep<TYFTPFSInfo>(dir);
    info->operationFinished("", platform::box(platform::Value(int64_t{1234})), TYRetCode::Done);
    EXPECT_EQ(info->availBlocks(), 1234u);
    EXPECT_EQ(info->repStatus(), TYRepStatus::Valid);
    EXPECT_EQ(rec->getFileSystemInfoFor(dir, "fs"), 1);
    ASSERT_EQ(rec->runs.size(), 1u);
    EXPECT_EQ(rec->runs[0].op, Op::MountPointInfo);
}

}   // namespace

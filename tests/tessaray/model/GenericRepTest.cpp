// Operation names, the change counter, starting operations and the generic
// completion of a rep.
#include "ModelTestDoubles.h"
#include "platform/core/Contract.h"

#include "platform/core/ValueObject.h"

#include <functional>
#include <set>
#include <thread>
#include <utility>

using namespace tessaray;

using namespace modeltest;
using platform::Ref;

namespace {

// One row of the name table. The name is compared for each row, while a null shortName means that
// shortOpName has to return an empty optional rather than an empty string.
struct OpNameCase {
    TYOpCode op;
    const char* name;
    const char* shortName;   // nullptr: none
};

// Several codes share a name on purpose, so a name can't be turned back into its code: Rename and
// Delete have names of their own, but the Prepare codes all read "Preparing for File Transfer".
// The short name is independent of the long one. DropLink reads "Linking" and has no short form,
// and RemoteToRemote falls back to "File Operation" with no short form although
// RemoteToRemotePrepare has "Transfer". A code added to the enumeration needs a row here to be
// covered.
const OpNameCase kOpNames[] = {
    {TYOpCode::ListFolder, "Loading Directory", nullptr},
    {TYOpCode::VolumeInfo, "Loading Filesystem Info", nullptr},
    {TYOpCode::SetPermissions, "Setting Permissions", "Set Permissions on"},
    {TYOpCode::MountPointInfo, "Loading Filesystem Info", nullptr},
    {TYOpCode::Rename, "Renaming", "Rename"},
    {TYOpCode::Size, "Sizing", nullptr},
    {TYOpCode::Move, "Moving", "Move"},
    {TYOpCode::Copy, "Copying", "Copy"},
    {TYOpCode::DropLink, "Linking", nullptr},
    {TYOpCode::Delete, "Deleting", "Delete"},
    {TYOpCode::Compress, "Compressing", "Compress"},
    {TYOpCode::Duplicate, "Duplicating", "Duplicate"},
    {TYOpCode::NewFolder, "File Operation", nullptr},
    {TYOpCode::SetGroup, "Setting File Group", "Set File Group on"},
    {TYOpCode::Unstarted22, "File Operation", nullptr},
    {TYOpCode::Decompress, "Decompressing", "Decompress"},
    {TYOpCode::InitSite, "Initializing File System", nullptr},
    {TYOpCode::ShellWriter, "File Operation", nullptr},
    {TYOpCode::LoadLinkTarget, "Loading Link Target", nullptr},
    {TYOpCode::NewFile, "File Operation", nullptr},
    {TYOpCode::FTPServerTest, "File Operation", nullptr},
    {TYOpCode::RemoteToLocalPrepare, "Preparing for File Transfer", "Transfer"},
    {TYOpCode::RemoteToLocal, "Transferring Files", "Transfer"},
    {TYOpCode::LocalToRemotePrepare, "Preparing for File Transfer", "Transfer"},
    {TYOpCode::LocalToRemote, "Transferring Files", "Transfer"},
    {TYOpCode::SkipMark, "File Operation", nullptr},
    {TYOpCode::OpenDocumentPrepare, "Preparing for File Transfer", "Transfer"},
    {TYOpCode::OpenDocument, "Opening Document", nullptr},
    {TYOpCode::SaveBackPrepare, "Preparing for File Transfer", "Transfer"},
    {TYOpCode::SaveBack, "Saving back", nullptr},
    {TYOpCode::RemoteToRemotePrepare, "Preparing for File Transfer", "Transfer"},
    {TYOpCode::RemoteToRemote, "File Operation", nullptr},
    {TYOpCode::RemoteToLocal2Prepare, "Preparing for File Transfer", "Transfer"},
    {TYOpCode::RemoteToLocal2, "Transferring Files", "Transfer"},
    {TYOpCode::LocalToRemote2Prepare, "Preparing for File Transfer", "Transfer"},
    {TYOpCode::LocalToRemote2, "Transferring Files", "Transfer"},
    {TYOpCode::MoveToTrash, "Moving to Trash", "Move to Trash"},
    {TYOpCode::SetOwner, "Setting File Owner", "Set File Owner on"},
    {TYOpCode::ResolveLinks, "Resolving Links", nullptr},
    {TYOpCode::MenuLink, "Linking", nullptr},
    {TYOpCode::VerifySettings, "Verifying Settings", nullptr},
    {TYOpCode::Download, "File Operation", nullptr},
    // Codes without a name of their own, and out of range.
    {TYOpCode::None, "File Operation", nullptr},
    {static_cast<TYOpCode>(2), "File Operation", nullptr},
    {static_cast<TYOpCode>(12), "File Operation", nullptr},
    {static_cast<TYOpCode>(21), "File Operation", nullptr},
    {static_cast<TYOpCode>(34), "File Operation", nullptr},
    {static_cast<TYOpCode>(-1), "File Operation", nullptr},
    {static_cast<TYOpCode>(60), "File Operation", nullptr},
    {static_cast<TYOpCode>(1000), "File Operation", nullptr},
};

}   // namespace

// Walks the table and asks both static look-ups for each code. The casts in the last rows reach
// the default branch, where the long name is "File Operation" and the short name is absent.
TEST(GenericRepNames, OpNameAndShortOpNameAcrossTheTable) {
    for (const auto& c : kOpNames) {
        // The rows share the same assertion lines, so the code is put in the trace to show which
        // row failed.
        SCOPED_TRACE(c.op);
        EXPECT_EQ(TYGenericRep::opName(c.op), c.name);
        auto shortName = TYGenericRep::shortOpName(c.op);
        if (c.shortName) {
            // An ASSERT, because the next line dereferences the optional. A missing short name
            // ends the whole test here, and the later rows are not checked.
            ASSERT_TRUE(shortName.has_value());
            EXPECT_EQ(*shortName, c.shortName);
        } else {
            EXPECT_FALSE(shortName.has_value());
        }
    }
}

// The counter starts at 0 and goes to 1 when the status is set. Reading the status, or setting the
// site, leaves it alone.
TEST(GenericRepCounter, WrapsAndStatusMovesItButSiteDoesNot) {
    auto rep = platform::make<TYGenericRep>();
    EXPECT_EQ(rep->currentVersion(), 0u);
    EXPECT_EQ(rep->repStatus(), TYRepStatus::Created);
    rep->repStatus(TYRepStatus::NotLoaded);
    EXPECT_EQ(rep->currentVersion(), 1u);
    rep->fsRep(nullptr);
    EXPECT_EQ(rep->currentVersion(), 1u);
    // The largest 32-bit value, so the next step has to wrap to 0. Code that watches the counter
    // can therefore compare versions for being different, but not for being larger.
    rep->currentVersion(4294967295u);
    EXPECT_EQ(rep->updateCurrentVersion(false), 0u);
    EXPECT_EQ(rep->currentVersion(), 0u);
}

// The name is built from the fixed prefix and the rep's identity number, so it must differ between
// reps and stay the same through the life of one rep.
TEST(GenericRepIdentity, InitNotificationNameIsStableAndUniquePerRep) {
    std::set<std::string> names;
    // Holding the references keeps the hundred reps alive together, so the names are compared
    // between reps that exist at the same time.
    std::vector<Ref<TYGenericRep>> reps;
    for (int i = 0; i < 100; ++i) {
        reps.push_back(platform::make<TYGenericRep>());
        names.insert(reps.back()->initNotificationName());
    }
    // A set drops duplicates, so two equal names would leave it with fewer than 100 entries.
    EXPECT_EQ(names.size(), reps.size());
    const std::string name = reps[0]->initNotificationName();
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a test for the prefix.
    EXPECT_EQ(name.rfind("TY_INIT_", 0), 0u);
    // The prefix TY_INIT_ is 8 characters long, so the rest of the name is the decimal identity
    // number.
    EXPECT_EQ(name.substr(8), std::to_string(reps[0]->identityNumber()));
    // Changes of status and unloading move other state of the rep. An observer registered under
    // the name before them must still be reached after them.
    reps[0]->repStatus(TYRepStatus::Valid);
    reps[0]->unload();
    EXPECT_EQ(reps[0]->initNotificationName(), name);
    // A number above 32 bits is printed in full.
    EXPECT_GT(sizeof(reps[0]->identityNumber()), 4u);
}

// Adds nothing to ModelFixture. It gives these tests a suite name and the fixture's panel, clock
// and app, through which they see the effects of an operation.
class GenericRepOps : public ModelFixture {};

// An operation is held to be the same when its code and its reps match one still running. The
// refusal shows as an empty key, and neither the panel nor the viewer hears of it.
TEST_F(GenericRepOps, SameOperationTwiceGivesNoSecondRowUntilTheFirstEnds) {
    auto site = makeSite();
    auto viewer = platform::make<FakeViewer>("v1");
    site->addViewer(viewer);
    auto rep = TYFileRep::newWithType(TYFileType::PlainFile, "a", site);
    auto source = TYFileRep::newWithType(TYFileType::PlainFile, "b", site);
    std::string first = rep->startOperation(TYOpCode::Copy, source, nullptr, 1, 1);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(viewer->count("operationStarted"), 1);
    EXPECT_EQ(rep->startOperation(TYOpCode::Copy, source, nullptr, 1, 1), "");
    EXPECT_EQ(panel->rows.size(), 1u);
    EXPECT_EQ(viewer->count("operationStarted"), 1);
    // The key returned by startOperation is what finds the row again. Closing the row also lifts
    // the block, so the same call succeeds below.
    rep->operationFinished(first, nullptr, TYRetCode::Done);
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_FALSE(rep->startOperation(TYOpCode::Copy, source, nullptr, 1, 1).empty());
}

TEST_F(GenericRepOps, RenameRefusedBySiteClosesRowRefreshesAndKeepsName) {
    auto site = makeSite();
    // The answer 0 makes the site refuse the rename after it has been asked. An answer of 1 means
    // it has taken the work on, as the next test shows.
    site->changeNameAnswer = 0;
    auto rep = TYFileRep::newWithType(TYFileType::PlainFile, "old", site);
    const auto before = rep->currentVersion();
    // The result is 1 even though the site refuses: it tells that the operation was started, not
    // that the name has changed. The name is checked separately below.
    EXPECT_EQ(rep->changeNameTo("new"), 1);
    ASSERT_EQ(site->renames.size(), 1u);
    EXPECT_EQ(site->renames[0], "new");
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_EQ(panel->removedKeys.size(), 1u);
    EXPECT_EQ(rep->filename(), "old");
    EXPECT_NE(rep->currentVersion(), before);
    EXPECT_EQ(site->finishedHook, 1);
    // The display refresh is queued and not run at once, so the clock has to be moved before the
    // count can change.
    clock->advance(0.2);
    EXPECT_EQ(app->updateDisplaysCount, 1);
}

TEST_F(GenericRepOps, RenameHandedOnKeepsRowWithNewNameInInfo) {
    auto site = makeSite();
    site->changeNameAnswer = 1;
    auto rep = TYFileRep::newWithType(TYFileType::PlainFile, "old", site);
    // The row stays open after the call because the site now owns the completion. The new name
    // travels in the row's info under the key "10", from where the completing side can read it.
    EXPECT_EQ(rep->changeNameTo("new"), 1);
    ASSERT_EQ(panel->rows.size(), 1u);
    auto row = panel->rows[0];
    EXPECT_EQ(row->op_, TYOpCode::Rename);
    ASSERT_TRUE(row->info_);
    EXPECT_EQ(platform::unbox(row->info_->at("10")).asString(), "new");
    // A second rename while the first runs gets no row.
    EXPECT_EQ(rep->changeNameTo("other"), 0);
}

TEST_F(GenericRepOps, CompletionTellsTheStartingViewerOnlyOnSuccess) {
    auto site = makeSite();
    auto v1 = platform::make<FakeViewer>("v1");
    auto v2 = platform::make<FakeViewer>("v2");
    site->addViewer(v1);
    site->addViewer(v2);
    // Two viewers are attached, but the row belongs to the one that is current when the operation
    // starts. It must be set before startOperation.
    panel->currentViewerID = "v2";
    auto rep = TYFileRep::newWithType(TYFileType::Folder, "dir", site);
    std::string key = rep->startOperation(TYOpCode::ListFolder, nullptr, nullptr, 1, 0);
    // A failed completion still closes the operation, runs the site's hook and updates the
    // windows. What it leaves out is the notice to the viewer.
    rep->operationFinished(key, nullptr, TYRetCode::Failed);
    EXPECT_TRUE(v2->finishedRows.empty());
    key = rep->startOperation(TYOpCode::ListFolder, nullptr, nullptr, 1, 0);
    rep->operationFinished(key, nullptr, TYRetCode::Done);
    EXPECT_TRUE(v1->finishedRows.empty());
    EXPECT_EQ(v2->finishedRows.size(), 1u);
    EXPECT_EQ(site->finishedHook, 2);
    // Each completion has the windows updated at once, through the
    // application controller; many completions make one display refresh.
    EXPECT_EQ(app->updateWindowsCount, 2);
    clock->advance(0.2);
    EXPECT_EQ(app->updateDisplaysCount, 1);
}

// Two cases are covered: a key that matches no row, which must not even move the counter, and a
// site that terminated while its operation was running.
TEST_F(GenericRepOps, CompletionWithoutRowOrAfterTerminationDoesLittle) {
    auto site = makeSite();
    auto viewer = platform::make<FakeViewer>("v1");
    site->addViewer(viewer);
    panel->currentViewerID = "v1";
    auto rep = TYFileRep::newWithType(TYFileType::Folder, "dir", site);
    const auto version = rep->currentVersion();
    rep->operationFinished("no-such-key", nullptr, TYRetCode::Done);
    rep->operationFinished("", nullptr, TYRetCode::Done);
    EXPECT_EQ(rep->currentVersion(), version);

    std::string key = rep->startOperation(TYOpCode::ListFolder, nullptr, nullptr, 1, 0);
    // The site terminates between start and completion. The row must still go from the panel, or
    // it would stay there for good, but viewer, hook, windows and displays are left alone.
    site->hasTerminated(1);
    rep->operationFinished(key, nullptr, TYRetCode::Done);
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_TRUE(viewer->finishedRows.empty());
    EXPECT_EQ(site->finishedHook, 0);
    EXPECT_EQ(app->updateWindowsCount, 0);
    clock->advance(0.2);
    EXPECT_EQ(app->updateDisplaysCount, 0);
}

// Without a panel there is nowhere to put a row, so the start gives an empty key. The rename then
// returns 0, unlike a rename that was started and refused by the site, which returns 1.
TEST_F(GenericRepOps, NoPanelStartsNothing) {
    tyGlobals().processPanelManager.reset();
    auto rep = TYFileRep::newWithType(TYFileType::PlainFile, "a", makeSite());
    EXPECT_EQ(rep->startOperation(TYOpCode::Copy, nullptr, nullptr, 1, 1), "");
    EXPECT_EQ(rep->changeNameTo("b"), 0);
}

using GenericRepOpsDeathTest = GenericRepOps;

// The calls of the model documented as main thread only stop a debug build
// when another thread makes them.
TEST_F(GenericRepOpsDeathTest, MainThreadOnlyCallsRefuseOtherThreads) {
    if (!platform::contract::checked()) GTEST_SKIP() << "thread checks are built into debug and sanitizer builds only";
    // The threadsafe style runs the test again in a fresh process for each death check instead of
    // going on from a plain fork, which is unreliable once threads are about.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto site = makeSite();
    auto rep = TYFileRep::newWithType(TYFileType::Folder, "a", site);
    // Each entry pairs a call with the name expected in the message of its check. The base version
    // of operationFinished is called with its class name, because the plain call on rep reaches
    // the one in TYFileRep, which has an entry of its own.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"TYGenericRep::startOperation", [&] { rep->startOperation(TYOpCode::ListFolder, nullptr, nullptr, 1, 0); }},
        {"TYGenericRep::operationFinished",
         [&] { rep->TYGenericRep::operationFinished("k", nullptr, TYRetCode::Done); }},
        {"TYFileRep::operationFinished", [&] { rep->operationFinished("k", nullptr, TYRetCode::Done); }},
        {"TYFileSystemRep::operationFinished", [&] { site->operationFinished("k", nullptr, TYRetCode::Done); }},
        {"TYFileSystemRep::remoteCopyRep", [&] { site->remoteCopyRep(rep, rep, 0, TYOpCode::Copy, "k"); }},
        {"TYGenericRep::changeNameTo", [&] { rep->changeNameTo("b"); }},
        {"TYFileSystemRep::updateDisplays", [&] { site->updateDisplays(); }},
        {"TYFileSystemRep::closeLoop", [&] { site->closeLoop(); }},
        {"queueUpdateDisplays", [] { queueUpdateDisplays(); }},
    };
    // The call runs in a child process, so the site and rep of this process are unharmed from one
    // entry to the next. The join makes the child wait until the thread has reached its check.
    for (const auto& [call, run] : calls)
        EXPECT_DEATH(std::thread(run).join(), std::string(call) + ": main thread only") << call;
}

// Operation names, the change counter, starting operations and the generic
// completion of a rep.
#include "ModelTestDoubles.h"

#include "platform/core/ValueObject.h"

#include <set>

using namespace tessaray;

using namespace modeltest;
using platform::Ref;

namespace {

// One operation code with both of its texts. A null shortName means that shortOpName must return
// an empty optional, not an empty string.
struct OpNameCase {
    int op;
    const char* name;
    const char* shortName;   // nullptr: none
};

// Different codes may share a text, for example 39 and 41, so a name cannot be turned back into a
// code. The last rows cover the fallback, including -1 just below the range and 60 just above the
// last code, 59.
const OpNameCase kOpNames[] = {
    {3, "Loading Directory", nullptr},
    {7, "Loading Filesystem Info", nullptr},
    {8, "Setting Permissions", "Set Permissions on"},
    {9, "Loading Filesystem Info", nullptr},
    {10, "Renaming", "Rename"},
    {11, "Sizing", nullptr},
    {13, "Moving", "Move"},
    {14, "Copying", "Copy"},
    {15, "Linking", nullptr},
    {16, "Deleting", "Delete"},
    {17, "Compressing", "Compress"},
    {18, "Duplicating", "Duplicate"},
    {19, "File Operation", nullptr},
    {20, "Setting File Group", "Set File Group on"},
    {22, "File Operation", nullptr},
    {29, "Decompressing", "Decompress"},
    {30, "Initializing File System", nullptr},
    {31, "File Operation", nullptr},
    {35, "Loading Link Target", nullptr},
    {36, "File Operation", nullptr},
    {37, "File Operation", nullptr},
    {39, "Preparing for File Transfer", "Transfer"},
    {40, "Transferring Files", "Transfer"},
    {41, "Preparing for File Transfer", "Transfer"},
    {42, "Transferring Files", "Transfer"},
    {43, "File Operation", nullptr},
    {44, "Preparing for File Transfer", "Transfer"},
    {45, "Opening Document", nullptr},
    {46, "Preparing for File Transfer", "Transfer"},
    {47, "Saving back", nullptr},
    {48, "Preparing for File Transfer", "Transfer"},
    {49, "File Operation", nullptr},
    {50, "Preparing for File Transfer", "Transfer"},
    {51, "Transferring Files", "Transfer"},
    {52, "Preparing for File Transfer", "Transfer"},
    {53, "Transferring Files", "Transfer"},
    {54, "Moving to Trash", "Move to Trash"},
    {55, "Setting File Owner", "Set File Owner on"},
    {56, "Resolving Links", nullptr},
    {57, "Linking", nullptr},
    {58, "Verifying Settings", nullptr},
    {59, "File Operation", nullptr},
    // Codes without a name of their own, and out of range.
    {0, "File Operation", nullptr},
    {2, "File Operation", nullptr},
    {12, "File Operation", nullptr},
    {21, "File Operation", nullptr},
    {34, "File Operation", nullptr},
    {-1, "File Operation", nullptr},
    {60, "File Operation", nullptr},
    {1000, "File Operation", nullptr},
};

} // namespace

TEST(GenericRepNames, OpNameAndShortOpNameAcrossTheTable) {
    // The two functions treat a code without a text differently: opName falls back to "File
    // Operation", while shortOpName returns nothing, so its callers must test the result first.
    for (const auto& c : kOpNames) {
        SCOPED_TRACE(c.op);
        EXPECT_EQ(TYGenericRep::opName(c.op), c.name);
        auto shortName = TYGenericRep::shortOpName(c.op);
        if (c.shortName) {
            // A failed ASSERT leaves the test here, before the next line would dereference an
            // empty optional.
            ASSERT_TRUE(shortName.has_value());
            EXPECT_EQ(*shortName, c.shortName);
        } else {
            EXPECT_FALSE(shortName.has_value());
        }
    }
}

TEST(GenericRepCounter, WrapsAndStatusMovesItButSiteDoesNot) {
    auto rep = platform::make<TYGenericRep>();
    EXPECT_EQ(rep->currentVersion(), 0u);
    EXPECT_EQ(rep->repStatus(), 0);
    // Setting the status counts as a change and moves the counter from 0 to 1. Setting the site
    // below leaves it at 1.
    rep->repStatus(-1);
    EXPECT_EQ(rep->currentVersion(), 1u);
    rep->fsRep(nullptr);
    EXPECT_EQ(rep->currentVersion(), 1u);
    // This overload sets the counter, here to the largest 32-bit value. The next update must wrap
    // to 0 and return the new value, not the old one.
    rep->currentVersion(4294967295u);
    EXPECT_EQ(rep->updateCurrentVersion(false), 0u);
    EXPECT_EQ(rep->currentVersion(), 0u);
}

TEST(GenericRepIdentity, InitNotificationNameIsStableAndUniquePerRep) {
    std::set<std::string> names;
    // The reps stay alive in this vector until the end, so the names are compared among 100 reps
    // that exist at the same time.
    std::vector<Ref<TYGenericRep>> reps;
    for (int i = 0; i < 100; ++i) {
        reps.push_back(platform::make<TYGenericRep>());
        names.insert(reps.back()->initNotificationName());
    }
    EXPECT_EQ(names.size(), reps.size());
    const std::string name = reps[0]->initNotificationName();
    EXPECT_EQ(name.rfind("TY_INIT_", 0), 0u);
    // "TY_INIT_" is 8 characters long, so substr(8) leaves just the number, which must be the
    // rep's identity number in decimal.
    EXPECT_EQ(name.substr(8), std::to_string(reps[0]->identityNumber()));
    // Neither a new status nor unloading may alter the name, since it has to stay the same for the
    // life of the rep.
    reps[0]->repStatus(1);
    reps[0]->unload();
    EXPECT_EQ(reps[0]->initNotificationName(), name);
    // A number above 32 bits is printed in full.
    EXPECT_GT(sizeof(reps[0]->identityNumber()), 4u);
}

class GenericRepOps : public ModelFixture {};

TEST_F(GenericRepOps, SameOperationTwiceGivesNoSecondRowUntilTheFirstEnds) {
    auto site = makeSite();
    auto viewer = platform::make<FakeViewer>("v1");
    site->addViewer(viewer);
    auto rep = TYFileRep::newWithType(100, "a", site);
    auto source = TYFileRep::newWithType(100, "b", site);
    // startOperation returns the key of the new row. That key is what operationFinished needs
    // later to find the row again.
    std::string first = rep->startOperation(14, source, nullptr, 1, 1);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(viewer->count("operationStarted"), 1);
    // While the first copy still has its row, an identical request returns an empty key, adds no
    // row and does not tell the viewer a second time.
    EXPECT_EQ(rep->startOperation(14, source, nullptr, 1, 1), "");
    EXPECT_EQ(panel->rows.size(), 1u);
    EXPECT_EQ(viewer->count("operationStarted"), 1);
    // Finishing by key removes the row, and with it the bar to starting the same operation again.
    rep->operationFinished(first, nullptr, 1);
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_FALSE(rep->startOperation(14, source, nullptr, 1, 1).empty());
}

TEST_F(GenericRepOps, RenameRefusedBySiteClosesRowRefreshesAndKeepsName) {
    auto site = makeSite();
    // The answer 0 makes the fake site refuse the rename.
    site->changeNameAnswer = 0;
    auto rep = TYFileRep::newWithType(100, "old", site);
    const auto before = rep->currentVersion();
    // The result is 1 although the site refuses: it tells that the operation was started, not that
    // the name was changed. It is 0 when no row could be opened, as with a missing panel.
    EXPECT_EQ(rep->changeNameTo("new"), 1);
    ASSERT_EQ(site->renames.size(), 1u);
    EXPECT_EQ(site->renames[0], "new");
    EXPECT_TRUE(panel->rows.empty());
    // The row was opened and closed within the one call, which leaves no rows but one removed key.
    EXPECT_EQ(panel->removedKeys.size(), 1u);
    EXPECT_EQ(rep->filename(), "old");
    // The counter moves even though the name stays "old", so a refused rename still counts as a
    // change to the rep.
    EXPECT_NE(rep->currentVersion(), before);
    EXPECT_EQ(site->finishedHook, 1);
    // The display refresh is delayed and runs from the virtual clock, so time has to pass before
    // it can be counted.
    clock->advance(0.2);
    EXPECT_EQ(app->updateDisplaysCount, 1);
}

TEST_F(GenericRepOps, RenameHandedOnKeepsRowWithNewNameInInfo) {
    auto site = makeSite();
    // The answer 1 means that the site has taken the rename on and will complete it later, so the
    // row must outlive the call.
    site->changeNameAnswer = 1;
    auto rep = TYFileRep::newWithType(100, "old", site);
    EXPECT_EQ(rep->changeNameTo("new"), 1);
    ASSERT_EQ(panel->rows.size(), 1u);
    auto row = panel->rows[0];
    EXPECT_EQ(row->op_, 10);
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
    // Both viewers belong to the site, but v2 is the current one when the operation starts. Only
    // v2 may therefore hear of its end, and v1 shows that the others are left out.
    panel->currentViewerID = "v2";
    auto rep = TYFileRep::newWithType(1, "dir", site);
    std::string key = rep->startOperation(3, nullptr, nullptr, 1, 0);
    // The result 2 is not a success: the row ends, but no viewer gets it. The second round repeats
    // the operation with 1, the result that is passed on.
    rep->operationFinished(key, nullptr, 2);
    EXPECT_TRUE(v2->finishedRows.empty());
    key = rep->startOperation(3, nullptr, nullptr, 1, 0);
    rep->operationFinished(key, nullptr, 1);
    EXPECT_TRUE(v1->finishedRows.empty());
    EXPECT_EQ(v2->finishedRows.size(), 1u);
    // The site's hook ran for both completions, the failed one included, unlike the call to the
    // viewer.
    EXPECT_EQ(site->finishedHook, 2);
    // Many completions make one refresh.
    clock->advance(0.2);
    EXPECT_EQ(app->updateDisplaysCount, 1);
}

TEST_F(GenericRepOps, CompletionWithoutRowOrAfterTerminationDoesLittle) {
    auto site = makeSite();
    auto viewer = platform::make<FakeViewer>("v1");
    site->addViewer(viewer);
    panel->currentViewerID = "v1";
    auto rep = TYFileRep::newWithType(1, "dir", site);
    const auto version = rep->currentVersion();
    rep->operationFinished("no-such-key", nullptr, 1);
    // startOperation returns an empty key when it starts nothing, so a caller may well hand one
    // on. It must be ignored like an unknown key, without moving the counter.
    rep->operationFinished("", nullptr, 1);
    EXPECT_EQ(rep->currentVersion(), version);

    std::string key = rep->startOperation(3, nullptr, nullptr, 1, 0);
    // After the site has terminated, a completion still clears its row from the panel, but viewer,
    // site hook and display refresh are all left out.
    site->hasTerminated(1);
    rep->operationFinished(key, nullptr, 1);
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_TRUE(viewer->finishedRows.empty());
    EXPECT_EQ(site->finishedHook, 0);
    // A delayed refresh would show up only after this step, so the zero below would prove little
    // without it.
    clock->advance(0.2);
    EXPECT_EQ(app->updateDisplaysCount, 0);
}

TEST_F(GenericRepOps, NoPanelStartsNothing) {
    // Without a panel there is no place for a row, so startOperation returns an empty key and the
    // rename is turned down before it starts.
    _processPanelManager.reset();
    auto rep = TYFileRep::newWithType(100, "a", makeSite());
    EXPECT_EQ(rep->startOperation(14, nullptr, nullptr, 1, 1), "");
    EXPECT_EQ(rep->changeNameTo("b"), 0);
}

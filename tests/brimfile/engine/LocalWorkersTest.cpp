/*
 * Checks the local tree walker by direct calls, then the local workers, which run while the test
 * waits. The direct tests pass plain functions with a user pointer to count, stop or record. The
 * worker tests start a run, wait with WaitUntil and read results once Ready() is true. A search
 * also halts at each hit until AnswerHit is called, so a test that only waited for the end would
 * not reach it.
 */
#include "LocalTree.h"
#include "WaitUntil.h"

#include "brimfile/engine/CLocalAttrSetter.h"
#include "brimfile/engine/CLocalCounter.h"
#include "brimfile/engine/CLocalFinder.h"
#include "brimfile/engine/CMacFS.h"
#include "brimfile/engine/CMacFSFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace brimfile {

namespace {

::testing::AssertionResult Finishes(CLocalCounter& worker) {
    return WaitUntil([&] { return worker.Ready(); }, "the local worker to finish");
}

::testing::AssertionResult AsksAboutAHit(CLocalFinder& finder) {
    return WaitUntil([&] { return finder.HitWaiting(); }, "the finder to hand over a hit");
}

TEST(CMacFSFinder, SizeWalkCountsTheTreeAndNeverEntersLinks) {
    LocalTree tree;
    CMacFSFinder finder;
    finder.ResetFinder();
    // The sum is 390 bytes; following either link would add the 1000 bytes of outside/big.txt.
    EXPECT_EQ(finder.GetDirectorySize(FSSpec(tree.Root())), LocalTree::kTreeBytes);
    EXPECT_EQ(finder.fFolderCount, 2u);   // sub, sub/deeper
    EXPECT_EQ(finder.fFileCount, 7u);     // five files and the two links
}

TEST(CMacFSFinder, SizeWalkOfAnEmptyOrMissingFolderIsZero) {
    LocalTree tree;
    ::mkdir(tree.Path("empty").c_str(), 0755);
    CMacFSFinder finder;
    EXPECT_EQ(finder.GetDirectorySize(FSSpec(tree.Path("empty"))), 0u);
    // A missing folder gives the same 0 as an empty one, so the size alone does not tell them
    // apart.
    EXPECT_EQ(finder.GetDirectorySize(FSSpec(tree.Path("missing"))), 0u);
    EXPECT_EQ(finder.fFolderCount, 0u);
    EXPECT_EQ(finder.fFileCount, 0u);
}

// Counts how often the walk asks whether to stop, and says yes on the first call past limit. With
// limit 2, calls one and two return false and the third returns true.
struct StopAfter {
    int calls = 0;
    int limit;
};

bool CountingStop(void* user) {
    auto* s = static_cast<StopAfter*>(user);
    return ++s->calls > s->limit;
}

TEST(CMacFSFinder, TheSizeWalkLooksAtStopsBetweenTheItemsOfItsStartingFolder) {
    LocalTree tree;
    CMacFSFinder finder;
    // The limit of 1000 is far above the number of items, so this run only counts the calls.
    StopAfter never{0, 1000};
    finder.GetDirectorySize(FSSpec(tree.Root()), CountingStop, &never);
    EXPECT_EQ(never.calls, 6);   // the six items of root, none of sub's
    StopAfter early{0, 2};
    // A stopped walk returns 0, not the part of the sum it had reached.
    EXPECT_EQ(finder.GetDirectorySize(FSSpec(tree.Root()), CountingStop, &early), 0u);
    EXPECT_EQ(early.calls, 3);
}

TEST(CMacFSFinder, ModeWalkChangesEverythingBelowButNotTheFolderNorLinkTargets) {
    LocalTree tree;
    CMacFSFinder finder;
    // The mode is handed over before the walk, which then takes only the folder.
    finder.ResetSetDirectoryAttr(0750);
    ASSERT_TRUE(finder.SetDirectoryAttr(FSRef(tree.Root())));
    for (const char* item : {"a.txt", "b.TXT", "caf\xE9.txt", "sub", "sub/c.txt", "sub/deeper", "sub/deeper/d.bin"})
        EXPECT_EQ(LocalTree::Mode(tree.Path(item)), 0750u) << item;
    // Root and outside keep the modes the tree was built with, which shows that the walk spares
    // its starting folder and does not pass through link-out.
    EXPECT_EQ(LocalTree::Mode(tree.Root()), 0700u);
    EXPECT_EQ(LocalTree::Mode(tree.Outside() + "/big.txt"), 0600u);
    EXPECT_EQ(LocalTree::Mode(tree.Outside()), 0755u);
}

struct Hits {
    std::vector<std::string> paths;
    int calls = 0;
};

// The finder calls this in two ways: with no item as a regular check while it walks, and with an
// item for a hit. Returning false lets the search go on in both cases.
bool RecordHit(void* user, const FSSpec* item) {
    auto* hits = static_cast<Hits*>(user);
    if (!item) {
        ++hits->calls;
        return false;
    }
    hits->paths.push_back(item->path);
    return false;
}

TEST(CMacFSFinder, FindMatchesNamesWithoutCaseAndStaysInTheTree) {
    LocalTree tree;
    CMacFSFinder finder;
    Hits hits;
    finder.FindFileStart("*.txt", RecordHit, &hits, true);
    ASSERT_TRUE(finder.FindFiles(FSSpec(tree.Root())));
    // The order in which a folder lists its items is not fixed, so the hits are sorted before the
    // comparison.
    std::sort(hits.paths.begin(), hits.paths.end());
    EXPECT_EQ(hits.paths, (std::vector<std::string>{tree.Path("a.txt"), tree.Path("b.TXT"), tree.Path("caf\xE9.txt"),
                                                    tree.Path("sub/c.txt")}));
    EXPECT_EQ(finder.fFileCount, 4u);
    EXPECT_EQ(finder.fFolderCount, 0u);
    // Root has six items, sub has c.txt and deeper, and deeper has d.bin: nine checks, hit or not,
    // and none for what lies behind link-out.
    EXPECT_EQ(hits.calls, 6 + 2 + 1);   // every item of root, sub and deeper

    Hits flat;
    finder.FindFileStart("*", RecordHit, &flat, false);
    ASSERT_TRUE(finder.FindFiles(FSSpec(tree.Root())));
    // Every item, whatever the bytes of its name, links as themselves.
    EXPECT_EQ(flat.paths.size(), 6u);
    // The one folder is sub; three files and two links make the five. The counts start anew with
    // each FindFileStart, or the four files found before would be added.
    EXPECT_EQ(finder.fFolderCount, 1u);
    EXPECT_EQ(finder.fFileCount, 5u);

    CMacFSFinder noCallback;
    // A finder that was never given a pattern and callback through FindFileStart refuses to
    // search.
    EXPECT_FALSE(noCallback.FindFiles(FSSpec(tree.Root())));
}

TEST(LocalWorkers, CounterReportsSizeAndCounts) {
    LocalTree tree;
    CLocalCounter counter;
    // An idle counter is ready even before its first run, so a wait begun before CalculateSize
    // would end at once.
    EXPECT_TRUE(counter.Ready());
    ASSERT_TRUE(counter.CalculateSize(FSSpec(tree.Root())));
    ASSERT_TRUE(Finishes(counter));
    EXPECT_EQ(counter.GetSize(), LocalTree::kTreeBytes);
    EXPECT_EQ(counter.GetFilesNum(), 7u);
    EXPECT_EQ(counter.GetFoldersNum(), 2u);
    // The object runs again.
    ASSERT_TRUE(counter.CalculateSize(FSSpec(tree.Path("sub"))));
    ASSERT_TRUE(Finishes(counter));
    // Here 50 and 10 bytes, from c.txt and d.bin, with deeper as the one folder; nothing is
    // carried over from the first run.
    EXPECT_EQ(counter.GetSize(), 60u);
    EXPECT_EQ(counter.GetFilesNum(), 2u);
    EXPECT_EQ(counter.GetFoldersNum(), 1u);
}

TEST(LocalWorkers, AttrSetterReportsSuccess) {
    LocalTree tree;
    CLocalAttrSetter setter;
    ASSERT_TRUE(setter.ChangeAttr(FSSpec(tree.Path("sub")), 0755));
    ASSERT_TRUE(Finishes(setter));
    EXPECT_TRUE(setter.AttrSet());
    EXPECT_EQ(LocalTree::Mode(tree.Path("sub/deeper/d.bin")), 0755u);
}

TEST(LocalWorkers, FinderHandsEveryHitToTheWindowAndCounts) {
    LocalTree tree;
    CLocalFinder finder;
    finder.SetPath(FSSpec(tree.Root()));
    ASSERT_TRUE(finder.FindFile("*.TXT", true));
    std::set<std::string> seen;
    // The window's timer: every hit is noted and answered with "go on".
    ASSERT_TRUE(WaitUntil(
        [&] {
            // WaitingHit is empty while no question is open. Each answer lets the search move on
            // to its next hit or its end, so Ready() is looked at after answering.
            if (auto hit = finder.WaitingHit()) {
                seen.insert(hit->path);
                EXPECT_TRUE(finder.AnswerHit(kFindGoOn));
            }
            return finder.Ready();
        },
        "the search to end"));
    EXPECT_EQ(seen, (std::set<std::string>{tree.Path("a.txt"), tree.Path("b.TXT"), tree.Path("caf\xE9.txt"),
                                           tree.Path("sub/c.txt")}));
    // The text gives files first, then folders.
    EXPECT_STREQ(finder.GetFoundNum(), "4 0");
}

TEST(LocalWorkers, StoppingTheFinderWhileItWaitsReleasesIt) {
    LocalTree tree;
    CLocalFinder finder;
    finder.SetPath(FSSpec(tree.Root()));
    ASSERT_TRUE(finder.FindFile("*", true));
    ASSERT_TRUE(AsksAboutAHit(finder));
    // Stopping leaves the open question in place: the answer after it is still accepted, and only
    // then does the test wait for the end.
    finder.StopThread();
    EXPECT_TRUE(finder.AnswerHit(kFindStop));
    ASSERT_TRUE(Finishes(finder));
    EXPECT_FALSE(finder.HitWaiting());
    EXPECT_FALSE(finder.AnswerHit(kFindGoOn));   // nothing waits any more
    EXPECT_STREQ(finder.GetFoundNum(), "0 0");   // the stopped hit is not counted
}

TEST(LocalWorkers, FinderSearchesTheMountedVolumes) {
    CLocalFinder finder;
    finder.SetPath(FSSpec::Special(FSSpec::kVolumeList));
    ASSERT_TRUE(finder.FindFile("*", true));
    // Waiting for either outcome means a search that ends without a hit fails at the check below
    // and not by running out of time.
    ASSERT_TRUE(WaitUntil([&] { return finder.HitWaiting() || finder.Ready(); }, "a hit or the end of the search"));
    std::optional<FSSpec> hit = finder.WaitingHit();
    ASSERT_TRUE(hit);
    // The first hit lies directly in the first volume, the root.
    EXPECT_EQ(hit->path.rfind('/'), 0u) << hit->path;
    finder.StopThread();
    EXPECT_TRUE(finder.AnswerHit(kFindStop));
    ASSERT_TRUE(Finishes(finder));
}

TEST(LocalWorkers, DestroyingAWaitingFinderEndsItsRun) {
    LocalTree tree;
    auto finder = std::make_unique<CLocalFinder>();
    finder->SetPath(FSSpec(tree.Root()));
    ASSERT_TRUE(finder->FindFile("*", true));
    // Waiting for a hit first makes sure the destructor meets a run that is held up by its
    // question, not one already finished.
    ASSERT_TRUE(AsksAboutAHit(*finder));
    finder.reset();   // answers the question and waits for the run
    SUCCEED();
}

}   // namespace

}   // namespace brimfile

// The workspace's whole-item file operations on real temporary trees: a
// positive tag at once, the work on the workspace's worker, the completion
// posted on the main loop (a virtual clock's, driven with a deadline).
#include "platform/workspace/DesktopWorkspace.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/VirtualClock.h"
#include "support/ScratchFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

using namespace platform;
namespace fs = std::filesystem;
using Op = WorkspaceOperation;

// The second argument is the list of names in use, and an empty answer means no free name was
// found. The suffix goes before the last extension, so "a.tar.gz" gives "a.tar Copy.gz". A leading
// dot does not start an extension: ".profile" gives ".profile Copy", while ".config.old" gives
// ".config Copy.old".
TEST(DuplicateName, FollowsTheCopyThenNumberRule) {
    // Holds "report Copy.txt" and the numbers 2 through 50, 50 names in all. The expected answer
    // for this list is empty, so the search gives up instead of going on to "report 51.txt".
    std::vector<std::string> taken50{"report Copy.txt"};
    for (int i = 2; i <= 50; ++i) taken50.push_back("report " + std::to_string(i) + ".txt");
    struct Case {
        std::string name;
        std::vector<std::string> used;
        std::string expected;
    } cases[] = {
        {"report.txt", {"report.txt"}, "report Copy.txt"},
        {"report.txt", {"report.txt", "report Copy.txt"}, "report 2.txt"},
        {"report.txt", {"report Copy.txt", "report 2.txt", "report 3.txt"}, "report 4.txt"},
        {"a.tar.gz", {}, "a.tar Copy.gz"},
        {"folder", {"folder Copy"}, "folder 2"},
        {".profile", {}, ".profile Copy"},
        {".config.old", {}, ".config Copy.old"},
        {"report.txt", taken50, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(defaultDuplicateName(c.name, c.used), c.expected) << c.name;
}

// Puts a run loop on a virtual clock in the place of the main one, so completions are delivered
// when a test advances the clock and not before. The observer then files each result under its
// operation's tag.
class WorkspaceFileOperations : public testsupport::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        clock = std::make_shared<VirtualClock>();
        // setMain hands back the loop it replaces, which TearDown puts back.
        previous = RunLoop::setMain(std::make_shared<RunLoop>(clock, clock));
        token = NotificationCenter::defaultCenter().addObserver(
            DidPerformFileOperationNotification, [this](const Notification& n) {
                // A failed operation gets an entry too, holding false. The presence of a tag
                // therefore means "completed", and its value means "succeeded".
                finished[n.userInfo[OperationNumberKey].integerValue()] = n.userInfo[OperationSucceededKey].boolValue();
            });
        // src: a.txt, dir/ (inner, a link up to a.txt, a link out of the tree), dst: taken.txt; outside/target
        src = dir + "/src";
        dst = dir + "/dst";
        outside = dir + "/outside";
        for (const auto& d : {src + "/dir", dst, outside}) fs::create_directories(d);
        write(src + "/a.txt", "a");
        write(src + "/dir/inner", "inner");
        // The target is relative, so a copy that keeps the link's text resolves inside the copied
        // tree: dst/dir/up leads to dst/a.txt.
        fs::create_symlink("../a.txt", src + "/dir/up");
        // An operation that followed this link would copy or delete what lies in the outside
        // folder. The file "target" there is the witness.
        fs::create_symlink(outside, src + "/dir/out");
        write(outside + "/target", "keep");
        // The same name exists on both sides with different text, so an overwrite in either
        // direction would show in the contents.
        write(dst + "/taken.txt", "theirs");
        write(src + "/taken.txt", "mine");
    }
    void TearDown() override {
        // The workspace has to go first, while the test's run loop and observer are still
        // installed. Otherwise the completion of work still queued could be posted on the restored
        // loop.
        workspace.reset();   // finishes what is queued
        // The observer captures this fixture, and the default center outlives it.
        NotificationCenter::defaultCenter().removeObserver(token);
        RunLoop::setMain(previous);
        ScratchFolder::TearDown();
    }

    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // A missing file reads as empty text, so a comparison with non-empty text also proves that the
    // file exists.
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // symlink_status does not follow the link, so a link whose target is missing still counts as
    // one.
    static bool isLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

    // Runs the operation; answers whether it was started and, when it was,
    // whether its completion said it succeeded.
    struct Outcome {
        bool started;
        long tag;
        bool succeeded;
    };
    Outcome perform(Op op, const std::string& source, const std::string& destination,
                    const std::vector<std::string>& files) {
        // Neither a valid tag nor the 0 of a refusal, so an operation that starts without setting
        // the tag fails the check below.
        long tag = -7;
        const bool started = workspace->performFileOperation(op, source, destination, files, tag);
        if (!started) return {false, tag, false};
        EXPECT_GT(tag, 0);
        testsupport::waitUntil(
            [&] {
                // The worker runs in real time while the virtual clock stands still. Advancing by
                // zero runs what has been posted so far, and the wait repeats this until the tag
                // turns up.
                clock->advance(0);
                return finished.count(tag) > 0;
            },
            "the completion of operation " + std::to_string(tag));
        return {true, tag, finished[tag]};
    }

    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<RunLoop> previous;
    NotificationCenter::Token token = 0;
    std::map<long, bool> finished;
    // Held by pointer so that TearDown can end it early and a test can replace it with one that
    // has its own namer.
    std::unique_ptr<DesktopWorkspace> workspace = std::make_unique<DesktopWorkspace>();
    std::string src, dst, outside;
};

// The cases share one tree and build on each other, so their order matters. The copy makes
// dst/dir, which the move later uses as its destination; the duplicates and links are what the
// destroy and move cases then take away.
TEST_F(WorkspaceFileOperations, MoveCopyDestroyDuplicateAndLink) {
    struct Case {
        const char* what;
        Op op;
        std::string destination;
        std::vector<std::string> files;
        std::function<void()> check;
    } cases[] = {
        {"copy keeps links as links",
         Op::Copy,
         dst,
         {"dir", "a.txt"},
         [&] {
             EXPECT_EQ(read(dst + "/dir/inner"), "inner");
             EXPECT_EQ(read(dst + "/a.txt"), "a");
             // read_symlink throws when the path is not a link, so this check leaves the lambda
             // before the next line can do so.
             ASSERT_TRUE(isLink(dst + "/dir/out"));
             EXPECT_EQ(fs::read_symlink(dst + "/dir/out"), outside);
             EXPECT_EQ(fs::read_symlink(dst + "/dir/up"), "../a.txt");
             EXPECT_TRUE(fs::exists(src + "/dir/inner"));
             EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "target");
         }},
        {"duplicate",
         Op::Duplicate,
         "",
         {"a.txt", "dir"},
         [&] {
             // This copy takes the name "a Copy.txt", which is why the next case, duplicating the
             // same file, arrives at "a 2.txt".
             EXPECT_EQ(read(src + "/a Copy.txt"), "a");
             EXPECT_TRUE(isLink(src + "/dir Copy/out"));
         }},
        {"second duplicate", Op::Duplicate, "", {"a.txt"}, [&] { EXPECT_EQ(read(src + "/a 2.txt"), "a"); }},
        {"link",
         Op::Link,
         "",
         {"a.txt", "dir"},
         [&] {
             // The link holds the bare name, relative to its own folder, and not the full path of
             // the source.
             EXPECT_EQ(fs::read_symlink(src + "/linkto_a.txt"), "a.txt");
             EXPECT_EQ(fs::read_symlink(src + "/linkto_dir"), "dir");
         }},
        {"destroy a tree with a link out of it",
         Op::Destroy,
         "",
         {"dir Copy", "a 2.txt"},
         [&] {
             EXPECT_FALSE(fs::exists(fs::symlink_status(src + "/dir Copy")));
             EXPECT_FALSE(fs::exists(src + "/a 2.txt"));
             // The tree just destroyed held a link to this folder. The link had to be removed
             // without going through it.
             EXPECT_EQ(read(outside + "/target"), "keep");
         }},
        {"move",
         Op::Move,
         dir + "/dst/dir",
         {"a Copy.txt", "linkto_a.txt"},
         [&] {
             EXPECT_FALSE(fs::exists(src + "/a Copy.txt"));
             EXPECT_EQ(read(dst + "/dir/a Copy.txt"), "a");
             // The moved link keeps its text "a.txt", but dst/dir has no such file, so it now
             // dangles. A plain exists() would answer false here.
             EXPECT_TRUE(isLink(dst + "/dir/linkto_a.txt"));
             EXPECT_EQ(fs::read_symlink(dst + "/dir/linkto_a.txt"), "a.txt");
         }},
    };
    long lastTag = 0;
    for (const auto& c : cases) {
        const Outcome o = perform(c.op, src, c.destination, c.files);
        ASSERT_TRUE(o.started) << c.what;
        EXPECT_TRUE(o.succeeded) << c.what;
        // Tags of one workspace grow strictly from one operation to the next, beginning above 0.
        EXPECT_GT(o.tag, lastTag) << c.what;
        lastTag = o.tag;
        c.check();
    }
}

// A refusal is told by the return value and a tag of 0 alone, and no completion follows it. The
// table has one fault in each request, and the tree is compared once after all of them.
TEST_F(WorkspaceFileOperations, WhatCannotBeDoneIsRefusedAtOnceAndChangesNothing) {
    // Takes the name that linking a.txt would use, for the link case below.
    fs::create_symlink("a.txt", src + "/linkto_a.txt");
    struct Case {
        const char* what;
        Op op;
        std::string source, destination;
        std::vector<std::string> files;
    } cases[] = {
        {"copy onto an existing name", Op::Copy, src, dst, {"a.txt", "taken.txt"}},
        {"move onto an existing name", Op::Move, src, dst, {"taken.txt"}},
        {"move within its own folder", Op::Move, src, src, {"a.txt"}},
        {"copy a folder into itself", Op::Copy, src, src + "/dir", {"dir"}},
        {"link onto an existing link name", Op::Link, src, "", {"a.txt"}},
        {"a missing item", Op::Destroy, src, "", {"missing"}},
        {"a path instead of a name", Op::Destroy, dir, "", {"src/a.txt"}},
        {"a name leaving the folder", Op::Destroy, src, "", {"../outside"}},
        {"the folder itself", Op::Destroy, src, "", {"."}},
        {"an empty name", Op::Destroy, src, "", {""}},
        {"no names", Op::Destroy, src, "", {}},
        {"a name twice", Op::Copy, src, dst, {"a.txt", "a.txt"}},
        {"no source folder", Op::Destroy, "", "", {"a.txt"}},
        {"no destination", Op::Copy, src, "", {"a.txt"}},
        {"a destination that is a file", Op::Move, src, dst + "/taken.txt", {"a.txt"}},
    };
    for (const auto& c : cases) {
        // A value that a refusal has to overwrite with 0.
        long tag = 99;
        EXPECT_FALSE(workspace->performFileOperation(c.op, c.source, c.destination, c.files, tag)) << c.what;
        EXPECT_EQ(tag, 0) << c.what;
    }
    EXPECT_EQ(read(src + "/a.txt"), "a");
    EXPECT_EQ(read(dst + "/taken.txt"), "theirs");
    EXPECT_EQ(read(src + "/taken.txt"), "mine");
    // In the first case a.txt is free in dst and stands before the colliding taken.txt. Its
    // absence shows that one bad name refuses the whole request, with no partial copy.
    EXPECT_FALSE(fs::exists(dst + "/a.txt"));
    EXPECT_TRUE(fs::exists(src + "/dir/inner"));
    EXPECT_FALSE(fs::exists(src + "/dir/dir"));
    EXPECT_TRUE(fs::exists(outside + "/target"));
    // Runs whatever might have been posted, so that the empty map below means something.
    clock->advance(0);
    EXPECT_TRUE(finished.empty());
}

TEST_F(WorkspaceFileOperations, AFailureOnTheWorkerIsReportedWithItsTag) {
    // A namer that finds no free name fails the duplicate after the start.
    workspace = std::make_unique<DesktopWorkspace>(
        [](const std::string&, const std::vector<std::string>&) { return std::string(); });
    // The empty name comes up after the start, so the call itself still answers true with a valid
    // tag, and the failure arrives through the completion.
    const Outcome o = perform(Op::Duplicate, src, "", {"a.txt"});
    ASSERT_TRUE(o.started);
    EXPECT_FALSE(o.succeeded);
    EXPECT_EQ(std::distance(fs::directory_iterator(src), {}), 3);   // a.txt, dir, taken.txt

    // The namer's name is used as it is.
    workspace = std::make_unique<DesktopWorkspace>([](const std::string& name, const std::vector<std::string>& used) {
        EXPECT_NE(std::find(used.begin(), used.end(), name), used.end());
        return "copy of " + name;
    });
    // Results of the first workspace stay in the map, so this tag must differ from the earlier
    // one; with the same tag, perform would answer the old failure at once.
    const Outcome named = perform(Op::Duplicate, src, "", {"a.txt"});
    ASSERT_TRUE(named.started);
    EXPECT_TRUE(named.succeeded);
    EXPECT_EQ(read(src + "/copy of a.txt"), "a");
}

// All three are started before the loop runs once, so their completions can be recorded only
// during the wait below.
TEST_F(WorkspaceFileOperations, OperationsQueuedTogetherEachPostTheirOwnTag) {
    std::vector<long> tags;
    for (const std::string name : {"a.txt", "taken.txt", "dir"}) {
        long tag = 0;
        ASSERT_TRUE(workspace->performFileOperation(Op::Link, src, "", {name}, tag));
        tags.push_back(tag);
    }
    EXPECT_LT(tags[0], tags[1]);
    EXPECT_LT(tags[1], tags[2]);
    testsupport::waitUntil(
        [&] {
            clock->advance(0);
            return finished.size() == 3;
        },
        "three completions");
    // Looking up a tag that had no completion would insert false, so a wrong or repeated tag fails
    // here too.
    for (long t : tags) EXPECT_TRUE(finished[t]) << t;
    EXPECT_TRUE(isLink(src + "/linkto_dir"));
}

}   // namespace

// The watchers of files handed to another program: saves through the real
// inotify on a temporary folder, coalesced on the main loop's virtual
// clock, and the end of our own children through their process descriptors.
#include "platform/workspace/ChildEndWatcher.h"
#include "platform/workspace/FileSaveWatcher.h"

#include "platform/core/RunLoop.h"
#include "platform/core/VirtualClock.h"

#include "support/ScratchFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using platform::ChildEndWatcher;
using platform::FileSaveWatcher;
using platform::Process;

// Installs a main run loop on a virtual clock. The watchers see real events in real time, but
// delays and callbacks on the loop wait until a test advances that clock.
class EditorWatchersTest : public testsupport::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        clock = std::make_shared<platform::VirtualClock>();
        previous = platform::RunLoop::setMain(std::make_shared<platform::RunLoop>(clock, clock));
    }
    void TearDown() override {
        platform::RunLoop::setMain(previous);
        ScratchFolder::TearDown();
    }
    // Runs what the watcher threads posted, without moving the time, until
    // the condition holds.
    ::testing::AssertionResult RunUntil(const std::function<bool()>& done, const std::string& what) {
        return testsupport::waitFor(
            [&] {
                // Because no virtual time passes, a test can observe a save as pending before its
                // delay has begun to run down.
                clock->advance(0);
                return done();
            },
            what);
    }
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    std::shared_ptr<platform::VirtualClock> clock;
    std::shared_ptr<platform::RunLoop> previous;
};

// Two files are watched in one folder. The sentinel is written last in each round, so once its
// save is pending, the earlier events have been handled as well and the test need not guess how
// long to wait.
TEST_F(EditorWatchersTest, SavesInPlaceAndByRenameAreReportedOnceAfterTheDelay) {
    std::vector<std::string> saved;
    FileSaveWatcher watcher([&](const std::string& path) { saved.push_back(path); });
    const std::string file = dir + "/copy.txt", sentinel = dir + "/sentinel";
    ASSERT_TRUE(watcher.watch(file));
    ASSERT_TRUE(watcher.watch(sentinel));
    EXPECT_TRUE(watcher.watching(file));

    struct Case {
        const char* what;
        std::function<void()> save;
    };
    const Case cases[] = {
        {"written in place, in three steps",
         [&] {
             // Each call opens, writes and closes the file, which makes three saves in a row; a
             // single report is expected for them.
             Write(file, "one");
             Write(file, "two");
             Write(file, "three");
         }},
        {"renamed into place",
         [&] {
             // The way many editors save: the text goes to a temporary name that is not watched,
             // and the rename then puts it in place of the watched file.
             Write(dir + "/.copy.txt.swp", "new");
             std::filesystem::rename(dir + "/.copy.txt.swp", file);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        saved.clear();
        c.save();
        // Another file of the folder, and a save under another name, count for nothing.
        Write(dir + "/other.txt", "x");
        Write(sentinel, "s");
        // The sentinel's save comes after the others in the kernel's queue.
        ASSERT_TRUE(RunUntil([&] { return watcher.pending(sentinel); }, "the saves seen"));
        EXPECT_TRUE(watcher.pending(file));
        // The clock has not moved since the saves, so 0.9 of the delay must still be silent, and
        // 0.9 + 0.2 = 1.1 of it is past the end. The fractions hold for whatever value the delay
        // has.
        clock->advance(FileSaveWatcher::kCoalesceDelay * 0.9);
        EXPECT_TRUE(saved.empty());
        clock->advance(FileSaveWatcher::kCoalesceDelay * 0.2);
        // One entry for each file, in the order of their saves, and nothing for other.txt.
        EXPECT_EQ(saved, (std::vector<std::string>{file, sentinel}));
    }

    // Ended watches report nothing, even for a save already seen.
    saved.clear();
    Write(file, "after");
    Write(sentinel, "s");
    // With the sentinel pending, the save of the other file has been seen too, so the unwatch
    // below has a waiting report to drop.
    ASSERT_TRUE(RunUntil([&] { return watcher.pending(sentinel); }, "the saves seen"));
    watcher.unwatch(file);
    EXPECT_FALSE(watcher.watching(file));
    clock->advance(1);
    EXPECT_EQ(saved, (std::vector<std::string>{sentinel}));
}

// A path is refused when its folder does not exist or when it is relative.
TEST_F(EditorWatchersTest, AWatcherGoneReportsNothingAndAMissingFolderIsRefused) {
    int calls = 0;
    const std::string file = dir + "/copy.txt";
    {
        FileSaveWatcher watcher([&](const std::string&) { ++calls; });
        EXPECT_FALSE(watcher.watch(dir + "/no-such-folder/file"));
        EXPECT_FALSE(watcher.watch("relative/file"));
        ASSERT_TRUE(watcher.watch(file));
        Write(file, "x");
        // The watcher has to be destroyed with a report still waiting; without this wait, the
        // block could end before the save was noticed.
        ASSERT_TRUE(RunUntil([&] { return watcher.pending(file); }, "the save seen"));
    }
    // A timer that had outlived the watcher would fire here.
    clock->advance(1);
    EXPECT_EQ(calls, 0);
}

TEST_F(EditorWatchersTest, TheEndOfOurChildrenIsReportedWithTheirStatus) {
    ChildEndWatcher watcher;
    std::map<std::string, Process::Status> ended;
    auto start = [&](const std::string& name, std::vector<std::string> arguments) {
        auto p = std::make_unique<Process>(Process::Options{.program = "/bin/sh", .arguments = std::move(arguments)});
        EXPECT_TRUE(p->start()) << p->errorText();
        // Read now, because the process is moved into the watcher on the next line.
        pid_t pid = p->pid();
        // The name is captured by copy, since the callback runs after this helper has returned.
        EXPECT_TRUE(watcher.watch(std::move(p), [&ended, name](const Process::Status& s) { ended[name] = s; }));
        return pid;
    };
    start("exits 3", {"-c", "exit 3"});
    // A child that waits for its input: it ends when killed.
    const std::string fifo = dir + "/hold";
    // Opening a fifo for reading blocks until someone opens it for writing. Nobody does, so the
    // child stays alive until it is signalled.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The first argument after the script becomes $0, so the path reaches the shell without being
    // quoted into the script.
    pid_t held = start("killed", {"-c", "read line < \"$0\"", fifo});
    ASSERT_TRUE(RunUntil([&] { return ended.count("exits 3") == 1; }, "the first child's end"));
    EXPECT_TRUE(ended["exits 3"].exited);
    EXPECT_EQ(ended["exits 3"].exitCode, 3);
    // A reported child has left the count, and the one still waiting remains in it.
    EXPECT_EQ(watcher.count(), 1u);
    EXPECT_EQ(ended.count("killed"), 0u);

    ASSERT_EQ(::kill(held, SIGTERM), 0);
    ASSERT_TRUE(RunUntil([&] { return ended.count("killed") == 1; }, "the killed child's end"));
    EXPECT_TRUE(ended["killed"].signaled);
    EXPECT_EQ(ended["killed"].signal, SIGTERM);
    EXPECT_EQ(watcher.count(), 0u);
    // A missing process is refused.
    EXPECT_FALSE(watcher.watch(nullptr, {}));
}

// Destroying the watcher must neither end the child nor collect its status, and its callback must
// stay silent even after the child has ended.
TEST_F(EditorWatchersTest, AChildStillRunningIsLeftRunningWhenTheWatcherGoes) {
    const std::string fifo = dir + "/hold";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = 0;
    int calls = 0;
    {
        ChildEndWatcher watcher;
        auto p = std::make_unique<Process>(
            Process::Options{.program = "/bin/sh", .arguments = {"-c", "read line < \"$0\"", fifo}});
        ASSERT_TRUE(p->start());
        pid = p->pid();
        ASSERT_TRUE(watcher.watch(std::move(p), [&](const Process::Status&) { ++calls; }));
    }
    // Signal 0 delivers nothing and just checks that the process exists.
    EXPECT_EQ(::kill(pid, 0), 0);   // still there
    ::kill(pid, SIGKILL);
    int status = 0;
    // waitpid can return this pid only if nobody has collected the child before.
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    clock->advance(1);
    EXPECT_EQ(calls, 0);
}

}   // namespace

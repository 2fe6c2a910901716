// Link targets and link kinds on a shell site, the synchronous reload of a
// folder and the change of a session's working folder, against real shells
// run by the rexec fixture.
#include "TransferTestSupport.h"

namespace {

using namespace shelltest;
using Op = TYOpCode;

// Checks how one worker, called directly on the test's own thread, finds what a link points to,
// and separates answers found in memory from those that cost a command. Each test calls start()
// before linkOperation(), whose session must open for the later calls to have a shell. Link reps
// are built by hand, so their text is whatever the test chooses. Emptying the command log just
// before a call and reading it just after shows what that call alone sent.
class ShellLinks : public TransferFixture {
protected:
    // Uses EXPECT, not ASSERT: a fatal assertion needs a void function, and this one returns a
    // value. After a failed allocateHandle the test therefore goes on with an operation that has
    // no session.
    Ref<TYRexecOperation> linkOperation() {
        auto object = operation();
        object->op(Op::ResolveLinks);
        EXPECT_EQ(object->allocateHandle(), TYRetCode::Done) << object->errorString();
        return object;
    }
    // Sets the link text on the rep only. A test that needs the link on disk makes it itself with
    // ::symlink.
    Ref<TYFileRep> link(const std::string& folderPath, const std::string& name, const std::string& text) {
        auto rep = entry(folder(folderPath), name, TYFileType::UnknownLink);
        rep->linkTo(text);
        return rep;
    }
    // Returns a copy taken under the lock, so callers can inspect it while the log is free to
    // change.
    std::vector<std::string> sentCommands() {
        std::lock_guard guard(commandLock);
        return commands;
    }
    void clearCommands() {
        std::lock_guard guard(commandLock);
        commands.clear();
    }
};

TEST_F(ShellLinks, ABareNameResolvesInItsOwnFolderWithoutACommand) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    auto sibling = entry(folder(remote), "target file");
    auto bare = link(remote, "bare", "target file");
    auto samePath = link(remote, "same", remote + "/target file");
    auto op = linkOperation();
    // Cleared after linkOperation(), so commands sent while the session opened do not count.
    clearCommands();
    EXPECT_EQ(op->loadSingleLinktarget(bare), sibling);
    EXPECT_EQ(op->loadSingleLinktarget(samePath), sibling);
    // A name missing from the link's own folder gives null without asking the host, unlike a
    // target in another, unloaded folder.
    EXPECT_EQ(op->loadSingleLinktarget(link(remote, "nothing", "missing")), nullptr);
    EXPECT_TRUE(sentCommands().empty());
}

TEST_F(ShellLinks, AFolderBeingLoadedIsWaitedForTwentyOneTimesThenGivenUp) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    auto busy = folder(remote + "/busy");
    // Set by hand with no load behind it, so nothing clears it and the wait runs to its limit.
    busy->isLoading(1);
    auto op = linkOperation();
    platform::RecordingSleeper waits;
    platform::ScopedSleeper scoped(waits);
    clearCommands();
    EXPECT_EQ(op->loadSingleLinktarget(link(remote, "into busy", remote + "/busy/x")), nullptr);
    // Count first, then value: 21 pauses of 3.0 seconds, 63 seconds in all.
    EXPECT_EQ(waits.pauses(), std::vector<double>(21, 3.0));
    EXPECT_TRUE(sentCommands().empty());

    // The other operation ends during the waits: its child is the answer.
    platform::RecordingSleeper ending([&](double) {
        if (!busy->fileWithName("x")) {
            auto child = TYFileRep::newWithType<TYRexecFileRep>(TYFileType::PlainFile, "x", site);
            busy->addFileRep(child);
            child->parent(busy);
            // Cleared last, once the child is in place, so a waiter that sees the load ended also
            // finds the entry.
            busy->isLoading(0);
        }
    });
    platform::ScopedSleeper scopedEnding(ending);
    const auto found = op->loadSingleLinktarget(link(remote, "into busy", remote + "/busy/x"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found, busy->fileWithName("x"));
    // The folder is still loading at the first check and done after one pause.
    EXPECT_EQ(ending.pauses().size(), 1u);
}

TEST_F(ShellLinks, ATargetInAnUnloadedFolderIsListedAloneAndTheFolderIsLoadedAgainLater) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    std::filesystem::create_directories(remote + "/other dir/sub");
    write(remote + "/other dir/file 'q'", "12345");
    write(remote + "/other dir/not listed", "");
    auto other = folder(remote + "/other dir");
    auto op = linkOperation();
    struct Case {
        std::string text;
        bool isFolder;
    };
    // The first text is absolute and the second relative to the link's folder; both lead into the
    // same unloaded folder.
    for (const auto& c : std::vector<Case>{{remote + "/other dir/file 'q'", false}, {"other dir/sub", true}}) {
        SCOPED_TRACE(c.text);
        clearCommands();
        auto found = op->loadSingleLinktarget(link(remote, "ln", c.text));
        ASSERT_TRUE(found) << op->errorString();
        EXPECT_EQ(found->parent(), other);
        EXPECT_EQ(found->isDirectory(), c.isFolder);
        if (!c.isFolder) {
            // "12345" is five bytes, so the size came from the host's listing.
            EXPECT_EQ(found->fSize(), 5);
        }
        const auto sent = sentCommands();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(sent[0].find("ty-link"), std::string::npos);
        // Staying NotLoaded keeps a partly known folder from passing as complete, and makes the
        // second case send its own command too.
        EXPECT_EQ(other->repStatus(), TYRepStatus::NotLoaded);
        EXPECT_EQ(other->fileWithName("not listed"), nullptr) << "only the entry asked for is listed";
    }
}

TEST_F(ShellLinks, ALinkThatCanOnlyBeEnteredBecomesAFolderLink) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    std::filesystem::create_directories(remote + "/real dir");
    ::symlink("real dir/.", (remote + "/enterable").c_str());
    ::symlink("gone/.", (remote + "/dangling").c_str());
    auto op = linkOperation();
    struct Case {
        std::string name, text;
        TYFileType type;
    };
    // Both texts end in "/.", which names no entry to look up. Only "real dir" exists, so only the
    // first becomes a Folder; the dangling one keeps its type, and the result is still Done.
    for (const auto& c : std::vector<Case>{{"enterable", "real dir/.", TYFileType::Folder},
                                           {"dangling", "gone/.", TYFileType::UnknownLink}}) {
        SCOPED_TRACE(c.name);
        auto rep = link(remote, c.name, c.text);
        EXPECT_EQ(op->resolveLinkRep(rep), TYRetCode::Done) << op->errorString();
        EXPECT_EQ(rep->fileType(), c.type);
        EXPECT_EQ(rep->repStatus(), TYRepStatus::NotLoaded);
    }
    // A known target gives its type at once.
    auto file = entry(folder(remote), "plain");
    auto known = link(remote, "known", "plain");
    clearCommands();
    EXPECT_EQ(op->resolveLinkRep(known), TYRetCode::Done);
    EXPECT_EQ(known->fileType(), file->fileType());
    EXPECT_TRUE(sentCommands().empty());
    // Not a link: nothing to do.
    EXPECT_EQ(op->resolveLinkRep(file), TYRetCode::Done);
}

TEST_F(ShellLinks, ChangingFolderAndReloadingAFolderOnTheWorker) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    std::filesystem::create_directories(remote + "/-dash 'q'");
    write(remote + "/-dash 'q'/one", "1");
    write(remote + "/-dash 'q'/two", "22");
    auto op = linkOperation();
    EXPECT_EQ(op->cdToDir(remote + "/-dash 'q'", op->targetHandle()), TYRetCode::Done) << op->errorString();
    EXPECT_EQ(op->cdToDir(remote + "/no such folder", op->targetHandle()), TYRetCode::Failed);
    EXPECT_NE(op->errorString(), "");
    // Drops the text of the expected failure, so later messages do not show it.
    op->errorString("");

    auto listed = folder(remote + "/-dash 'q'");
    EXPECT_EQ(op->synchronousValidate(listed), TYRetCode::Done) << op->errorString();
    EXPECT_EQ(listed->repStatus(), TYRepStatus::Valid);
    ASSERT_TRUE(listed->fileWithName("two"));
    EXPECT_EQ(listed->fileWithName("two")->fSize(), 2);
    EXPECT_TRUE(listed->fileWithName("one"));

    // checkLinkFor, and the links and folders a transfer makes on the host.
    ::symlink("one", (remote + "/-dash 'q'/ln").c_str());
    // The symlink was made after the listing, so its rep comes from entry() and not from the
    // listed children.
    EXPECT_EQ(op->checkLinkFor(entry(listed, "ln")), 1);
    EXPECT_EQ(op->checkLinkFor(listed->fileWithName("one")), 0);
    // From here the same operation acts as an upload, with targetDir as the folder that receives
    // the new link.
    op->op(Op::LocalToRemote);
    op->targetDir(remote);
    auto source = link(local, "made link", "-dash 'q'/one");
    EXPECT_EQ(op->createSymbolicLinkFor(source), TYRetCode::Done) << op->errorString();
    // read_symlink gives the stored text without following it: the relative target arrives
    // unchanged.
    EXPECT_EQ(std::filesystem::read_symlink(remote + "/made link").string(), "-dash 'q'/one");
    EXPECT_EQ(op->makeRemoteDirectory(remote + "/new folder"), TYRetCode::Done);
    EXPECT_TRUE(std::filesystem::is_directory(remote + "/new folder"));
    // An existing folder counts as a failure, so a caller cannot use this to ensure that one
    // exists.
    EXPECT_EQ(op->makeRemoteDirectory(remote + "/new folder"), TYRetCode::Failed);
}

}   // namespace

/*
 * Exercises the file operations against real files in a temporary folder. The fixture builds a
 * tree whose links point inside it, outside it and nowhere, so a test can tell whether a call
 * acted on a link or on its target; the file kept outside the tree shows whether a removal, copy
 * or move strayed. Modes and contents are mostly checked through lstat and plain streams instead
 * of the calls under test, and error texts are matched by a fragment only.
 */
#include "CoreDataTestSupport.h"

#include "platform/core/FileManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;
using coretest::readFile;
using coretest::ScopedEnv;
using coretest::TempDir;
using coretest::writeFile;

namespace {

// Uses lstat, so a link reports its own mode. The mask 07777 keeps setuid, setgid and sticky along
// with the nine permission bits. An unreadable path gives 0, which fails the comparisons made here
// with non-zero modes.
mode_t modeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// True for a dangling link as well, where FileManager::exists follows the link and says false.
// Checks that something is gone need this stricter question.
bool existsNoFollow(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A tree with a file, a sub-folder, a relative link inside, and links that point out of the tree.
class FileTree : public ::testing::Test {
protected:
    // Runs before each test of the fixture. The fatal assertions end the setup at the first
    // failure.
    void SetUp() override {
        tree = dir / "tree";
        outside = dir / "outside";
        // The last argument asks for missing parents: neither tree nor tree/sub exists yet.
        ASSERT_TRUE(FileManager::createDirectory(tree + "/sub/deeper", 0755, true));
        ASSERT_TRUE(FileManager::createDirectory(outside));
        writeFile(outside + "/keep.txt", "precious");
        writeFile(tree + "/a.txt", "alpha");
        writeFile(tree + "/sub/b.txt", "beta");
        writeFile(tree + "/sub/deeper/c.txt", "gamma");
        // The mode is set explicitly because the one given at creation depends on the umask. Later
        // tests expect exactly 0640.
        chmod((tree + "/a.txt").c_str(), 0640);
        ASSERT_TRUE(FileManager::createSymbolicLink(tree + "/sub/to-outside", outside));
        ASSERT_TRUE(FileManager::createSymbolicLink(tree + "/file-outside", outside + "/keep.txt"));
        ASSERT_TRUE(FileManager::createSymbolicLink(tree + "/relative", "sub/b.txt"));
        ASSERT_TRUE(FileManager::createSymbolicLink(tree + "/dangling", "no/such/target"));
    }

    // Its destructor deletes everything below it, so a test that takes write permission from a
    // folder has to give it back first.
    TempDir dir;
    std::string tree, outside;
};

}   // namespace

TEST_F(FileTree, ExistsAndAttributes) {
    // Starts as true so that the false expected below proves the call wrote to it.
    bool isDir = true;
    EXPECT_TRUE(FileManager::exists(tree + "/a.txt", &isDir));
    EXPECT_FALSE(isDir);
    EXPECT_TRUE(FileManager::exists(tree + "/sub/to-outside", &isDir));   // followed
    EXPECT_TRUE(isDir);
    EXPECT_FALSE(FileManager::exists(tree + "/dangling"));
    EXPECT_FALSE(FileManager::exists(""));

    auto a = FileManager::attributes(tree + "/a.txt");
    ASSERT_TRUE(a);
    struct stat st;
    ASSERT_EQ(stat((tree + "/a.txt").c_str(), &st), 0);
    EXPECT_EQ(a->type, FileType::Regular);
    EXPECT_EQ(a->size, 5u);
    EXPECT_EQ(a->permissions, 0640u);
    EXPECT_EQ(a->ownerId, getuid());
    EXPECT_EQ(a->ownerName, FileManager::userName(getuid()));
    EXPECT_FALSE(a->ownerName.empty());
    EXPECT_EQ(a->groupName, FileManager::groupName(st.st_gid));
    EXPECT_EQ(a->inode, st.st_ino);
    EXPECT_EQ(a->device, st.st_dev);
    // Exact equality works because both sides turn the same seconds and nanoseconds into a double
    // in the same way.
    EXPECT_EQ(a->modificationDate.unixTime(), double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9);
    // Where no creation date is available, the modification date stands in and the flag tells the
    // two cases apart.
    if (!a->hasCreationDate) {
        EXPECT_EQ(a->creationDate, a->modificationDate);
    }

    auto link = FileManager::attributes(tree + "/dangling", false);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->type, FileType::SymbolicLink);
    EXPECT_EQ(link->linkTarget, "no/such/target");
    // The size of a link is the length of its target text, here 14, since nothing is followed.
    EXPECT_EQ(link->size, std::strlen("no/such/target"));
    std::string error;
    EXPECT_FALSE(FileManager::attributes(tree + "/dangling", true, &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    // A trailing slash makes the system follow a link even in lstat. The follow argument has to
    // decide alone: true gives the folder, false the link in spite of the slash.
    auto followed = FileManager::attributes(tree + "/sub/to-outside/", true);
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->type, FileType::Directory);
    EXPECT_EQ(FileManager::attributes(tree + "/sub/to-outside/", false)->type, FileType::SymbolicLink);

    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(FileManager::attributes(dir / "fifo")->type, FileType::Fifo);
    EXPECT_EQ(FileManager::attributes("/dev/null")->type, FileType::CharacterSpecial);

    // Half a second is exact both in binary and in nanoseconds, so the date survives the round
    // trip without rounding.
    ASSERT_TRUE(FileManager::setModificationDate(tree + "/a.txt", Date::fromUnixTime(1000000000.5)));
    EXPECT_DOUBLE_EQ(FileManager::attributes(tree + "/a.txt")->modificationDate.unixTime(), 1000000000.5);
    ASSERT_TRUE(FileManager::setPermissions(tree + "/a.txt", 0604));
    EXPECT_EQ(modeOf(tree + "/a.txt"), 0604u);
    EXPECT_EQ(FileManager::readLink(tree + "/relative"), "sub/b.txt");
    EXPECT_FALSE(FileManager::readLink(tree + "/a.txt", &error));
}

TEST_F(FileTree, CreateDirectory) {
    std::string error;
    EXPECT_TRUE(FileManager::createDirectory(dir / "x/y/z", 0750, true, &error)) << error;
    // The write bits of group and others, which a umask of 022 clears, are left out on both sides.
    // 0750 has neither, so 0750 is expected.
    EXPECT_EQ(modeOf(dir / "x/y/z") & ~0022u, 0750u & ~0022u);
    EXPECT_TRUE(FileManager::createDirectory(dir / "x/y/z", 0750, true));   // exists: fine
    // The same existing folder is an error once parents are not asked for, as with mkdir without
    // -p.
    EXPECT_FALSE(FileManager::createDirectory(dir / "x/y/z", 0750, false, &error));
    EXPECT_NE(error.find("File exists"), std::string::npos) << error;
    EXPECT_FALSE(FileManager::createDirectory(dir / "p/q", 0755, false));                  // parent missing
    EXPECT_FALSE(FileManager::createDirectory(tree + "/a.txt/sub", 0755, true, &error));   // a file in the way
    // The empty piece after the last slash must not count as one more folder to create.
    EXPECT_TRUE(FileManager::createDirectory(dir / "trailing/slash/", 0755, true));
    EXPECT_TRUE(FileManager::exists(dir / "trailing/slash"));
}

TEST_F(FileTree, RemoveNeverFollowsLinksOutOfTheTree) {
    std::string error;
    ASSERT_TRUE(FileManager::remove(tree, &error)) << error;
    EXPECT_FALSE(existsNoFollow(tree));
    // The tree held two links to the outside, one to the folder and one to this very file. Only
    // the links may go.
    EXPECT_EQ(readFile(outside + "/keep.txt"), "precious");

    // A link named with a trailing slash is still the link.
    ASSERT_TRUE(FileManager::createSymbolicLink(dir / "link", outside));
    ASSERT_TRUE(FileManager::remove(dir / "link/"));
    EXPECT_FALSE(existsNoFollow(dir / "link"));
    EXPECT_EQ(readFile(outside + "/keep.txt"), "precious");

    EXPECT_FALSE(FileManager::remove(dir / "missing", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    // The root folder has to be refused before any entry is touched.
    EXPECT_FALSE(FileManager::remove("/", &error));
}

TEST_F(FileTree, CopyKeepsModesDatesAndLinks) {
    // Set before the copy and far from the present, so a copy that merely got the current time
    // would be noticed.
    ASSERT_TRUE(FileManager::setModificationDate(tree + "/a.txt", Date::fromUnixTime(1234567890)));
    chmod((tree + "/sub/deeper").c_str(), 0555);   // read-only folder: its contents still go in
    std::string error;
    ASSERT_TRUE(FileManager::copy(tree, dir / "copy", &error)) << error;
    // Gives write permission back so that TempDir can empty the folder. The copy took its 0555
    // before this and is checked below.
    chmod((tree + "/sub/deeper").c_str(), 0755);

    EXPECT_EQ(readFile(dir / "copy/a.txt"), "alpha");
    EXPECT_EQ(modeOf(dir / "copy/a.txt"), 0640u);
    EXPECT_EQ(FileManager::attributes(dir / "copy/a.txt")->modificationDate.unixTime(), 1234567890.0);
    EXPECT_EQ(readFile(dir / "copy/sub/deeper/c.txt"), "gamma");
    EXPECT_EQ(modeOf(dir / "copy/sub/deeper"), 0555u);
    // Links are copied as their target text. The relative one therefore leads to sub/b.txt inside
    // the copy, while this one still leads to the outside folder.
    EXPECT_EQ(FileManager::readLink(dir / "copy/sub/to-outside"), outside);
    EXPECT_EQ(FileManager::readLink(dir / "copy/relative"), "sub/b.txt");
    EXPECT_EQ(FileManager::readLink(dir / "copy/dangling"), "no/such/target");
    // Still only keep.txt: nothing was written through the link to the outside.
    EXPECT_EQ(FileManager::contentsOfDirectory(outside)->size(), 1u);
    chmod((dir / "copy/sub/deeper").c_str(), 0755);

    // Onto an existing item, or a folder into itself: refused.
    EXPECT_FALSE(FileManager::copy(tree + "/a.txt", tree + "/sub/b.txt", &error));
    EXPECT_NE(error.find("File exists"), std::string::npos) << error;
    EXPECT_EQ(readFile(tree + "/sub/b.txt"), "beta");
    // Without this refusal the copy would keep meeting its own new folder while walking the
    // source. Not even an empty folder may be left behind.
    EXPECT_FALSE(FileManager::copy(tree, tree + "/sub/again", &error));
    EXPECT_FALSE(existsNoFollow(tree + "/sub/again"));
}

// A handler that returns true lets the copy pass over an item it cannot handle. The call still
// returns false, so the caller learns that the result is incomplete.
TEST_F(FileTree, CopyGoesOnWhenTheHandlerSaysSo) {
    // A socket cannot be copied.
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::string sockPath = tree + "/sub/a-socket";
    // The address holds the path in a small fixed array. The strict comparison leaves room for the
    // closing zero byte that strcpy writes, and a long temporary path stops the test here.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing the socket does not remove the file that bind made, so the copy will meet it in the
    // tree.
    close(s);

    std::vector<std::string> reported;
    auto goOn = [&](const std::string& error, const std::string& path) {
        reported.push_back(path + " | " + error);
        return true;
    };
    std::string error;
    EXPECT_FALSE(FileManager::copy(tree, dir / "copy", &error, goOn));
    ASSERT_EQ(reported.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text has this prefix.
    EXPECT_EQ(reported[0].rfind(sockPath + " | Cannot copy", 0), 0u) << reported[0];
    EXPECT_EQ(readFile(dir / "copy/sub/deeper/c.txt"), "gamma");   // the rest was copied
    EXPECT_EQ(readFile(dir / "copy/sub/b.txt"), "beta");

    // Without a handler the first failure stops.
    EXPECT_FALSE(FileManager::copy(tree, dir / "copy2", &error));
    // Going by name, a-socket comes before to-outside in the same folder, so a copy that stops at
    // the socket never gets to the link.
    EXPECT_FALSE(existsNoFollow(dir / "copy2/sub/to-outside"));
}

// A plain copy belongs to the copier, as cp without -p makes it; a preserving
// copy keeps the owner (as root) and then the whole mode.
TEST_F(FileTree, CopiesSettleOwnerAndModeByTheirKind) {
    const std::string from = dir / "from";
    ASSERT_TRUE(FileManager::createDirectory(from + "/shared", 0755, true));
    writeFile(from + "/setuid", "s");
    writeFile(from + "/open", "o");
    writeFile(from + "/shared/inside", "i");
    ASSERT_EQ(mkfifo((from + "/fifo").c_str(), 0600), 0);
    const bool root = geteuid() == 0;
    // Only root may give a file to another user. Otherwise the owner stays the current one, and
    // the check at the end compares with that.
    const uid_t owner = root ? 65534 : geteuid();
    if (root) {
        ASSERT_EQ(chown((from + "/setuid").c_str(), owner, 65534), 0);
    }
    // The modes are set after chown, which can clear the setuid bit, and by chmod, which ignores
    // the umask.
    chmod(from.c_str(), 0755);
    chmod((from + "/setuid").c_str(), 04755);
    chmod((from + "/open").c_str(), 0777);
    chmod((from + "/fifo").c_str(), 0666);
    chmod((from + "/shared").c_str(), 03777);

    // The same strict umask applies to both copies, to show that it shapes the plain one only. It
    // is put back before the assertions, so a failure cannot leave it set for later tests.
    const mode_t before = umask(027);
    std::string plainError, keptError;
    const bool plain = FileManager::copy(from, dir / "plain", &plainError);
    const bool kept = FileManager::copy(from, dir / "kept", &keptError, {}, FileManager::CopyMode::Preserving);
    umask(before);
    ASSERT_TRUE(plain) << plainError;
    ASSERT_TRUE(kept) << keptError;

    // Each path is appended to the copy's folder, and the empty one means that folder itself.
    // Plain modes lose the special bits and then the umask: 04755 becomes 0755, and less 027 that
    // is 0750; 0666 becomes 0640. Kept modes equal the source's, 03777 included.
    struct Row {
        const char* path;
        mode_t plain, kept;
    } rows[] = {
        {"", 0750, 0755},      {"/setuid", 0750, 04755}, {"/open", 0750, 0777},
        {"/fifo", 0640, 0666}, {"/shared", 0750, 03777},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(modeOf(dir / "plain" + row.path), row.plain);
        EXPECT_EQ(modeOf(dir / "kept" + row.path), row.kept);
    }
    struct stat st;
    ASSERT_EQ(lstat((dir / "plain/setuid").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    // As root this is the foreign owner, which the preserving copy must carry over without losing
    // setuid, checked in the table above.
    ASSERT_EQ(lstat((dir / "kept/setuid").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(readFile(dir / "plain/shared/inside"), "i");
}

TEST_F(FileTree, Move) {
    std::string error;
    ASSERT_TRUE(FileManager::move(tree + "/sub", dir / "moved", &error)) << error;
    EXPECT_EQ(readFile(dir / "moved/deeper/c.txt"), "gamma");
    EXPECT_FALSE(existsNoFollow(tree + "/sub"));

    // Onto an existing item: refused, both stay.
    EXPECT_FALSE(FileManager::move(tree + "/a.txt", dir / "moved/b.txt", &error));
    // A bare rename would silently replace b.txt, so the refusal is checked by its text and by the
    // contents of both files.
    EXPECT_NE(error.find("File exists"), std::string::npos) << error;
    EXPECT_EQ(readFile(tree + "/a.txt"), "alpha");
    EXPECT_EQ(readFile(dir / "moved/b.txt"), "beta");
    EXPECT_FALSE(FileManager::move(dir / "missing", dir / "elsewhere", &error));
}

TEST_F(FileTree, MoveAcrossFileSystems) {
    struct stat here, shm;
    // Needs a writable folder on another device. A rename cannot cross file systems, so there the
    // move has to copy the tree and then remove the source.
    if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || here.st_dev == shm.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move to";
    // The process id keeps test runs at the same time apart. A leftover from an earlier process
    // with that id is removed first, because a move refuses an existing target.
    std::string target = "/dev/shm/tycore-move-" + std::to_string(getpid());
    FileManager::remove(target);
    std::string error;
    ASSERT_TRUE(FileManager::move(tree, target, &error)) << error;
    EXPECT_FALSE(existsNoFollow(tree));
    EXPECT_EQ(readFile(target + "/sub/deeper/c.txt"), "gamma");
    // Mode and links must come through as in a plain rename: 0640 whatever the umask, and the link
    // still a link.
    EXPECT_EQ(modeOf(target + "/a.txt"), 0640u);
    EXPECT_EQ(FileManager::readLink(target + "/sub/to-outside"), outside);
    EXPECT_EQ(readFile(outside + "/keep.txt"), "precious");
    // This folder lies outside the TempDir, so nothing else would remove it.
    FileManager::remove(target);
}

TEST_F(FileTree, Enumerate) {
    EXPECT_EQ(*FileManager::contentsOfDirectory(tree),
              (std::vector<std::string>{"a.txt", "dangling", "file-outside", "relative", "sub"}));
    // Paths are relative to the folder and sorted, each folder ahead of its contents.
    // sub/to-outside is listed but not entered, or sub/to-outside/keep.txt would appear.
    EXPECT_EQ(*FileManager::subpaths(tree),
              (std::vector<std::string>{"a.txt", "dangling", "file-outside", "relative", "sub", "sub/b.txt",
                                        "sub/deeper", "sub/deeper/c.txt", "sub/to-outside"}));
    std::string error;
    EXPECT_FALSE(FileManager::contentsOfDirectory(tree + "/a.txt", &error));
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
    EXPECT_FALSE(FileManager::subpaths(dir / "missing"));
}

TEST_F(FileTree, ContentsAndAtomicWrites) {
    EXPECT_EQ(FileManager::contentsOfFile(tree + "/a.txt"), Data({'a', 'l', 'p', 'h', 'a'}));
    std::string error;
    EXPECT_FALSE(FileManager::contentsOfFile(dir / "missing", &error));
    EXPECT_NE(error.find(dir / "missing"), std::string::npos);

    // Replacing keeps the old file's permissions; a new file gets 0666 less the umask.
    ASSERT_TRUE(FileManager::writeAtomically(tree + "/a.txt", Data{'n', 'e', 'w'}, &error)) << error;
    EXPECT_EQ(readFile(tree + "/a.txt"), "new");
    // The atomic write puts new contents at the path, yet the 0640 from the setup has to survive.
    EXPECT_EQ(modeOf(tree + "/a.txt"), 0640u);
    // The umask can be read only by setting it, so it is changed for a moment and put back at
    // once.
    mode_t mask = umask(022);
    umask(mask);
    // Empty data is valid and makes an empty file.
    ASSERT_TRUE(FileManager::writeAtomically(dir / "fresh", Data{}, &error));
    EXPECT_EQ(modeOf(dir / "fresh"), 0666u & ~mask);
    EXPECT_EQ(readFile(dir / "fresh"), "");

    // A folder at the path stays a folder.
    EXPECT_FALSE(FileManager::writeAtomically(tree + "/sub", Data{'x'}, &error));
    EXPECT_EQ(readFile(tree + "/sub/b.txt"), "beta");
    auto names = FileManager::contentsOfDirectory(tree);
    // The refused write must not leave a temporary file beside its target either.
    for (const auto& n : *names) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}

TEST(FileManagerFolders, TemporaryHomeAndCurrent) {
    {
        // Each setting lives in its own block, so the old value is back before the next one is
        // made. The trailing slash is dropped, which lets callers append "/" and a name.
        ScopedEnv tmp("TMPDIR", "/var/tmp/");
        EXPECT_EQ(FileManager::temporaryDirectory(), "/var/tmp");
    }
    {
        ScopedEnv tmp("TMPDIR", "");
        // An empty variable counts as unset and gives the fallback.
        EXPECT_EQ(FileManager::temporaryDirectory(), "/tmp");
    }
    {
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(FileManager::homeDirectory(), "/home/someone");
    }
    char buf[4096];
    ASSERT_TRUE(getcwd(buf, sizeof buf));
    EXPECT_EQ(FileManager::currentDirectory(), buf);
}

// The window's local renames and new folders: an existing name is never
// replaced, unsafe names are refused, and access denied has its own code
// (checked from a child switched to nobody when the tests run as root).
#include "brimfile/engine/CMacFS.h"
#include "support/TempPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brimfile {
namespace {

namespace fs = std::filesystem;

// Each test starts in a fresh folder holding files a and b, whose text equals their own name, and
// an empty folder named folder. A rename that overwrote one of them would therefore show in the
// text read back.
class LocalOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testsupport::TempPath("brimfile-localops-XXXXXX");
        // mkdtemp replaces the six X in place, so the pattern must be a writable string; dir is
        // set only after that worked.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::ofstream(dir + "/a") << "a";
        std::ofstream(dir + "/b") << "b";
        fs::create_directory(dir + "/folder");
    }
    void TearDown() override {
        std::error_code ec;
        // AccessDenied leaves locked at 0555, where a user other than root cannot delete item, so
        // the rights come back first. The error code keeps this quiet in the tests that have no
        // such folder.
        fs::permissions(dir + "/locked", fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    static std::string Read(const std::string& path) {
        // Only the first line is read, and a file that cannot be opened gives an empty string.
        std::ifstream in(path);
        std::string s;
        std::getline(in, s);
        return s;
    }
    std::string dir;
};

TEST_F(LocalOperationsTest, RenameNeverReplaces) {
    EXPECT_EQ(CMacFS::RenameItem(FSSpec(dir + "/a"), "b"), CMacFS::kDupNameErr);
    // A folder in the way counts as a duplicate name just as a file does.
    EXPECT_EQ(CMacFS::RenameItem(FSSpec(dir + "/a"), "folder"), CMacFS::kDupNameErr);
    EXPECT_EQ(Read(dir + "/a"), "a");
    EXPECT_EQ(Read(dir + "/b"), "b");
    FSSpec renamed;
    EXPECT_EQ(CMacFS::RenameItem(FSSpec(dir + "/a"), "c d", &renamed), CMacFS::kNoErr);
    EXPECT_EQ(renamed.path, dir + "/c d");
    EXPECT_EQ(Read(dir + "/c d"), "a");
    EXPECT_EQ(CMacFS::RenameItem(FSSpec(dir + "/missing"), "e"), CMacFS::kOtherErr);
}

TEST_F(LocalOperationsTest, UnsafeNamesRefused) {
    // The length 3 keeps the zero byte inside the name; without it the string would end there and
    // be the harmless name a.
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("x/y"),
                                    std::string("../up"), std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CMacFS::RenameItem(FSSpec(dir + "/a"), name), CMacFS::kOtherErr);
        EXPECT_EQ(CMacFS::MakeFolder(FSSpec(dir + "/folder"), name), CMacFS::kOtherErr);
    }
    EXPECT_EQ(Read(dir + "/a"), "a");
    EXPECT_TRUE(fs::is_empty(dir + "/folder"));
    // Taken literally, ../up below folder would have landed here.
    EXPECT_FALSE(fs::exists(dir + "/up"));
}

TEST_F(LocalOperationsTest, NewFolders) {
    FSSpec made;
    EXPECT_EQ(CMacFS::MakeFolder(FSSpec(dir), "new one", &made), CMacFS::kNoErr);
    EXPECT_TRUE(fs::is_directory(made.path));
    EXPECT_EQ(CMacFS::MakeFolder(FSSpec(dir), "new one"), CMacFS::kDupNameErr);
    EXPECT_EQ(CMacFS::MakeFolder(FSSpec(dir), "a"), CMacFS::kDupNameErr);
}

TEST_F(LocalOperationsTest, AccessDenied) {
    // The item is writable by everyone, so a refusal can only come from its read-only folder. The
    // base folder is opened to 0755 because mkdtemp makes it 0700, which the user nobody could not
    // pass through.
    fs::create_directory(dir + "/locked");
    std::ofstream(dir + "/locked/item") << "i";
    ::chmod((dir + "/locked/item").c_str(), 0666);
    ::chmod((dir + "/locked").c_str(), 0555);
    ::chmod(dir.c_str(), 0755);
    // The checks run in a child; as root it gives up its rights first.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0) {
            struct passwd* nobody = ::getpwnam("nobody");
            // The group goes first: after setuid the process no longer has the right to change it.
            // Exit code 10 is kept apart from the result bits below.
            if (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(10);
        }
        // One bit for each check: 0 means both were refused as expected, 3 that both checks
        // failed. The child leaves through _exit, so it never returns into the test framework or
        // runs TearDown on the shared folder.
        int code = 0;
        if (CMacFS::RenameItem(FSSpec(dir + "/locked/item"), "other") != CMacFS::kAccessErr) code |= 1;
        if (CMacFS::MakeFolder(FSSpec(dir + "/locked"), "new") != CMacFS::kAccessErr) code |= 2;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code to read, so this comes before the code is looked
    // at.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 10) << "no user nobody to switch to";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the rename, 2: the new folder was not refused as access denied";
    EXPECT_TRUE(fs::exists(dir + "/locked/item"));
    EXPECT_FALSE(fs::exists(dir + "/locked/new"));
}

}   // namespace
}   // namespace brimfile

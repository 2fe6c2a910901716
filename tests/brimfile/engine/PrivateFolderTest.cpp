// The folder of temporary items: the program's private folder under
// $XDG_RUNTIME_DIR, else $XDG_CACHE_HOME, made 0700, and refused when it is
// a link or not ours.
#include "brimfile/engine/CMacFS.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace brimfile {
namespace {

// Points both variables into the test's scratch folder and restores them afterwards, as the
// environment belongs to the whole test process. Only run is created; cache is left missing so
// that a test can see it being made.
class PrivateFolderTest : public testsupport::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
            const char* v = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty string, so that
            // TearDown can unset it again.
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
        std::filesystem::create_directories(dir + "/run");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        ScratchFolder::TearDown();
    }
    static unsigned Mode(const std::string& path) {
        // Zeroed first, so a path that does not exist gives mode 0. lstat looks at a link itself,
        // not at its target.
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(PrivateFolderTest, MadeInTheRuntimeFolderElseInTheCacheFolder) {
    FSSpec folder;
    EXPECT_FALSE(CMacFS::FindFolder(CMacFS::kTemporaryItemsFolder, false, folder));   // not made without asking
    ASSERT_TRUE(CMacFS::FindFolder(CMacFS::kTemporaryItemsFolder, true, folder));
    EXPECT_EQ(folder.path, dir + "/run/Brimfile");
    EXPECT_EQ(Mode(folder.path), 0700u);

    ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(CMacFS::FindFolder(CMacFS::kTemporaryItemsFolder, true, folder));
    EXPECT_EQ(folder.path, dir + "/cache/Brimfile");   // the cache folder is made on the way
    EXPECT_EQ(Mode(folder.path), 0700u);
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);   // not absolute: not used
    // Without permission to create, the folder made in the step before is still found, which shows
    // that the relative path was passed over.
    ASSERT_TRUE(CMacFS::FindFolder(CMacFS::kTemporaryItemsFolder, false, folder));
    EXPECT_EQ(folder.path, dir + "/cache/Brimfile");
}

TEST_F(PrivateFolderTest, AnExistingFolderIsMadePrivateALinkOrAStrangersIsRefused) {
    const std::string path = dir + "/run/Brimfile";
    FSSpec folder;
    // The folder starts open to others at 0755, so 0700 afterwards can only come from FindFolder.
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    ASSERT_TRUE(CMacFS::FindFolder(CMacFS::kTemporaryItemsFolder, true, folder));
    EXPECT_EQ(Mode(path), 0700u);

    // A link, even to a folder of ours, is no private folder.
    std::filesystem::rename(path, dir + "/elsewhere");
    // The target is still our own folder with mode 0700, so the link alone is the reason for the
    // refusal.
    std::filesystem::create_directory_symlink(dir + "/elsewhere", path);
    EXPECT_FALSE(CMacFS::FindFolder(CMacFS::kTemporaryItemsFolder, true, folder));
    // This removes the link and leaves the folder it points to.
    std::filesystem::remove(path);
    std::ofstream(path) << "a file";
    EXPECT_FALSE(CMacFS::FindFolder(CMacFS::kTemporaryItemsFolder, true, folder));
    std::filesystem::remove(path);

    // The skip stands after the link and file checks, so those still run for an ordinary user.
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user can only be made as root";
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // The mode is already the private 0700, so only the foreign owner can cause the refusal.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(CMacFS::FindFolder(CMacFS::kTemporaryItemsFolder, true, folder));
}

}   // namespace
}   // namespace brimfile

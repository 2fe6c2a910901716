/*
 * Compares a reader opened on one folder with the path-based FileManager calls, which serve as the
 * reference for each name, with and without following links. The folder holds files, a sub-folder,
 * a working link and a dangling one, so both outcomes of following a link occur. A second test
 * opens a folder that does not exist and expects empty answers plus the error code.
 */
#include "CoreDataTestSupport.h"

#include "platform/core/DirectoryReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace platform;
using coretest::TempDir;
using coretest::writeFile;

namespace {

TEST(DirectoryReaderTest, ReadsNamesAndAttributesRelativeToTheFolder) {
    TempDir dir;
    ASSERT_TRUE(FileManager::createDirectory(dir / "sub"));
    writeFile(dir / "b.txt", "bravo");
    writeFile(dir / "a.txt", "al");
    ASSERT_TRUE(FileManager::createSymbolicLink(dir / "to-sub", "sub"));
    ASSERT_TRUE(FileManager::createSymbolicLink(dir / "dangling", "nowhere"));

    DirectoryReader reader(dir.path());
    ASSERT_TRUE(reader.isOpen());
    const auto* names = reader.names();
    ASSERT_NE(names, nullptr);
    // The list is sorted by name, not by creation: b.txt was written before a.txt. The dangling
    // link is listed too.
    EXPECT_EQ(*names, (std::vector<std::string>{"a.txt", "b.txt", "dangling", "sub", "to-sub"}));

    // Every answer equals what the path-based call says.
    for (const auto& name : *names)
        for (bool follow : {false, true}) {
            const auto byPath = FileManager::attributes(dir / name, follow);
            const auto here = reader.attributes(name, follow);
            // For "dangling" with follow set, both sides must be empty; the loop then goes on,
            // because there are no attributes to compare.
            ASSERT_EQ(byPath.has_value(), here.has_value()) << name;
            if (!here) continue;
            EXPECT_EQ(here->type, byPath->type) << name;
            EXPECT_EQ(here->size, byPath->size) << name;
            EXPECT_EQ(here->permissions, byPath->permissions) << name;
            EXPECT_EQ(here->linkTarget, byPath->linkTarget) << name;
            EXPECT_EQ(here->ownerName, byPath->ownerName) << name;
            EXPECT_EQ(here->groupName, byPath->groupName) << name;
            EXPECT_EQ(here->modificationDate.unixTime(), byPath->modificationDate.unixTime()) << name;
        }
    EXPECT_EQ(reader.attributes("to-sub", false)->linkTarget, "sub");
    EXPECT_TRUE(reader.attributes("to-sub", true)->isDirectory());
    EXPECT_FALSE(reader.attributes("dangling", true));
    EXPECT_TRUE(reader.isReadable("a.txt"));
    EXPECT_FALSE(reader.isReadable("dangling"));
    // Only names of the folder itself.
    EXPECT_FALSE(reader.attributes("sub/..", false));
    // An empty name would otherwise lead to the folder itself, which is not one of its entries.
    EXPECT_FALSE(reader.attributes("", false));
    EXPECT_EQ(reader.userName(getuid()), FileManager::userName(getuid()));
}

TEST(DirectoryReaderTest, AMissingFolderReadsNothingAndSaysWhy) {
    TempDir dir;
    DirectoryReader reader(dir / "missing");
    EXPECT_FALSE(reader.isOpen());
    // The error code of the failed open stays readable afterwards, while names() gives a null
    // pointer instead of an empty list.
    EXPECT_EQ(reader.error(), ENOENT);
    EXPECT_EQ(reader.names(), nullptr);
    EXPECT_FALSE(reader.attributes("x", false));
}

}   // namespace

/*
 * Checks the layout of a 32-byte Finder info block and its storage in an extended attribute of a
 * real file. The layout test works in memory; the others write and read through the platform
 * functions and call setxattr or getxattr directly where the raw attribute matters. Reading and
 * writing answer 0 or an errno value, and a file without the attribute reads as a block of zeros
 * and not as an error.
 */
#include "support/XattrTestFile.h"
#include "platform/workspace/FinderInfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FinderInfoFiles : public testsupport::XattrTestFile {
protected:
    FinderInfoFiles() : XattrTestFile("file", "data") {}
};

// The type fills bytes 0 to 3, the creator 4 to 7 and the flags 8 and 9, high byte first: 0x2400
// becomes 0x24, 0x00.
TEST(FinderInfoLayout, FieldsAreBigEndianAtTheirOffsets) {
    platform::FinderInfo info{};
    platform::setFinderInfoType(info, 0x54455854);      // "TEXT"
    platform::setFinderInfoCreator(info, 0x74747874);   // "ttxt"
    platform::setFinderInfoFlags(info, 0x2400);
    EXPECT_EQ(std::string(info.begin(), info.begin() + 8), "TEXTttxt");
    EXPECT_EQ(info[8], 0x24);
    EXPECT_EQ(info[9], 0x00);
    EXPECT_EQ(platform::finderInfoType(info), 0x54455854u);
    EXPECT_EQ(platform::finderInfoCreator(info), 0x74747874u);
    EXPECT_EQ(platform::finderInfoFlags(info), 0x2400);
    EXPECT_STREQ(platform::kFinderInfoAttributeName, "user.tessaray.finderinfo");
}

TEST_F(FinderInfoFiles, WriteAndReadBack) {
    platform::FinderInfo info;
    // Filled beforehand, so that the zeros expected below must come from the read.
    info.fill(0xEE);
    ASSERT_EQ(platform::readFinderInfo(file, info), 0);
    EXPECT_EQ(info, platform::FinderInfo{});   // none yet: zeros

    platform::FinderInfo written{};
    // Runs 1, 8, 15 up to 31 * 7 + 1 = 218, which fits a byte without wrapping. All values differ,
    // so a shifted or swapped byte would show.
    for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ASSERT_EQ(platform::writeFinderInfo(file, written), 0);
    ASSERT_EQ(platform::readFinderInfo(file, info), 0);
    EXPECT_EQ(info, written);
    // With a size of 0, getxattr answers the length of the stored value.
    EXPECT_EQ(getxattr(file.c_str(), platform::kFinderInfoAttributeName, nullptr, 0), 32);
}

TEST_F(FinderInfoFiles, ShortAndLongAttributes) {
    // Four bytes fill just the type; the rest of the block has to read as zeros.
    ASSERT_EQ(setxattr(file.c_str(), platform::kFinderInfoAttributeName, "APPL", 4, 0), 0);
    platform::FinderInfo info;
    ASSERT_EQ(platform::readFinderInfo(file, info), 0);
    EXPECT_EQ(platform::finderInfoType(info), 0x4150504Cu);
    EXPECT_EQ(platform::finderInfoCreator(info), 0u);

    const std::string longer(40, 'z');
    // Eight bytes more than the block holds: the read still succeeds and fills it to its last
    // byte.
    ASSERT_EQ(setxattr(file.c_str(), platform::kFinderInfoAttributeName, longer.data(), longer.size(), 0), 0);
    ASSERT_EQ(platform::readFinderInfo(file, info), 0);
    EXPECT_EQ(info[31], 'z');
}

TEST_F(FinderInfoFiles, LinksAndMissingFiles) {
    platform::FinderInfo written{};
    platform::setFinderInfoType(written, 0x54455854);
    const std::string link = dir + "/link";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(platform::writeFinderInfo(link, written), 0);   // lands on the target

    platform::FinderInfo info{};
    ASSERT_EQ(platform::readFinderInfo(file, info), 0);
    EXPECT_EQ(platform::finderInfoType(info), 0x54455854u);
    // The last argument says whether a link is followed to its target.
    ASSERT_EQ(platform::readFinderInfo(link, info, true), 0);
    EXPECT_EQ(platform::finderInfoType(info), 0x54455854u);
    ASSERT_EQ(platform::readFinderInfo(link, info, false), 0);   // the link itself has none
    EXPECT_EQ(platform::finderInfoType(info), 0u);

    // Marks the block, to show that a failed read leaves it alone.
    info.fill(0xEE);
    EXPECT_EQ(platform::readFinderInfo(dir + "/missing", info), ENOENT);
    EXPECT_EQ(info[0], 0xEE);   // untouched
    EXPECT_EQ(platform::writeFinderInfo(dir + "/missing", written), ENOENT);
    const std::string dangling = dir + "/dangling";
    ASSERT_EQ(symlink("/nonexistent", dangling.c_str()), 0);
    // Followed, the link leads to nothing; taken by itself it exists and merely lacks the
    // attribute.
    EXPECT_EQ(platform::readFinderInfo(dangling, info, true), ENOENT);
    EXPECT_EQ(platform::readFinderInfo(dangling, info, false), 0);
}

}   // namespace

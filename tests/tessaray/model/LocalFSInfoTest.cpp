// Local volume information read from the real file system.
#include "ModelTestDoubles.h"

#include "tessaray/model/TYLocalFSInfo.h"
#include "platform/workspace/Volumes.h"

namespace modeltest {
namespace {

class LocalFSInfoTest : public ModelFixture {};

TEST_F(LocalFSInfoTest, ReadsTheVolumeOfItsRepAtOnce) {
    auto site = makeSite();
    auto root = add(nullptr, "", TYFileType::Folder, site);
    site->rootRep(root);
    auto tmp = add(root, "tmp", TYFileType::Folder, site);
    auto info = TYFSInfo::newWithSourceRep<TYLocalFSInfo>(tmp);
    EXPECT_EQ(info->repStatus(), TYRepStatus::NotLoaded);
    const auto text = info->availSpace();   // loads first, answers at once
    EXPECT_EQ(info->repStatus(), TYRepStatus::Valid);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(" free "), std::string::npos) << *text;
    EXPECT_GT(info->blockSize(), 0u);
    const auto volume = platform::volumeForPath("/tmp");
    ASSERT_TRUE(volume);
    EXPECT_EQ(info->fsTypeName(), volume->typeName);
    EXPECT_EQ(info->fileSystemType(), TYFSInfo::fsTypeFromName(volume->typeName));
    EXPECT_NE(text->find("(" + volume->typeName), std::string::npos) << *text;
    EXPECT_TRUE(panel->rows.empty());   // no operation is started

    // A volume that cannot be read: loaded, but no free-space text.
    auto missing = add(root, "no-such-folder-here", TYFileType::Folder, site);
    auto gone = TYFSInfo::newWithSourceRep<TYLocalFSInfo>(missing);
    EXPECT_TRUE(gone->validateRep());
    EXPECT_EQ(gone->repStatus(), TYRepStatus::Valid);
    EXPECT_FALSE(gone->availSpace());
    site->unload();
}

}   // namespace
}   // namespace modeltest

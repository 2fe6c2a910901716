// What FTP entries answer from the listing: readability and writability by
// mode, owner and group, whether they open, their sizes, a link's name and
// path, and the completion of a folder load.
#include "SiteTestSupport.h"

#include "platform/core/ValueObject.h"

namespace {

using namespace ftpsitetest;
using FT = TYFileType;
using S = TYFTPStyle;

// Replaces the lookup of the user's groups with a list the test controls, so the group cases do
// not depend on a server or on the account that runs them.
class GroupSite : public TYFTPFileSystemRep {
public:
    StringArray groupsOfUser{"staff"};
    StringArray namedGroups() override { return groupsOfUser; }
};

// Gives each test a new Unix-style site with the folder /pub, in which entry() places its files.
class FtpAnswers : public FtpSiteFixture {
protected:
    Ref<GroupSite> gs;
    Ref<TYFTPFileRep> dir;
    void SetUp() override {
        FtpSiteFixture::SetUp();
        gs = platform::make<GroupSite>();
        ASSERT_TRUE(gs->init());
        gs->remoteHostName("host");
        gs->ftpStyle(S::FTPStyleUnix);
        dir = std::dynamic_pointer_cast<TYFTPFileRep>(gs->directoryForPath("/pub"));
        ASSERT_TRUE(dir);
    }
    // Undoes SetUp in reverse: the folder reference goes before the site is unloaded, and the site
    // before the base class cleans up.
    void TearDown() override {
        dir.reset();
        gs->unload();
        gs.reset();
        FtpSiteFixture::TearDown();
    }
    // Links the entry both ways, as the child of /pub and with /pub as its parent, because paths
    // are built upwards and sizes are summed downwards. Entries stay in /pub for the rest of the
    // test and count in its size.
    Ref<TYFTPFileRep> entry(const std::string& name, FT type, int perms, const std::string& owner = "ann",
                            const std::string& group = "other", double size = 0) {
        auto rep = TYFileRep::newWithType<TYFTPFileRep>(type, name, gs);
        rep->parent(dir);
        dir->addFileRep(rep);
        rep->permissions(perms);
        rep->fileOwner(owner);
        rep->fileGroup(group);
        rep->fSize(size);
        return rep;
    }
};

// For a folder of a foreign group, read without execute is not enough (0644). For a folder of one
// of the user's groups the group read bit decides: 0640 passes without execute, while 0604 fails
// although others may read. An entry without an owner is taken as readable even with mode 0.
TEST_F(FtpAnswers, ReadabilityByModeOwnerAndGroup) {
    struct Case {
        const char* what;
        FT type;
        int perms;
        const char* owner;
        const char* group;
        bool readable;
    } cases[] = {
        {"file with a read bit", FT::PlainFile, 0600, "ann", "other", true},
        {"file without one", FT::PlainFile, 0200, "ann", "other", false},
        {"folder readable but not enterable", FT::Folder, 0644, "ann", "other", false},
        {"folder with read and execute", FT::Folder, 0755, "ann", "other", true},
        {"folder without any read bit", FT::Folder, 0311, "ann", "other", false},
        {"folder readable by one of the user's groups", FT::Folder, 0640, "ann", "staff", true},
        {"folder of a group of the user, no group read", FT::Folder, 0604, "ann", "staff", false},
        {"folder without an owner", FT::Folder, 0, "", "other", true},
    };
    for (const auto& c : cases) {
        auto rep = entry(c.what, c.type, c.perms, c.owner, c.group);
        EXPECT_EQ(rep->isReadable(), c.readable) << c.what;
    }
    // Sites whose listings show no modes, and the root, are always readable.
    auto closed = entry("closed", FT::Folder, 0);
    auto root = std::dynamic_pointer_cast<TYFTPFileRep>(gs->directoryForPath("/"));
    root->permissions(0);
    // The owner is set so that the rule for entries without an owner cannot be what makes the root
    // readable.
    root->fileOwner("root");
    EXPECT_TRUE(root->isReadable());
    gs->ftpStyle(S::FTPStyleDOS);
    // The entry still has mode 0 and an owner; the change of site style alone makes it readable.
    EXPECT_TRUE(closed->isReadable());
}

TEST_F(FtpAnswers, WritabilityOpeningAndCase) {
    auto root = std::dynamic_pointer_cast<TYFTPFileRep>(gs->directoryForPath("/"));
    root->permissions(0);
    EXPECT_TRUE(root->isWritable()) << "a root listed without a mode";
    // The style is asked for at the time of the question, so it can be switched between checks and
    // must be set back for the link cases below.
    gs->ftpStyle(S::FTPStyleDOS);
    EXPECT_TRUE(entry("f", FT::PlainFile, 0)->isWritable()) << "no modes on the site";
    gs->ftpStyle(S::FTPStyleUnix);

    auto plain = entry("plain", FT::Folder, 0755);
    EXPECT_FALSE(plain->isOpenable());
    auto dot = entry("self", FT::DotLink, 0777);
    // A link to its own folder leads nowhere new and is therefore not openable, in spite of its
    // full mode.
    dot->linkTo(".");
    EXPECT_FALSE(dot->isOpenable());
    // No target is set here: a link whose kind is not known yet may still lead to a folder.
    auto unknown = entry("maybe", FT::UnknownLink, 0777);
    EXPECT_TRUE(unknown->isOpenable());
    auto link = entry("lib", FT::FileLink, 0777);
    link->linkTo("/usr/lib");
    EXPECT_TRUE(link->isOpenable());

    // Names differing only in case.
    gs->ftpStyle(S::FTPStyleUnix);
    EXPECT_TRUE(dir->isCaseSensitive());
    gs->ftpStyle(S::FTPStyleDOS);
    EXPECT_FALSE(dir->isCaseSensitive());
}

TEST_F(FtpAnswers, SizesOfLoadedFolders) {
    EXPECT_EQ(dir->recursiveSize(), -1) << "not loaded";
    // Marks the folder as loaded; before that its size is unknown, which -1 stands for.
    dir->repStatus(TYRepStatus::Valid);
    entry("a", FT::PlainFile, 0644, "ann", "other", 1000);
    auto sub = entry("sub", FT::Folder, 0755, "ann", "other", -1);
    // Built by hand because entry() would put the file into /pub instead of the subfolder.
    auto inner = TYFileRep::newWithType<TYFTPFileRep>(FT::PlainFile, "b", gs);
    inner->parent(sub);
    sub->addFileRep(inner);
    inner->fSize(24);
    // The subfolder is not loaded: the sum is unknown, and so is the text.
    dir->fSize(-1);
    EXPECT_EQ(dir->recursiveSize(), -1);
    EXPECT_EQ(dir->sizeString(), "--");
    sub->repStatus(TYRepStatus::Valid);
    // 1000 bytes in /pub and 24 in the subfolder, which counts now that it is loaded too.
    EXPECT_EQ(dir->recursiveSize(), 1024);
    // Cleared again, so the text must come from a new sum, which the last check then finds stored
    // in the folder.
    dir->fSize(-1);
    EXPECT_EQ(dir->sizeString(), stringForSize(1024));
    EXPECT_EQ(dir->fSize(), 1024) << "the folder keeps its summed size";
}

TEST_F(FtpAnswers, LinkNamesAndPaths) {
    // The target has to be in the tree: it lets the link below answer with the type of the folder
    // it points to instead of its own link type.
    auto target = entry("real", FT::Folder, 0755);
    auto known = entry("known", FT::FolderLink, 0777);
    known->linkTo("/pub/real");
    std::string name, path;
    EXPECT_EQ(known->typeName(&name, &path), FT::Folder);
    EXPECT_EQ(name, "real");
    EXPECT_EQ(path, "/pub/real");

    auto far = entry("far", FT::UnknownLink, 0777);
    // Nothing is loaded at this path, so the type remains unknown and the name is taken from the
    // last component.
    far->linkTo("/elsewhere/deep/thing");
    EXPECT_EQ(far->typeName(&name, &path), FT::UnknownLink);
    EXPECT_EQ(name, "thing");
    EXPECT_EQ(path, "/elsewhere/deep/thing");

    auto plain = entry("plain.txt", FT::PlainFile, 0644);
    EXPECT_EQ(plain->typeName(&name, &path), FT::PlainFile);
    EXPECT_EQ(path, "/pub/plain.txt");
}

// A folder load refused by the server with a fatal result leaves the folder
// unreadable; any result other than done and cancelled goes on as a failure.
TEST_F(FtpAnswers, AFatalLoadMakesTheFolderUnreadable) {
    auto sub = entry("sub", FT::Folder, 0755);
    sub->repStatus(TYRepStatus::NotLoaded);
    // The key identifies the running operation. Passing it to operationFinished plays the server's
    // refusal without a connection; an empty key would mean that the operation never started.
    const std::string key = sub->startOperation(TYOpCode::ListFolder, nullptr, nullptr, 1, 0);
    ASSERT_FALSE(key.empty());
    sub->operationFinished(key, platform::box(platform::Value("550 /pub/sub: Permission denied")), TYRetCode::Fatal);
    EXPECT_EQ(sub->repStatus(), TYRepStatus::Unreadable);
    EXPECT_TRUE(panel->rows.empty());
}

}   // namespace

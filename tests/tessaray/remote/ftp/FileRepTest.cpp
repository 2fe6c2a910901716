// FTP entries reading LIST replies: the "total" line, the server's words
// where a listing belongs, tiny replies, a link's target, and the update
// rules of an entry.
#include "SiteTestSupport.h"

#include "platform/core/ValueObject.h"

namespace {

using namespace ftpsitetest;
using FT = TYFileType;
using S = TYFTPStyle;

class FtpFileRep : public FtpSiteFixture {
protected:
    int parse(const Ref<TYFTPFileRep>& rep, const std::string& reply, TYOpCode op = TYOpCode::ListFolder,
              std::string* error = nullptr) {
        platform::Data data(reply.begin(), reply.end());
        data.push_back('\0');   // as the data connection hands it over
        std::string scratch;
        return rep->parseData(platform::Value(data), op, site, rep->fullPath(), 1, error ? error : &scratch);
    }
};

TEST_F(FtpFileRep, TotalLineIsSkippedWhereTheServerPrintsOne) {
    site->ftpStyle(S::FTPStyleUnix);
    site->hasTotal(1);
    EXPECT_EQ(parse(pub, "total 8\r\n-rw-r--r--   1 ann staff 5 Jan  1 12:00 a\r\n"), 1);
    EXPECT_EQ(names(pub), std::vector<std::string>{"a"});
    // Text before the listing: parsing starts after the "total" line.
    EXPECT_EQ(parse(pub, "warning: slow disk\r\ntotal 8\r\n-rw-r--r--   1 ann staff 5 Jan  1 12:00 b\r\n"), 1);
    EXPECT_EQ(names(pub), std::vector<std::string>{"b"});

    // No "total" at all: the server's words, not an empty folder.
    auto gone = folder("/pub/gone");
    std::string error;
    // A vanished folder has its parent read again; this site has no server,
    // so that reading fails with the one alert answered here.
    app->answers = {1};
    EXPECT_EQ(parse(gone, "/pub/gone: No such file or directory\r\n", TYOpCode::ListFolder, &error), 2);
    EXPECT_EQ(error, "/pub/gone: No such file or directory");
    EXPECT_EQ(gone->repStatus(), TYRepStatus::Deleted);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_NE(app->alerts[0].message.find("Loading Directory Failed"), std::string::npos);
    auto closed = folder("/pub/closed");
    EXPECT_EQ(parse(closed, "/pub/closed: Permission denied\r\n"), 2);
    EXPECT_EQ(closed->repStatus(), TYRepStatus::Unreadable);
}

TEST_F(FtpFileRep, TinyRepliesEmptyTheFolder) {
    site->ftpStyle(S::FTPStyleUnix);
    parse(pub, "-rw-r--r--   1 ann staff 5 Jan  1 12:00 a\n");
    ASSERT_EQ(pub->childCount(), 1u);
    EXPECT_EQ(parse(pub, "\r\n"), 1);
    EXPECT_EQ(pub->childCount(), 0u);
    // A server that lists nothing without a "total" line.
    site->hasTotal(1);
    EXPECT_EQ(parse(pub, ""), 1);
}

TEST_F(FtpFileRep, LinkTargetIsAFolderWhenItLists) {
    site->ftpStyle(S::FTPStyleUnix);
    site->hasTotal(1);
    auto toFolder = folder("/pub/lib");
    toFolder->fileType(FT::UnknownLink);
    EXPECT_EQ(parse(toFolder, "total 0\n-rw-r--r--   1 ann staff 5 Jan  1 12:00 libc.so\n", TYOpCode::LoadLinkTarget),
              1);
    EXPECT_EQ(toFolder->fileType(), FT::Folder);
    EXPECT_EQ(names(toFolder), std::vector<std::string>{"libc.so"});

    auto toFile = folder("/pub/readme");
    toFile->fileType(FT::UnknownLink);
    EXPECT_EQ(parse(toFile, "-rw-r--r--   1 ann staff 5 Jan  1 12:00 /pub/README\n", TYOpCode::LoadLinkTarget), 0);
    EXPECT_EQ(toFile->fileType(), FT::FileLink);
}

TEST_F(FtpFileRep, UpdateKeepsWhatTheTreeKnowsBetter) {
    site->ftpStyle(S::FTPStyleUnix);
    site->homePath("/pub/home");
    auto home = folder("/pub/home");
    site->homeDirectoryRep(home);
    ASSERT_EQ(home->fileType(), FT::HomeFolder);
    home->repStatus(TYRepStatus::Valid);
    parse(pub, "drwxr-xr-x   2 ann staff 512 Jan  1 12:00 home\n"
               "-rw-r--r--   1 ann staff 4 Jan  1 12:00 docs\n");
    home->repStatus(TYRepStatus::Valid);
    // The file "docs" is now a link.
    parse(pub, "drwxr-xr-x   2 ann staff 512 Jan  1 12:00 home\n"
               "lrwxrwxrwx   1 ann staff 4 Jan  1 12:00 docs -> home\n");
    EXPECT_EQ(pub->fileWithCSName("home"), home) << "the home folder is the listed folder of its path";
    EXPECT_EQ(home->fileType(), FT::HomeFolder);
    EXPECT_EQ(home->repStatus(), TYRepStatus::Valid) << "a loaded folder stays loaded";
    EXPECT_EQ(home->fileOwner(), "ann");
    auto link = pub->fileWithCSName("docs");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->fileType(), FT::UnknownLink);
    EXPECT_EQ(link->repStatus(), TYRepStatus::NotLoaded) << "a link's target is still to be looked up";
}

TEST_F(FtpFileRep, LetterCaseCountsOnUnixServersOnly) {
    site->ftpStyle(S::FTPStyleDOS);
    parse(pub, "01-02-03  04:05PM                    1 Readme.txt\n");
    EXPECT_TRUE(pub->fileWithName("README.TXT"));
    site->ftpStyle(S::FTPStyleUnix);
    EXPECT_FALSE(pub->fileWithName("README.TXT"));
    EXPECT_TRUE(pub->fileWithName("Readme.txt"));
}

}   // namespace

// An FTP site opened against a real vsftpd on loopback, as the site's own
// operation (op 30) opens it: log-in and server test, home folder, then the
// home listing through the discovered LIST command into entries, and a
// reload that keeps them. Also the openings that fail.
#include "ConnectionTestSupport.h"

#include "tessaray/remote/ftp/TYFTPFileRep.h"

#include <fstream>
#include <sys/stat.h>

namespace ftpconntest {
namespace {

class FtpSiteOpening : public FtpConnectionFixture {
protected:
    // Returns the names in the order of the folder's own array, without sorting, so comparisons
    // with it check the order of the entries too.
    static std::vector<std::string> names(const Ref<TYFileRep>& rep) {
        std::vector<std::string> out;
        for (const auto& child : rep->fileArray()) out.push_back(child->filename());
        return out;
    }
    // Lists the folder on a connection of the site's pool into its entries.
    void listInto(const Ref<TYFTPFileSystemRep>& site, const Ref<TYFTPFileRep>& folder, const std::string& path) {
        auto op = operation(site);
        ASSERT_TRUE(op->ftpTargetHandle()) << op->errorString();
        // The listing command is looked for only while the style is unknown. The first call
        // settles it, and later listings on the same site reuse the stored command.
        if (site->ftpStyle() == TYFTPStyle::FTPStyleUnknown) {
            ASSERT_EQ(op->findListCommand(), 1) << op->errorString();
        }
        platform::Data data;
        ASSERT_EQ(op->loadDir(path, site->dirCommand(), &data), 1) << op->errorString();
        // 226 is the reply that closes a transfer. Seeing it here means the final reply was read
        // too and not left on the connection for the next command.
        EXPECT_EQ(op->code(), 226);
        op->releaseHandle();
        std::string error;
        EXPECT_EQ(folder->parseData(platform::Value(data), TYOpCode::ListFolder, site, path, 1, &error), 1) << error;
    }
};

TEST_F(FtpSiteOpening, OpensAgainstVsftpdAndListsItsHome) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    std::ofstream(server->Root() + "/hello.txt") << "hello, world\n";
    ::mkdir((server->Root() + "/docs").c_str(), 0755);
    std::ofstream(server->Root() + "/docs/inner.txt") << "x";
    ::symlink("hello.txt", (server->Root() + "/greeting").c_str());

    auto site = ftpSite(*server);
    site->isPassive(1);
    std::string error;
    // Opening only logs in and sets up the home entry. The entry's content comes later, through
    // listInto.
    ASSERT_EQ(site->loadHomeDirectory(&error), TYRetCode::Done) << error;
    EXPECT_EQ(site->loadStatus(), 1);
    auto home = std::dynamic_pointer_cast<TYFTPFileRep>(site->homeDirectoryRep());
    ASSERT_TRUE(home);
    const std::string homePath = site->homePath();
    ASSERT_FALSE(homePath.empty());
    EXPECT_EQ(home->fileType(), TYFileType::HomeFolder);
    EXPECT_EQ(home->fullPath(), homePath);

    listInto(site, home, site->homePath());
    EXPECT_EQ(site->ftpStyle(), TYFTPStyle::FTPStyleUnix);
    EXPECT_EQ(names(home), (std::vector<std::string>{"docs", "greeting", "hello.txt"}));
    auto docs = home->fileWithCSName("docs");
    auto hello = home->fileWithCSName("hello.txt");
    auto greeting = home->fileWithCSName("greeting");
    ASSERT_TRUE(docs && hello && greeting);
    EXPECT_TRUE(std::dynamic_pointer_cast<TYFTPFileRep>(docs));
    EXPECT_EQ(docs->fileType(), TYFileType::Folder);
    EXPECT_EQ(docs->repStatus(), TYRepStatus::NotLoaded);
    // The lookup by path must return the very same object as the lookup by name, because the
    // references are compared and not the values.
    EXPECT_EQ(site->_directoryForPath(homePath == "/" ? "/docs" : homePath + "/docs"), docs);
    EXPECT_EQ(hello->fileType(), TYFileType::PlainFile);
    // "hello, world" is 12 bytes and the newline makes 13. The 5 bytes of "more" and its newline,
    // appended further down, bring the size to 18.
    EXPECT_EQ(hello->fSize(), 13);
    EXPECT_TRUE(hello->modifyDate());
    EXPECT_EQ(hello->parent(), home);
    EXPECT_EQ(greeting->fileType(), TYFileType::UnknownLink);
    EXPECT_EQ(greeting->linkTo(), "hello.txt");

    // The folder below, then the home again: the same entries, new values.
    listInto(site, std::dynamic_pointer_cast<TYFTPFileRep>(docs), docs->fullPath());
    EXPECT_EQ(names(docs), std::vector<std::string>{"inner.txt"});
    // The file grows and the link disappears on the server's disk, so the second listing has one
    // entry to update and one to drop.
    std::ofstream(server->Root() + "/hello.txt", std::ios::app) << "more\n";
    ::unlink((server->Root() + "/greeting").c_str());
    listInto(site, home, site->homePath());
    EXPECT_EQ(names(home), (std::vector<std::string>{"docs", "hello.txt"}));
    // Reloading updates entries in place. References held elsewhere stay valid and show the new
    // size, while the entry that vanished is marked as deleted.
    EXPECT_EQ(home->fileWithCSName("docs"), docs);
    EXPECT_EQ(home->fileWithCSName("hello.txt"), hello);
    EXPECT_EQ(hello->fSize(), 18);
    EXPECT_TRUE(greeting->isDeleted());
}

TEST_F(FtpSiteOpening, FailedAndCancelledOpenings) {
    REQUIRE_SCRIPTED();
    auto scripted = brimfile::Scripted("");
    ASSERT_TRUE(scripted);
    auto refused = ftpSite(scripted->Port(), scripted->User(), "wrong");
    std::string error;
    // Result codes from Failed upwards count as failures here, so the test does not depend on
    // which of them a refused password gives.
    EXPECT_GE(refused->loadHomeDirectory(&error), TYRetCode::Failed);
    // An rfind from position 0 that returns 0 tests for a prefix. The server's own 530 reply is
    // searched for separately, in the text that follows.
    EXPECT_EQ(error.rfind("Failed to connect to 127.0.0.1:\n", 0), 0u) << error;
    EXPECT_NE(error.find("530"), std::string::npos) << error;

    auto closing = ftpSite(*scripted);
    // A load status of 0 before the opening starts marks it as given up, and loadHomeDirectory
    // then ends as Cancelled and not as a failed log-in.
    closing->loadStatus(0);
    EXPECT_EQ(closing->loadHomeDirectory(&error), TYRetCode::Cancelled);
    EXPECT_EQ(error, "Connection aborted!");
}

}   // namespace
}   // namespace ftpconntest

// The FTP front-ends against a real vsftpd: requests start from their
// entries, get operations-panel rows, run as FTP operations (inline here:
// threads off) and end on the rows' targets.
#include "ConnectionTestSupport.h"

#include "model/TYMultipleRep.h"
#include "operations/TYThreadArgument.h"
#include "remote/ftp/TYFTPFileRep.h"
#include "remote/ftp/TYFTPMultipleRep.h"

#include <fstream>
#include <sstream>

namespace ftpconntest {
namespace {

class FtpFrontEndServer : public FtpConnectionFixture {
protected:
    bool previousThreads = true;
    void SetUp() override {
        FtpConnectionFixture::SetUp();
        previousThreads = TYThreadArgument::usesThreads();
        TYThreadArgument::usesThreads(false);
    }
    void TearDown() override {
        TYThreadArgument::usesThreads(previousThreads);
        FtpConnectionFixture::TearDown();
    }
};

TEST_F(FtpFrontEndServer, DuplicatingASelectionAndRenamingReachTheServer) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    std::ofstream(server->Root() + "/a b") << "first";
    std::ofstream(server->Root() + "/c") << "second";
    std::ofstream(server->Root() + "/d.txt") << "third\n";

    auto site = ftpSite(*server);
    site->isPassive(1);
    std::string error;
    ASSERT_EQ(site->loadHomeDirectory(&error), TYRetCode::Done) << error;
    ASSERT_GE(site->maxConnections(), 2);
    auto home = site->homeDirectoryRep();
    ASSERT_TRUE(home);
    home->repStatus(TYRepStatus::NotLoaded);
    home->validateRep();
    ASSERT_EQ(home->repStatus(), TYRepStatus::Valid);
    auto a = home->fileWithCSName("a b"), c = home->fileWithCSName("c"), d = home->fileWithCSName("d.txt");
    ASSERT_TRUE(a && c && d);

    const std::vector<std::string> copies{a->duplicateName(), c->duplicateName(), d->duplicateName()};
    auto selection = TYMultipleRep::newWithReps(site->multipleRepClass(), {a, c, d}, site);
    ASSERT_TRUE(std::dynamic_pointer_cast<TYFTPMultipleRep>(selection));
    selection->parent(home);
    selection->fileOp(TYOpCode::Duplicate, selection);
    EXPECT_EQ(slurp(server->Root() + "/" + copies[0]), "first");
    EXPECT_EQ(slurp(server->Root() + "/" + copies[1]), "second");
    EXPECT_EQ(slurp(server->Root() + "/" + copies[2]), "third\n");
    EXPECT_TRUE(panel->rows.empty()) << "every row ended";

    // A rename with blanks and quotes: the name goes to the server as it is.
    ASSERT_EQ(c->changeNameTo("it's \"c\" now"), 1);
    EXPECT_EQ(slurp(server->Root() + "/it's \"c\" now"), "second");
    EXPECT_TRUE(panel->rows.empty());

    // Changing the group starts nothing and leaves no row.
    EXPECT_EQ(site->setGroup("wheel", d, "no row", 0), 2);
    EXPECT_TRUE(app->alerts.empty());
}

} // namespace
} // namespace ftpconntest

// The FTP front-ends against a real vsftpd: requests start from their
// entries, get operations-panel rows, run as FTP operations (inline here:
// threads off) and end on the rows' targets.
#include "ConnectionTestSupport.h"
#include "support/FolderState.h"

#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "tessaray/operations/TYLocalConnection.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/ftp/TYFTPMultipleRep.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace ftpconntest {
namespace {

class FtpFrontEndServer : public FtpConnectionFixture {
protected:
    Ref<TYLocalFileSystemRep> localSite;
    // The local disk as a site, with the folder "local" of the server's
    // scratch folder loaded: where the tests drop what they download.
    Ref<TYFileRep> localFolderOf(const FtpTestServer& server) {
        TYLocalConnection::registerClass();
        const std::string scratch = server.Scratch();
        app->supportFolder = scratch + "/support";
        std::filesystem::create_directories(app->supportFolder);
        std::filesystem::create_directories(scratch + "/local");
        localSite = platform::make<TYLocalFileSystemRep>();
        EXPECT_TRUE(localSite->init());
        EXPECT_EQ(localSite->loadHomeDirectory(nullptr), 1);
        auto folder = localSite->directoryForPath(scratch + "/local");
        if (folder) folder->reloadSelf();
        return folder;
    }
    // A logged-in site on the server with its home listed.
    Ref<TYFileRep> listedHome(const FtpTestServer& server) {
        auto site = openSite(server);
        auto home = site->homeDirectoryRep();
        if (!home) return nullptr;
        home->repStatus(TYRepStatus::NotLoaded);
        home->validateRep();
        return home;
    }
    bool previousThreads = true;
    void SetUp() override {
        FtpConnectionFixture::SetUp();
        previousThreads = TYThreadArgument::usesThreads();
        TYThreadArgument::usesThreads(false);
    }
    void TearDown() override {
        if (localSite) localSite->unload();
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

// A new folder and a new file show what the server made (its mode and date,
// an owner) as soon as they are made, not the placeholder's guess.
TEST_F(FtpFrontEndServer, NewItemsShowWhatTheServerMade) {
    REQUIRE_VSFTPD();
    REQUIRE_SCRIPTED();
    for (const char* kind : {"vsftpd", "scripted"}) {
        SCOPED_TRACE(kind);
        auto server = std::string(kind) == "vsftpd" ? brimfile::Vsftpd() : brimfile::Scripted("");
        ASSERT_TRUE(server);
        std::ofstream(server->Root() + "/old.txt") << "old";
        auto site = ftpSite(*server);
        site->isPassive(1);
        std::string error;
        ASSERT_EQ(site->loadHomeDirectory(&error), TYRetCode::Done) << error;
        auto home = site->homeDirectoryRep();
        ASSERT_TRUE(home);
        home->repStatus(TYRepStatus::NotLoaded);
        home->validateRep();
        ASSERT_EQ(home->repStatus(), TYRepStatus::Valid);

        home->fileOp(TYOpCode::NewFolder, home);
        home->fileOp(TYOpCode::NewFile, home);
        EXPECT_TRUE(panel->rows.empty()) << "every row ended";
        EXPECT_TRUE(app->alerts.empty());
        int made = 0;
        for (const auto& item : std::filesystem::directory_iterator(server->Root())) {
            const std::string name = item.path().filename();
            if (name == "old.txt") continue;
            SCOPED_TRACE(name);
            ++made;
            auto rep = home->fileWithCSName(name);
            ASSERT_TRUE(rep);
            EXPECT_EQ(rep->isDirectory(), item.is_directory());
            struct stat st {};
            ASSERT_EQ(::stat(item.path().c_str(), &st), 0);
            EXPECT_EQ(rep->permissions(), int(st.st_mode & 0777));
            EXPECT_FALSE(rep->fileOwner().empty());
            EXPECT_TRUE(rep->modifyDate());
        }
        EXPECT_EQ(made, 2);
    }
}

// A download whose server goes away in the middle of the file: the alert
// names the file and says that the server closed the connection.
TEST_F(FtpFrontEndServer, ADownloadCutByTheServerGoingAwayNamesTheFileAndWhy) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted(R"("retr_hold": 200000)");
    ASSERT_TRUE(server);
    std::string big(1000000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 31 + i / 997) & 0xff);
    std::ofstream(server->Root() + "/big file.bin", std::ios::binary) << big;
    auto site = ftpSite(*server);
    site->isPassive(1);
    std::string error;
    ASSERT_EQ(site->loadHomeDirectory(&error), TYRetCode::Done) << error;
    auto home = site->homeDirectoryRep();
    home->repStatus(TYRepStatus::NotLoaded);
    home->validateRep();
    auto remoteFile = home->fileWithCSName("big file.bin");
    ASSERT_TRUE(remoteFile);

    TYLocalConnection::registerClass();
    const std::string scratch = server->Scratch();
    app->supportFolder = scratch + "/support";
    std::filesystem::create_directories(app->supportFolder);
    std::filesystem::create_directories(scratch + "/local");
    auto local = platform::make<TYLocalFileSystemRep>();
    ASSERT_TRUE(local->init());
    ASSERT_EQ(local->loadHomeDirectory(nullptr), 1);
    auto localDir = local->directoryForPath(scratch + "/local");
    ASSERT_TRUE(localDir);
    localDir->reloadSelf();

    // Once the held part has arrived, the server stops (the download runs
    // here, on this thread).
    // (Whatever name the arriving part has in the folder.)
    std::thread stopper([&] {
        testsupport::waitFor([&] { return testsupport::BytesInFolder(scratch + "/local") >= 200000; },
                             "the held part of the file to arrive");
        server->Stop();
    });
    app->answers = {1};
    localDir->remoteFileDropped(remoteFile, TYDropModeCopy);
    stopper.join();
    EXPECT_EQ(app->alerts.size(), 1u);
    const std::string message = app->alerts.empty() ? std::string() : app->alerts[0].message;
    EXPECT_NE(message.find("big file.bin"), std::string::npos) << message;
    EXPECT_NE(message.find("closed connection"), std::string::npos) << message;
    EXPECT_TRUE(panel->rows.empty());
    local->unload();
}

// Links of a downloaded folder are made on the local disk only when they
// point inside what was downloaded; the others are named to the user, who
// may go on or stop, and are left out.
TEST_F(FtpFrontEndServer, DownloadedLinksStayInsideTheDownloadedFolder) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    namespace fs = std::filesystem;
    const std::string d = server->Root() + "/d";
    fs::create_directories(d + "/sub");
    std::ofstream(d + "/f.txt") << "in d";
    std::ofstream(d + "/sub/g.txt") << "in sub";
    struct Row {
        const char* link;
        const char* content;
        bool made;
    } rows[] = {
        {"d/etc", "/etc", false},
        {"d/abs", "/nonexistent/x", false},
        {"d/beside", "../elsewhere", false},
        {"d/inner", "f.txt", true},
        {"d/here", "./sub/g.txt", true},
        {"d/sub/up", "../f.txt", true},
        {"d/sub/out", "../../x", false},
        {"d/sub/through", "g.txt/../../../x", false},
    };
    for (const auto& row : rows) fs::create_symlink(row.content, server->Root() + "/" + row.link);
    auto home = listedHome(*server);
    ASSERT_TRUE(home);
    auto folder = home->fileWithCSName("d");
    ASSERT_TRUE(folder);
    auto local = localFolderOf(*server);
    ASSERT_TRUE(local);

    app->answers = {1};   // Continue, past the links left out
    local->remoteFileDropped(folder, TYDropModeCopy);
    EXPECT_EQ(app->alerts.size(), 1u);
    const std::string message = app->alerts.empty() ? std::string() : app->alerts[0].message;
    const std::string into = server->Scratch() + "/local/";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.link);
        const std::string path = into + row.link;
        if (row.made) {
            std::error_code ec;
            EXPECT_EQ(fs::read_symlink(path, ec).string(), row.content) << ec.message();
        } else {
            EXPECT_FALSE(fs::symlink_status(path).type() != fs::file_type::not_found) << "made";
            EXPECT_NE(message.find(std::string("/") + row.link), std::string::npos) << message;
        }
    }
    EXPECT_EQ(slurp(into + "d/f.txt"), "in d");
    EXPECT_EQ(slurp(into + "d/sub/g.txt"), "in sub");
    EXPECT_TRUE(panel->rows.empty());
}

}   // namespace
}   // namespace ftpconntest

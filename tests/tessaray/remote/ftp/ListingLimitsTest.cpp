// Folder listings from a server that makes them as long as it likes: a line
// without end, lines without end, more entries than a folder may have. The
// folder loads run as the site's front-end starts them (inline: threads
// off) and end on the folder entry, where the user is told. Each case
// prints the most memory the test process took above its start.
#include "ConnectionTestSupport.h"

#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/Sleeper.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/ftp/TYFTPListing.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

namespace ftpconntest {
namespace {

class ListingLimitsTest : public FtpConnectionFixture {
protected:
    bool previousThreads = true;
    void SetUp() override {
        FtpConnectionFixture::SetUp();
        previousThreads = TYThreadArgument::usesThreads();
        TYThreadArgument::usesThreads(false);
    }
    void TearDown() override {
        ftpListingLimits() = TYFTPListingLimits{};
        TYThreadArgument::usesThreads(previousThreads);
        FtpConnectionFixture::TearDown();
    }
    // The folder /pub of a site opened on the server, not loaded yet.
    Ref<TYFileRep> openPub(FtpTestServer& server) {
        ::mkdir((server.Root() + "/pub").c_str(), 0755);
        auto site = openSite(server);
        auto pub = site->directoryForPath("/pub");
        EXPECT_TRUE(pub);
        return pub;
    }
    // Loads the folder while watching the memory the process takes; a
    // load that takes more than 512 MiB stops the server.
    std::uint64_t load(const Ref<TYFileRep>& folder, FtpTestServer& server, const char* what) {
        const std::uint64_t start = processStatusBytes("VmRSS");
        RunawayGuard guard(
            [start] {
                const std::uint64_t now = processStatusBytes("VmRSS");
                return now > start ? now - start : 0;
            },
            std::uint64_t{512} << 20, server);
        folder->repStatus(TYRepStatus::NotLoaded);
        folder->validateRep();
        guard.stop();
        std::printf("[ %s ] most memory taken: %.1f MiB\n", what, static_cast<double>(guard.peak()) / (1 << 20));
        EXPECT_FALSE(guard.tripped()) << "the load took more than 512 MiB";
        return guard.peak();
    }
    std::string alertText() const {
        std::string text;
        for (const auto& alert : app->alerts) text += alert.message + "\n";
        return text;
    }
};

// A listing beyond the limits fails at once, without reloads, and the user
// reads which folder and why.
TEST_F(ListingLimitsTest, ListingsBeyondTheLimitsFailNamingTheFolder) {
    REQUIRE_SCRIPTED();
    struct Case {
        const char* what;
        const char* script;
        std::size_t bytes;   // the most bytes a listing may have
        const char* says;
    } cases[] = {
        {"a line without end", R"("list_endless_line": true)", kFTPMaxListingBytes,
         "The listing of /pub has a line longer than 65536 bytes; it was not read"},
        {"lines without end", R"("list_entries": -1)", 1 << 20,
         "The listing of /pub is larger than 1048576 bytes; it was not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ftpListingLimits().bytes = c.bytes;
        auto server = brimfile::Scripted(c.script);
        ASSERT_TRUE(server);
        auto pub = openPub(*server);
        ASSERT_TRUE(pub);
        app->alerts.clear();
        app->answers = {1};
        load(pub, *server, c.what);
        EXPECT_NE(alertText().find(c.says), std::string::npos) << alertText();
        EXPECT_EQ(pub->childCount(), 0u);
        EXPECT_NE(pub->repStatus(), TYRepStatus::Valid);
        EXPECT_TRUE(panel->rows.empty()) << "the load's row ended";
        int lists = 0;
        for (const auto& line : server->ReceivedCommands()) lists += line.rfind("LIST", 0) == 0;
        EXPECT_EQ(lists, 1);
    }
}

// A folder gets no more entries than it may have: the first ones of its
// listing, and the user is told what was left out. The connection stays in
// step: the folder loads again.
TEST_F(ListingLimitsTest, AFolderKeepsItsFirstEntriesAndTheUserIsTold) {
    REQUIRE_SCRIPTED();
    ftpListingLimits().entries = 1000;
    ftpListingLimits().lines = 2 * 1000 + 10;
    struct Case {
        const char* what;
        int listed;   // -1: without end
        bool told;
    } cases[] = {
        {"as many as a folder may have", 1000, false},
        {"one more", 1001, true},
        {"more lines than are read", 5000, true},
        {"lines without end", -1, true},
    };
    const std::string told = "/pub has more than 1000 entries: only the first 1000 of its listing are shown";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = brimfile::Scripted(R"("list_entries": )" + std::to_string(c.listed));
        ASSERT_TRUE(server);
        auto pub = openPub(*server);
        ASSERT_TRUE(pub);
        // The home folder first, as the site's window loads it: a folder's
        // load also loads its parent when that is not loaded yet.
        auto home = pub->fsRep()->directoryForPath("/");
        ASSERT_TRUE(home);
        app->answers.assign(c.told ? 1 : 0, 1);
        load(home, *server, c.what);
        EXPECT_EQ(home->repStatus(), TYRepStatus::Valid);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first load" : "loaded again");
            app->alerts.clear();
            app->answers.assign(c.told ? 1 : 0, 1);
            load(pub, *server, c.what);
            EXPECT_EQ(pub->repStatus(), TYRepStatus::Valid);
            ASSERT_EQ(pub->childCount(), 1000u);
            EXPECT_TRUE(pub->fileWithCSName("f0000001"));
            EXPECT_TRUE(pub->fileWithCSName("f0001000"));
            EXPECT_EQ(alertText().find(told) != std::string::npos, c.told) << alertText();
            EXPECT_TRUE(panel->rows.empty()) << "the load's row ended";
        }
        // A worker that reloads the folder on the spot (a transfer's pass)
        // shows nothing itself: its error text says it.
        app->alerts.clear();
        app->answers.clear();
        auto op = operation(std::dynamic_pointer_cast<TYFTPFileSystemRep>(pub->fsRep()));
        EXPECT_EQ(op->synchronousValidate(pub), TYRetCode::Done);
        EXPECT_EQ(pub->childCount(), 1000u);
        EXPECT_EQ(op->errorString().find(told) != std::string::npos, c.told) << op->errorString();
        EXPECT_TRUE(app->alerts.empty());
        // The home's listing has no /pub: the folder is no longer in the
        // site's tree, whose unload would let its entries go.
        pub->unload();
    }
}

// A listing that the server cuts off, dying in the middle of it, is asked
// for a few times more; then the user reads which folder was cut off, and
// the folder keeps the entries it had, marked as not loaded whole: it is
// never shown empty. Once the server lists it whole again, it is valid.
TEST_F(ListingLimitsTest, AListingCutOffKeepsTheFolderAndTheUserIsTold) {
    REQUIRE_SCRIPTED();
    // The pauses between the tries pass at once.
    platform::RecordingSleeper sleeper;
    platform::ScopedSleeper scopedSleeper{sleeper};
    std::string lines;
    std::size_t listingBytes = 0;
    for (int i = 1; i <= 200; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "-rw-r--r--   1 owner    group          10 Jan 01  2020 f%04d", i);
        lines += std::string(lines.empty() ? "" : ",") + "\"" + line + "\"";
        listingBytes += std::strlen(line) + 2;
    }
    std::string error;
    auto server =
        FtpTestServer::StartScripted(R"("lines": [)" + lines + R"(], "list_cut": )" +
                                         std::to_string(listingBytes * 4 / 10) + R"(, "list_cut_when": "cut-listings")",
                                     &error, "fault_ftpd.py");
    ASSERT_TRUE(server) << error;
    auto site = ftpSite(*server);
    site->isPassive(1);
    ASSERT_EQ(site->loadHomeDirectory(&error), TYRetCode::Done) << error;
    auto home = site->directoryForPath("/");
    ASSERT_TRUE(home);
    const auto lists = [&] {
        int count = 0;
        for (const auto& line : server->ReceivedCommands()) count += line.rfind("LIST", 0) == 0;
        return count;
    };
    app->answers.clear();
    load(home, *server, "a whole listing");
    ASSERT_EQ(home->repStatus(), TYRepStatus::Valid);
    ASSERT_EQ(home->childCount(), 200u);

    const std::string flag = server->Root() + "/cut-listings";
    std::ofstream(flag).put('x');
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "loaded again" : "reloaded once more");
        app->alerts.clear();
        app->answers = {1};
        const int before = lists();
        load(home, *server, "a listing cut off");
        EXPECT_NE(alertText().find("The listing of / was cut off (the connection closed)"), std::string::npos)
            << alertText();
        EXPECT_NE(alertText().find("Tried 3 times"), std::string::npos) << alertText();
        EXPECT_EQ(lists() - before, 3) << "the tries are bounded";
        EXPECT_EQ(home->childCount(), 200u) << "the folder keeps what it had";
        EXPECT_TRUE(home->fileWithCSName("f0200"));
        EXPECT_EQ(home->repStatus(), TYRepStatus::LoadedWithError);
        EXPECT_TRUE(panel->rows.empty()) << "the load's row ended";
    }

    std::remove(flag.c_str());
    app->alerts.clear();
    app->answers.clear();
    load(home, *server, "whole again");
    EXPECT_EQ(home->repStatus(), TYRepStatus::Valid);
    EXPECT_EQ(home->childCount(), 200u);
    EXPECT_EQ(alertText(), "");
}

}   // namespace
}   // namespace ftpconntest

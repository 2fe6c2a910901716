// Opening a control connection and logging in, against the scripted
// server: the USER / PASS / ACCT dialogue as the replies ask, refusals,
// the 4xx greeting tried again, the traces, and what reaches the server.
#include "ConnectionTestSupport.h"

#include "platform/core/Sleeper.h"

#include <fstream>
#include <sys/stat.h>

namespace ftpconntest {
namespace {

// Each test starts a server scripted by a fragment of keys, points a site at it and lets connect()
// run the whole log-in. What comes back is a handle or null, an error text and a result code: 1
// for a usable connection, 2 for one lost right after the log-in, 5 for a refused log-in, 6 when
// no good greeting came. The later tests go on to send commands through an operation, which
// borrows its connection from the site and gives it back.
class LoginTest : public FtpConnectionFixture {
protected:
    void SetUp() override {
        FtpConnectionFixture::SetUp();
        if (::testing::Test::IsSkipped() || HasFatalFailure()) return;
        REQUIRE_SCRIPTED();
    }
    // A failed start is only recorded here, because the fatal ASSERT macros need a function that
    // returns void. The caller must therefore check the pointer before using it.
    std::unique_ptr<FtpTestServer> scripted(const std::string& keys = "") {
        std::string error;
        auto server = FtpTestServer::StartScripted(keys, &error);
        EXPECT_TRUE(server) << error;
        return server;
    }
};

TEST_F(LoginTest, DialoguesAsTheRepliesAsk) {
    struct Case {
        const char* what;
        std::string keys;
        std::string account;
        int result;
        // Compared as a whole, so a missing, extra or reordered command fails the case.
        std::vector<std::string> commands;
        // Empty means that the error text must be empty too, not that it goes unchecked.
        std::string errorPart;
    };
    // The log-in ends with a NOOP, and only its good reply yields a handle. In the last case USER
    // and PASS succeed but NOOP gets 421 and the connection closes, so the result is 2 with no
    // error text. A refusal at USER or ACCT gives 5, and the dialogue stops there without a NOOP.
    const std::vector<Case> cases = {
        {"USER and PASS", "", "", 1, {"USER test", "PASS secret", "NOOP"}, ""},
        {"230 at USER sends no PASS", R"("replies": {"USER": "230 Come in."})", "", 1, {"USER test", "NOOP"}, ""},
        {"331, 332, 230",
         R"("account": "acct-7")",
         "acct-7",
         1,
         {"USER test", "PASS secret", "ACCT acct-7", "NOOP"},
         ""},
        {"ACCT refused",
         R"("account": "acct-7")",
         "wrong",
         5,
         {"USER test", "PASS secret", "ACCT wrong"},
         "530 Wrong account."},
        {"USER refused", R"("replies": {"USER": "530 Not here."})", "", 5, {"USER test"}, "530 Not here."},
        {"lost right after the log-in",
         R"("replies": {"NOOP": "421 Bye."}, "close_after": ["NOOP"])",
         "",
         2,
         {"USER test", "PASS secret", "NOOP"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = scripted(c.keys);
        ASSERT_TRUE(server);
        auto site = ftpSite(*server);
        site->ftpAccountName(c.account);
        std::string error;
        int result = 0;
        auto handle = connect(site, &error, &result);
        EXPECT_EQ(result, c.result) << error;
        EXPECT_EQ(handle != nullptr, c.result == 1);
        if (c.errorPart.empty()) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
        if (handle) handle->closeFile();
        // Stopped before the commands are read, so the list can no longer grow while it is
        // compared.
        server->Stop();
        EXPECT_EQ(server->ReceivedCommands(), c.commands);
    }
}

TEST_F(LoginTest, TracesNeverShowThePasswordOrTheAccount) {
    auto server = scripted(R"("account": "acct-7")");
    ASSERT_TRUE(server);
    auto site = ftpSite(*server);
    site->ftpAccountName("acct-7");
    // Must exist before connect(), or the log-in's lines would be missed.
    TraceCapture trace;
    std::string error;
    auto handle = connect(site, &error);
    ASSERT_TRUE(handle) << error;
    const std::string text = trace.text();
    EXPECT_NE(text.find("COMMAND[" + std::to_string(handle->fileno()) + "]:|USER test"), std::string::npos) << text;
    EXPECT_NE(text.find("|PASS <skipped>|"), std::string::npos) << text;
    EXPECT_NE(text.find("|ACCT <skipped>|"), std::string::npos) << text;
    EXPECT_NE(text.find("GETREPLY["), std::string::npos) << text;
    // The whole text is searched, so a secret in any traced line fails the test, not just one in
    // the PASS or ACCT line.
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("acct-7"), std::string::npos) << text;
}

TEST_F(LoginTest, A4xxGreetingIsTriedFourTimes) {
    auto server = scripted(R"("banner": "421 Too many users, try later.")");
    ASSERT_TRUE(server);
    auto site = ftpSite(*server);
    platform::RecordingSleeper sleeper;
    platform::ScopedSleeper scoped(sleeper);
    std::string error;
    int result = 0;
    EXPECT_EQ(connect(site, &error, &result), nullptr);
    EXPECT_EQ(result, 6);
    // Three pauses of 2 seconds lie between four tries; none follows the last. The recorder only
    // notes them, so the test doesn't wait 6 seconds.
    EXPECT_EQ(sleeper.pauses(), (std::vector<double>{2, 2, 2}));
    EXPECT_NE(error.find("421 Too many users"), std::string::npos) << error;
    // A 5xx greeting is not tried again.
    auto refusing = scripted(R"("banner": "530 Go away.")");
    ASSERT_TRUE(refusing);
    auto other = ftpSite(*refusing);
    // A recorder of its own, since the first one already holds three pauses.
    platform::RecordingSleeper none;
    platform::ScopedSleeper scopedNone(none);
    EXPECT_EQ(connect(other, &error, &result), nullptr);
    EXPECT_EQ(result, 6);
    EXPECT_TRUE(none.pauses().empty());
}

TEST_F(LoginTest, TheGreetingNamesTheVendor) {
    for (const auto& [banner, vendor] : std::vector<std::pair<std::string, std::string>>{
             {"220 host FTP server (Version wu-2.6.2(1)) ready.", "wu-ftpd"},
             {"220 NetPresenz v4.1 ready", "NetPresenz"},
             {"220 WebTen FTP ready", "WebTen"},
             {"220 plain server", ""}}) {
        // The banner is pasted into a quoted string, so it must not contain a quote itself.
        auto server = scripted(R"("banner": ")" + banner + "\"");
        ASSERT_TRUE(server);
        auto site = ftpSite(*server);
        std::string error;
        auto handle = connect(site, &error);
        ASSERT_TRUE(handle) << error;
        EXPECT_EQ(site->serverVendorName(), vendor) << banner;
        handle->closeFile();
    }
}

TEST_F(LoginTest, ConnectFailuresAreWorded) {
    std::string error;
    int result = 0;
    // Nothing listens on the free port. The result is 6, as for a bad greeting, so only the error
    // text tells the two apart.
    auto site = ftpSite(testsupport::FreePort(), "u", "p");
    EXPECT_EQ(connect(site, &error, &result), nullptr);
    EXPECT_EQ(result, 6);
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

TEST_F(LoginTest, LineBreaksInArgumentsNeverReachTheServer) {
    auto server = scripted();
    ASSERT_TRUE(server);
    { std::ofstream(server->Root() + "/y") << "keep me"; }
    auto site = ftpSite(*server);
    auto op = operation(site);
    // The connection is made first, so the refusals below come from the arguments and not from a
    // missing connection.
    ASSERT_TRUE(op->ftpTargetHandle());
    EXPECT_EQ(op->command("DELE x\r\nDELE y"), TYFTPFileSystemRep::kRefusedClass);
    EXPECT_EQ(op->command("RNFR x\nDELE y"), TYFTPFileSystemRep::kRefusedClass);
    // The length 8 keeps the NUL and the z. Without it the string would end at the NUL and become
    // a valid DELE y.
    EXPECT_EQ(op->command(std::string("DELE y\0z", 8)), TYFTPFileSystemRep::kRefusedClass);
    // A reply of class 2 shows that the refused commands left the connection in step.
    EXPECT_EQ(op->command("NOOP"), 2);
    op->releaseHandle();
    site->unload();
    server->Stop();
    struct stat st;
    EXPECT_EQ(::stat((server->Root() + "/y").c_str(), &st), 0);
    // Not even the harmless first half, DELE x, may have been sent.
    for (const std::string& line : server->ReceivedCommands()) EXPECT_EQ(line.find("DELE"), std::string::npos) << line;
}

TEST_F(LoginTest, PoolHealthTestAndClosingTheSite) {
    // With "once", only the first NOOP gets the 421, so the second connect() on the same site
    // succeeds.
    auto server = scripted(R"("replies": {"NOOP": "421 Closing."}, "close_after": ["NOOP"], "once": ["NOOP"])");
    ASSERT_TRUE(server);
    auto site = ftpSite(*server);
    std::string error;
    int result = 0;
    // The log-in's own NOOP is the scripted 421: lost right after log-in.
    EXPECT_EQ(connect(site, &error, &result), nullptr);
    EXPECT_EQ(result, 2);
    auto handle = connect(site, &error, &result);
    ASSERT_TRUE(handle) << error;
    EXPECT_EQ(site->testHandle(handle), 1);
    handle->closeFile();
    EXPECT_EQ(site->testHandle(handle), 2);

    // The pool makes logged-in connections; closing the site shuts them.
    auto op = operation(site);
    // Kept beyond releaseHandle(), so that the test can see the site's closing shut this very
    // connection.
    auto pooled = op->ftpTargetHandle();
    ASSERT_TRUE(pooled);
    EXPECT_EQ(op->command("PWD"), 2);
    op->releaseHandle();
    site->closeConnection();
    EXPECT_EQ(site->hasTerminated(), 1);
    EXPECT_FALSE(pooled->isValidHandle());
    EXPECT_EQ(site->command("NOOP", pooled), 1);   // nothing is sent once the site is closing
    // The closed handle above gave 2, but on a closing site the answer is 1, even though this
    // handle is no longer valid.
    EXPECT_EQ(site->testHandle(pooled), 1);
}

}   // namespace
}   // namespace ftpconntest

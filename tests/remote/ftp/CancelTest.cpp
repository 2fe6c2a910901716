// No time-outs anywhere: a cancel or a closing site shuts the sockets down,
// which ends a blocked reply read or accept at once.
#include "ConnectionTestSupport.h"

namespace ftpconntest {
namespace {

class CancelTest : public FtpConnectionFixture {
protected:
    // Waits until the scripted server has logged the command.
    static bool received(const FtpTestServer& server, const std::string& command) {
        return testsupport::waitUntil(
            [&] {
                const auto lines = server.ReceivedCommands();
                return std::find(lines.begin(), lines.end(), command) != lines.end();
            },
            "the server to receive " + command);
    }
};

TEST_F(CancelTest, CancelOrClosingSiteEndsABlockedReply) {
    REQUIRE_SCRIPTED();
    for (bool closeSite : {false, true}) {
        SCOPED_TRACE(closeSite ? "the site closes" : "the operation is cancelled");
        // PWD is never answered.
        auto server = brimfile::Scripted(R"("replies": {"PWD": null})");
        ASSERT_TRUE(server);
        auto site = ftpSite(*server);
        auto op = operation(site);
        ASSERT_TRUE(op->ftpTargetHandle());
        std::atomic<int> result{-100};
        std::thread worker([&] { result = op->command("PWD"); });
        ASSERT_TRUE(received(*server, "PWD"));
        if (closeSite)
            site->closeConnection();
        else
            op->deallocateHandle();
        worker.join();
        EXPECT_EQ(result.load(), 2);
        op->releaseHandle();
    }
}

TEST_F(CancelTest, CancelEndsABlockedAccept) {
    auto site = ftpSite(1, "u", "p");
    RawPeer peer("200 PORT command successful.\r\n");
    auto handle = rawHandle(site, peer);
    auto op = platform::make<TYFTPOperation>();
    op->connectionObject(site);
    operations.push_back(op);
    ASSERT_EQ(op->initConn(handle), 1);
    TYSocketStreamPtr stream = std::make_unique<TYSocketStream>();
    std::thread worker([&] { stream = op->dataConn("r"); });
    op->deallocateHandle();
    worker.join();
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(op->ftp_fd(), -1);
    handle->closeFile();
}

} // namespace
} // namespace ftpconntest

// Connections through real SOCKS proxies on loopback: danted for SOCKS 4
// CONNECT (granted, and refused with 91 by a "socks block" rule), our
// fixture for the 4a host name and the refusals 92 and 93.
#include "RemoteSiteTestSupport.h"
#include "support/SocksTestServer.h"
#include "support/WaitUntil.h"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace remotetest;
using testsupport::LoopbackListener;
using testsupport::SocksTestServer;

// Reads the destination's greeting through the connection.
std::string greeting(int fd) {
    std::string text;
    char buffer[64];
    // Reading goes on until the peer closes or recv fails; both give n <= 0 and end the loop with
    // whatever has arrived. A peer that kept the connection open without sending would hold this
    // call, so it suits listeners that greet and then close.
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

class RemoteSiteSocks : public RemoteSiteFixture {};

TEST_F(RemoteSiteSocks, DantedGrantsAndRefusesConnect) {
    REQUIRE_REAL_PEER(SocksTestServer::DanteAvailable(), SocksTestServer::kDanteMissing);
    LoopbackListener open("127.0.0.1", 0, "open\n");
    LoopbackListener blocked("127.0.0.1", 0, "blocked\n");
    ASSERT_TRUE(open.ok() && blocked.ok());
    std::string error;
    // The blocked listener has to exist first, since its port is handed to danted when the proxy
    // starts.
    auto proxy = SocksTestServer::StartDante(&error, {blocked.Port()});
    ASSERT_TRUE(proxy) << error;
    useSocks(proxy->Port(), "tester", 1);

    auto site = newSite("127.0.0.1", static_cast<std::uint16_t>(open.Port()));
    ASSERT_EQ(site->setAddressInfo(), std::nullopt);
    EXPECT_EQ(site->usesSocks(), 1);
    TYSiteConnection c = site->connectToSite(site.get());
    ASSERT_TRUE(c.ok()) << c.step << " " << c.socksStatus << " " << platform::errorText(c.errorNumber);
    EXPECT_EQ(c.socksStatus, SocksGranted);
    EXPECT_EQ(site->currentDescriptor(), c.fd) << "registered while the caller sets the connection up";
    EXPECT_EQ(greeting(c.fd), "open\n");
    // The registration is withdrawn before the close. Otherwise a cancel could shut down a number
    // that the system has already given to another socket.
    site->registerDescriptor(-1);
    ::close(c.fd);

    auto refused = newSite("127.0.0.1", static_cast<std::uint16_t>(blocked.Port()));
    ASSERT_EQ(refused->setAddressInfo(), std::nullopt);
    // A refusal hands back no descriptor and leaves none registered, so there is nothing to close.
    // The accept count of 0 shows that the connection ended at the proxy and did not reach the
    // destination.
    c = refused->connectToSite(refused.get());
    EXPECT_EQ(c.step, TYSiteConnection::Refused);
    EXPECT_EQ(c.socksStatus, SocksRejected);
    EXPECT_EQ(c.fd, -1);
    EXPECT_EQ(refused->currentDescriptor(), -1);
    EXPECT_EQ(blocked.Accepted(), 0);
}

TEST_F(RemoteSiteSocks, FixtureResolvesA4aNameAndRefusesByUserId) {
    REQUIRE_REAL_PEER(SocksTestServer::FixtureAvailable(), SocksTestServer::kFixtureMissing);
    LoopbackListener server("127.0.0.1", 0, "far\n");
    ASSERT_TRUE(server.ok());
    SocksTestServer::FixtureOptions options;
    // This test gives the name to the fixture and not to the hosts table, so the connection
    // depends on the proxy resolving it.
    options.names["far.example"] = "127.0.0.1";
    options.replies["noident"] = SocksNoIdentd;
    options.replies["otheruser"] = SocksIdentMismatch;
    std::string error;
    auto proxy = SocksTestServer::StartFixture(options, &error);
    ASSERT_TRUE(proxy) << error;

    // Mode 2: the proxy resolves the name; 0.0.0.1 and the name go with the request.
    useSocks(proxy->Port(), "tester", 2);
    auto site = newSite("far.example", static_cast<std::uint16_t>(server.Port()));
    ASSERT_EQ(site->setAddressInfo(), std::nullopt);
    TYSiteConnection c = site->connectToSite(site.get());
    ASSERT_TRUE(c.ok()) << c.step << " " << c.socksStatus;
    EXPECT_EQ(greeting(c.fd), "far\n");
    site->registerDescriptor(-1);
    ::close(c.fd);
    EXPECT_TRUE(lookups.empty() || std::find(lookups.begin(), lookups.end(), "far.example") == lookups.end())
        << "the name is not looked up here";

    // The table that told the fixture which user id to refuse also gives the expected status. Its
    // order matters: the request list below expects noident before otheruser.
    for (const auto& [user, code] : options.replies) {
        set("TYSocksUserId", user.c_str());
        // Each user id needs a new site, because setAddressInfo writes the id into the prepared
        // request.
        auto refused = newSite("far.example", static_cast<std::uint16_t>(server.Port()));
        ASSERT_EQ(refused->setAddressInfo(), std::nullopt);
        c = refused->connectToSite(refused.get());
        EXPECT_EQ(c.step, TYSiteConnection::Refused) << user;
        EXPECT_EQ(c.socksStatus, code) << user;
    }
    const std::string port = std::to_string(server.Port());
    // Refused requests are recorded as well, so three lines are expected although one connection
    // is granted. Command 1 is CONNECT.
    EXPECT_EQ(proxy->Requests(), (std::vector<std::string>{
                                     "user=tester host=far.example port=" + port + " command=1",
                                     "user=noident host=far.example port=" + port + " command=1",
                                     "user=otheruser host=far.example port=" + port + " command=1",
                                 }));
    // Only the granted request of the first site gets as far as the destination.
    EXPECT_EQ(server.Accepted(), 1);
}

TEST_F(RemoteSiteSocks, WorkersConnectingAtOnceEachSendTheirOwnRequest) {
    REQUIRE_REAL_PEER(SocksTestServer::FixtureAvailable(), SocksTestServer::kFixtureMissing);
    LoopbackListener server("127.0.0.1", 0, "far\n");
    ASSERT_TRUE(server.ok());
    SocksTestServer::FixtureOptions options;
    options.names["far.example"] = "127.0.0.1";
    std::string error;
    auto proxy = SocksTestServer::StartFixture(options, &error);
    ASSERT_TRUE(proxy) << error;
    useSocks(proxy->Port(), "tester", 2);
    auto site = newSite("far.example", static_cast<std::uint16_t>(server.Port()));
    ASSERT_EQ(site->setAddressInfo(), std::nullopt);

    constexpr int kWorkers = 6;
    // The vector has its full size before the threads start. Each worker then writes its own
    // element, and no lock is needed.
    std::vector<std::string> greetings(kWorkers);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&, i] {
            // All workers share one site. Passing null gives the call no object to register the
            // descriptor on, so they do not overwrite one another's registration and need not
            // withdraw it before closing.
            const TYSiteConnection c = site->connectToSite(nullptr);
            // A failed worker leaves its slot empty, which the comparison after the join reports;
            // the assertions stay on the main thread.
            if (!c.ok()) return;
            greetings[i] = greeting(c.fd);
            ::close(c.fd);
        });
    // The joins must come before the greetings are read, as they are what makes the workers'
    // writes visible here.
    for (auto& worker : workers) worker.join();
    for (const auto& text : greetings) EXPECT_EQ(text, "far\n");
    const auto requests = proxy->Requests();
    EXPECT_EQ(requests.size(), static_cast<std::size_t>(kWorkers));
    for (const auto& line : requests)
        EXPECT_EQ(line, "user=tester host=far.example port=" + std::to_string(server.Port()) + " command=1");
    // The prepared request is left as it was.
    EXPECT_EQ(site->socksBufferLength(), 15);
}

}   // namespace

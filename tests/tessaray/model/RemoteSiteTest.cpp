// The remote site base: resolution and connection order, the proxy
// decision, the prepared SOCKS request, the pool's limits and lending, the
// cancel of a connection being opened and the retry on the next address.
#include "RemoteSiteTestSupport.h"
#include "support/SocksTestServer.h"
#include "support/WaitUntil.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace remotetest;
using testsupport::LoopbackListener;
using Ret = codes::TYRetCode;
using Op = codes::TYOpCode;

// A missing list and an empty one both come out as an empty vector; a test that must tell them
// apart has to look at the optional itself.
std::vector<std::string> dotted(const std::optional<TYNetworkAddressList>& list) {
    std::vector<std::string> texts;
    if (list)
        for (const auto& entry : *list) texts.push_back(dottedText(entry->netAddress()));
    return texts;
}

class RemoteSite : public RemoteSiteFixture {};

TEST_F(RemoteSite, DottedQuadsAndMasks) {
    const struct {
        const char* text;
        int quad;
        int twoParts;
    } quads[] = {
        {"192.168.1.20", 1, 1}, {" 10.0.0.1 ", 1, 1}, {"0.0.0.0", 1, 1},  {"1.2.3.256", 0, 1},
        {"256.1.1.1", 0, 1},    {"1.2.3", 0, 1},      {"1.2.3.4x", 0, 1}, {"1.2", 0, 1},
        {"example.org", 0, 1},  {"localhost", 0, 0},  {"", 0, 0},
    };
    // The second result is weaker than the first: it is 1 for "1.2" and "example.org", which hold
    // a dot, and 0 for "localhost" and the empty text. Blanks around a quad are accepted, while a
    // part of 256 or a trailing letter is not.
    for (const auto& c : quads) {
        // Starting from -1, a value that neither outcome uses, shows that the method sets the
        // second result even when it returns 0.
        int two = -1;
        EXPECT_EQ(TYRemoteFileSystemRep::isDottedQuad(c.text, &two), c.quad) << c.text;
        EXPECT_EQ(two, c.twoParts) << c.text;
    }
    const struct {
        const char* text;
        int mask;
    } masks[] = {{"10.5", 1},  {"192.168.1.20", 1}, {"10.5 trailing words", 1}, {"", 0},
                 {" 10.5", 0}, {"10.a", 0},         {"host.example", 0}};
    // A mask is judged by its leading text: "10.5 trailing words" passes, but a blank in front
    // does not, unlike in isDottedQuad.
    for (const auto& c : masks) EXPECT_EQ(TYRemoteFileSystemRep::isIPMask(c.text), c.mask) << c.text;
}

TEST_F(RemoteSite, HostNameWithPortSplitsOnlyWithoutASitePort) {
    auto site = newSite("ftp.example.org:2121");
    // isIPAddress also splits the text at the colon, so it has to run before the name and the port
    // are read.
    EXPECT_EQ(site->isIPAddress(), 0);
    EXPECT_EQ(site->remoteHostName(), "ftp.example.org");
    EXPECT_EQ(site->remoteHostPort(), 2121);

    auto quad = newSite("192.0.2.7:99");
    EXPECT_EQ(quad->isIPAddress(), 1);
    EXPECT_EQ(quad->remoteHostPort(), 99);

    auto noNumber = newSite("host.example:ftp");
    // Called for the split alone. The name is cut at the colon even though "ftp" is no number, and
    // the port then reads 0.
    noNumber->isIPAddress();
    EXPECT_EQ(noNumber->remoteHostName(), "host.example");
    EXPECT_EQ(noNumber->remoteHostPort(), 0);
}

TEST_F(RemoteSite, HostNameWithPortConnectsToThatPort) {
    LoopbackListener server("127.0.0.1");
    ASSERT_TRUE(server.ok());
    hosts["127.0.0.1"] = {"127.0.0.1"};
    auto site = newSite("127.0.0.1:" + std::to_string(server.Port()));
    ASSERT_EQ(site->setAddressInfo(), std::nullopt);
    // The port written after the colon has to arrive in the address that is connected to.
    EXPECT_EQ(site->addressStruct().toAddress().port(), server.Port());
    const TYSiteConnection c = site->connectToSite(site.get());
    ASSERT_TRUE(c.ok()) << platform::errorText(c.errorNumber);
    ::close(c.fd);
    // The system can complete a connection before the listener's program accepts it, so the count
    // is waited for and not read at once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.Accepted() == 1; }, "the connection"));
}

// With TYUseHighTCPPort on, every connection of a site (the rexec and FTP
// control connections come this way) leaves from a port of 49152 to 65535.
TEST_F(RemoteSite, HighPortsWhenAsked) {
    LoopbackListener server("127.0.0.1");
    ASSERT_TRUE(server.ok());
    hosts["127.0.0.1"] = {"127.0.0.1"};
    auto site = newSite("127.0.0.1", static_cast<std::uint16_t>(server.Port()));
    ASSERT_EQ(site->setAddressInfo(), std::nullopt);
    set("TYUseHighTCPPort", true);
    // The system's own choice may fall in the range by chance; sixteen in a
    // row do not.
    for (int i = 0; i < 16; ++i) {
        const TYSiteConnection c = site->connectToSite(site.get());
        ASSERT_TRUE(c.ok()) << platform::errorText(c.errorNumber);
        sockaddr_in local{};
        socklen_t length = sizeof local;
        // getsockname gives the local end of the connection, whose port is the one under test. It
        // is in network byte order, hence the ntohs below.
        ASSERT_EQ(::getsockname(c.fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
        // Each round withdraws its descriptor before closing it, so the site does not hold a
        // number that the next connection may receive again.
        site->registerDescriptor(-1);
        ::close(c.fd);
        EXPECT_GE(ntohs(local.sin_port), 49152) << "connection " << i;
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.Accepted() == 16; }, "the connections"));
}

TEST_F(RemoteSite, NoSocksDomainsMatchWholeLabelsAndOctets) {
    const struct {
        const char* entry;
        const char* text;
        bool isIP;
        bool matches;
    } cases[] = {
        {"example.com", "example.com", false, true},
        {"example.com", "a.example.com", false, true},
        {"example.com", "badexample.com", false, false},
        {".example.com", "a.example.com", false, true},
        {"Example.COM", "a.example.com", false, true},
        {"example.com", "example.com.evil", false, false},
        {"10.5", "192.168.10.5", true, true},
        {"10.5", "192.168.110.5", true, false},
        {"192.168", "192.168.10.5", true, false},
        {"192.168.10.5", "192.168.10.5", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TYRemoteFileSystemRep::domainEntryMatches(c.entry, c.text, c.isIP), c.matches)
            << c.entry << " / " << c.text;

    // Through the setting: numeric entries judge addresses, the others names.
    auto site = newSite("far.example");
    set("TYNoSocksDomains", "(example.com, \"10.5\")");
    // The second argument tells whether the text is an address (1) or a name (0), and a result of
    // 0 means a direct connection.
    EXPECT_EQ(site->needProxyForAddress("192.168.10.5", 1), 0);
    EXPECT_EQ(site->needProxyForAddress("192.168.110.5", 1), 1);
    EXPECT_EQ(site->needProxyForAddress("www.example.com", 0), 0);
    EXPECT_EQ(site->needProxyForAddress("www.badexample.com", 0), 1);
    EXPECT_EQ(site->needProxyForAddress("10.5.example.org", 0), 1) << "a numeric entry does not judge a name";
    // A value that is not an array counts as empty.
    for (const char* text : {"example.com", "{ a = example.com; }", "(unclosed", ""}) {
        set("TYNoSocksDomains", text);
        EXPECT_EQ(site->needProxyForAddress("www.example.com", 0), 1) << text;
    }
}

TEST_F(RemoteSite, LocalNetworksFirstAndDirectWithSocks) {
    useSocks(1080);
    set("TYNoSocksOnLocalNetwork", true);
    // The local address stands second on purpose: it must move to the front while the other two
    // keep their order.
    hosts["multi.example"] = {"203.0.113.5", "192.168.10.7", "198.51.100.9"};
    auto site = newSite("multi.example");
    ASSERT_EQ(site->setAddressInfo(), std::nullopt);
    const auto list = site->networkAddresses();
    EXPECT_EQ(dotted(list), (std::vector<std::string>{"192.168.10.7", "203.0.113.5", "198.51.100.9"}));
    ASSERT_TRUE(list && list->size() == 3);
    EXPECT_EQ((*list)[0]->isLocal(), 1);
    EXPECT_EQ((*list)[0]->needProxy(), 0);
    EXPECT_EQ((*list)[1]->needProxy(), 1);
    // setAddressInfo picks the first entry and marks it as tried at once, before any connection is
    // made. A later retry therefore moves on to the second.
    EXPECT_EQ((*list)[0]->hasBeenTried(), 1);
    EXPECT_EQ((*list)[1]->hasBeenTried(), 0);
    // The first, local address is connected directly.
    EXPECT_EQ(site->usesSocks(), 0);
    EXPECT_EQ(site->addressStruct().address, ip("192.168.10.7"));
    EXPECT_EQ(site->addressStruct().toAddress().port(), 21);

    // Without the local-network setting every address goes through the proxy.
    set("TYNoSocksOnLocalNetwork", false);
    auto remote = newSite("multi.example");
    ASSERT_EQ(remote->setAddressInfo(), std::nullopt);
    EXPECT_EQ(remote->usesSocks(), 1);
    // Through the proxy the structure holds the peer that is really connected to, so the address
    // and the port both become the proxy's; the destination travels in the request.
    EXPECT_EQ(remote->addressStruct().address, ip("127.0.0.1")) << "the proxy's address";
    EXPECT_EQ(remote->addressStruct().toAddress().port(), 1080);
}

TEST_F(RemoteSite, ResolutionCasesWithAndWithoutSocks) {
    // Without SOCKS: a numeric target is not looked up; a name is, in mode 1.
    auto numeric = newSite("192.0.2.1");
    ASSERT_EQ(numeric->setAddressInfo(), std::nullopt);
    EXPECT_EQ(dotted(numeric->networkAddresses()), std::vector<std::string>{"192.0.2.1"});
    EXPECT_EQ((*numeric->networkAddresses())[0]->ipAddress(), "192.0.2.1");
    // This has to be checked before the next site, whose name is looked up and so recorded.
    EXPECT_TRUE(lookups.empty());
    auto unknown = newSite("nowhere.example");
    EXPECT_EQ(unknown->setAddressInfo(),
              std::optional<std::string>("The name nowhere.example does not resolve to an address."));

    // With SOCKS: a part of 256 is no dotted quad and is looked up as a name.
    useSocks(1080, "tester", 1);
    auto big = newSite("1.2.3.256");
    EXPECT_EQ(big->setAddressInfo(), std::optional<std::string>("The name 1.2.3.256 does not resolve to an address."));
    EXPECT_EQ(lookups.back(), "1.2.3.256");
    // Any mode other than 1 leaves an unknown name to the proxy.
    set("TYNameResolution", 0);
    auto left = newSite("unknown.example");
    ASSERT_EQ(left->setAddressInfo(), std::nullopt);
    // Here 1 means that the name is still unresolved and is left for the proxy, so a name that is
    // unknown here causes no error.
    EXPECT_EQ(left->needHostNameResolution(), 1);
    EXPECT_EQ(left->usesSocks(), 1);
    // localhost and the proxy itself go direct and are looked up here.
    hosts["localhost"] = {"127.0.0.1"};
    auto local = newSite("localhost");
    // Name resolution is still set to 0 at this point, yet localhost is resolved here, because a
    // direct connection has no proxy to do it.
    ASSERT_EQ(local->setAddressInfo(), std::nullopt);
    EXPECT_EQ(local->usesSocks(), 0);
    EXPECT_EQ((*local->networkAddresses())[0]->isLocal(), 1);
    // A host-name entry of TYNoSocksDomains sends the name direct, resolved here.
    set("TYNoSocksDomains", "(\"corp.example\")");
    hosts["files.corp.example"] = {"198.51.100.20"};
    auto corp = newSite("files.corp.example");
    ASSERT_EQ(corp->setAddressInfo(), std::nullopt);
    EXPECT_EQ(corp->usesSocks(), 0);
    // The exemption is decided from the name, before there is an address. Going direct then calls
    // for a lookup here in spite of the resolution setting, and nothing is left for a proxy to
    // resolve.
    EXPECT_EQ(corp->needHostNameResolution(), 0);
    EXPECT_EQ(corp->addressStruct().address, ip("198.51.100.20"));
    // The firewall toolkit makes its proxy the target.
    set("TYUseFirewallToolkit", true);
    set("TYFTPProxyServer", "gate.example");
    hosts["gate.example"] = {"127.0.0.1"};
    set("TYUseSocksProxy", false);
    // far.example has no entry in the hosts table, so success shows that gate.example was looked
    // up in its place.
    auto gated = newSite("far.example");
    ASSERT_EQ(gated->setAddressInfo(), std::nullopt);
    EXPECT_EQ(gated->connectionTarget(), "gate.example");
    EXPECT_EQ(dotted(gated->networkAddresses()), std::vector<std::string>{"127.0.0.1"});
}

TEST_F(RemoteSite, ModeTwoPreparesA4aRequest) {
    useSocks(1080, "me", 2);
    auto site = newSite("far.example");
    ASSERT_EQ(site->setAddressInfo(), std::nullopt);
    EXPECT_EQ(site->needHostNameResolution(), 1);
    EXPECT_EQ(site->usesSocks(), 1);
    EXPECT_EQ(site->addressStruct().address, ip("127.0.0.1"));
    EXPECT_EQ(site->addressStruct().toAddress().port(), 1080);
    // 8 fixed bytes, 2 for "me" and the closing NUL make 11. The host name is not counted, as it
    // is not part of the prepared buffer.
    EXPECT_EQ(site->socksBufferLength(), 11);
    const std::vector<std::uint8_t> prepared = {4, 1, 0, 21, 0, 0, 0, 1, 'm', 'e', 0};
    const auto login = site->socksLoginBuffer();
    const auto bind = site->socksBindBuffer();
    // The buffer may be longer than the request, so only the 11 bytes that the length covers are
    // compared.
    EXPECT_EQ(std::vector<std::uint8_t>(login.begin(), login.begin() + 11), prepared);
    std::vector<std::uint8_t> bindExpected = prepared;
    // The bind request differs from the connect request in the command byte alone, where 2 stands
    // for BIND.
    bindExpected[1] = 2;
    EXPECT_EQ(std::vector<std::uint8_t>(bind.begin(), bind.begin() + 11), bindExpected);
    std::string error;
    // The full request is built as a separate value: the 11 prepared bytes, 11 for "far.example"
    // and a NUL, 23 in all.
    const auto request = site->socksConnectRequest(&error);
    ASSERT_TRUE(request) << error;
    std::vector<std::uint8_t> expected = prepared;
    for (char c : std::string("far.example")) expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0);
    EXPECT_EQ(*request, expected);
    EXPECT_EQ(site->networkAddresses(), std::nullopt) << "the proxy resolves: no address list";
}

TEST_F(RemoteSite, IncompleteProxySettingsAndUnsafeRequestsAreRefused) {
    // The target itself resolves, so an error in the cases below comes from the proxy settings.
    hosts["far.example"] = {"198.51.100.1"};
    const struct {
        const char* proxy;
        const char* user;
        std::string error;
    } cases[] = {
        {"", "tester",
         "In order to use SOCKS you have to enter the address of the proxy on the Global "
         "Preferences panel"},
        {"127.0.0.1", "", "No SOCKS user identifier, cannot connect"},
        {"proxy.nowhere", "tester", "proxy.nowhere unreachable"},
    };
    for (const auto& c : cases) {
        // useSocks fills in a proxy address of its own, so the case's address must be set after
        // it.
        useSocks(1080, c.user);
        set("TYSocksProxyServer", c.proxy);
        auto site = newSite("far.example");
        EXPECT_EQ(site->setAddressInfo(), std::optional<std::string>(c.error)) << c.proxy << "/" << c.user;
    }
    useSocks(1080, "tester");
    set("TYSocksUserId", platform::Value(std::string("te\0ster", 7)));
    // The explicit length of 7 keeps the NUL inside the string. A NUL ends the user id in the
    // request, so the proxy would read "te" as the id and take the remaining bytes for something
    // else.
    EXPECT_TRUE(newSite("far.example")->setAddressInfo()) << "a user id holding NUL";
    set("TYSocksUserId", platform::Value(std::string(1100, 'u')));
    // 8 fixed bytes, 1100 for the id and a NUL make 1109, which does not fit into 1024.
    EXPECT_TRUE(newSite("far.example")->setAddressInfo()) << "a user id beyond the request's 1024 bytes";

    // A 4a host name too long for the request, or holding NUL: refused
    // before anything is sent.
    LoopbackListener proxy("127.0.0.1");
    ASSERT_TRUE(proxy.ok());
    useSocks(proxy.Port(), "tester", 2);
    // The second host is 11 characters long with its NUL; without the length the string would end
    // after "a".
    for (const std::string& host : {std::string(1100, 'h'), std::string("a\0b.example", 11)}) {
        auto site = newSite(host);
        // This still succeeds, because mode 2 leaves the name alone until the full request is
        // built. The refusal comes from socksConnectRequest, and connectToSite reports it as
        // BadRequest.
        ASSERT_EQ(site->setAddressInfo(), std::nullopt);
        std::string error;
        EXPECT_FALSE(site->socksConnectRequest(&error));
        EXPECT_FALSE(error.empty());
        const TYSiteConnection c = site->connectToSite(site.get());
        EXPECT_EQ(c.step, TYSiteConnection::BadRequest);
        EXPECT_FALSE(c.errorText.empty());
        EXPECT_EQ(c.fd, -1);
    }
    EXPECT_EQ(proxy.Accepted(), 0);
}

TEST_F(RemoteSite, PoolLimitsAndSiteDocument) {
    auto site = newSite("far.example");
    EXPECT_EQ(site->maxConnections(), 2) << "from TYMaxConnections";
    EXPECT_EQ(site->maxPersistentConnections(), 2);
    EXPECT_EQ(site->persistentConnTimeout(), 0);
    // The site is the delegate of its own pool. The cast gives the protocol part of the site,
    // which is the type that the delegate pointer has.
    EXPECT_EQ(site->fileHandles()->delegate().get(), static_cast<TYRevolvingObjectOwnerProtocol*>(site.get()));
    // A limit of zero or below is ignored, and the earlier value of 2 stays in force.
    site->maxConnections(0);
    site->maxPersistentConnections(-3);
    EXPECT_EQ(site->maxConnections(), 2);
    EXPECT_EQ(site->maxPersistentConnections(), 2);

    // The site document keeps the numbers as strings. They are read into the limits here, and
    // stateDict has to give them back as strings.
    site->loadDictValues({{"TYMaxConnections", std::string("5")},
                          {"TYMaxPersistentConnections", std::string("3")},
                          {"TYPersistentConnTimeout", std::string("0")}});
    EXPECT_EQ(site->maxConnections(), 5);
    EXPECT_EQ(site->maxPersistentConnections(), 3);
    const auto state = site->stateDict();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->at("TYMaxConnections").stringValue(), "5");
    EXPECT_EQ(state->at("TYMaxPersistentConnections").stringValue(), "3");
    EXPECT_EQ(state->at("TYPersistentConnTimeout").stringValue(), "0");

    // The call ends with Failed and must get by without arguments or a place for the result.
    EXPECT_EQ(site->executeThreadCommand("", Op::ListFolder, nullptr, nullptr), Ret::Failed);
}

TEST_F(RemoteSite, LendsPooledConnectionsUntilTheSiteCloses) {
    LoopbackListener server("127.0.0.1");
    ASSERT_TRUE(server.ok());
    auto site = newSite("127.0.0.1", static_cast<std::uint16_t>(server.Port()));
    ASSERT_EQ(site->setAddressInfo(), std::nullopt);
    auto owner = platform::make<platform::Object>();
    std::string error;
    auto handle = site->getFileHandle(&error, owner);
    ASSERT_TRUE(handle) << error;
    // The borrower becomes the delegate of the connection for the length of the loan.
    EXPECT_EQ(handle->delegate(), owner);
    EXPECT_EQ(site->acceptObject(handle), 1);
    // The connection has to be released before the second request. While it is on loan the pool
    // could not lend it again, and with room for more than one connection it might open another.
    handle->releaseHandle();
    EXPECT_EQ(site->getFileHandle(&error, owner), handle) << "the free connection is lent again";
    handle->releaseHandle();

    // Unloading shuts every pooled connection down.
    site->unload();
    // The reference held by the test keeps the object alive, so it can still be asked after the
    // pool has shut it down. The site then no longer accepts it.
    EXPECT_EQ(handle->isValidObject(), 0);
    EXPECT_EQ(site->acceptObject(handle), 0);
    site->hasTerminated(1);
    // Once the site has terminated, a request yields null and opens no new connection.
    EXPECT_EQ(site->getFileHandle(&error, owner), nullptr);
    // Both loans ran over the same connection, so the server has seen just one.
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.Accepted() == 1; }, "the one connection"));
}

TEST_F(RemoteSite, CancelShutsTheRegisteredDescriptorDownWithoutClosingIt) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    auto site = newSite("far.example");
    site->registerDescriptor(pair[0]);
    // recv returns -1, 0 or 1 here, so -2 can only mean that the read has not ended yet.
    std::atomic<long> got{-2};
    std::thread reader([&] {
        char c;
        got = ::recv(pair[0], &c, 1, 0);
    });
    // The result does not depend on which thread comes first: a read that begins after the
    // shutdown returns 0 at once, just as a blocked one is woken with 0.
    site->deallocateHandle();
    EXPECT_TRUE(testsupport::waitUntil([&] { return got.load() != -2; }, "the blocked read to end"));
    reader.join();
    EXPECT_EQ(got.load(), 0);
    EXPECT_EQ(site->currentDescriptor(), -1);
    EXPECT_EQ(site->loadStatus(), 0);
    // F_GETFD fails on a closed descriptor, so any other result shows that it is still open. If
    // the cancel closed it, the number could go to another file while the worker was still using
    // it.
    EXPECT_NE(::fcntl(pair[0], F_GETFD), -1) << "the worker closes it, not the cancel";
    ::close(pair[0]);
    ::close(pair[1]);
}

// The log-in of the site: op 30 takes a connection from the pool; a failure
// with a text makes the site try its next address as a new connection.
class RemoteSiteRetry : public RemoteSiteFixture {
protected:
    // Runs the site's log-in as the runner does and hands its outcome on.
    Ret logIn(const Ref<TestRemoteSite>& site) {
        // The operation needs its row in the panel first, since the key of that row is what the
        // command and its outcome are reported under.
        const std::string key = panel->addOp(Op::InitSite, nullptr, site, nullptr, 1, 1);
        Ref<platform::Object> result;
        const Ret ret = site->executeThreadCommand(key, Op::InitSite, nullptr, &result);
        // Only a failure is handed on, and that is what makes the site pick its next address or
        // show the error. After Done the row therefore stays in the panel.
        if (ret != Ret::Done) site->operationFinished(key, result, ret);
        return ret;
    }
};

TEST_F(RemoteSiteRetry, TriesEachAddressInOrderAndConnectsOnTheThird) {
    LoopbackListener third("127.0.0.3");
    ASSERT_TRUE(third.ok());
    hosts["three.example"] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
    auto site = newSite("three.example", static_cast<std::uint16_t>(third.Port()));
    ASSERT_EQ(site->setAddressInfo(), std::nullopt);
    EXPECT_EQ(logIn(site), Ret::ErrorText);
    // The app records the new attempt but does not run it, so the test calls logIn again for each
    // address. Two failures give two launches, and the success on the third adds none.
    EXPECT_EQ(app->launched.size(), 1u);
    EXPECT_EQ(logIn(site), Ret::ErrorText);
    EXPECT_EQ(app->launched.size(), 2u);
    EXPECT_EQ(logIn(site), Ret::Done);
    ASSERT_EQ(site->attempts.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dottedText(site->attempts[i].address), "127.0.0." + std::to_string(i + 1));
    EXPECT_TRUE(site->handle);
    EXPECT_TRUE(app->alerts.empty());
    // The remaining row is that of the successful log-in, which logIn does not report as finished.
    EXPECT_TRUE(panel->rows.size() == 1) << "each failed attempt's row went";
}

TEST_F(RemoteSiteRetry, ReportsOneErrorAfterTheLastAddress) {
    // A port that nobody listens on: every attempt is refused.
    int port;
    {
        // The listener lives only in this block. Its port was free a moment ago and has no
        // listener once the block ends.
        LoopbackListener probe("127.0.0.1");
        port = probe.Port();
    }
    hosts["three.example"] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
    auto site = newSite("three.example", static_cast<std::uint16_t>(port));
    ASSERT_EQ(site->setAddressInfo(), std::nullopt);
    // This is the answer waiting for the error alert; it leads to the single log-in rerun checked
    // at the end.
    app->answers = {1};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(logIn(site), Ret::ErrorText);
    EXPECT_EQ(site->attempts.size(), 3u);
    // The test starts the first attempt itself and each of the first two failures launches the
    // next one. The third finds no address left and raises the alert instead.
    EXPECT_EQ(app->launched.size(), 2u);
    ASSERT_EQ(app->alerts.size(), 1u) << "one error, after the third attempt";
    EXPECT_EQ(app->alerts[0].title, "Login Error");
    EXPECT_NE(app->alerts[0].message.find("cannot connect"), std::string::npos);
    EXPECT_EQ(app->reRunLogins.size(), 1u);
}

TEST_F(RemoteSiteRetry, StopsWhenTheNextAddressCannotBePrepared) {
    // The first address is local and direct; the second needs the proxy,
    // whose user id is missing.
    int port;
    {
        LoopbackListener probe("127.0.0.1");
        port = probe.Port();
    }
    useSocks(1080, "");
    set("TYNoSocksOnLocalNetwork", true);
    hosts["mixed.example"] = {"203.0.113.9", "127.0.0.1"};
    auto site = newSite("mixed.example", static_cast<std::uint16_t>(port));
    // The empty user id goes unnoticed here, because the address picked first needs no SOCKS
    // request.
    ASSERT_EQ(site->setAddressInfo(), std::nullopt);
    EXPECT_EQ(site->usesSocks(), 0);
    app->answers = {1};
    EXPECT_EQ(logIn(site), Ret::ErrorText);
    EXPECT_TRUE(app->launched.empty());
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_NE(app->alerts[0].message.find("No SOCKS user identifier, cannot connect"), std::string::npos);
}

}   // namespace

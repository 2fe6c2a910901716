// The rexec client against the rexec fixture and real SOCKS proxies on
// loopback: the messages of every way a connection fails, and the request's
// bytes on the wire.
#include "ShellTestSupport.h"
#include "support/ServerProcess.h"
#include "support/SocksTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

using namespace shelltest;
using testsupport::SocksTestServer;

// Tests work at two levels. connectError goes through getRexecSocket and compares the text a user
// would get; the tests that need the raw result call ourexec themselves and then own the
// descriptor, so they must close it. Server options and site options are separate copies, so a
// test provokes a failure by changing only one side.
class RexecClient : public ShellSiteFixture {
protected:
    // Opens a connection (no set-up) and answers the error text; "" when it connected.
    std::string connectError(const Ref<TYRexecFileSystemRep>& site) {
        auto owner = platform::make<TestOwner>();
        std::string error;
        auto session = site->getRexecSocket(&error, owner.get());
        if (session) {
            // The session goes into the fixture's list under its lock, so it stays open after this
            // call returns and the test can still look at what the server received.
            std::lock_guard lock(watchLock);
            sessions.push_back(session);
            EXPECT_EQ(error, "");
            return "";
        }
        EXPECT_EQ(owner->fd.load(), -1) << "the owner's descriptor is cleared on failure";
        // An empty string already means "connected", so a failure that left no text needs a marker
        // of its own; otherwise it would pass for success.
        return error.empty() ? "(no message)" : error;
    }
};

TEST_F(RexecClient, FailuresGiveTheirMessages) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    RexecTestServer::Options options;
    auto server = startServer(options);
    ASSERT_TRUE(server);
    RexecTestServer::Options silent = options;
    silent.noStatus = true;
    auto closing = startServer(silent);
    ASSERT_TRUE(closing);

    // Right user and password: a connection.
    EXPECT_EQ(connectError(shellSite(server->Port(), options)), "");

    RexecTestServer::Options wrong = options;
    wrong.password = "guess";
    RexecTestServer::Options stranger = options;
    stranger.user = "nobody-here";
    // Asked for once both servers hold their ports, so the number cannot be one of theirs.
    const int nothing = testsupport::FreePort();
    struct Case {
        const char* what;
        int port;
        RexecTestServer::Options options;
        std::string message;
    } cases[] = {
        {"wrong password", server->Port(), wrong, "Login incorrect."},
        {"unknown user", server->Port(), stranger, "Login incorrect."},
        {"closed before the status byte", closing->Port(), options,
         "\"127.0.0.1\" closed the connection without an answer: most likely the user name or the password is "
         "wrong"},
        {"nothing listening", nothing, options, "Cannot connect to \"127.0.0.1\" using UNIX protocol"},
    };
    // The row for the closing server uses the right user and password, so its message results from
    // the missing status byte alone and not from a refused login.
    for (const auto& c : cases) EXPECT_EQ(connectError(shellSite(c.port, c.options)), c.message) << c.what;
}

TEST_F(RexecClient, RefusalLeavesTheServersLineOnTheSocket) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    RexecTestServer::Options options;
    auto server = startServer(options);
    ASSERT_TRUE(server);
    RexecTestServer::Options wrong = options;
    wrong.password = "guess";
    auto site = shellSite(server->Port(), wrong);
    auto owner = platform::make<TestOwner>();

    const int code = site->ourexec(owner.get());
    // A refusal comes back as -(fd + 1024), which leaves the socket open for the caller to read.
    // Descriptor 5 arrives as -1029, and -(-1029 + 1024) gives 5 again; descriptor 0 arrives as
    // -1024, hence the bound.
    ASSERT_LE(code, -1024);
    const int fd = -(code + 1024);
    // Checked before the reads below, since a later system call may overwrite errno.
    EXPECT_EQ(errno, EACCES);
    std::string line;
    // Reads to the end of the stream, so the loop ends only when the server closes its side or the
    // read fails.
    char c;
    while (::read(fd, &c, 1) == 1) line += c;
    // The text starts at "L": ourexec has consumed the status byte and nothing after it.
    EXPECT_EQ(line, "Login incorrect.\n");
    // The owner forgets the descriptor before it is closed. In the other order it would briefly
    // name a number the system may already have given to another file.
    owner->registerDescriptor(-1);
    ::close(fd);
}

// With TYUseHighTCPPort on, the session leaves from a port of the high range.
TEST_F(RexecClient, HighPortsWhenAsked) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    RexecTestServer::Options options;
    auto server = startServer(options);
    ASSERT_TRUE(server);
    set("TYUseHighTCPPort", true);
    auto site = shellSite(server->Port(), options);
    // Where the system's ordinary port range starts lower, a single connection could land at 49152
    // or above by chance; eight in a row hardly can.
    for (int i = 0; i < 8; ++i) {
        auto owner = platform::make<TestOwner>();
        const int fd = site->ourexec(owner.get());
        ASSERT_GE(fd, 0) << "connection " << i;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
        // sin_port is in network byte order. Without ntohs, port 49152 (0xC000) would read as 192
        // on a little-endian machine.
        EXPECT_GE(ntohs(local.sin_port), 49152) << "connection " << i;
        owner->registerDescriptor(-1);
        ::close(fd);
    }
}

TEST_F(RexecClient, RequestBytes) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string password;   // as the site holds it
        std::string shell;
        // The request is four NUL-terminated fields: the port for a separate error stream, empty
        // here, then user, password and command. The literals need their s suffix: a plain C
        // string would end at the leading NUL and compare as empty.
        std::string request;   // as the server receives it
    } cases[] = {
        {"plain", "pw", "/bin/sh", "\0tester\0pw\0exec /bin/sh -i\0"s},
        {"zsh anywhere in the path", "pw", "/opt/zsh-5/bin/shell", "\0tester\0pw\0exec /opt/zsh-5/bin/shell -if\0"s},
        {"zsh", "pw", "/usr/bin/zsh", "\0tester\0pw\0exec /usr/bin/zsh -if\0"s},
        {"empty password", "", "/bin/sh", "\0tester\0\0exec /bin/sh -i\0"s},
        {"leading 0x80 dropped", "\x80pw", "/bin/sh", "\0tester\0pw\0exec /bin/sh -i\0"s},
        {"shell path with a blank", "pw", "/opt/my shell/sh", "\0tester\0pw\0exec /opt/my\\ shell/sh -i\0"s},
        {"shell path with a quote", "pw", "/opt/it's/sh", "\0tester\0pw\0exec /opt/it\\'s/sh -i\0"s},
    };
    for (const auto& c : cases) {
        RexecTestServer::Options options;
        // The server expects the password without its leading 0x80, so "\x80pw" must log in as
        // "pw". The cast matters where char is signed: there the byte is -128 and would never
        // equal 0x80.
        options.password =
            c.password.empty() || static_cast<unsigned char>(c.password[0]) != 0x80 ? c.password : c.password.substr(1);
        // A new server for each case, so its request list holds exactly one entry.
        auto server = startServer(options);
        ASSERT_TRUE(server);
        RexecTestServer::Options siteOptions = options;
        siteOptions.password = c.password;
        siteOptions.shell = c.shell;
        EXPECT_EQ(connectError(shellSite(server->Port(), siteOptions)), "") << c.what;
        const auto requests = server->Requests();
        ASSERT_EQ(requests.size(), 1u) << c.what;
        EXPECT_EQ(requests[0], c.request) << c.what;
    }
}

TEST_F(RexecClient, AnOversizedRequestIsRefusedUnsent) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    RexecTestServer::Options options;
    auto server = startServer(options);
    ASSERT_TRUE(server);
    RexecTestServer::Options huge = options;
    // With the other fields the request comes to 1 + 7 + 2101 + 16 = 2125 bytes.
    huge.password = std::string(2100, 'p');
    auto site = shellSite(server->Port(), huge);
    // The site itself serves as owner here. The result is a code of its own, not a descriptor
    // packed below -1024, so there is no socket to close.
    EXPECT_EQ(site->ourexec(site.get()), TYRexecConnection::RequestTooLong);
    const std::string error = connectError(site);
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
    // The message must not repeat the password.
    EXPECT_EQ(error.find(huge.password), std::string::npos);
    EXPECT_TRUE(server->Requests().empty());

    // The largest request that fits still goes out.
    RexecTestServer::Options fits = options;
    // 1 + "tester" and NUL (7) + the password and NUL + "exec /bin/sh -i" and NUL (16).
    fits.password = std::string(TYRexecFileSystemRep::kRequestSize - (1 + 7 + 1 + 16), 'p');
    // This request fills kRequestSize to the last byte, so a limit that is off by one would show
    // here. It needs its own server because the expected password differs.
    auto server2 = startServer(fits);
    ASSERT_TRUE(server2);
    EXPECT_EQ(connectError(shellSite(server2->Port(), fits)), "");
}

// ---- through SOCKS proxies ---------------------------------------------------------------------------

TEST_F(RexecClient, DantedRefusalNamesHostAndProxy) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SocksTestServer::DanteAvailable(), SocksTestServer::kDanteMissing);
    RexecTestServer::Options options;
    auto open = startServer(options);
    auto blocked = startServer(options);
    ASSERT_TRUE(open && blocked);
    std::string error;
    // The servers start first because the proxy's rules need the blocked port.
    auto proxy = SocksTestServer::StartDante(&error, {blocked->Port()});
    ASSERT_TRUE(proxy) << error;
    useSocks(proxy->Port(), "tester", 1);

    // The same proxy and user let this port through, which ties the refusal below to the blocked
    // port and not to a broken proxy setup.
    EXPECT_EQ(connectError(shellSite(open->Port(), options)), "");
    EXPECT_EQ(open->Requests().size(), 1u);
    EXPECT_EQ(connectError(shellSite(blocked->Port(), options)),
              "SOCKS ERROR: request to connect to 127.0.0.1 rejected by SOCKS server socks.test");
    EXPECT_TRUE(blocked->Requests().empty());
}

TEST_F(RexecClient, FixtureProxyAnswers) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SocksTestServer::FixtureAvailable(), SocksTestServer::kFixtureMissing);
    RexecTestServer::Options options;
    auto server = startServer(options);
    ASSERT_TRUE(server);
    SocksTestServer::FixtureOptions proxyOptions;
    proxyOptions.names["far.example"] = "127.0.0.1";
    // Replies are keyed by SOCKS user name, so one proxy can play every failure; "tester" has no
    // entry and gets through.
    proxyOptions.replies["noident"] = SocksNoIdentd;
    proxyOptions.replies["otheruser"] = SocksIdentMismatch;
    proxyOptions.replies["rejected"] = SocksRejected;
    // A SOCKS 4 reply is eight bytes long, so the client is cut off halfway through it.
    proxyOptions.replies["short"] = -4;   // four bytes of an answer, then the end
    std::string error;
    auto proxy = SocksTestServer::StartFixture(proxyOptions, &error);
    ASSERT_TRUE(proxy) << error;

    struct Case {
        const char* socksUser;
        std::string message;
    } cases[] = {
        {"rejected", "SOCKS ERROR: request to connect to 127.0.0.1 rejected by SOCKS server socks.test"},
        {"noident",
         "SOCKS ERROR: request rejected because SOCKS server socks.test cannot connect to identd on the client"},
        {"otheruser", "SOCKS ERROR: request rejected because the client program and identd report different user-ids"},
        {"short", "SOCKS ERROR: Server failed to respond"},
    };
    for (const auto& c : cases) {
        useSocks(proxy->Port(), c.socksUser, 1);
        EXPECT_EQ(connectError(shellSite(server->Port(), options)), c.message) << c.socksUser;
    }
    EXPECT_TRUE(server->Requests().empty()) << "no refused request reached the host";

    // SOCKS 4a: the proxy resolves the name, and the rexec request reaches the host.
    useSocks(proxy->Port(), "tester", 2);
    // Names under .example are reserved and do not resolve in public DNS, so success means the
    // proxy did the lookup.
    EXPECT_EQ(connectError(shellSite(server->Port(), options, "far.example")), "");
    const auto requests = proxy->Requests();
    ASSERT_FALSE(requests.empty());
    // The proxy's log also holds the refused attempts, so only the last entry counts. Command 1 is
    // CONNECT.
    EXPECT_EQ(requests.back(), "user=tester host=far.example port=" + std::to_string(server->Port()) + " command=1");
    EXPECT_EQ(server->Requests().size(), 1u);
}

}   // namespace

// Data connections against real servers: passive and active, directly and
// through Dante (CONNECT and BIND) and the SOCKS 4a fixture; a 227 naming
// another host; an active connection from another address; the receivers.
#include "ConnectionTestSupport.h"
#include "support/TempPath.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace ftpconntest {
namespace {

// These tests drive an FTP operation's data connection from opening to closing, against a vsftpd
// server, a scripted server and a raw socket peer. Most of them set up a site, choose passive or
// active mode on it, let an operation take a control connection, run loadDir and then call
// releaseHandle. The tests of active mode's inner steps call initConn themselves, which leaves a
// listening socket in ftp_fd, and then follow what becomes of that socket. The receiver tests need
// no server: they feed prepared bytes through a socket pair into receiveBinary and compare the
// resulting file.
class DataConnectionTest : public FtpConnectionFixture {
protected:
    static void fill(const FtpTestServer& server) {
        std::ofstream(server.Root() + "/alpha.txt") << "alpha";
        ::mkdir((server.Root() + "/sub").c_str(), 0755);
    }
    // Lists the home folder over the data connection the site is set for.
    std::string list(const Ref<TYFTPFileSystemRep>& site, int* result = nullptr) {
        auto op = operation(site);
        // Without a control connection the result is an empty string, so a caller that searches it
        // for a file name fails at its own check.
        if (!op->ftpTargetHandle()) return "";
        platform::Data data;
        const int r = op->loadDir(std::nullopt, "LIST", &data);
        if (result) *result = r;
        EXPECT_EQ(r, 1) << op->errorString();
        EXPECT_EQ(op->code(), 226) << op->reply_string();
        EXPECT_FALSE(data.empty());
        // EXPECT_FALSE lets the test go on after a failure, and back() on an empty buffer is
        // undefined, so emptiness is checked again here.
        if (!data.empty()) {
            EXPECT_EQ(data.back(), 0);   // one NUL after the bytes
        }
        op->releaseHandle();
        return text(data);
    }
};

TEST_F(DataConnectionTest, PassiveAndActiveAgainstVsftpd) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    fill(*server);
    // Each mode gets its own site, so the second pass does not run on settings left by the first.
    for (int passive : {1, 0}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        auto site = ftpSite(*server);
        site->isPassive(passive);
        const std::string listing = list(site);
        EXPECT_NE(listing.find("alpha.txt"), std::string::npos) << listing;
        // The leading space ties the match to the start of a name column; "sub" inside a longer
        // word would not satisfy it.
        EXPECT_NE(listing.find(" sub"), std::string::npos) << listing;
    }
}

TEST_F(DataConnectionTest, HighPortsWhenAsked) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    fill(*server);
    set("TYUseHighTCPPort", true);
    auto site = ftpSite(*server);
    site->isPassive(1);
    EXPECT_NE(list(site).find("alpha.txt"), std::string::npos);
    // The control connection leaves from the high range too.
    auto op = operation(site);
    auto handle = op->ftpTargetHandle();
    ASSERT_TRUE(handle);
    {
        // The lease gives access to the descriptor of the control connection. The inner block ends
        // the lease before releaseHandle gives the handle back.
        const ZNFileHandle::Lease lease = handle->leaseReadFD();
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ASSERT_EQ(::getsockname(lease.fd(), reinterpret_cast<sockaddr*>(&local), &length), 0);
        // sin_port is in network byte order and has to be converted before comparing. 49152 is the
        // first port of the dynamic range, which runs to 65535.
        EXPECT_GE(ntohs(local.sin_port), 49152);
    }
    op->releaseHandle();
}

TEST_F(DataConnectionTest, ThroughDante) {
    REQUIRE_VSFTPD();
    REQUIRE_REAL_PEER(testsupport::SocksTestServer::DanteAvailable(), testsupport::SocksTestServer::kDanteMissing);
    std::string error;
    auto proxy = testsupport::SocksTestServer::StartDante(&error);
    ASSERT_TRUE(proxy) << error;
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    fill(*server);
    useSocks(proxy->Port());
    for (int passive : {1, 0}) {
        SCOPED_TRACE(passive ? "passive through CONNECT" : "active through BIND");
        auto site = ftpSite(*server);
        // Server and proxy both run locally, so a site that ignored the proxy setting could still
        // list the folder. This check and the one on the peer port rule out such a direct
        // connection.
        ASSERT_EQ(site->usesSocks(), 1);
        site->isPassive(passive);
        auto op = operation(site);
        auto handle = op->ftpTargetHandle();
        ASSERT_TRUE(handle);
        // The control socket's peer is the proxy, not the FTP server, so its port has to be the
        // proxy's.
        EXPECT_EQ(handle->peerAddr().port(), proxy->Port());
        platform::Data data;
        EXPECT_EQ(op->loadDir(std::nullopt, "LIST", &data), 1) << op->errorString();
        EXPECT_EQ(op->code(), 226);
        EXPECT_NE(text(data).find("alpha.txt"), std::string::npos) << text(data);
        op->releaseHandle();
    }
}

TEST_F(DataConnectionTest, ThroughTheSocks4aFixture) {
    REQUIRE_SCRIPTED();
    REQUIRE_REAL_PEER(testsupport::SocksTestServer::FixtureAvailable(), testsupport::SocksTestServer::kFixtureMissing);
    auto server = brimfile::Scripted(R"("list_text": "-rw-r--r--   1 ann staff 5 Jan  1 12:00 only.txt\r\n")");
    ASSERT_TRUE(server);
    std::string error;
    testsupport::SocksTestServer::FixtureOptions options;
    options.names["ftp.test"] = "127.0.0.1";
    // The key is the SOCKS user name: requests made as "refused" are answered with 91, the SOCKS 4
    // code for a rejected or failed request, while "tester" is served.
    options.replies["refused"] = 91;
    auto proxy = testsupport::SocksTestServer::StartFixture(options, &error);
    ASSERT_TRUE(proxy) << error;

    useSocks(proxy->Port(), "tester", 2);   // the proxy resolves the name
    auto site = ftpSite(server->Port(), server->User(), server->Password());
    site->remoteHostName("ftp.test");
    ASSERT_EQ(site->setAddressInfo(), std::nullopt);
    // The name has to remain unresolved on this side. Otherwise an address would go to the proxy,
    // and the requests checked below would not carry ftp.test.
    ASSERT_EQ(site->needHostNameResolution(), 1);
    site->isPassive(1);
    auto op = operation(site);
    ASSERT_TRUE(op->ftpTargetHandle()) << op->errorString();
    platform::Data data;
    EXPECT_EQ(op->loadDir(std::nullopt, "LIST", &data), 1) << op->errorString();
    EXPECT_NE(text(data).find("only.txt"), std::string::npos);
    op->releaseHandle();
    // Both connections asked for the name; the data one at the port of the 227 reply.
    const auto requests = proxy->Requests();
    // This has to be an ASSERT, since the lines below index both entries. Command 1 in the first
    // request is CONNECT.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "user=tester host=ftp.test port=" + std::to_string(server->Port()) + " command=1");
    // rfind with start position 0 is a prefix test. The data port is chosen at run time, so the
    // text is compared up to "port=" and the next line checks that the control port was not asked
    // for again.
    EXPECT_EQ(requests[1].rfind("user=tester host=ftp.test port=", 0), 0u) << requests[1];
    EXPECT_EQ(requests[1].find("port=" + std::to_string(server->Port())), std::string::npos);

    // A refusing proxy: no connection, the reason worded.
    useSocks(proxy->Port(), "refused", 2);
    auto refused = ftpSite(server->Port(), server->User(), server->Password());
    refused->remoteHostName("ftp.test");
    ASSERT_EQ(refused->setAddressInfo(), std::nullopt);
    int result = 0;
    // The refusal comes while the control connection is being opened, so there is no handle, and
    // the cause is reported through result and error.
    EXPECT_EQ(connect(refused, &error, &result), nullptr);
    EXPECT_EQ(result, 6);
    EXPECT_NE(error.find("SOCKS connect error"), std::string::npos) << error;
}

TEST_F(DataConnectionTest, Passive227TextsAndOtherHosts) {
    REQUIRE_SCRIPTED();
    struct Case {
        const char* what;
        std::string keys;
        int result;
        std::string errorPart;
    };
    // Each entry gives the scripted server's settings, the expected loadDir result and a part of
    // the expected error text. An empty error part skips the text check. The second entry needs
    // the R"x( delimiter because its reply contains a parenthesis followed by a quote, which would
    // end a plain raw string early.
    const std::vector<Case> cases = {
        {"a 227 naming another host still reaches the server",
         R"("pasv_host": "10.255.255.1", "list_text": "listed\r\n")", 1, ""},
        {"numbers after '=' inside parentheses",
         R"x("pasv_format": "227 Entering Passive Mode =({h1},{h2},{h3},{h4},{p1},{p2})", "list_text": "listed\r\n")x",
         1, ""},
        {"no parentheses",
         R"("pasv_format": "227 Entering Passive Mode {h1},{h2},{h3},{h4},{p1},{p2}", "list_text": "listed\r\n")", 2,
         "Cannot parse PASV response: 227 Entering Passive Mode"},
        {"PASV refused", R"("replies": {"PASV": "502 No passive mode."})", 2, "\n502 No passive mode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = brimfile::Scripted(c.keys);
        ASSERT_TRUE(server);
        auto site = ftpSite(*server);
        site->isPassive(1);
        auto op = operation(site);
        platform::Data data;
        EXPECT_EQ(op->loadDir(std::nullopt, "LIST", &data), c.result) << op->errorString();
        if (c.result == 1) {
            EXPECT_EQ(text(data), "listed\r\n");
        }
        if (!c.errorPart.empty()) {
            EXPECT_NE(op->errorString().find(c.errorPart), std::string::npos) << op->errorString();
        }
        op->releaseHandle();
    }
    // The first four numbers form the address with the first one highest, so 10,0,0,5 is
    // 0x0a000005. The last two form the port: 4 * 256 + 1 = 1025. Five numbers, a number above 255
    // and an empty reply give no result.
    const auto named = TYFTPOperation::parsePassiveReply("227 Entering Passive Mode (10,0,0,5,4,1)");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->address, 0x0a000005u);
    EXPECT_EQ(named->port, 1025);
    EXPECT_FALSE(TYFTPOperation::parsePassiveReply("227 (10,0,0,5,4)"));
    EXPECT_FALSE(TYFTPOperation::parsePassiveReply("227 (10,0,0,5,4,256)"));
    EXPECT_FALSE(TYFTPOperation::parsePassiveReply(""));
}

TEST_F(DataConnectionTest, ActiveConnectionsOnlyFromTheControlPeer) {
    REQUIRE_SCRIPTED();
    // The server opens its data connections from 127.0.0.2 at PORT time.
    auto server = brimfile::Scripted(R"("active_source": "127.0.0.2")");
    ASSERT_TRUE(server);
    auto site = ftpSite(*server);
    site->isPassive(0);
    auto op = operation(site);
    auto handle = op->ftpTargetHandle();
    ASSERT_TRUE(handle);
    // initConn has to come first: it opens the listener whose address is read from ftp_fd below.
    ASSERT_EQ(op->initConn(handle), 1) << op->reply_string();
    // The server's connection from 127.0.0.2 waits in the listener's queue;
    // a connection from the control peer's address comes after it.
    sockaddr_in listening{};
    socklen_t length = sizeof listening;
    ASSERT_EQ(::getsockname(op->ftp_fd(), reinterpret_cast<sockaddr*>(&listening), &length), 0);
    // The socket is not bound, so the system picks the source address for the loopback connection.
    // The connect and send complete while the connection is still queued, so no second thread is
    // needed.
    const int genuine = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(genuine, reinterpret_cast<sockaddr*>(&listening), sizeof listening), 0);
    ASSERT_EQ(::send(genuine, "from the peer", 13, MSG_NOSIGNAL), 13);
    ::shutdown(genuine, SHUT_WR);
    TraceCapture trace;
    TYSocketStreamPtr stream = op->dataConn("r");
    EXPECT_NE(trace.text().find("DATACONN from 127.0.0.2 refused"), std::string::npos) << trace.text();
    ASSERT_TRUE(stream);
    EXPECT_EQ(op->ftp_fd(), -1);
    // Reading to the end finishes because the sending side was shut down above, although the
    // socket itself is still open.
    EXPECT_EQ(text(op->readTilEOF(stream.get())), "from the peer");
    tyFDClose(&stream);
    ::close(genuine);
    op->releaseHandle();
}

TEST_F(DataConnectionTest, PortAnnouncesTheControlConnectionsLocalAddress) {
    auto site = ftpSite(1, "u", "p");
    RawPeer peer("200 PORT command successful.\r\n");
    auto handle = rawHandle(site, peer);
    auto op = platform::make<TYFTPOperation>();
    op->connectionObject(site);
    operations.push_back(op);
    ASSERT_EQ(op->initConn(handle), 1);
    sockaddr_in listening{};
    socklen_t length = sizeof listening;
    ASSERT_EQ(::getsockname(op->ftp_fd(), reinterpret_cast<sockaddr*>(&listening), &length), 0);
    const int port = ntohs(listening.sin_port);
    handle->closeFile();
    // The port is sent as high and low byte: 50000 would be 195,80, as 195 * 256 + 80 = 50000.
    // Comparing the whole text also shows that nothing besides PORT was sent.
    EXPECT_EQ(peer.received(),
              "PORT 127,0,0,1," + std::to_string(port >> 8) + "," + std::to_string(port & 0xff) + "\r\n");
    // No data connection was accepted here, so closeData has to close the listener itself.
    op->closeData();
    EXPECT_EQ(op->ftp_fd(), -1);
}

// A socket pair whose far end received `bytes` and was closed.
TYSocketStreamPtr streamOf(const std::string& bytes) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return nullptr;
    // The bytes are sent before anyone reads, on the same thread. Larger buffers are requested so
    // that the send does not block.
    int size = static_cast<int>(bytes.size()) + 65536;
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    EXPECT_EQ(::send(pair[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(pair[1]);
    // The stream takes over the near end, and callers close it with tyFDClose. Bytes already sent
    // stay readable after the far end closes, followed by end of file.
    return tyFDOpen(platform::net::Socket(pair[0]));
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(DataConnectionTest, ReceivingIntoFiles) {
    // With 4096-byte pages, head is 8191 bytes long: the CR is byte 8192, the last of the first
    // block, and the LF opens the next one.
    const int page = tyPageSize();
    // A CR LF pair across the boundary of two received blocks (two pages).
    const std::string head(static_cast<std::size_t>(2 * page - 1), 'h');
    struct Case {
        const char* what;
        std::string sent;
        char lineEnding;
        std::string written;
    };
    // A line ending of 0 copies bytes unchanged; otherwise each CR LF pair becomes that character.
    // A CR at the very end must still be written. The binary case passes its length, 5, because
    // the NUL would otherwise cut the string short.
    const std::vector<Case> cases = {
        {"text", "a\r\nb\r\n", '\n', "a\nb\n"},
        {"text to CR", "a\r\nb\r\n", '\r', "a\rb\r"},
        {"lone CR and LF stay", "a\rb\nc\r", '\n', "a\rb\nc\r"},
        {"split pair", head + "\r\nz", '\n', head + "\nz"},
        {"binary", std::string("a\r\n\0\xff", 5), 0, std::string("a\r\n\0\xff", 5)},
    };
    // mkdtemp replaces the X characters in place, so the name has to be a writable string.
    std::string folder = testsupport::TempPath("ty-ftp-data-XXXXXX");
    ASSERT_TRUE(::mkdtemp(folder.data()));
    const std::string path = std::string(folder) + "/out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto op = platform::make<TYFTPOperation>();
        TYSocketStreamPtr stream = streamOf(c.sent);
        ASSERT_TRUE(stream);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(op->receiveBinary(stream.get(), fd, "out", 0, c.lineEnding), 1);
        ::close(fd);
        tyFDClose(&stream);
        EXPECT_EQ(fileText(path), c.written);
    }
    // Resuming writes from the start position.
    {
        std::ofstream(path) << "0123456789";
        auto op = platform::make<TYFTPOperation>();
        TYSocketStreamPtr stream = streamOf("AB");
        // O_TRUNC is left out on purpose: the existing digits must survive. Writing AB from
        // position 4 replaces 4 and 5 and leaves 6789 behind them.
        const int fd = ::open(path.c_str(), O_WRONLY);
        EXPECT_EQ(op->receiveBinary(stream.get(), fd, "out", 4, 0), 1);
        ::close(fd);
        tyFDClose(&stream);
        EXPECT_EQ(fileText(path), "0123AB6789");
    }
    // A full disk fails; a file that cannot seek fails with the text.
    {
        auto op = platform::make<TYFTPOperation>();
        TYSocketStreamPtr stream = streamOf("data");
        // Opening /dev/full works, but writes to it fail with ENOSPC, so the failure appears
        // during the copy.
        const int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        EXPECT_EQ(op->receiveBinary(stream.get(), full, "full", 0, 0), 2);
        ::close(full);
        tyFDClose(&stream);
    }
    {
        auto op = platform::make<TYFTPOperation>();
        TYSocketStreamPtr stream = streamOf("data");
        int pipeFDs[2];
        ASSERT_EQ(::pipe(pipeFDs), 0);
        // A pipe cannot seek, so the nonzero start position 7 makes the transfer fail. The name
        // passed in, "piped", appears in the error text.
        EXPECT_EQ(op->receiveBinary(stream.get(), pipeFDs[1], "piped", 7, 0), 2);
        EXPECT_NE(op->errorString().find("Failed to seek to position 7 in piped, transfer aborted!"), std::string::npos)
            << op->errorString();
        ::close(pipeFDs[0]);
        ::close(pipeFDs[1]);
        tyFDClose(&stream);
    }
    std::filesystem::remove_all(folder);
}

}   // namespace
}   // namespace ftpconntest

// The control connection: the reply reader on raw bytes, the Telnet
// answers, commands as they reach the wire (refused line breaks, doubled
// 0xFF, the urgent abort), and the socket stream.
#include "ConnectionTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace ftpconntest {
namespace {

class ControlConnectionTest : public FtpConnectionFixture {};

TEST_F(ControlConnectionTest, ReplyReaderTable) {
    const std::string longText(5000, 'x');
    struct Case {
        const char* what;
        std::string raw;   // what the server sends, then it closes its side
        int expectClose;
        int result;
        int code;
        std::string lastLine;
        std::string answered;   // what the client must send back
    };
    // A lost connection reads as the server's closing reply.
    const std::string lost = "421 Service not available, remote server has closed connection.\n";
    const std::vector<Case> cases = {
        {"one line", "220 Ready.\r\n", 0, 2, 220, "220 Ready.\n", ""},
        {"continued with indented text", "230-Welcome\r\n  indented 230 text\r\n230-more\r\n230 Done\r\n", 0, 2, 230,
         "230 Done\n", ""},
        {"a continued line of another code does not end it", "226-Transfer\r\n150 stray line\r\n226 Complete\r\n", 0, 2,
         226, "226 Complete\n", ""},
        {"a blank fourth place ends at once", "220 one\r\n221 two\r\n", 0, 2, 220, "220 one\n", ""},
        {"IAC DO answered with WONT",
         "2\xff\xfd\x01"
         "00 OK\r\n",
         0, 2, 200, "200 OK\n", "\xff\xfc\x01"},
        {"IAC WILL answered with DONT",
         "\xff\xfb\x03"
         "331 Password\r\n",
         0, 3, 331, "331 Password\n", "\xff\xfe\x03"},
        {"other IAC commands are dropped",
         "50\xff\xf1"
         "0 Bad\r\n",
         0, 5, 500, "500 Bad\n", ""},
        {"close before a reply", "", 0, 4, 421, lost, ""},
        {"close inside a reply", "220-partial\r\n", 0, 4, 421, lost, ""},
        {"close when the close is awaited", "", 1, 0, 221, "", ""},
        {"a line longer than a page is cut", "550 " + longText + "\r\n", 0, 5, 550, "", ""},
    };
    auto site = ftpSite(1, "u", "p");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer peer(c.raw, true);
        auto handle = rawHandle(site, peer);
        ASSERT_TRUE(handle);
        std::vector<char> buffer(static_cast<std::size_t>(TYFTPFileSystemRep::replyBufferSize()), '?');
        int code = 0;
        std::atomic<int> running{1};
        EXPECT_EQ(site->getReply(c.expectClose, handle, buffer.data(), &code, &running), c.result);
        EXPECT_EQ(code, c.code);
        const std::string line(buffer.data());
        if (c.what == std::string("a line longer than a page is cut")) {
            EXPECT_EQ(line.size(), buffer.size() - 2);
            EXPECT_EQ(line.substr(0, 8), "550 xxxx");
        } else if (c.result != 0) {
            EXPECT_EQ(line, c.lastLine);
        }
        handle->closeFile();
        EXPECT_EQ(peer.received(), c.answered);
    }
}

TEST_F(ControlConnectionTest, StoppedRunFlagOrClosingSiteEndsTheRead) {
    auto site = ftpSite(1, "u", "p");
    RawPeer peer("220 Ready.\r\n");
    auto handle = rawHandle(site, peer);
    char buffer[8192];
    int code = 0;
    std::atomic<int> stopped{0};
    EXPECT_EQ(site->getReply(0, handle, buffer, &code, &stopped), 2);
    handle->closeFile();
}

TEST_F(ControlConnectionTest, CommandsOnTheWire) {
    auto site = ftpSite(1, "u", "p");
    RawPeer peer("200 a\r\n200 b\r\n");
    auto handle = rawHandle(site, peer);
    auto op = platform::make<TYFTPOperation>();
    op->connectionObject(site);
    // Line breaks and NUL in an argument: refused, nothing sent.
    for (const std::string& bad : {std::string("DELE x\r\nDELE y"), std::string("DELE x\ny"), std::string("DELE x\ry"),
                                   std::string("DELE x\0y", 8)}) {
        EXPECT_EQ(op->command(bad, handle), TYFTPFileSystemRep::kRefusedClass);
        EXPECT_EQ(op->code(), 501);
        EXPECT_EQ(std::string(op->reply_string()), TYFTPFileSystemRep::kRefusedText);
    }
    op->updateErrorString();
    EXPECT_NE(op->errorString().find("line break"), std::string::npos);
    EXPECT_EQ(peer.receivedSoFar(), "");
    // 0xFF is doubled; other high bytes of a UTF-8 site go as they are.
    EXPECT_EQ(op->command("STOR a\xff"
                          "b",
                          handle),
              2);
    EXPECT_EQ(op->command("STOR \xc3\xa9", handle), 2);
    // The empty command sends nothing.
    EXPECT_EQ(op->command("", handle), 0);
    op->abortCommand("ABOR", handle, 0);
    handle->closeFile();
    EXPECT_EQ(peer.received(), "STOR a\xff\xff"
                               "b\r\nSTOR \xc3\xa9\r\n\xff\xf4\xff\xf2"
                               "ABOR\r\n");
}

TEST_F(ControlConnectionTest, HighBytesGoInTheSiteEncoding) {
    auto site = ftpSite(1, "u", "p");
    site->characterEncoding(platform::TextEncoding::MacOSRoman);
    RawPeer peer("250 ok\r\n");
    auto handle = rawHandle(site, peer);
    EXPECT_EQ(site->command("CWD caf\xc3\xa9", handle), 2);   // é is 0x8E in Mac OS Roman
    handle->closeFile();
    EXPECT_EQ(peer.received(), "CWD caf\x8e\r\n");
}

TEST_F(ControlConnectionTest, QuitAwaitsTheClose) {
    auto site = ftpSite(1, "u", "p");
    RawPeer peer("", true);
    auto handle = rawHandle(site, peer);
    std::vector<char> buffer(static_cast<std::size_t>(TYFTPFileSystemRep::replyBufferSize()));
    int code = 0;
    EXPECT_EQ(site->commandWithFlags("QUIT", 1, handle, buffer.data(), &code, site->statusAddress()), 0);
    EXPECT_EQ(code, 221);
    EXPECT_EQ(site->commandWithFlags("NOOP", 0, handle, buffer.data(), &code, site->statusAddress()), 1);
    handle->closeFile();
    EXPECT_EQ(peer.received(), "QUIT\r\nNOOP\r\n");
}

TEST_F(ControlConnectionTest, HandleWithoutStreamOrClosedSite) {
    auto site = ftpSite(1, "u", "p");
    int code = 0;
    char buffer[16];
    EXPECT_EQ(site->commandWithFlags("NOOP", 1, nullptr, buffer, &code, site->statusAddress()), 0);
    EXPECT_EQ(site->testHandle(nullptr), 2);
    RawPeer peer("");
    auto handle = rawHandle(site, peer);
    handle->closeFile();
    EXPECT_EQ(site->testHandle(handle), 2);
    EXPECT_LT(site->command("NOOP", handle), 0);   // the write fails on the closed handle
}

TEST(SocketStreamTest, OpenPrintClose) {
    EXPECT_EQ(tyFDOpen(platform::net::Socket()), nullptr);
    EXPECT_EQ(tyFileNo(nullptr), -1);
    EXPECT_EQ(tyFPrintf(nullptr, "x"), 0);
    TYSocketStream bufferOnly;
    EXPECT_EQ(tyFPrintf(&bufferOnly, "x"), 0);   // no socket of its own
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    TYSocketStreamPtr stream = tyFDOpen(platform::net::Socket(pair[0]));
    ASSERT_TRUE(stream);
    EXPECT_EQ(tyFileNo(stream.get()), pair[0]);
    EXPECT_EQ(tyFPrintf(stream.get(), "%c%c%c", 255, 252, 1), 3);
    EXPECT_EQ(tyFPrintf(stream.get(), "%c", 0), 1);   // a zero byte is a byte too
    char got[8] = {};
    ASSERT_EQ(::read(pair[1], got, sizeof got), 4);
    EXPECT_EQ(std::string(got, 4), std::string("\xff\xfc\x01\x00", 4));
    tyFDClose(&stream);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(::fcntl(pair[0], F_GETFD), -1);   // the descriptor was closed
    tyFDClose(&stream);                         // nothing for a null stream
    ::close(pair[1]);
}

// Descriptor 0 is a descriptor like any other: a data stream on it is
// opened, works and is closed with the stream, and a control connection on
// it works and is closed with its handle. Each close is seen by the other
// end (an end of file), not by asking whether 0 is free: another thread of
// the process may take 0 as soon as it is.
TEST_F(ControlConnectionTest, DescriptorZeroIsAValidConnection) {
    auto site = ftpSite(1, "u", "p");
    const int savedInput = ::dup(0);
    ASSERT_GE(savedInput, 0);

    // A data stream: the socket takes the place of the input at once.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(::dup2(pair[0], 0), 0);
    ::close(pair[0]);
    TYSocketStreamPtr stream = tyFDOpen(platform::net::Socket(0));
    ASSERT_TRUE(stream);
    EXPECT_EQ(tyFileNo(stream.get()), 0);
    EXPECT_EQ(tyFPrintf(stream.get(), "%s", "ok"), 2);
    char got[8] = {};
    EXPECT_EQ(::recv(pair[1], got, sizeof got, 0), 2);
    EXPECT_STREQ(got, "ok");
    tyFDClose(&stream);
    EXPECT_EQ(::recv(pair[1], got, sizeof got, 0), 0) << "the stream closed its descriptor";
    ::close(pair[1]);

    // A control connection.
    RawPeer peer("");
    const int client = peer.connectClient();
    peer.waitAccepted();   // its own descriptor is taken before the client's moves to 0
    ASSERT_EQ(::dup2(client, 0), 0);
    ::close(client);
    {
        platform::net::Socket socket(0);
        auto handle = TYFTPFileHandle::newWithDelegate(site, socket);
        ASSERT_TRUE(handle);
        EXPECT_FALSE(socket.isValid());   // the handle took it
        EXPECT_EQ(handle->fileno(), 0);
        std::vector<char> buffer(static_cast<std::size_t>(site->replyBufferSize()), '\0');
        int code = 0;
        EXPECT_EQ(site->commandWithFlags("NOOP", 0, handle, buffer.data(), &code, site->statusAddress()), 1);
        handle->closeFile();
    }
    // The peer's read ends only when the handle closed the connection.
    EXPECT_EQ(peer.received(), "NOOP\r\n");
    ASSERT_EQ(::dup2(savedInput, 0), 0);
    ::close(savedInput);
}

// A socket whose addresses cannot be read as an IPv4 connection's stays the
// caller's, open; an invalid one gives no handle.
TEST_F(ControlConnectionTest, AFailedHandleLeavesTheSocketWithTheCaller) {
    auto site = ftpSite(1, "u", "p");
    platform::net::Socket none;
    int error = 0;
    EXPECT_EQ(TYFTPFileHandle::newWithDelegate(site, none, &error), nullptr);
    EXPECT_EQ(error, EBADF);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    platform::net::Socket local(pair[0]);
    EXPECT_EQ(TYFTPFileHandle::newWithDelegate(site, local, &error), nullptr);
    EXPECT_NE(error, 0);
    ASSERT_TRUE(local.isValid());
    EXPECT_EQ(local.fd(), pair[0]);
    EXPECT_NE(::fcntl(pair[0], F_GETFD), -1);
    local.close();
    ::close(pair[1]);
}

// Whether a descriptor number still names the socket it named when `was`
// was taken. Another thread may get the number again as soon as it is
// closed, so "closed" is judged by what the number names, not by whether it
// is open.
bool namesTheSameSocket(int fd, const struct stat& was) {
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_dev == was.st_dev && now.st_ino == was.st_ino;
}

// A close while the connection is in use shuts it down at once, which ends
// a read, and leaves the close of the descriptor to the end of the use; a
// worker blocked in a reply read is woken by a close from another thread.
TEST_F(ControlConnectionTest, CloseWhileInUseWakesTheReaderAndClosesAfterTheUse) {
    auto site = ftpSite(1, "u", "p");
    RawPeer peer("");   // a server that never replies
    auto handle = rawHandle(site, peer);
    ASSERT_TRUE(handle);
    const int fd = handle->fileno();
    struct stat socketID {};
    ASSERT_EQ(::fstat(fd, &socketID), 0);
    {
        ZNFileHandle::Lease lease = handle->leaseReadFD();
        ASSERT_EQ(lease.fd(), fd);
        handle->closeFile();
        EXPECT_EQ(handle->readFD(), -1);
        EXPECT_TRUE(namesTheSameSocket(fd, socketID)) << "still open while in use";
        char byte = 0;
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "shut down: a read ends at once";
    }
    EXPECT_FALSE(namesTheSameSocket(fd, socketID)) << "closed when the use ended";

    RawPeer silent("");
    auto blocked = rawHandle(site, silent);
    ASSERT_TRUE(blocked);
    const int blockedFD = blocked->fileno();
    struct stat blockedID {};
    ASSERT_EQ(::fstat(blockedFD, &blockedID), 0);
    std::atomic<int> result{1};
    std::thread worker([&] {
        char buffer[8192];
        int code = 0;
        result = site->getReply(0, blocked, buffer, &code, nullptr);
    });
    // Whether the worker is inside its read yet or not, the close ends it.
    blocked->closeFile();
    worker.join();
    // A connection closed under the read answers as a 4xx reply; one closed
    // before the read began gives no reply at all.
    EXPECT_TRUE(result.load() == 4 || result.load() == -1) << result.load();
    EXPECT_FALSE(namesTheSameSocket(blockedFD, blockedID));
}

TEST_F(ControlConnectionTest, HandleNeverTimesOutAndKnowsItsAddresses) {
    auto site = ftpSite(1, "u", "p");
    RawPeer peer("");
    auto handle = rawHandle(site, peer);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->hasTimedOut(0), 0);
    EXPECT_EQ(handle->hasTimedOut(-1), 0);
    EXPECT_EQ(handle->ctlAddr().text(), "127.0.0.1");
    EXPECT_EQ(handle->peerAddr().port(), peer.port());
    EXPECT_EQ(handle->fileno(), handle->readFD());
    handle->shutdownConnection();
    EXPECT_FALSE(handle->isValidHandle());
    EXPECT_EQ(peer.received(), "");   // no shell "exit" line
}

}   // namespace
}   // namespace ftpconntest

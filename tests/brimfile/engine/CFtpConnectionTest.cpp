// The connection layer against real servers on loopback: vsftpd, and the
// scripted server for replies real servers do not give.
#include "EngineWindow.h"
#include "support/FtpTestServer.h"
#include "LocalTree.h"
#include "WaitUntil.h"

#include "brimfile/engine/CFtpConnection.h"

#include "platform/net/Socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace brimfile {

namespace {

using platform::net::Address;
using platform::net::Family;
using platform::net::Socket;

// A connection whose worker runs a job given by the test.
class TestConnection : public CFtpConnection {
public:
    // A job still going (after a failed Wait) is asked to give up, which
    // every socket wait notices within kSocketWakeUp.
    ~TestConnection() override {
        // The flag and the stop request come before the join, or the join could wait on a job that
        // has not been told to end. The join belongs in this destructor because the worker runs
        // RunThreadFunc and uses the members below, which are destroyed as soon as this body ends.
        fDisconnecting.Set(true);
        StopThread();
        JoinRun();
    }

    // Starts the job on a new run of the object.
    void Begin(std::function<void()> job) {
        // Job, promise and future must all be in place before the thread starts, since the worker
        // reads them at once. A promise can be fulfilled just once, so each run gets a new one.
        fJob = std::move(job);
        fDone = std::promise<void>();
        fFinished = fDone.get_future();
        ASSERT_TRUE(CreateThread(false));
    }
    // Waits for the job to end; a failure that says so after kWaitLimit.
    ::testing::AssertionResult Wait() {
        // Begin must have run first, because a future without a promise cannot be waited on.
        // Waiting does not use the future up.
        if (fFinished.wait_for(kWaitLimit) == std::future_status::ready) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the connection's job did not end within " << kWaitLimit.count() << " s";
    }

protected:
    int RunThreadFunc() override {
        // The promise is set after the job has returned. A Wait that succeeds therefore also makes
        // what the job wrote to the test's variables visible to the test without a lock.
        fJob();
        fDone.set_value();
        return 0;
    }

private:
    std::function<void()> fJob;
    std::promise<void> fDone;
    std::future<void> fFinished;
};

// Connects, reads the greeting and logs in.
::testing::AssertionResult LogIn(CFtpConnection& c, const FtpTestServer& server) {
    if (!c.Connect(server.Address().c_str())) return ::testing::AssertionFailure() << "connect: error " << c.fError;
    // Connect leaves the greeting unread. It has to be taken here, or it would be mistaken for the
    // reply to USER and every later reply would be one step behind. A positive result just says
    // that a reply came; its class tells whether it was a good one.
    if (c.GetCommandReply() <= 0 || c.fReply.fClass != kReplyCompletion)
        return ::testing::AssertionFailure() << "greeting: " << c.fReply.fCode << " error " << c.fError;
    if (c.SendCmd("USER", server.User().c_str()) <= 0 || c.GetCommandReply() <= 0)
        return ::testing::AssertionFailure() << "USER: error " << c.fError;
    // PASS goes out only when USER is answered with a 3xx code such as 331. A 230 needs no
    // password, and a 530 skips this step and is reported as refused by the check below.
    if (c.fReply.fClass == kReplyIntermediate &&
        (c.SendCmd("PASS", server.Password().c_str()) <= 0 || c.GetCommandReply() <= 0))
        return ::testing::AssertionFailure() << "PASS: error " << c.fError;
    if (c.fReply.fClass != kReplyCompletion)
        return ::testing::AssertionFailure() << "log-in refused: " << c.fReply.fCode << " " << c.fReply.Message();
    return ::testing::AssertionSuccess();
}

// Runs a data command and collects what arrives; false when it fails.
bool ReceiveData(CFtpConnection& c, const char* command, const char* argument, std::string& data) {
    // Callers use one string for several transfers, so what an earlier one left is dropped first.
    data.clear();
    if (!c.PrepareDataConnection(command, argument)) return false;
    // Declared outside the loop because its last value is needed afterwards: 0 is the normal end
    // of the data, a negative value a failure.
    long n;
    while ((n = c.GetData()) > 0) data.append(c.fDataBuffer, static_cast<std::size_t>(n));
    // Closed before the result is judged, so a failed transfer does not leave the data socket open
    // for the next one.
    c.CloseDataSocket();
    if (n < 0) return false;
    // The closing reply is read only if the last one was preliminary, such as 150. If the final
    // reply has already been taken, another read would wait for one that does not come.
    if (c.fReply.fClass == kReplyPreliminary && c.GetCommandReply() <= 0) return false;
    return c.fReply.fClass == kReplyCompletion;
}

std::string Bytes(std::size_t count) {
    std::string s(count, '\0');
    // The pattern takes in the bytes that text handling would spoil: index 38 gives a line feed,
    // 75 a carriage return and 73 the value 0xFF. The i / 251 term keeps it from repeating every
    // 256 bytes: index 0 gives 0, index 256 gives 1792 + 1 = 1793, which is 1 in the low byte. A
    // block lost or out of place therefore shows up.
    for (std::size_t i = 0; i < count; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

class VsftpdTest : public VsftpdFixture {
protected:
    void SetUp() override {
        VsftpdFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so this one
        // still goes on and has to check that there is a server.
        if (!fServer) return;
        WriteLocalFile(fServer->Root() + "/hello.txt", "hello\n");
    }
};

TEST_F(VsftpdTest, ConnectsWithSpacesAndAPortInTheAddress) {
    TestConnection c;
    std::string text = "  127.0.0.1 : " + std::to_string(fServer->Port()) + "  ";
    ASSERT_TRUE(c.Connect(text.c_str())) << c.fError;
    EXPECT_EQ(c.fError, FtpNoErr);
    EXPECT_TRUE(c.fConnected.Get());
    // The stored address is the bare host, without the spaces and the port; error texts are built
    // from it.
    EXPECT_EQ(c.fServerAddress, "127.0.0.1");
    EXPECT_EQ(c.fLocalAddress.text(), "127.0.0.1");
    ASSERT_GT(c.GetCommandReply(), 0);
    EXPECT_EQ(c.fReply.fCode, 220);
    EXPECT_STREQ(c.fReply.Message(), "vsftpd test server ready.");
    EXPECT_TRUE(c.Disconnect());
    EXPECT_FALSE(c.fConnected.Get());
    // Nothing can be sent once the connection is closed.
    EXPECT_LE(c.SendCmd("NOOP"), 0);
    EXPECT_EQ(c.fError, FtpClosedErr);
}

TEST_F(VsftpdTest, HostNamesAreLookedUp) {
    TestConnection c;
    std::string text = "localhost:" + std::to_string(fServer->Port());
    ASSERT_TRUE(c.Connect(text.c_str())) << c.fError;
    // The name stays as it was typed and is not replaced by the address it was resolved to.
    EXPECT_EQ(c.fServerAddress, "localhost");
    ASSERT_GT(c.GetCommandReply(), 0);
    EXPECT_EQ(c.fReply.fCode, 220);
}

TEST_F(VsftpdTest, ListsInPassiveAndActiveMode) {
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        // A new connection for each mode, with the mode set before anything is transferred.
        TestConnection c;
        c.fPassive = passive;
        ASSERT_TRUE(LogIn(c, *fServer));
        std::string listing;
        ASSERT_TRUE(ReceiveData(c, "LIST", nullptr, listing)) << c.fError << " " << c.fReply.Message();
        EXPECT_NE(listing.find("hello.txt"), std::string::npos) << listing;
        EXPECT_EQ(c.fReply.fCode, 226);
        // The port is filled in for both modes, whichever side opened the data connection.
        EXPECT_NE(c.fDataPort, 0);
        // A second transfer on the same control connection.
        ASSERT_TRUE(ReceiveData(c, "LIST", nullptr, listing));
        EXPECT_NE(listing.find("hello.txt"), std::string::npos);
    }
}

TEST_F(VsftpdTest, MovesBinaryDataBothWays) {
    TestConnection c;
    c.fPassive = true;
    ASSERT_TRUE(LogIn(c, *fServer));
    // FTP starts out in ASCII type, where line ends may be converted on the way. Without this the
    // content would not be sure to arrive byte for byte.
    ASSERT_GT(c.SendCmd("TYPE", "I"), 0);
    ASSERT_GT(c.GetCommandReply(), 0);
    const std::string content = Bytes(100000);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server is asked for it.
    std::ofstream(fServer->Root() + "/data.bin", std::ios::binary) << content;
    std::string received;
    ASSERT_TRUE(ReceiveData(c, "RETR", "data.bin", received));
    EXPECT_EQ(received.size(), content.size());
    EXPECT_TRUE(received == content);

    ASSERT_TRUE(c.PrepareDataConnection("STOR", "up.bin"));
    // PutData sends from the start of fDataBuffer, so the content is copied there in pieces of at
    // most kDataSize bytes; the last piece may be shorter.
    for (std::size_t at = 0; at < content.size(); at += CFtpConnection::kDataSize) {
        std::size_t n = std::min<std::size_t>(CFtpConnection::kDataSize, content.size() - at);
        std::copy(content.begin() + static_cast<long>(at), content.begin() + static_cast<long>(at + n), c.fDataBuffer);
        ASSERT_EQ(c.PutData(static_cast<long>(n)), static_cast<long>(n));
    }
    // Closing the data connection is what tells the server that the file is complete. The 226
    // comes after that, so waiting for it first would hang.
    c.CloseDataSocket();
    ASSERT_GT(c.GetCommandReply(), 0);
    EXPECT_EQ(c.fReply.fCode, 226);
    EXPECT_TRUE(ReadLocalFile(fServer->Root() + "/up.bin") == content);
}

TEST(CFtpConnectionConnect, FailuresLeaveTheirReason) {
    TestConnection c;
    // A host name that begins with a digit is read as a dotted address.
    EXPECT_FALSE(c.Connect("1nosuchhost.example:2121"));
    EXPECT_EQ(c.fError, FtpConnErr);
    EXPECT_FALSE(c.fConnected.Get());
    EXPECT_FALSE(c.Connect(":21"));
    EXPECT_EQ(c.fError, FtpConnErr);
    // Nobody listens on this port.
    Socket probe = Socket::listening(Address::loopback(Family::IPv4, 0), 1);
    ASSERT_TRUE(probe.isValid());
    // Asking for port 0 lets the system pick a free one. The number has to be read before the
    // probe is closed; afterwards a connect to it is refused.
    int port = probe.localAddress().port();
    probe.close();
    std::string text = "127.0.0.1:" + std::to_string(port);
    EXPECT_FALSE(c.Connect(text.c_str()));
    EXPECT_EQ(c.fError, FtpConnErr);
    EXPECT_FALSE(c.fConnected.Get());
}

TEST(CFtpConnectionConnect, AConnectionThatCouldNotBeMadeNamesItsPort) {
    Socket probe = Socket::listening(Address::loopback(Family::IPv4, 0), 1);
    ASSERT_TRUE(probe.isValid());
    const std::string port = std::to_string(probe.localAddress().port());
    probe.close();
    // The message is built from the parsed address: spaces are dropped and the port is named even
    // if none was typed. 70000 is above the highest port, 65535, so 21 takes its place.
    struct Case {
        const char* what;
        std::string address;
        std::string message;
    } cases[] = {
        {"a port nobody listens on", " 127.0.0.1 : " + port, "Could not connect to 127.0.0.1:" + port + "."},
        {"no port: the standard one", "1nosuchhost.example", "Could not connect to 1nosuchhost.example:21."},
        {"a port out of range: the standard one", "1nosuchhost.example:70000",
         "Could not connect to 1nosuchhost.example:21."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestConnection connection;
        EXPECT_FALSE(connection.Connect(c.address.c_str()));
        ASSERT_EQ(connection.fError, FtpConnErr);
        EXPECT_EQ(std::string(connection.ErrorName()), c.message);
    }
}

TEST(CFtpConnectionConnect, AStopRequestEndsAConnectThatHangs) {
    // A listener whose queue is full drops further connection requests, so a
    // connect to it waits until it is given up.
    Socket listener = Socket::listening(Address::loopback(Family::IPv4, 0), 0);
    ASSERT_TRUE(listener.isValid());
    Address target = listener.localAddress();
    // The sockets are kept until the end of the test, since closing one could make room in the
    // queue and let the connect below succeed.
    std::vector<Socket> fillers;
    for (int i = 0; i < 16; ++i) {
        Socket s = Socket::stream(Family::IPv4);
        auto r = s.connect(target, 0.2);
        fillers.push_back(std::move(s));
        // The first connect that fails within its 0.2 s shows that the queue is full. With 16
        // attempts at most, filling it takes about 3.2 s at worst.
        if (!r.ok()) break;
    }
    TestConnection c;
    // Starts true, so the check below passes only if Connect really returned false.
    bool connected = true;
    std::string text = "127.0.0.1:" + std::to_string(target.port());
    c.Begin([&] { connected = c.Connect(text.c_str()); });
    // Taken just before the request, so the printed time runs from the stop to the end of the job
    // and leaves out filling the queue.
    const auto stopAt = std::chrono::steady_clock::now();
    c.StopThread();
    ASSERT_TRUE(c.Wait());
    // What a benchmark reads (bench/stop_latency.sh); the wait above is only a hang guard.
    std::printf(
        "connect to a peer that does not answer, stop: %lld ms\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopAt).count()));
    EXPECT_FALSE(connected);
    // A stop by the user has its own code, so it can be told from a server that could not be
    // reached, FtpConnErr.
    EXPECT_EQ(c.fError, FtpUserErr);
    EXPECT_FALSE(c.fConnected.Get());
}

TEST(CFtpConnectionErrors, ErrorNameUsesTheAddressAsAnArgumentOnly) {
    TestConnection c;
    // ErrorName works from the stored fields alone, so no connection is needed. No port is named
    // here, as Connect has not run and parsed one.
    c.fServerAddress = "ftp.example.org";
    c.fError = FtpConnErr;
    EXPECT_STREQ(c.ErrorName(), "Could not connect to ftp.example.org.");
    c.fServerAddress = "%s%n%d.example";
    EXPECT_STREQ(c.ErrorName(), "Could not connect to %s%n%d.example.");
    c.fError = FtpUserErr;
    EXPECT_STREQ(c.ErrorName(), "Stopped by the user.");
    constexpr auto kUnknownCode = static_cast<BrimfileError>(77);
    c.fError = kUnknownCode;
    EXPECT_STREQ(c.ErrorName(), "Unknown error.");
    c.fError = FtpReplyErr;
    // Assigning the raw text parses it: the code and the line end are gone from the message, while
    // the percent signs stay as they are.
    c.fReply = "550 %s: No such file %n\r\n";
    EXPECT_STREQ(c.ErrorName(), "%s: No such file %n");
}

// --- the scripted server ---

TEST(ScriptedReplies, MultiLineGreetingWithOtherCodesAndFreeText) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("banner": "220-Welcome\r\n free text\r\n221-not the end\r\n220 ready\r\n")");
    ASSERT_TRUE(server);
    TestConnection c;
    ASSERT_TRUE(c.Connect(server->Address().c_str()));
    // The reply goes on until a line with the opening code 220 followed by a space. The line that
    // starts with 221- is thus more text and does not end it.
    ASSERT_GT(c.GetCommandReply(), 0);
    EXPECT_EQ(c.fReply.fCode, 220);
    EXPECT_STREQ(c.fReply.Message(), "Welcome\ntextnot the end\nready");
    // The reader is in step with the server afterwards.
    ASSERT_GT(c.SendCmd("NOOP"), 0);
    ASSERT_GT(c.GetCommandReply(), 0);
    EXPECT_EQ(c.fReply.fCode, 200);
}

TEST(ScriptedReplies, TelnetEscapedBytesAreKept) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"PWD": "257 \"/caf\u00ff\u00ff\" is the current folder"})");
    ASSERT_TRUE(server);
    TestConnection c;
    ASSERT_TRUE(LogIn(c, *server));
    ASSERT_GT(c.SendCmd("PWD"), 0);
    ASSERT_GT(c.GetCommandReply(), 0);
    EXPECT_EQ(c.fReply.fCode, 257);
    // 0xFF is the telnet command byte. The two in the reply are expected back as two bytes,
    // neither swallowed as a command nor merged into one.
    EXPECT_STREQ(c.fReply.Message(), "\"/caf\xFF\xFF\" is the current folder");
}

TEST(ScriptedReplies, A421GreetingClosesTheSession) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("banner": "421 Too many users, try later.\r\n")");
    ASSERT_TRUE(server);
    TestConnection c;
    // Connect succeeds even with this banner, because it does not read the greeting. The refusal
    // shows when the reply is fetched, and the code stays readable after the failure.
    ASSERT_TRUE(c.Connect(server->Address().c_str()));
    EXPECT_LT(c.GetCommandReply(), 0);
    EXPECT_EQ(c.fError, FtpClosedErr);
    EXPECT_EQ(c.fReply.fCode, 421);
}

TEST(ScriptedReplies, A421ReplyEndsTheSessionWithTheClosedError) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"NOOP": "421 Service shutting down."}, "close_after": ["NOOP"])");
    ASSERT_TRUE(server);
    TestConnection c;
    ASSERT_TRUE(LogIn(c, *server));
    ASSERT_GT(c.SendCmd("NOOP"), 0);
    EXPECT_EQ(c.GetCommandReply(), CFtpConnection::kReplyFailed);
    EXPECT_EQ(c.fError, FtpClosedErr);
    EXPECT_STREQ(c.fReply.Message(), "Service shutting down.");
    // The server has gone: the next command finds the connection closed.
    c.fError = FtpNoErr;
    // The result is not checked: a write to a connection the other side has closed can still
    // succeed locally. The loss is certain to show at the read that follows.
    c.SendCmd("PWD");
    EXPECT_LT(c.GetCommandReply(), 0);
    EXPECT_EQ(c.fError, FtpClosedErr);
}

TEST(ScriptedReplies, ReplyLinesAreLimitedTo515Bytes) {
    REQUIRE_SCRIPTED();
    struct Case {
        std::string keys;
        bool ok;
    } cases[] = {
        // "200 " + 509 characters + CR LF: 515 bytes, the longest line.
        {R"("replies": {"NOOP": "200 )" + std::string(509, 'x') + R"("})", true},
        {R"("replies": {"NOOP": "200 )" + std::string(510, 'x') + R"("})", false},
        {R"("replies": {"NOOP": ")" + std::string(515, 'y') + R"("}, "no_line_end": ["NOOP"])", false},
    };
    // The second case is one byte over: 4 + 510 + 2 = 516. The third sends 515 bytes with no CR
    // LF, so the limit is reached before any line end. Both must be refused rather than cut short.
    for (const auto& c : cases) {
        auto server = Scripted(c.keys);
        ASSERT_TRUE(server);
        TestConnection conn;
        ASSERT_TRUE(LogIn(conn, *server));
        ASSERT_GT(conn.SendCmd("NOOP"), 0);
        long r = conn.GetCommandReply();
        if (c.ok) {
            EXPECT_GT(r, 0);
            EXPECT_EQ(conn.fReply.fCode, 200);
            EXPECT_EQ(std::string(conn.fReply.Message()).size(), 509u);
        } else {
            EXPECT_LT(r, 0);
            // An overlong line is reported like a lost connection, with the same code as a 421.
            EXPECT_EQ(conn.fError, FtpClosedErr);
        }
    }
}

TEST(ScriptedCommands, LongCommandsAndLineBreaksAreNeverSent) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"SITE": "200 Done."})");
    ASSERT_TRUE(server);
    TestConnection c;
    ASSERT_TRUE(LogIn(c, *server));
    const std::string longest(996, 'a');   // "SITE" + 996 = 1000 characters
    const std::string tooLong(997, 'a');
    EXPECT_LE(c.SendCmd("SITE", tooLong.c_str()), 0);
    EXPECT_EQ(c.fError, FtpCmdTooLong);
    // CR LF, a lone LF and a lone CR are each tried, since any of them could end the command line
    // early and let the rest pass as a second command. The refusal uses the same code as an
    // overlong command.
    for (const char* injected : {"x\r\nDELE victim", "x\nDELE victim", "x\rDELE victim"}) {
        // Cleared on each round, so the code checked below was set by this call and not left over
        // from the one before.
        c.fError = FtpNoErr;
        EXPECT_LE(c.SendCmd("CWD", injected), 0) << injected;
        EXPECT_EQ(c.fError, FtpCmdTooLong);
    }
    c.fError = FtpNoErr;
    ASSERT_GT(c.SendCmd("SITE", longest.c_str()), 0);
    ASSERT_GT(c.GetCommandReply(), 0);
    // A further command after the longest one shows that it was taken as one line and that replies
    // still match their commands.
    ASSERT_GT(c.SendCmd("NOOP"), 0);
    ASSERT_GT(c.GetCommandReply(), 0);
    EXPECT_EQ(c.fReply.fCode, 200);
    std::vector<std::string> lines = server->ReceivedCommands();
    ASSERT_GE(lines.size(), 2u);
    // The last two lines received are the two that were accepted. The size check above keeps the
    // index from going below zero.
    EXPECT_EQ(lines[lines.size() - 2], "SITE " + longest);
    EXPECT_EQ(lines.back(), "NOOP");
    for (const auto& line : lines) EXPECT_EQ(line.find("DELE"), std::string::npos) << line;
}

TEST(ScriptedPassive, TheDataConnectionGoesToTheServerWhateverTheReplyNames) {
    REQUIRE_SCRIPTED();
    // The numbers may be parted by commas or dots, and the cases that work have text between the
    // code and the bracket. A bracket right after the code, or no bracket at all, gives
    // FtpInitErr; a reply other than 227 gives FtpReplyErr.
    struct Case {
        const char* keys;
        bool ok;
        BrimfileError error;
    } cases[] = {
        {R"js("pasv_format": "227 Entering Passive Mode ({h1},{h2},{h3},{h4},{p1},{p2})", "pasv_host": "10.0.0.5")js",
         true, FtpNoErr},
        {R"js("pasv_format": "227 Entering Passive Mode ({h1}.{h2}.{h3}.{h4}.{p1}.{p2})")js", true, FtpNoErr},
        {R"js("pasv_format": "227 =({h1},{h2},{h3},{h4},{p1},{p2}) ok", "pasv_host": "192.0.2.1")js", true, FtpNoErr},
        {R"js("pasv_format": "227 ({h1},{h2},{h3},{h4},{p1},{p2})")js", false, FtpInitErr},
        {R"js("pasv_format": "227 Entering Passive Mode {h1},{h2},{h3},{h4},{p1},{p2}")js", false, FtpInitErr},
        {R"js("replies": {"PASV": "200 Not now."})js", false, FtpReplyErr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        auto server = Scripted(std::string(c.keys));
        ASSERT_TRUE(server);
        // Gives the listing a name to look for. Two good cases announce a host that is not the
        // test server, so finding this name proves that the announced host was ignored and just
        // the port was used.
        std::ofstream(server->Root() + "/file.txt") << "x";
        TestConnection conn;
        conn.fPassive = true;
        ASSERT_TRUE(LogIn(conn, *server));
        std::string listing;
        EXPECT_EQ(ReceiveData(conn, "LIST", nullptr, listing), c.ok);
        if (c.ok)
            EXPECT_NE(listing.find("file.txt"), std::string::npos);
        else
            EXPECT_EQ(conn.fError, c.error);
    }
}

TEST(ScriptedActive, OnlyTheServerMayOpenTheDataConnection) {
    REQUIRE_SCRIPTED();
    // The server's data connection comes from 127.0.0.2 instead of the
    // control connection's 127.0.0.1; it is refused and the wait goes on
    // until the user stops it.
    auto server = Scripted(R"("active_source": "127.0.0.2")");
    ASSERT_TRUE(server);
    TestConnection c;
    c.fPassive = false;
    ASSERT_TRUE(LogIn(c, *server));
    // Starts true, so the check at the end needs the job to have stored a failure.
    bool prepared = true;
    c.Begin([&] { prepared = c.PrepareDataConnection("LIST", nullptr); });
    // The stop is held back until LIST has reached the server, so that it falls into the wait for
    // the data connection and not into an earlier step.
    ASSERT_TRUE(WaitUntil([&] { return Contains(server->ReceivedCommands(), "LIST"); }, "the server to receive LIST"));
    c.StopThread();
    ASSERT_TRUE(c.Wait());
    EXPECT_FALSE(prepared);
    EXPECT_EQ(c.fError, FtpUserErr);
    // The connection from the wrong address must not be left behind as the data socket.
    EXPECT_FALSE(c.fDataSocket.isValid());

    // The same server's own address is accepted.
    auto good = Scripted("");
    ASSERT_TRUE(good);
    std::ofstream(good->Root() + "/file.txt") << "x";
    TestConnection active;
    ASSERT_TRUE(LogIn(active, *good));
    std::string listing;
    ASSERT_TRUE(ReceiveData(active, "LIST", nullptr, listing)) << active.fError;
    EXPECT_NE(listing.find("file.txt"), std::string::npos);
}

TEST(ScriptedActive, TheListenerTakesOnlyTheAddressPortNames) {
    REQUIRE_SCRIPTED();
    // The server's data connection would come from another address and be
    // refused, so the listener stays while the test looks at it.
    auto server = Scripted(R"("active_source": "127.0.0.2")");
    ASSERT_TRUE(server);
    TestConnection c;
    c.fPassive = false;
    ASSERT_TRUE(LogIn(c, *server));
    c.Begin([&] { c.PrepareDataConnection("LIST", nullptr); });
    // PORT goes out before LIST, so once LIST has arrived the listener exists and its address is
    // among the received commands.
    ASSERT_TRUE(WaitUntil([&] { return Contains(server->ReceivedCommands(), "LIST"); }, "the server to receive LIST"));
    int h[4] = {}, p[2] = {};
    bool named = false;
    // PORT carries six numbers, four for the address and two for the port. A line counts only when
    // all six could be read, so other commands are passed over.
    for (const std::string& line : server->ReceivedCommands())
        if (std::sscanf(line.c_str(), "PORT %d,%d,%d,%d,%d,%d", &h[0], &h[1], &h[2], &h[3], &p[0], &p[1]) == 6)
            named = true;
    ASSERT_TRUE(named);
    EXPECT_EQ((std::vector<int>{h[0], h[1], h[2], h[3]}), (std::vector<int>{127, 0, 0, 1}));
    // The port comes as high and low byte: 200,10 would mean 200 * 256 + 10 = 51210.
    const auto port = static_cast<std::uint16_t>(p[0] * 256 + p[1]);
    // Another address of this computer finds nothing listening on that port.
    int error = 0;
    Socket probe = Socket::stream(Family::IPv4, &error);
    ASSERT_TRUE(probe.isValid());
    EXPECT_FALSE(probe.connect(Address::ipv4({127, 0, 0, 2}, port), 5).ok());
    // The job is still waiting for a data connection that will not be accepted, so it has to be
    // stopped before it can be waited for.
    c.StopThread();
    ASSERT_TRUE(c.Wait());
}

TEST(ScriptedStops, AStopEndsAReplyWaitWhileLoggingIn) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"NOOP": null})");   // never answered
    ASSERT_TRUE(server);
    TestConnection c;
    ASSERT_TRUE(LogIn(c, *server));
    long result = 0;
    // Set before the job starts, because the worker reads it during the wait: while logging in, a
    // stop request ends the wait for a reply.
    c.fLoggingIn = true;
    c.Begin([&] {
        c.SendCmd("NOOP");
        result = c.GetReply();
    });
    c.StopThread();
    ASSERT_TRUE(c.Wait());
    EXPECT_LT(result, 0);
    EXPECT_EQ(c.fError, FtpUserErr);
}

TEST(ScriptedStops, ADisconnectRequestEndsAReplyWait) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"NOOP": null})");
    ASSERT_TRUE(server);
    TestConnection c;
    ASSERT_TRUE(LogIn(c, *server));
    long result = 0;
    // Outside a log-in, this test ends the wait with the disconnect flag instead of StopThread.
    // The error then is FtpDiscErr and not FtpUserErr, so the two causes stay distinguishable.
    c.fLoggingIn = false;
    c.Begin([&] {
        c.SendCmd("NOOP");
        result = c.GetReply();
    });
    c.fDisconnecting.Set(true);
    ASSERT_TRUE(c.Wait());
    EXPECT_LT(result, 0);
    EXPECT_EQ(c.fError, FtpDiscErr);
}

}   // namespace

}   // namespace brimfile

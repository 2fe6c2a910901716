// No time-outs anywhere: a cancel or a closing site shuts the sockets down,
// which ends a blocked reply read or accept at once; a stop ends the pool's
// check of a connection and a connect that has not begun.
#include "ConnectionTestSupport.h"

#include "tessaray/framework/ZNRevolvingArray.h"
#include "platform/core/UserDefaults.h"

#include "support/StoppableRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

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
    // Asks for a connection to the port on a worker, with no time-out set,
    // and stops the operation that asked the moment `when` holds: the
    // operation's result.
    TYRetCode stopConnecting(std::uint16_t port, const std::function<bool()>& when, const char* what) {
        platform::UserDefaults::standard().set("TYNetworkTimeout", platform::Value(0.0));
        auto site = ftpSite(port, "u", "p");
        auto op = platform::make<TYFTPOperation>();
        op->connectionObject(site);
        operations.push_back(op);
        TYRetCode result = TYRetCode::Done;
        const auto run =
            testsupport::RunStoppable([&] { result = op->allocateHandle(); }, when, [&] { op->deallocateHandle(); },
                                      [&] { site->closeConnection(); }, std::chrono::seconds(30));
        EXPECT_TRUE(run.stopped);
        // What a benchmark reads (bench/stop_latency.sh); the limit above is only a hang guard.
        std::printf(
            "FTP  %s, stop: %lld ms\n", what,
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(run.stopTook).count()));
        op->releaseHandle();
        platform::UserDefaults::standard().remove("TYNetworkTimeout");
        return result;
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

// The pool checks a free connection with NOOP before lending it. A server
// that answers only the first NOOP of each session (the log-in's) leaves that
// check waiting: a stop of the operation taking the connection ends it (with
// no time-out set), and so does the network time-out; either way the silent
// connection is dropped.
TEST_F(CancelTest, AStopOrTheTimeOutEndsThePoolsCheckOfAConnection) {
    REQUIRE_SCRIPTED();
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "timed out");
        platform::UserDefaults::standard().set("TYNetworkTimeout", platform::Value(stop ? 0.0 : 1.0));
        auto server = brimfile::Scripted(R"("mute_after": {"NOOP": 1})");
        ASSERT_TRUE(server);
        auto site = ftpSite(*server);
        site->maxConnections(3);
        auto pool = site->fileHandles();
        ASSERT_TRUE(pool);
        auto first = platform::make<TYFTPOperation>();
        first->connectionObject(site);
        operations.push_back(first);
        std::string error;
        // Two connections, given back; the one given back last goes out again
        // unchecked, the other is checked when it is taken next.
        auto silent = pool->nextObjectWithOwner(first, &error);
        auto other = pool->nextObjectWithOwner(first, &error);
        ASSERT_TRUE(silent && other) << error;
        track(std::dynamic_pointer_cast<TYFTPFileHandle>(silent));
        track(std::dynamic_pointer_cast<TYFTPFileHandle>(other));
        pool->revolvingObjectReleased(silent);
        pool->revolvingObjectReleased(other);
        ASSERT_EQ(pool->nextObjectWithOwner(first, &error), other);

        auto taker = platform::make<TYFTPOperation>();
        taker->connectionObject(site);
        operations.push_back(taker);
        std::atomic<bool> done{false};
        ZNRevolvingArray::ObjectRef lent;
        std::thread worker([&] {
            std::string reason;
            lent = pool->nextObjectWithOwner(taker, &reason);
            done = true;
        });
        std::chrono::steady_clock::time_point stopAt{};
        if (stop) {
            // Stopped once the check waits for its reply.
            EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    const auto lines = server->ReceivedCommands();
                    return std::count(lines.begin(), lines.end(), "NOOP") >= 3;
                },
                "the pool's NOOP"));
            stopAt = std::chrono::steady_clock::now();
            taker->deallocateHandle();
        }
        const bool ended = testsupport::waitUntil([&] { return done.load(); }, "the pool's check to end");
        // What a benchmark reads (bench/stop_latency.sh); the limit above is only a hang guard.
        if (stop && ended)
            std::printf("FTP  pool check of an idle connection, stop: %lld ms\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - stopAt)
                                                   .count()));
        if (!ended) site->closeConnection();
        worker.join();
        EXPECT_FALSE(silent->isValidObject()) << "the silent connection is dropped";
        if (stop) {
            EXPECT_EQ(lent, nullptr) << "a stopped taker gets nothing";
        } else {
            EXPECT_TRUE(lent && lent != silent) << "a fresh connection";
            if (lent) track(std::dynamic_pointer_cast<TYFTPFileHandle>(lent));
        }
        platform::UserDefaults::standard().remove("TYNetworkTimeout");
    }
}

// An owner stopped just before the connect registered its socket, when no
// socket was there to shut down: the connect sees the stop and makes
// nothing. (An owner stopped before the connect began, one cleaning up
// after its stop, still connects.)
class StoppedAtRegistration : public TYHandleOwner {
public:
    std::atomic<bool> stopped{false};
    void registerDescriptor(int fd) override {
        if (fd >= 0) stopped = true;
    }
    void reallyDeallocateHandle() override {}
    void deallocateHandle() override { stopped = true; }
    bool stopRequested() const override { return stopped; }
};

TEST_F(CancelTest, AStopBeforeTheSocketIsRegisteredIsNotLost) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    auto site = ftpSite(*server);
    StoppedAtRegistration owner;
    std::string error;
    Ref<TYFTPFileHandle> handle;
    EXPECT_NE(site->allocateFTPHandle(&error, &handle, &owner), 1);
    EXPECT_EQ(handle, nullptr);
    track(handle);
    const auto lines = server->ReceivedCommands();
    EXPECT_TRUE(lines.empty()) << "no log-in: " << lines.front();
}

// Whether this machine has a connection to the local port waiting for the
// peer's answer to its first packet (state SYN_SENT in /proc/net/tcp).
bool connectWaitingFor(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const auto colon = remote.find(':');
        if (state == "02" && colon != std::string::npos && std::stoul(remote.substr(colon + 1), nullptr, 16) == port)
            return true;
    }
    return false;
}

// A stop of the operation that asked for a connection ends a connect the
// peer never answers (a listener whose queue is full drops further
// requests), with no time-out set.
TEST_F(CancelTest, AStopEndsAConnectThePeerNeverAnswers) {
    using platform::net::Address;
    using platform::net::Family;
    using platform::net::Socket;
    Socket listener = Socket::listening(Address::loopback(Family::IPv4, 0), 0);
    ASSERT_TRUE(listener.isValid());
    const Address target = listener.localAddress();
    std::vector<Socket> fillers;
    for (int i = 0; i < 16; ++i) {
        Socket s = Socket::stream(Family::IPv4);
        const auto r = s.connect(target, 0.2);
        fillers.push_back(std::move(s));
        if (!r.ok()) break;
    }
    EXPECT_NE(
        stopConnecting(
            target.port(), [&] { return connectWaitingFor(target.port()); }, "connect to a peer that does not answer"),
        TYRetCode::Done);
}

// A stop of the operation that asked for a connection, while the site
// waits for the greeting of a server that took the connection and says
// nothing, with no time-out set: the wait ends, and no other connection is
// tried in its place.
TEST_F(CancelTest, AStopEndsTheWaitForAGreetingThatNeverComes) {
    using platform::net::Address;
    using platform::net::Family;
    using platform::net::Socket;
    Socket listener = Socket::listening(Address::loopback(Family::IPv4, 0), 8);
    ASSERT_TRUE(listener.isValid());
    std::vector<Socket> taken;   // held open, never greeted
    const auto accept = [&] {
        Socket s;
        while (listener.accept(s, 0).ok()) taken.push_back(std::move(s));
        return !taken.empty();
    };
    EXPECT_NE(stopConnecting(listener.localAddress().port(), accept, "greeting that never comes"), TYRetCode::Done);
    accept();
    EXPECT_EQ(taken.size(), 1u) << "a stopped operation connects no more";
}

}   // namespace
}   // namespace ftpconntest

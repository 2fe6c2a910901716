#include "platform/net/Socket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

using namespace platform::net;

namespace {

// Generous limits that only end a test that would otherwise hang; no test waits for them.
constexpr double kSafety = 30.0;
// Short time-outs for the cases that must time out.
constexpr double kShort = 0.05;

Socket listenLoopback(int backlog = 8, Family family = Family::IPv4) {
    int error = 0;
    Socket s = Socket::listening(Address::loopback(family), backlog, &error);
    EXPECT_TRUE(s.isValid()) << errorText(error);
    return s;
}

struct Pair {
    Socket client;
    Socket server;
};

Pair connectedPair() {
    Socket listener = listenLoopback();
    Pair p;
    p.client = Socket::stream(Family::IPv4);
    Result r = p.client.connect(listener.localAddress(), kSafety);
    EXPECT_TRUE(r.ok()) << errorText(r.error);
    r = listener.accept(p.server, kSafety);
    EXPECT_TRUE(r.ok()) << errorText(r.error);
    return p;
}

bool closeOnExec(int fd) {
    int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC);
}

bool isBlocking(int fd) { return (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

// A listener whose accept queue is full: further connection attempts get no answer.
struct FullListener {
    Socket listener;
    std::vector<Socket> queued;
    Address address;

    FullListener() {
        listener = listenLoopback(0);
        address = listener.localAddress();
        // The kernel keeps backlog + 1 connections; fill the queue until a SYN is dropped.
        for (int i = 0; i < 4; ++i) {
            Socket s = Socket::stream(Family::IPv4);
            Result r = s.connect(address, kShort);
            if (r.status == Status::TimedOut) return;
            EXPECT_TRUE(r.ok()) << errorText(r.error);
            queued.push_back(std::move(s));
        }
        ADD_FAILURE() << "the listener's queue never filled";
    }
};

}   // namespace

TEST(Socket, ConnectToAClosedPortIsRefused) {
    // A bound socket that does not listen holds the port, so nobody else answers on it.
    Socket holder = Socket::stream(Family::IPv4);
    ASSERT_TRUE(holder.bind(Address::loopback(Family::IPv4)).ok());
    Address target = holder.localAddress();

    for (double timeout : {-1.0, kSafety}) {
        Socket s = Socket::stream(Family::IPv4);
        Result r = s.connect(target, timeout);
        EXPECT_EQ(r.status, Status::Error);
        EXPECT_EQ(r.error, ECONNREFUSED);
    }
}

TEST(Socket, ConnectTimesOutWhenTheListenerDoesNotAnswer) {
    FullListener full;
    Socket s = Socket::stream(Family::IPv4);
    Result r = s.connect(full.address, kShort);
    EXPECT_EQ(r.status, Status::TimedOut);
    // The attempt is still in progress: waiting more times out the same way.
    r = s.waitConnected(0);
    EXPECT_EQ(r.status, Status::TimedOut);
}

TEST(Socket, ShutdownWakesAConnectInProgress) {
    FullListener full;
    Socket s = Socket::stream(Family::IPv4);
    auto waiting = std::async(std::launch::async, [&] { return s.connect(full.address, kSafety); });
    s.shutdown();
    Result r = waiting.get();
    EXPECT_EQ(r.status, Status::Closed);
    EXPECT_TRUE(s.isValid());   // the owner closes it, not the shutdown
}

TEST(Socket, ConnectsAndReportsBothEnds) {
    Socket listener = listenLoopback();
    Address listening = listener.localAddress();
    EXPECT_EQ(listening.text(), "127.0.0.1");
    EXPECT_NE(listening.port(), 0);

    Socket client = Socket::stream(Family::IPv4);
    ASSERT_TRUE(client.connect(listening, kSafety).ok());
    EXPECT_TRUE(isBlocking(client.fd()));

    Socket server;
    Address peer;
    ASSERT_TRUE(listener.accept(server, kSafety, &peer).ok());
    EXPECT_EQ(peer, client.localAddress());
    EXPECT_EQ(server.peerAddress(), client.localAddress());
    EXPECT_EQ(client.peerAddress(), listening);
    EXPECT_EQ(server.localAddress(), listening);
    EXPECT_TRUE(isBlocking(server.fd()));

    for (int fd : {listener.fd(), client.fd(), server.fd()}) EXPECT_TRUE(closeOnExec(fd));

    const char text[] = "USER anonymous\r\n";
    Result r = client.sendAll(text, sizeof text - 1);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.count, sizeof text - 1);
    char buffer[sizeof text] = {};
    r = server.receiveAll(buffer, sizeof text - 1);
    EXPECT_TRUE(r.ok());
    EXPECT_STREQ(buffer, text);
}

TEST(Socket, ConnectsOverIPv6) {
    int error = 0;
    Socket listener = Socket::listening(Address::loopback(Family::IPv6), 4, &error);
    if (!listener.isValid()) GTEST_SKIP() << "no IPv6 loopback here: " << errorText(error);
    Socket client = Socket::stream(Family::IPv6);
    ASSERT_TRUE(client.connect(listener.localAddress(), kSafety).ok());
    Socket server;
    Address peer;
    ASSERT_TRUE(listener.accept(server, kSafety, &peer).ok());
    EXPECT_EQ(peer.text(), "::1");
    EXPECT_EQ(peer, client.localAddress());
}

TEST(Socket, ConnectRefusesAnEmptyAddress) {
    Socket s = Socket::stream(Family::IPv4);
    Result r = s.connect(Address(), kSafety);
    EXPECT_EQ(r.status, Status::Error);
    EXPECT_EQ(r.error, EAFNOSUPPORT);
    int error = 0;
    EXPECT_FALSE(Socket::stream(Family::Unspecified, &error).isValid());
    EXPECT_EQ(error, EAFNOSUPPORT);
}

TEST(Socket, ShutdownFromAnotherThreadWakesABlockedReceive) {
    Pair p = connectedPair();
    std::promise<void> started;
    auto reader = std::async(std::launch::async, [&] {
        char c;
        started.set_value();
        return p.client.receive(&c, 1);
    });
    started.get_future().wait();
    // Whether the reader is already blocked or not, it ends with Closed.
    p.client.shutdown();
    Result r = reader.get();
    EXPECT_EQ(r.status, Status::Closed);
    EXPECT_TRUE(p.client.wasShutDown());
    // The peer sees the end of the stream.
    char c;
    EXPECT_EQ(p.server.receive(&c, 1).status, Status::Closed);
}

TEST(Socket, ShutdownAfterCloseLeavesAReusedDescriptorAlone) {
    Socket listener = listenLoopback();
    Socket old = Socket::stream(Family::IPv4);
    int number = old.fd();
    old.close();
    EXPECT_FALSE(old.isValid());
    old.close();   // closing twice does nothing

    Socket fresh = Socket::stream(Family::IPv4);
    ASSERT_EQ(fresh.fd(), number);   // the lowest free number comes back
    old.shutdown();
    ASSERT_TRUE(fresh.connect(listener.localAddress(), kSafety).ok());
    Socket server;
    ASSERT_TRUE(listener.accept(server, kSafety).ok());
    EXPECT_TRUE(fresh.sendAll("x").ok());
    char c = 0;
    EXPECT_TRUE(server.receive(&c, 1).ok());
    EXPECT_EQ(c, 'x');
}

TEST(Socket, MoveAndReleaseHandOverTheDescriptor) {
    Socket a = Socket::stream(Family::IPv4);
    int fd = a.fd();
    Socket b = std::move(a);
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(b.fd(), fd);
    Socket c;
    c = std::move(b);
    EXPECT_EQ(c.fd(), fd);
    int raw = c.release();
    EXPECT_EQ(raw, fd);
    EXPECT_FALSE(c.isValid());
    EXPECT_GE(::fcntl(raw, F_GETFD), 0);   // still open: release does not close
    {
        Socket adopted(raw);
        EXPECT_TRUE(closeOnExec(raw));
    }
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);   // the adopting socket closed it
}

TEST(Socket, AcceptTimesOutThenTakesAConnection) {
    Socket listener = listenLoopback();
    Socket none;
    Result r = listener.accept(none, kShort);
    EXPECT_EQ(r.status, Status::TimedOut);
    EXPECT_FALSE(none.isValid());
    r = listener.accept(none, 0);
    EXPECT_EQ(r.status, Status::TimedOut);

    Socket client = Socket::stream(Family::IPv4);
    ASSERT_TRUE(client.connect(listener.localAddress(), kSafety).ok());
    Socket server;
    r = listener.accept(server, kSafety);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(server.isValid());
}

TEST(Socket, ShutdownWakesABlockedAccept) {
    Socket listener = listenLoopback();
    auto waiting = std::async(std::launch::async, [&] {
        Socket s;
        return listener.accept(s, kSafety);
    });
    listener.shutdown();
    EXPECT_EQ(waiting.get().status, Status::Closed);
}

TEST(Socket, RandomHighPortBindLandsInTheDynamicRange) {
    std::vector<Socket> sockets;
    for (int i = 0; i < 20; ++i) {
        Socket s = Socket::stream(Family::IPv4);
        Result r = s.bindRandomHighPort(Address::loopback(Family::IPv4, 21));
        ASSERT_TRUE(r.ok()) << errorText(r.error);
        std::uint16_t port = s.localAddress().port();
        EXPECT_GE(port, 49152);
        EXPECT_LE(port, 65535);
        EXPECT_EQ(s.localAddress().text(), "127.0.0.1");
        sockets.push_back(std::move(s));
    }
    // Bound sockets listen and take connections like any other.
    Socket& listener = sockets.front();
    ASSERT_TRUE(listener.listen(15).ok());
    Socket client = Socket::stream(Family::IPv4);
    EXPECT_TRUE(client.connect(listener.localAddress(), kSafety).ok());
}

TEST(Socket, RandomHighPortBindReportsOtherFailuresAtOnce) {
    Socket s = Socket::stream(Family::IPv4);
    // An address this machine does not have.
    Result r = s.bindRandomHighPort(Address::ipv4({192, 0, 2, 200}));
    EXPECT_EQ(r.status, Status::Error);
    EXPECT_EQ(r.error, EADDRNOTAVAIL);
}

TEST(Socket, UrgentByteArrivesOutOfBand) {
    Pair p = connectedPair();
    const unsigned char interrupt[] = {255, 244};   // telnet IAC IP, as normal data
    ASSERT_TRUE(p.client.sendAll(interrupt, sizeof interrupt).ok());
    Result r = p.client.sendUrgent(255);
    ASSERT_TRUE(r.ok()) << errorText(r.error);
    EXPECT_EQ(r.count, 1u);
    ASSERT_TRUE(p.client.sendAll("ABOR\r\n").ok());

    pollfd pfd{p.server.fd(), POLLPRI, 0};
    ASSERT_EQ(::poll(&pfd, 1, static_cast<int>(kSafety * 1000)), 1);
    EXPECT_TRUE(pfd.revents & POLLPRI);
    unsigned char urgent = 0;
    ASSERT_EQ(::recv(p.server.fd(), &urgent, 1, MSG_OOB), 1);
    EXPECT_EQ(urgent, 255);

    // The normal stream holds everything else, without the urgent byte.
    char buffer[8] = {};
    ASSERT_TRUE(p.server.receiveAll(buffer, 8).ok());
    EXPECT_EQ(std::string(buffer, 8), std::string("\xff\xf4"
                                                  "ABOR\r\n"));
}

TEST(Socket, ReceiveTimeOutIsReportedAndTheSocketStaysUsable) {
    Pair p = connectedPair();
    ASSERT_TRUE(p.client.setReceiveTimeout(kShort).ok());
    char buffer[4] = {};
    Result r = p.client.receive(buffer, sizeof buffer);
    EXPECT_EQ(r.status, Status::TimedOut);
    EXPECT_EQ(r.count, 0u);

    // An exact read that times out part-way reports how much came.
    ASSERT_TRUE(p.server.sendAll("ab").ok());
    r = p.client.receiveAll(buffer, 4);
    EXPECT_EQ(r.status, Status::TimedOut);
    EXPECT_EQ(r.count, 2u);

    ASSERT_TRUE(p.server.sendAll("cd").ok());
    r = p.client.receive(buffer, sizeof buffer);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.count, 2u);
    EXPECT_EQ(std::string(buffer, 2), "cd");

    // Turning the time-out off again: the read waits until the peer closes.
    ASSERT_TRUE(p.client.setReceiveTimeout(0).ok());
    p.server.shutdown(Socket::How::Write);
    EXPECT_EQ(p.client.receive(buffer, 1).status, Status::Closed);
}

TEST(Socket, SendTimeOutReportsHowFarItGot) {
    Pair p = connectedPair();
    ASSERT_TRUE(p.client.setSendBufferSize(4096).ok());
    ASSERT_TRUE(p.client.setSendTimeout(kShort).ok());
    // The server reads nothing, so the buffers fill and the send stops.
    std::vector<char> data(16 * 1024 * 1024, 'x');
    Result r = p.client.sendAll(data.data(), data.size());
    EXPECT_EQ(r.status, Status::TimedOut);
    EXPECT_GT(r.count, 0u);
    EXPECT_LT(r.count, data.size());
}

TEST(Socket, PeerClosingIsReportedAsClosedWithoutSignal) {
    Pair p = connectedPair();
    ASSERT_TRUE(p.server.sendAll("half").ok());
    p.server.close();

    char buffer[10];
    Result r = p.client.receiveAll(buffer, sizeof buffer);
    EXPECT_EQ(r.status, Status::Closed);
    EXPECT_EQ(r.count, 4u);

    // Writing to a closed peer ends in Closed (EPIPE or a reset), never in SIGPIPE.
    Result w;
    for (int i = 0; i < 1000; ++i) {
        w = p.client.sendAll("data");
        if (!w.ok()) break;
    }
    EXPECT_EQ(w.status, Status::Closed);
    EXPECT_TRUE(w.error == EPIPE || w.error == ECONNRESET) << errorText(w.error);
    EXPECT_EQ(p.client.pendingError(), 0);
}

namespace {
void ignoreSignal(int) {}
}   // namespace

TEST(Socket, InterruptedReceiveIsReportedAsSuch) {
    struct sigaction action {
    }, previous{};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no restart: the blocked call returns EINTR
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    Pair p = connectedPair();
    std::atomic<bool> finished{false};
    std::atomic<pthread_t> thread{};
    std::promise<void> started;
    auto reader = std::async(std::launch::async, [&] {
        thread = ::pthread_self();
        started.set_value();
        char c;
        Result r = p.client.receive(&c, 1);
        finished = true;
        return r;
    });
    started.get_future().wait();
    // A signal that comes before the call blocks is lost, so keep sending until the call ends.
    while (!finished) {
        ::pthread_kill(thread.load(), SIGUSR1);
        std::this_thread::yield();
    }
    Result r = reader.get();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(r.status, Status::Interrupted);
    EXPECT_EQ(r.error, EINTR);
}

TEST(Socket, PendingErrorOfAFailedConnect) {
    Socket holder = Socket::stream(Family::IPv4);
    ASSERT_TRUE(holder.bind(Address::loopback(Family::IPv4)).ok());
    Socket s = Socket::stream(Family::IPv4);
    EXPECT_EQ(s.pendingError(), 0);
    Result r = s.connect(holder.localAddress(), kSafety);
    EXPECT_EQ(r.error, ECONNREFUSED);
    Socket invalid;
    EXPECT_EQ(invalid.pendingError(), EBADF);
}

TEST(Socket, ErrorTextNamesTheError) { EXPECT_EQ(errorText(ECONNREFUSED), std::string(std::strerror(ECONNREFUSED))); }

#include "platform/net/SendQueue.h"
#include "platform/net/Socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace platform::net;

namespace {

struct Pair {
    Socket client;
    Socket server;
};

Pair connectedPair() {
    Socket listener = Socket::listening(Address::loopback(Family::IPv4), 4);
    EXPECT_TRUE(listener.isValid());
    Pair p;
    p.client = Socket::stream(Family::IPv4);
    EXPECT_TRUE(p.client.connect(listener.localAddress(), 30).ok());
    EXPECT_TRUE(listener.accept(p.server, 30).ok());
    return p;
}

long long readable(int fd) {
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) < 0 ? -1 : count;
}

}   // namespace

// A peer that stops reading: what the sender handed over minus what its socket
// still holds is what the peer's side has, never more.
TEST(SendQueue, CountsWhatThePeerHasNotAcknowledged) {
    Pair p = connectedPair();
    EXPECT_EQ(unsentBytes(p.client.fd()), 0);
    const std::vector<char> block(64 * 1024, 'x');
    long long sent = 0;
    for (;;) {
        const ssize_t n = ::send(p.client.fd(), block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
            break;
        }
        sent += n;
    }
    const long long unsent = unsentBytes(p.client.fd());
    ASSERT_GT(unsent, 0);
    EXPECT_LE(sent - unsent, readable(p.server.fd()));

    // Once the peer has read everything, nothing is left unsent.
    std::vector<char> sink(1024 * 1024);
    long long received = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received < sent && std::chrono::steady_clock::now() < deadline) {
        const Result r = p.server.receive(sink.data(), sink.size());
        ASSERT_TRUE(r.ok());
        received += static_cast<long long>(r.count);
    }
    EXPECT_EQ(received, sent);
    // The last acknowledgement may be delayed a little.
    while (unsentBytes(p.client.fd()) != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(unsentBytes(p.client.fd()), 0);
}

TEST(SendQueue, UnknownForWhatIsNoConnectedSocket) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int error = 0;
    EXPECT_EQ(unsentBytes(fds[1], &error), -1);
    EXPECT_NE(error, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    error = 0;
    EXPECT_EQ(unsentBytes(-1, &error), -1);
    EXPECT_EQ(error, EBADF);
}

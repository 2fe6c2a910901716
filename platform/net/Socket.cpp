/*
 * Wraps the system's TCP calls so that each outcome becomes a Result, with errno sorted into
 * closed, timed out, interrupted or other failure. Connecting and accepting wait in poll to honour
 * a time-out, while sends and receives block and rely on the socket's own time-out options. A
 * shutdown from another thread sets a flag and then shuts the descriptor down; the blocked call
 * wakes, sees the flag and reports Closed. The descriptor number changes only under a mutex, so
 * that thread never acts on a number already given back to the system.
 */
#include "platform/net/Socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <random>

namespace platform::net {

namespace {

int domainOf(Family family) { return family == Family::IPv6 ? AF_INET6 : AF_INET; }

// Rounds up, so 0.0004 s waits 1 ms instead of becoming a poll that returns at once. A negative
// time gives -1, poll's endless wait, and huge values stop at INT_MAX.
int pollMilliseconds(double seconds) {
    if (seconds < 0) return -1;
    double ms = std::ceil(seconds * 1000.0);
    if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(ms);
}

timeval toTimeval(double seconds) {
    timeval tv{};
    if (seconds > 0) {
        double whole = std::floor(seconds);
        tv.tv_sec = static_cast<time_t>(whole);
        tv.tv_usec = static_cast<suseconds_t>(std::llround((seconds - whole) * 1e6));
        // Rounding can reach a full second: 2.9999999 gives 2 s and 1000000 µs, which must carry
        // to 3 s because tv_usec has to stay below 1000000.
        if (tv.tv_usec >= 1000000) {
            tv.tv_sec += 1;
            tv.tv_usec -= 1000000;
        }
        if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;   // a tiny time-out must not mean "none"
    }
    return tv;
}

Result fail(Status status, int error, std::size_t count = 0) {
    Result r;
    r.status = status;
    r.error = error;
    r.count = count;
    return r;
}

Result done(std::size_t count = 0) {
    Result r;
    r.count = count;
    return r;
}

// Must run directly after the failed call, before anything else can change errno.
Result errnoResult() {
    int e = errno;
    if (e == EINTR) return fail(Status::Interrupted, e);
    return fail(Status::Error, e);
}

constexpr int kHighPortFirst = 49152;
constexpr int kHighPortLast = 65535;

}   // namespace

Socket::Socket(int fd) : fd_(fd) {
    if (fd >= 0) {
        // Adds the flag to those already set, so programs started by exec do not inherit the
        // descriptor.
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

Socket::~Socket() { close(); }

// Holding the source's lock lets a shutdown() running on it finish first. The source ends up
// invalid with its flag cleared; the mutex itself does not move.
Socket::Socket(Socket&& other) noexcept {
    std::lock_guard<std::mutex> lock(other.fdLock_);
    fd_.store(other.fd_.exchange(-1));
    shutDown_.store(other.shutDown_.exchange(false));
}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this test, self-assignment would close the socket's own descriptor.
    if (this == &other) return *this;
    close();
    // std::scoped_lock takes both mutexes without deadlock, even if two threads lock them in
    // opposite order.
    std::scoped_lock lock(fdLock_, other.fdLock_);
    fd_.store(other.fd_.exchange(-1));
    shutDown_.store(other.shutDown_.exchange(false));
    return *this;
}

Socket Socket::stream(Family family, int* error) {
    // domainOf() maps everything but IPv6 to AF_INET, so an unspecified family has to be refused
    // here.
    if (family != Family::IPv4 && family != Family::IPv6) {
        if (error) *error = EAFNOSUPPORT;
        return {};
    }
    int fd = ::socket(domainOf(family), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        if (error) *error = errno;
        return {};
    }
    if (error) *error = 0;
    return Socket(fd);
}

Socket Socket::listening(const Address& local, int backlog, int* error) {
    Socket s = stream(local.family(), error);
    if (!s.isValid()) return s;
    Result r = s.bind(local);
    if (r.ok()) r = s.listen(backlog);
    if (!r.ok()) {
        if (error) *error = r.error;
        // Leaving here destroys the local socket and closes its descriptor; the error was saved in
        // the result beforehand.
        return {};
    }
    return s;
}

int Socket::release() {
    std::lock_guard<std::mutex> lock(fdLock_);
    return fd_.exchange(-1);
}

void Socket::close() {
    int fd;
    {
        std::lock_guard<std::mutex> lock(fdLock_);
        // Taking the number out under the lock means a concurrent shutdown() either finishes on
        // the open descriptor or finds -1. The exchange also makes a second close() do nothing.
        fd = fd_.exchange(-1);
    }
    if (fd >= 0) ::close(fd);
}

void Socket::shutdown(How how) {
    // The flag is set before the system call, so a thread woken by it already sees the flag.
    // Shutting only the write side leaves it clear, because receiving goes on.
    if (how != How::Write) shutDown_.store(true);
    // Held across the system call, so close() cannot free the number in between.
    std::lock_guard<std::mutex> lock(fdLock_);
    int fd = fd_.load();
    if (fd < 0) return;
    int h = how == How::Read ? SHUT_RD : how == How::Write ? SHUT_WR : SHUT_RDWR;
    ::shutdown(fd, h);
}

bool Socket::setNonBlocking(bool on) {
    int fd = fd_.load();
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    // Skips the second call when the mode is already right; on failure errno is left for
    // errnoResult().
    return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

Result Socket::closedOrError(int error) const {
    // Once the socket was shut down, whatever error follows counts as a consequence of that and is
    // reported as Closed.
    if (error == EPIPE || error == ECONNRESET || shutDown_.load()) return fail(Status::Closed, error);
    return fail(Status::Error, error);
}

Result Socket::connect(const Address& address, double timeoutSeconds) {
    if (shutDown_.load()) return fail(Status::Closed, 0);
    sockaddr_storage ss;
    std::size_t len = address.toSockaddr(ss);
    if (len == 0) return fail(Status::Error, EAFNOSUPPORT);
    // In non-blocking mode connect returns at once, and the wait moves to poll, where the time-out
    // applies.
    if (!setNonBlocking(true)) return errnoResult();
    if (::connect(fd_.load(), reinterpret_cast<sockaddr*>(&ss), static_cast<socklen_t>(len)) == 0) {
        setNonBlocking(false);
        return done();
    }
    int e = errno;
    // An interrupted connect carries on in the background just like EINPROGRESS, so both go on to
    // the wait. Other errors are final; errno is saved first because setNonBlocking() may change
    // it.
    if (e != EINPROGRESS && e != EINTR) {
        setNonBlocking(false);
        return closedOrError(e);
    }
    // A shutdown that came before the attempt started did not reach it.
    if (shutDown_.load()) return fail(Status::Closed, 0);
    return waitConnected(timeoutSeconds);
}

// Can be called again after TimedOut or Interrupted, as the attempt goes on and the socket stays
// non-blocking until it succeeds.
Result Socket::waitConnected(double timeoutSeconds) {
    pollfd p{};
    p.fd = fd_.load();
    p.events = POLLOUT;
    int n = ::poll(&p, 1, pollMilliseconds(timeoutSeconds));
    if (n < 0) return errnoResult();
    // Tested before the poll result is judged, because a shutdown also wakes the poll and would
    // otherwise look like an ordinary outcome.
    if (shutDown_.load()) return fail(Status::Closed, 0);
    if (n == 0) return fail(Status::TimedOut, ETIMEDOUT);
    // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded. Reading
    // clears it, so it is read once.
    int e = pendingError();
    if (e != 0) return fail(Status::Error, e);
    if (!setNonBlocking(false)) return errnoResult();
    return done();
}

Result Socket::bind(const Address& local) {
    sockaddr_storage ss;
    std::size_t len = local.toSockaddr(ss);
    if (len == 0) return fail(Status::Error, EAFNOSUPPORT);
    if (::bind(fd_.load(), reinterpret_cast<sockaddr*>(&ss), static_cast<socklen_t>(len)) != 0) return errnoResult();
    return done();
}

Result Socket::bindRandomHighPort(const Address& local) {
    // One generator per thread, seeded on first use, needs no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    constexpr int span = kHighPortLast - kHighPortFirst + 1;
    std::uniform_int_distribution<int> pick(0, span - 1);
    // Random tries first; then a sweep of the whole range, so a nearly full range still finds its free port.
    constexpr int randomTries = 64;
    int start = pick(generator);
    for (int i = 0; i < randomTries + span; ++i) {
        // The span is 16384 ports. After 64 random tries the sweep begins at start and wraps: with
        // start 16000, sweep step 384 gives offset 0, port 49152.
        int offset = i < randomTries ? pick(generator) : (start + i - randomTries) % span;
        auto port = static_cast<std::uint16_t>(kHighPortFirst + offset);
        Result r = bind(local.withPort(port));
        if (r.ok()) return r;
        // Only a taken port or an interruption moves on to another port. Other errors, such as an
        // address this machine does not have, would repeat for each port.
        if (r.error != EADDRINUSE && r.status != Status::Interrupted) return r;
    }
    return fail(Status::Error, EADDRINUSE);
}

Result Socket::listen(int backlog) {
    if (::listen(fd_.load(), backlog) != 0) return errnoResult();
    // accept() waits in poll; the listener itself never blocks, so a connection
    // that goes away between the two cannot hang it.
    if (!setNonBlocking(true)) return errnoResult();
    return done();
}

Result Socket::accept(Socket& out, double timeoutSeconds, Address* peer) {
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutSeconds < 0;
    // The deadline is fixed once, so going round the loop again does not extend the caller's
    // time-out.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(forever ? 0 : timeoutSeconds));
    for (;;) {
        if (shutDown_.load()) return fail(Status::Closed, 0);
        double left = -1;
        // Clamped at zero because pollMilliseconds() takes a negative value as an endless wait.
        if (!forever) left = std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count());
        pollfd p{};
        p.fd = fd_.load();
        p.events = POLLIN;
        int n = ::poll(&p, 1, pollMilliseconds(left));
        if (n < 0) return errnoResult();
        if (shutDown_.load()) return fail(Status::Closed, 0);
        if (n == 0) return fail(Status::TimedOut, ETIMEDOUT);

        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        // Sets close-on-exec in the same step, leaving no gap in which another thread's exec could
        // inherit the descriptor. On Linux the new socket does not inherit the listener's
        // non-blocking mode.
        int fd = ::accept4(fd_.load(), reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
        if (fd >= 0) {
            // The move assignment closes whatever descriptor `out` held before and clears its
            // shutdown flag.
            out = Socket(fd);
            if (peer) *peer = Address::fromSockaddr(reinterpret_cast<sockaddr*>(&ss), len);
            return done();
        }
        int e = errno;
        // The connection went away before it was taken, or the listener is not
        // ready after all: wait again.
        if (e == EAGAIN || e == EWOULDBLOCK || e == ECONNABORTED || e == EPROTO) continue;
        if (e == EINTR) return fail(Status::Interrupted, e);
        return closedOrError(e);
    }
}

// Expects n from a call that has just returned, with errno untouched; callers handle 0 themselves
// because it sets no errno.
Result Socket::ioResult(long n) const {
    if (n > 0) return done(static_cast<std::size_t>(n));
    int e = errno;
    // On a blocking socket this means that the SO_RCVTIMEO or SO_SNDTIMEO limit passed.
    if (e == EAGAIN || e == EWOULDBLOCK) return fail(Status::TimedOut, e);
    if (e == EINTR) return fail(Status::Interrupted, e);
    return closedOrError(e);
}

Result Socket::send(const void* data, std::size_t length) {
    if (length == 0) return done();
    // May accept fewer bytes than asked. With MSG_NOSIGNAL a broken connection gives EPIPE,
    // reported as Closed, instead of raising SIGPIPE.
    long n = ::send(fd_.load(), data, length, MSG_NOSIGNAL);
    if (n == 0) return done();
    return ioResult(n);
}

Result Socket::receive(void* buffer, std::size_t length) {
    // A zero-length recv returns 0, which would be mistaken below for the end of the stream.
    if (length == 0) return done();
    long n = ::recv(fd_.load(), buffer, length, 0);
    if (n == 0) return fail(Status::Closed, 0);
    return ioResult(n);
}

Result Socket::sendAll(const void* data, std::size_t length) {
    const auto* p = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < length) {
        Result r = send(p + sent, length - sent);
        if (!r.ok()) {
            // Replaces the failed call's count with the total: if 4 of 10 bytes went out before a
            // time-out, count is 4 and the caller can resume at data + 4. The socket's time-out
            // applies to each send, not to the whole loop.
            r.count = sent;
            return r;
        }
        sent += r.count;
    }
    return done(sent);
}

Result Socket::receiveAll(void* buffer, std::size_t length) {
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < length) {
        Result r = receive(p + got, length - got);
        if (!r.ok()) {
            // A stream that ends early gives Closed with the bytes received so far, which are
            // already in the buffer.
            r.count = got;
            return r;
        }
        got += r.count;
    }
    return done(got);
}

Result Socket::sendUrgent(std::uint8_t byte) {
    long n = ::send(fd_.load(), &byte, 1, MSG_OOB | MSG_NOSIGNAL);
    if (n < 0) return ioResult(n);
    return done(static_cast<std::size_t>(n));
}

Result Socket::setReceiveTimeout(double seconds) {
    timeval tv = toTimeval(seconds);
    if (::setsockopt(fd_.load(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return errnoResult();
    return done();
}

Result Socket::setSendTimeout(double seconds) {
    timeval tv = toTimeval(seconds);
    if (::setsockopt(fd_.load(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return errnoResult();
    return done();
}

// Linux doubles the requested size for its own bookkeeping and caps it at a system limit, so Ok
// does not mean exactly this many bytes.
Result Socket::setReceiveBufferSize(int bytes) {
    if (::setsockopt(fd_.load(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) return errnoResult();
    return done();
}

Result Socket::setSendBufferSize(int bytes) {
    if (::setsockopt(fd_.load(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) != 0) return errnoResult();
    return done();
}

int Socket::pendingError() const {
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(fd_.load(), SOL_SOCKET, SO_ERROR, &value, &len) != 0) return errno;
    return value;
}

// After bindRandomHighPort(), or a bind to port 0, this is how to learn the port in use.
Address Socket::localAddress(int* error) const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd_.load(), reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        if (error) *error = errno;
        return {};
    }
    if (error) *error = 0;
    return Address::fromSockaddr(reinterpret_cast<sockaddr*>(&ss), len);
}

// Fails with ENOTCONN while the socket has no peer.
Address Socket::peerAddress(int* error) const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd_.load(), reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        if (error) *error = errno;
        return {};
    }
    if (error) *error = 0;
    return Address::fromSockaddr(reinterpret_cast<sockaddr*>(&ss), len);
}

}   // namespace platform::net

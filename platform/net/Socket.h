// A TCP socket owning one descriptor.
//
// The owner thread does everything but shutdown(): that one may come from any
// thread while the owner is blocked in connect, accept, send or receive, and
// wakes the blocked call. The descriptor is closed once, by the owner (close()
// or the destructor), never by shutdown(), so a shut-down descriptor number
// cannot be reused under a thread still using it.
//
// Descriptors are close-on-exec; sends never raise SIGPIPE.
#pragma once

#include "platform/core/ErrorText.h"
#include "platform/net/Address.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace platform::net {

enum class Status {
    Ok,            // done (for a receive: count > 0 bytes arrived)
    Closed,        // the peer ended the stream, or this socket was shut down
    TimedOut,      // the time-out passed first (send/receive time-outs included)
    Interrupted,   // a signal interrupted the call (EINTR)
    Error,         // another failure; see error
};

struct Result {
    Status status = Status::Ok;
    std::size_t count = 0;   // bytes moved before the call ended, also when it failed
    int error = 0;           // errno of an Error (or of TimedOut/Interrupted), else 0

    bool ok() const { return status == Status::Ok; }
};

// The system's text for an errno value.
using platform::errorText;

class Socket {
public:
    enum class How { Read, Write, Both };

    // No descriptor.
    Socket() = default;
    // Takes ownership of a descriptor (marked close-on-exec).
    explicit Socket(int fd);
    ~Socket();

    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A new blocking TCP socket of the family; invalid on failure, with errno in *error.
    static Socket stream(Family family, int* error = nullptr);
    // A socket bound to the address and listening with the backlog; invalid on failure.
    static Socket listening(const Address& local, int backlog, int* error = nullptr);

    bool isValid() const { return fd_.load() >= 0; }
    int fd() const { return fd_.load(); }
    // Gives up the descriptor without closing it; the socket becomes invalid.
    int release();
    // Closes the descriptor (owner only). Safe to repeat.
    void close();

    // Any thread: shuts the connection down, which wakes a call blocked on it in
    // another thread. Shutting down the read side makes later calls report Closed.
    void shutdown(How how = How::Both);
    bool wasShutDown() const { return shutDown_.load(); }

    // Connects; a negative time-out waits as long as the system does. The attempt
    // is non-blocking underneath: on TimedOut or Interrupted it is still in
    // progress and waitConnected() goes on waiting (or the caller closes the socket).
    // On Ok the socket is blocking again.
    Result connect(const Address& address, double timeoutSeconds = -1);
    Result waitConnected(double timeoutSeconds = -1);

    Result bind(const Address& local);
    // Binds to the address with a port picked at random in 49152..65535, trying
    // other ports while the chosen one is taken. The port of `local` is ignored.
    Result bindRandomHighPort(const Address& local);
    Result listen(int backlog);
    // Waits for one connection; a negative time-out waits for ever. On Ok `out`
    // holds the new blocking, close-on-exec socket and *peer its address.
    Result accept(Socket& out, double timeoutSeconds = -1, Address* peer = nullptr);

    // One send / receive call.
    Result send(const void* data, std::size_t length);
    Result receive(void* buffer, std::size_t length);
    // Sends every byte, or reports why it stopped and how far it got.
    Result sendAll(const void* data, std::size_t length);
    Result sendAll(const std::string& data) { return sendAll(data.data(), data.size()); }
    // Receives exactly length bytes, or reports why it stopped and how many arrived.
    Result receiveAll(void* buffer, std::size_t length);
    // Sends one byte as urgent (out-of-band) data.
    Result sendUrgent(std::uint8_t byte);

    // 0 (or less) turns the time-out off.
    Result setReceiveTimeout(double seconds);
    Result setSendTimeout(double seconds);
    Result setReceiveBufferSize(int bytes);
    Result setSendBufferSize(int bytes);
    // The socket's pending error (SO_ERROR), cleared by reading it; 0 when none.
    // A failed query gives its own errno.
    int pendingError() const;

    Address localAddress(int* error = nullptr) const;
    Address peerAddress(int* error = nullptr) const;

private:
    Result ioResult(long n) const;
    Result closedOrError(int error) const;
    bool setNonBlocking(bool on);

    // Written only by the owner, under fdLock_; atomic so that other threads may look.
    std::atomic<int> fd_{-1};
    std::atomic<bool> shutDown_{false};
    // Guards the descriptor number between close() and shutdown() from another thread.
    mutable std::mutex fdLock_;
};

}   // namespace platform::net

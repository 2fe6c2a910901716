/*
 * Serves one-line text requests over a Unix socket and holds the client side as well. listen
 * prepares the socket and starts a thread, which polls the listening socket, a wake-up eventfd and
 * the clients, collects bytes per client and answers each complete line through the handler.
 * Answers are matched to requests by order alone, so a request must give exactly one line. The
 * destructor wakes the thread, waits for it, and only then removes the socket file and closes the
 * descriptors.
 */
#include "platform/workspace/RequestListener.h"

#include "platform/core/ErrorText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

bool fillAddress(const std::string& path, sockaddr_un& address, std::string* error) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The size must stay below that of sun_path to leave room for the ending zero that memset put
    // there; a zero byte inside would cut the path short.
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos) {
        if (error) *error = "The socket path is too long or empty: " + path;
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// A connected client socket, or -1 with errno set.
int connectTo(const std::string& path, std::string* error) {
    sockaddr_un address;
    if (!fillAddress(path, address, error)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // close may change errno, which the caller uses for its message.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// send may take only part of the text, so the loop goes on from done. MSG_NOSIGNAL turns a
// vanished reader into an error result instead of a SIGPIPE, which by default ends the process.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The user of the peer of a connected Unix socket; false when unknown.
bool peerUser(int fd, uid_t* uid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    *uid = credentials.uid;
    return true;
}

}   // namespace

bool requestListenerAnswers(const std::string& path) {
    const int fd = connectTo(path, nullptr);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Only a dead socket file is replaced: another kind of file, or a socket that accepts a
// connection, stops the call. Once bind has succeeded, a later failure also removes the new socket
// file.
std::unique_ptr<RequestListener> RequestListener::listen(const std::string& path, Handler handler, std::string* error) {
    sockaddr_un address;
    if (!fillAddress(path, address, error)) return nullptr;
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            if (error) *error = path + " exists and is not a socket";
            return nullptr;
        }
        if (requestListenerAnswers(path)) {
            if (error) *error = "Another instance answers at " + path;
            return nullptr;
        }
        // Left behind by a listener that is gone.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            if (error) *error = "Cannot remove " + path + ": " + errorText(errno);
            return nullptr;
        }
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error) *error = "socket: " + errorText(errno);
        return nullptr;
    }
    // The socket is made unreachable by others from the start, then 0600.
    const mode_t old = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(old);
    if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        if (error) *error = "Cannot listen at " + path + ": " + errorText(bound != 0 ? bindError : errno);
        if (bound == 0) ::unlink(path.c_str());
        ::close(fd);
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        if (error) *error = "eventfd: " + errorText(errno);
        ::unlink(path.c_str());
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RequestListener>(new RequestListener(path, fd, wake, std::move(handler)));
}

RequestListener::RequestListener(std::string path, int listenFd, int wakeFd, Handler handler)
    : path_(std::move(path)), listenFd_(listenFd), wakeFd_(wakeFd), handler_(std::move(handler)) {
    // Started in the body, when the members are initialized, since serve uses them at once.
    thread_ = std::thread([this] { serve(); });
}

// The thread must be joined before the descriptors are closed, as it still polls them. A running
// handler is waited for, and therefore must not destroy the listener itself.
RequestListener::~RequestListener() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    struct stat info;
    if (::lstat(path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(path_.c_str());
    ::close(listenFd_);
    ::close(wakeFd_);
}

// Runs the handler on this one thread, a request at a time, so a slow handler holds up the other
// clients.
void RequestListener::serve() {
    std::map<int, std::string> clients;   // descriptor -> unanswered bytes
    const uid_t ours = ::geteuid();
    const auto drop = [&](int fd) {
        ::close(fd);
        clients.erase(fd);
    };
    for (;;) {
        // Rebuilt each round from clients. Indexes 0 and 1 are fixed, and a client accepted in
        // this round is not in the list until the next.
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const auto& [fd, pending] : clients) fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            // The listening socket is non-blocking, so accepting goes on until nobody is waiting.
            for (;;) {
                const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) break;
                uid_t uid;
                if (!peerUser(client, &uid) || uid != ours) {
                    ++refused_;
                    ::close(client);
                    continue;
                }
                clients[client];
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            const int fd = fds[i].fd;
            char buffer[4096];
            // The client sockets themselves are blocking; MSG_DONTWAIT keeps this read from
            // stalling the loop.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                drop(fd);
                continue;
            }
            std::string& pending = clients[fd];
            pending.append(buffer, static_cast<std::size_t>(n));
            bool open = true;
            std::size_t end;
            while (open && (end = pending.find('\n')) != std::string::npos) {
                // A line of exactly kMaxRequestLength bytes is still served. A longer one stays in
                // pending, where the check after the loop finds it and ends the connection.
                if (end > kMaxRequestLength) break;
                std::string request = pending.substr(0, end);
                pending.erase(0, end + 1);
                std::string answer = handler_(request);
                // A line break inside an answer would look like two answers to the client and
                // shift the later ones.
                for (char& c : answer)
                    if (c == '\n' || c == '\r') c = ' ';
                open = writeAll(fd, answer + "\n");
            }
            if (open && (pending.find('\n') != std::string::npos || pending.size() > kMaxRequestLength)) {
                writeAll(fd, std::string(kRequestTooLongAnswer) + "\n");
                open = false;
            }
            if (!open) drop(fd);
        }
    }
    for (const auto& [fd, pending] : clients) ::close(fd);
}

// Sends each request only after the previous one was answered. The result holds all answers or
// none: a connection lost midway discards those already received, though their requests were
// handled.
std::optional<std::vector<std::string>> sendRequests(const std::string& path, const std::vector<std::string>& requests,
                                                     std::string* error) {
    for (const auto& request : requests)
        if (request.find('\n') != std::string::npos) {
            if (error) *error = "A request cannot hold a line break";
            return std::nullopt;
        }
    const int fd = connectTo(path, error);
    if (fd < 0) {
        // Keeps the more exact message that fillAddress may have left; error should therefore come
        // in empty.
        if (error && error->empty()) *error = "Nobody answers at " + path + ": " + errorText(errno);
        return std::nullopt;
    }
    std::vector<std::string> answers;
    std::string pending;
    for (const auto& request : requests) {
        if (!writeAll(fd, request + "\n")) break;
        std::size_t end;
        // Bytes after the line break stay in pending for the next answer.
        while ((end = pending.find('\n')) == std::string::npos) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        if (end == std::string::npos) break;
        answers.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    ::close(fd);
    if (answers.size() != requests.size()) {
        if (error) *error = "The connection to " + path + " ended before every request was answered";
        return std::nullopt;
    }
    return answers;
}

}   // namespace platform

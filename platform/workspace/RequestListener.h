// Requests from other processes of the same user: a Unix stream socket in a
// private folder, mode 0600. A client whose user (the kernel's peer
// credentials) is not ours is closed unread. Each request is one line of
// text ending in "\n", answered by one line; a line longer than
// kMaxRequestLength bytes is refused and the connection closed.
//
//   auto listener = platform::RequestListener::listen(dir + "/requests",
//       [](const std::string& request) { return std::string("0"); }, &error);
//   auto answers = platform::sendRequests(dir + "/requests", {"version"});
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

inline constexpr std::size_t kMaxRequestLength = 8192;
// The answer to a request line that is too long.
inline constexpr const char* kRequestTooLongAnswer = "6 Request too long";

class RequestListener {
public:
    // Answers one request (the line without its "\n"); the answer must not
    // hold "\n". Runs on the listener's own thread, one request at a time.
    using Handler = std::function<std::string(const std::string& request)>;

    // Listens at path. A socket there that nobody answers is replaced; one
    // that answers means another listener runs: nullptr with the reason, as
    // for anything else at the path that is not a socket (left alone).
    static std::unique_ptr<RequestListener> listen(const std::string& path, Handler handler,
                                                   std::string* error = nullptr);
    // Stops listening, closes the clients and removes the socket.
    ~RequestListener();
    RequestListener(const RequestListener&) = delete;
    RequestListener& operator=(const RequestListener&) = delete;

    const std::string& path() const { return path_; }
    // Clients closed because their user was not ours (for tests and logs).
    int refusedPeers() const { return refused_.load(); }

private:
    RequestListener(std::string path, int listenFd, int wakeFd, Handler handler);
    void serve();

    std::string path_;
    int listenFd_;
    int wakeFd_;
    Handler handler_;
    std::atomic<int> refused_{0};
    std::thread thread_;
};

// Whether a listener answers at path (a connection is accepted).
bool requestListenerAnswers(const std::string& path);

// Sends the requests over one connection and reads one answer line for
// each. Nothing when nobody listens at path; a request holding "\n" or the
// connection ending early also gives nothing, with the reason in *error.
std::optional<std::vector<std::string>> sendRequests(const std::string& path, const std::vector<std::string>& requests,
                                                     std::string* error = nullptr);

}   // namespace platform

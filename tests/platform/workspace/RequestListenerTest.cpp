/*
 * Checks a listener on a Unix domain socket that takes requests a line at a time, passes them to a
 * handler and sends its answers back in order. The listener and its clients mostly run in this one
 * process, and the handler records what it was given, so a test can compare the answers with what
 * really arrived. sendRequests gives a list of answers, or nothing and an error text when the
 * exchange fails. Further tests cover what may already lie at the socket's path and who may
 * connect.
 */
#include "platform/workspace/RequestListener.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <mutex>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class RequestListenerTest : public testsupport::ScratchFolder {
protected:
    std::string socketPath() const { return dir + "/requests"; }
    // Gives null when listening fails, with the reason in error. The answer carries the request's
    // length, so "version" gives "answer 7" and a cut or merged request would show.
    std::unique_ptr<platform::RequestListener> start(std::string* error = nullptr) {
        return platform::RequestListener::listen(
            socketPath(),
            [this](const std::string& request) {
                // The handler may run on another thread than the test, so both sides take the
                // mutex before touching the list.
                std::lock_guard lock(mutex);
                seen.push_back(request);
                return "answer " + std::to_string(request.size());
            },
            error);
    }
    std::mutex mutex;
    std::vector<std::string> seen;
};

TEST_F(RequestListenerTest, AnswersEachLineInOrderOverOneConnection) {
    auto listener = start();
    ASSERT_TRUE(listener);
    struct stat info;
    ASSERT_EQ(::lstat(socketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The socket file is open to its owner alone.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // An empty line is a request too: it reaches the handler and gets "answer 0".
    const auto answers = platform::sendRequests(socketPath(), {"version", "", "get-url http://a b"});
    ASSERT_TRUE(answers);
    EXPECT_EQ(*answers, (std::vector<std::string>{"answer 7", "answer 0", "answer 18"}));
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"version", "", "get-url http://a b"}));
}

TEST_F(RequestListenerTest, LinesUpToTheLimitAreTakenLongerOnesRefused) {
    auto listener = start();
    ASSERT_TRUE(listener);
    // The limit counts the request without its line break, so exactly this many characters still
    // pass.
    const std::string atLimit(platform::kMaxRequestLength, 'x');
    auto answers = platform::sendRequests(socketPath(), {atLimit});
    ASSERT_TRUE(answers);
    EXPECT_EQ((*answers)[0], "answer " + std::to_string(platform::kMaxRequestLength));

    // Refused whether or not the line break has arrived, and the
    // connection ends: the request after it is never read.
    std::string error;
    // One character too many. The second request gets no answer because the connection has ended,
    // and one missing answer makes the whole call fail.
    answers = platform::sendRequests(socketPath(), {atLimit + "y", "version"}, &error);
    EXPECT_FALSE(answers);
    EXPECT_NE(error.find("ended"), std::string::npos) << error;
    // Sent alone, the oversized request needs just one answer, and the refusal is that answer, so
    // the call succeeds.
    answers = platform::sendRequests(socketPath(), {std::string(3 * platform::kMaxRequestLength, 'z')});
    ASSERT_TRUE(answers);
    EXPECT_EQ((*answers)[0], platform::kRequestTooLongAnswer);
    std::lock_guard lock(mutex);
    // Just the request at the limit reached the handler.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(RequestListenerTest, StaleSocketIsReplacedLiveOneAndOtherFilesAreNot) {
    // A socket left behind by a listener that is gone.
    {
        // bind creates the socket file, and closing the descriptor does not remove it. What
        // remains is a path where nobody listens.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath().c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    EXPECT_FALSE(platform::requestListenerAnswers(socketPath()));
    // Succeeds although the path exists, because nobody answers there.
    auto first = start();
    ASSERT_TRUE(first);
    EXPECT_TRUE(platform::requestListenerAnswers(socketPath()));

    std::string error;
    EXPECT_FALSE(start(&error));
    EXPECT_NE(error.find("Another instance"), std::string::npos) << error;
    // The failed second start must not have taken the path away from the first listener.
    EXPECT_TRUE(platform::sendRequests(socketPath(), {"still here"}));

    first.reset();
    // A listener removes its socket file when it is destroyed.
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
    EXPECT_FALSE(platform::sendRequests(socketPath(), {"version"}));

    // An ordinary file at the path is refused and keeps its contents; only a stale socket is
    // replaced.
    std::ofstream(socketPath()) << "mine";
    EXPECT_FALSE(start(&error));
    EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
    std::ifstream in(socketPath());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
}

TEST_F(RequestListenerTest, RequestWithLineBreakIsNotSent) {
    auto listener = start();
    ASSERT_TRUE(listener);
    std::string error;
    // The line break separates requests, so this one string would arrive as two. It is refused
    // before anything is sent.
    EXPECT_FALSE(platform::sendRequests(socketPath(), {"open-file /a\nclose-document 0 /b"}, &error));
    EXPECT_FALSE(error.empty());
    std::lock_guard lock(mutex);
    EXPECT_TRUE(seen.empty());
}

// A client of another user is closed unread, even where the file's mode
// would let it connect (here the socket sits in an open folder, open to all).
TEST_F(RequestListenerTest, ClientOfAnotherUserIsClosedUnread) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Copied out, because getpwnam returns static storage that a later lookup may overwrite.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // Another user must reach the folder: every folder above it searchable
    // by others (a build inside a private folder cannot run this test).
    for (std::filesystem::path up = std::filesystem::path(dir).parent_path(); !up.empty() && up != up.root_path();
         up = up.parent_path()) {
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            GTEST_SKIP() << up << " is not searchable by another user";
    }
    // The loop above began at the parent, because this folder is opened here.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    auto listener = start();
    ASSERT_TRUE(listener);
    // With the mode the listener sets, connect would already fail and the child would exit with 2,
    // without reaching the check of the user.
    ASSERT_EQ(::chmod(socketPath().c_str(), 0666), 0);

    // Filled in before the fork, so that the child has no string work left to do.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath().c_str());
    // The child uses only system calls: 0 when closed unread, 1 when
    // answered, 2 when it could not even connect.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, since after setuid the process no longer has the right to do
        // it. The child exits with 3 when either change fails.
        if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
        // Sent without its terminating zero. MSG_NOSIGNAL matters because the listener may have
        // closed already, and SIGPIPE would then kill the child instead of letting it exit with a
        // code.
        const char request[] = "version\n";
        ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char answer[64];
        ::_exit(::recv(fd, answer, sizeof answer, 0) > 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The exit code tells just that no answer came; the counter shows that the listener turned the
    // client away.
    EXPECT_EQ(listener->refusedPeers(), 1);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(seen.empty());
}

}   // namespace

// The start of the test servers: a server counts as started only once it
// listens on its port itself; someone else accepting connections on that
// port (another test's server that took it first) does not count.
#include "support/ServerProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

// A loopback listener of this process, closed with the object.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    Listener() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// A child started as the servers are, ended with the object; its standard
// output is kept readable when asked for.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string error;
    explicit Child(const std::vector<std::string>& args, bool readOutput = false) {
        pid = Spawn(args, "/dev/null", nullptr, readOutput ? &out : nullptr, &error);
    }
    ~Child() {
        if (out >= 0) ::close(out);
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            Reaped(pid, std::chrono::steady_clock::now() + 30s);
        }
    }
};

TEST(ServerStart, OnlyTheChildsOwnListenerCounts) {
    Listener other;
    ASSERT_GT(other.port, 0);
    ASSERT_TRUE(Accepts(other.port)) << "someone accepts on the port";

    // A child that never listens: the port's other listener is not its own.
    Child idle({"/bin/sleep", "30"});
    ASSERT_GT(idle.pid, 0) << idle.error;
    EXPECT_FALSE(GroupListens(idle.pid, other.port));
    EXPECT_EQ(WaitUntilListening(idle.pid, other.port, 1s), Listening::TimedOut);

    // A child that listens on a port of its own, in a process it forks (as
    // servers with a listening parent and workers may do). The kernel picks
    // the port, so no other test's server can hold it; the worker names it.
    Child server({"/usr/bin/python3", "-c",
                  "import os, socket, sys, time\n"
                  "s = socket.socket()\n"
                  "if os.fork() == 0:\n"
                  "    s.bind(('127.0.0.1', 0)); s.listen(4)\n"
                  "    print(s.getsockname()[1], flush=True); time.sleep(60)\n"
                  "else:\n"
                  "    s.close(); sys.stdout.close(); time.sleep(60)\n"},
                 true);
    ASSERT_GT(server.pid, 0) << server.error;
    std::string line;
    ASSERT_TRUE(ReadLine(server.out, line, std::chrono::steady_clock::now() + 60s)) << "the worker names its port";
    const int port = std::atoi(line.c_str());
    ASSERT_GT(port, 0) << line;
    EXPECT_EQ(WaitUntilListening(server.pid, port, 60s), Listening::Yes);
    EXPECT_FALSE(GroupListens(idle.pid, port)) << "another child's listener";
}

TEST(ServerStart, AChildThatStopsIsReportedEnded) {
    Child quitter({"/bin/true"});
    ASSERT_GT(quitter.pid, 0) << quitter.error;
    EXPECT_EQ(WaitUntilListening(quitter.pid, FreePort(), 60s), Listening::Ended);
    quitter.pid = -1;   // reaped
}

}   // namespace

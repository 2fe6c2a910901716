#include "support/ServerProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// A loopback port that nothing listens on right now.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Starts argv in a process group of its own; stdin from *stdinWrite's pipe
// (when given) or /dev/null, stdout into *stdoutRead's pipe (when given) or
// the log file, stderr into the log file.
pid_t Spawn(const std::vector<std::string>& args, const std::string& logPath, int* stdinWrite, int* stdoutRead,
            std::string* error) {
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    if ((stdinWrite && ::pipe2(inPipe, O_CLOEXEC) != 0) || (stdoutRead && ::pipe2(outPipe, O_CLOEXEC) != 0)) {
        *error = "pipe: " + std::string(std::strerror(errno));
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinWrite)
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutRead)
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (stdinWrite) {
        ::close(inPipe[0]);
        *stdinWrite = inPipe[1];
    }
    if (stdoutRead) {
        ::close(outPipe[1]);
        *stdoutRead = outPipe[0];
    }
    if (rc != 0) {
        *error = "cannot start " + args[0] + ": " + std::strerror(rc);
        if (stdinWrite) ::close(*stdinWrite);
        if (stdoutRead) ::close(*stdoutRead);
        return -1;
    }
    return pid;
}

// Whether the child has ended (it is then reaped).
bool Ended(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Waits for the child to end and reaps it; false (the child still running)
// when the deadline passes first.
bool Reaped(pid_t pid, std::chrono::steady_clock::time_point deadline, int* status) {
    for (;;) {
        int s = 0;
        pid_t r = ::waitpid(pid, &s, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            if (status) *status = s;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Reads one line from the descriptor; false when it ends or the deadline
// passes first.
bool ReadLine(int fd, std::string& line, std::chrono::steady_clock::time_point deadline) {
    line.clear();
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
}

namespace {

// The inodes of the TCP sockets that listen on the port (IPv4 and IPv6);
// false when the kernel's tables cannot be read.
bool ListeningInodes(int port, std::set<unsigned long>* inodes) {
    bool read = false;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        if (!in) continue;
        read = true;
        std::string line;
        std::getline(in, line);   // the heading
        while (std::getline(in, line)) {
            // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode"
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                  inode))
                continue;
            const auto colon = local.rfind(':');
            if (state != "0A" || colon == std::string::npos) continue;   // 0A: listening
            if (std::strtol(local.c_str() + colon + 1, nullptr, 16) == port) inodes->insert(inode);
        }
    }
    return read;
}

bool HoldsOneOf(pid_t pid, const std::set<unsigned long>& inodes) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        char target[64];
        const ssize_t n = ::readlink(it->path().c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) == 1 && inodes.contains(inode)) return true;
    }
    return false;
}

// The process group of a process, from /proc/<pid>/stat; -1 when gone.
// Read with plain reads: a process that ends between the open and the read
// makes the read fail (ESRCH), which a stream would throw as an exception.
pid_t GroupOf(pid_t pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return -1;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto close = text.rfind(')');   // the name may hold spaces and parentheses
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    long parent = 0, group = -1;
    rest >> state >> parent >> group;
    return static_cast<pid_t>(group);
}

}   // namespace

// Whether the child (or a process of the group it leads) listens on the
// port. Something else that accepts connections there (another test's
// server that took the port first, or a probe connected to itself) does
// not count: the child then stops at start, and the caller tries again.
bool GroupListens(pid_t pid, int port) {
    std::set<unsigned long> inodes;
    if (!ListeningInodes(port, &inodes)) return Accepts(port);   // no kernel tables to read
    if (inodes.empty()) return false;
    if (HoldsOneOf(pid, inodes)) return true;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t other = static_cast<pid_t>(std::stol(name));
        if (other != pid && GroupOf(other) == pid && HoldsOneOf(other, inodes)) return true;
    }
    return false;
}

Listening WaitUntilListening(pid_t pid, int port, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Ended(pid)) return Listening::Ended;
        if (GroupListens(pid, port)) return Listening::Yes;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Listening::TimedOut;
}

int StartPortFixture(const std::vector<std::string>& args, const std::string& logPath, const std::string& what,
                     std::chrono::steady_clock::duration limit, pid_t* pid, std::string* error) {
    int out = -1;
    *pid = Spawn(args, logPath, nullptr, &out, error);
    if (*pid < 0) return -1;
    std::string line;
    const bool read = ReadLine(out, line, std::chrono::steady_clock::now() + limit);
    ::close(out);
    if (!read || line.rfind("PORT ", 0) != 0) {
        *error = "the " + what + " did not start: " + ReadFile(logPath);
        return -1;
    }
    return std::atoi(line.c_str() + 5);
}

}   // namespace testsupport

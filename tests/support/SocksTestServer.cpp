/*
 * Runs SOCKS proxies as child processes, and a small TCP destination for them to reach. Both start
 * functions first make a temporary folder for the logs and settings, then launch the child and
 * hand back an object only once its port is listening. From then on that object owns the process
 * group and the folder, until Stop() ends the one and removes the other. The listener needs no
 * child: its constructor binds the socket, and a thread accepts connections until the destructor
 * wakes it through a pipe.
 */
#include "support/SocksTestServer.h"
#include "support/ServerProcess.h"

#include "platform/core/FileManager.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

const char* const kPythonPath = "/usr/bin/python3";

// The first path this process may execute wins, so /usr/sbin goes before /usr/local/sbin.
std::string FindDante() {
    for (const char* path : {"/usr/sbin/danted", "/usr/local/sbin/danted"})
        if (::access(path, X_OK) == 0) return path;
    return "";
}

}   // namespace

bool SocksTestServer::DanteAvailable() { return !FindDante().empty(); }

bool SocksTestServer::FixtureAvailable() { return ::access(kPythonPath, X_OK) == 0; }

bool SocksTestServer::MakeFolder(std::string* error) {
    std::string pattern = platform::FileManager::temporaryDirectory() + "/tessaray-socks-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy with its own
    // terminating null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        *error = "mkdtemp: " + std::string(std::strerror(errno));
        return false;
    }
    // Set only after mkdtemp succeeded, so that Stop() never removes a folder that was not made
    // here.
    fFolder = buffer.data();
    fLogPath = fFolder + "/server.log";
    return true;
}

std::unique_ptr<SocksTestServer> SocksTestServer::StartDante(std::string* error, const std::vector<int>& blockedPorts) {
    std::string dummy;
    if (!error) error = &dummy;
    const std::string binary = FindDante();
    if (binary.empty()) {
        *error = kDanteMissing;
        return nullptr;
    }
    // From here on an early return destroys the object, and its destructor clears away the folder
    // and any child still recorded in fPid.
    std::unique_ptr<SocksTestServer> server(new SocksTestServer);
    if (!server->MakeFolder(error)) return nullptr;
    // A port taken between the look-up and the start makes danted stop at
    // once; another port is tried then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = FreePort();
        // Built anew in each attempt, because the port is part of the text.
        std::string config;
        config += "logoutput: " + server->fFolder + "/danted.log\n";
        config += "internal: 127.0.0.1 port = " + std::to_string(port) + "\n";
        config += "external: 127.0.0.1\n";
        config += "clientmethod: none\nsocksmethod: none\n";
        config += "client pass {\n    from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n";
        // danted applies the first rule that matches, so the blocks have to stand before the
        // general pass rule. With blockedPorts {2121}, a request for port 2121 meets its block
        // first, and one for 2122 falls through to the pass.
        for (int blocked : blockedPorts)
            config += "socks block {\n    from: 0.0.0.0/0 to: 0.0.0.0/0 port = " + std::to_string(blocked) + "\n}\n";
        // BIND too, for the active data connections of FTP through the proxy.
        config += "socks pass {\n    from: 127.0.0.0/8 to: 127.0.0.0/8\n    command: connect bind bindreply\n}\n";
        const std::string configPath = server->fFolder + "/danted.conf";
        if (!WriteFile(configPath, config)) {
            *error = "cannot write " + configPath;
            return nullptr;
        }
        server->fPid = Spawn({binary, "-f", configPath, "-p", server->fFolder + "/danted.pid", "-N", "1"},
                             server->fLogPath, nullptr, nullptr, error);
        if (server->fPid < 0) return nullptr;
        const Listening listening = WaitUntilListening(server->fPid, port, kStartLimit);
        if (listening == Listening::Yes) {
            server->fPort = port;
            return server;
        }
        // The child is still running here, so it must be stopped. The log is read before that,
        // since Stop() deletes the folder holding it.
        if (listening == Listening::TimedOut) {
            *error = "danted did not start listening within " + std::to_string(kStartLimit.count()) +
                     " s: " + ReadFile(server->fLogPath);
            server->Stop();
            return nullptr;
        }
        // The wait has already reaped this child. Its pid is forgotten so that neither Stop() nor
        // the destructor signals a number the system may have given to another process.
        server->fPid = -1;
        *error = "danted stopped at start: " + ReadFile(server->fLogPath) + ReadFile(server->fFolder + "/danted.log");
    }
    // All five attempts ended early; *error keeps the message of the last one.
    return nullptr;
}

std::unique_ptr<SocksTestServer> SocksTestServer::StartFixture(const FixtureOptions& options, std::string* error) {
    std::string dummy;
    if (!error) error = &dummy;
    if (!FixtureAvailable()) {
        *error = kFixtureMissing;
        return nullptr;
    }
    std::unique_ptr<SocksTestServer> server(new SocksTestServer);
    if (!server->MakeFolder(error)) return nullptr;
    // Set for the fixture alone; for danted it stays empty and Requests() answers an empty list.
    server->fRequestLog = server->fFolder + "/requests.log";
    std::vector<std::string> args{kPythonPath, std::string(TY_FIXTURES_DIR) + "/socks/socks4_server.py", "--log",
                                  server->fRequestLog};
    if (!options.names.empty()) {
        args.push_back("--names");
        for (const auto& [name, address] : options.names) args.push_back(name + "=" + address);
    }
    if (!options.replies.empty()) {
        args.push_back("--reply");
        for (const auto& [user, code] : options.replies) args.push_back(user + "=" + std::to_string(code));
    }
    server->fPort = StartPortFixture(args, server->fLogPath, "SOCKS fixture", kStartLimit, &server->fPid, error);
    // The process may have started without reporting a port, and fPid is set in that case, so
    // Stop() has something to end. The error text already holds the log by then.
    if (server->fPort < 0) {
        server->Stop();
        return nullptr;
    }
    return server;
}

// Reads the log afresh at each call, so a later call also sees newer requests. Call it before
// Stop(), which removes the log with its folder.
std::vector<std::string> SocksTestServer::Requests() const {
    std::vector<std::string> lines;
    if (fRequestLog.empty()) return lines;
    std::istringstream in(ReadFile(fRequestLog));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Signals go to the negative pid, which means the whole process group. Both fields are reset at
// the end, so a second call, such as the destructor's after an explicit Stop(), does nothing.
void SocksTestServer::Stop() {
    if (fPid > 0) {
        ::kill(-fPid, SIGTERM);
        if (!Reaped(fPid, std::chrono::steady_clock::now() + kStopLimit)) {
            ADD_FAILURE() << "the SOCKS proxy did not end within " << kStopLimit.count() << " s of SIGTERM";
            ::kill(-fPid, SIGKILL);
            // SIGKILL cannot be ignored, but the child still has to be reaped; this second wait
            // brings the longest stop to about 20 s.
            Reaped(fPid, std::chrono::steady_clock::now() + kStopLimit);
        }
        // Children of the proxy left in its group go too.
        ::kill(-fPid, SIGKILL);
        fPid = -1;
    }
    if (!fFolder.empty()) {
        platform::FileManager::remove(fFolder);
        fFolder.clear();
    }
}

SocksTestServer::~SocksTestServer() { Stop(); }

// ---- the destination ----------------------------------------------------------------------------

LoopbackListener::LoopbackListener(const std::string& address, int port, std::string greeting)
    : fGreeting(std::move(greeting)) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // On each failure fFd stays -1, so ok() answers false, and no thread is started.
    if (fd < 0) return;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof a;
    // The chain ends at the first step that fails. getsockname replaces the requested port with
    // the bound one, which matters for port 0, where the system picks. The pipe comes last, so a
    // failure leaves only fd to close.
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe2(fWake, O_CLOEXEC) != 0) {
        ::close(fd);
        return;
    }
    // Assigned before the thread starts, because the thread reads fFd without a lock.
    fFd = fd;
    fPort = ntohs(a.sin_port);
    fThread = std::thread([this] {
        for (;;) {
            // The poll has no time limit; the pipe's read end is what lets the destructor end it.
            pollfd p[2] = {{fFd, POLLIN, 0}, {fWake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the socket, so a stop wins over connections still waiting.
            if (p[1].revents) return;
            int c = ::accept4(fFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // Counted before the greeting is sent, so a client that has read the greeting is
            // already included in Accepted().
            fAccepted.fetch_add(1);
            (void)!::send(c, fGreeting.data(), fGreeting.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    });
}

LoopbackListener::~LoopbackListener() {
    // The thread must have ended before the descriptors are closed, or it could poll numbers that
    // are closed or reused.
    if (fThread.joinable()) {
        (void)!::write(fWake[1], "x", 1);
        fThread.join();
    }
    for (int fd : {fFd, fWake[0], fWake[1]})
        if (fd >= 0) ::close(fd);
}

}   // namespace testsupport

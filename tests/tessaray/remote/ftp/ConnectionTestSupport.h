// FTP sites connected to real servers on loopback (vsftpd, proftpd,
// pure-ftpd, the scripted server), directly or through a SOCKS proxy; and a
// raw peer for byte-exact exchanges: it sends the bytes it is given and
// records every byte it receives.
#pragma once

#include "tessaray/model/RemoteSiteTestSupport.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "tessaray/remote/ftp/TYFTPOperation.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/shell/TYShellTrace.h"
#include "support/FtpTestServer.h"
#include "support/SocksTestServer.h"
#include "support/ServerProcess.h"
#include "support/StallWatchdog.h"
#include "support/WaitUntil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ftpconntest {

// The whole content of a file (empty when it cannot be read).
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using namespace tessaray;
using brimfile::FtpTestServer;
using platform::Ref;

// An owner of connections being opened, as an operation is.
class TestOwner : public platform::Object, public TYHandleOwner {
public:
    std::atomic<int> fd{-1};
    void registerDescriptor(int descriptor) override { fd.store(descriptor); }
    void deallocateHandle() override {
        const int descriptor = fd.load();
        if (descriptor >= 0) ::shutdown(descriptor, SHUT_RDWR);
    }
    void reallyDeallocateHandle() override { deallocateHandle(); }
};

// One connection on a loopback port: sends `script` as soon as the client
// connects (then ends its sending side when closeAfter), and records what
// the client sends until the client closes.
class RawPeer {
public:
    explicit RawPeer(std::string script, bool closeAfter = false)
        : script_(std::move(script)), closeAfter_(closeAfter) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
            ADD_FAILURE() << "the raw peer cannot listen";
            return;
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~RawPeer() {
        stop();
        ::close(listener_);
    }
    int port() const { return port_; }
    // A client socket connected to the peer (the test owns it).
    int connectClient() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port_));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "cannot reach the raw peer";
        return fd;
    }
    // Waits until the peer has taken the client's connection: the
    // descriptor it gets is then not one the test frees afterwards.
    void waitAccepted() {
        testsupport::waitUntil(
            [this] {
                std::lock_guard lock(mutex_);
                return client_.load() >= 0 || finished_;
            },
            "the raw peer to take the connection");
    }
    // Waits until the client closed its side (or the limit passes) and
    // answers what it sent.
    std::string received() {
        std::unique_lock lock(mutex_);
        testsupport::waitOn(
            done_, lock, [this] { return finished_; }, "the client to close its connection");
        return received_;
    }
    // What arrived so far.
    std::string receivedSoFar() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    void stop() {
        if (thread_.joinable()) {
            ::shutdown(listener_, SHUT_RDWR);
            const int c = client_.load();
            if (c >= 0) ::shutdown(c, SHUT_RDWR);
            thread_.join();
        }
    }

private:
    void run() {
        const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            finish();
            return;
        }
        client_.store(c);
        int on = 1;
        ::setsockopt(c, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
        if (!script_.empty()) (void)::send(c, script_.data(), script_.size(), MSG_NOSIGNAL);
        if (closeAfter_) ::shutdown(c, SHUT_WR);
        char buffer[4096];
        for (;;) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(testsupport::kWaitLimit.count() * 1000)) <= 0) break;
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            std::lock_guard lock(mutex_);
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        client_.store(-1);
        ::close(c);
        finish();
    }
    void finish() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
    }

    std::string script_;
    bool closeAfter_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> client_{-1};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::string received_;
};

class FtpConnectionFixture : public remotetest::RemoteSiteFixture {
protected:
    std::vector<Ref<TYFTPFileSystemRep>> ftpSites;
    std::vector<Ref<TYFTPFileHandle>> handles;   // guarded by watchLock
    std::vector<Ref<TYFTPOperation>> operations;

    // Commands and replies may wait without a time-out: a test that hangs
    // (makes no progress for the watchdog's limit) has its connections
    // closed, which fails the blocked read.
    std::mutex watchLock;
    testsupport::StallWatchdog watchdog;

    void SetUp() override {
        RemoteSiteFixture::SetUp();
        hosts["127.0.0.1"] = {"127.0.0.1"};
        platform::UserDefaults::standard().remove("TYUseHighTCPPort");
        watchdog.start(
            [this] {
                std::lock_guard lock(watchLock);
                for (auto& handle : handles) handle->closeFile();
                for (auto& op : operations)
                    if (op->ftp_fd() >= 0) ::shutdown(op->ftp_fd(), SHUT_RDWR);
            },
            "its connections are closed");
    }
    void TearDown() override {
        watchdog.stop();
        for (auto& op : operations) {
            op->closeData();
            op->releaseHandle();
        }
        operations.clear();
        for (auto& handle : handles) handle->closeFile();
        handles.clear();
        for (auto& site : ftpSites) site->unload();
        ftpSites.clear();
        platform::UserDefaults::standard().remove("TYUseHighTCPPort");
        RemoteSiteFixture::TearDown();
    }

    // A site for the server's account (or the one given), not yet connected.
    Ref<TYFTPFileSystemRep> ftpSite(int port, const std::string& user, const std::string& password) {
        auto site = platform::make<TYFTPFileSystemRep>();
        EXPECT_TRUE(site->init());
        site->remoteHostName("127.0.0.1");
        site->remoteHostPort(static_cast<std::uint16_t>(port));
        site->remoteUserName(user);
        site->remotePassword(password);
        site->characterEncoding(platform::TextEncoding::UTF8);
        EXPECT_EQ(site->setAddressInfo(), std::nullopt);
        ftpSites.push_back(site);
        return site;
    }
    Ref<TYFTPFileSystemRep> ftpSite(const FtpTestServer& server) {
        return ftpSite(server.Port(), server.User(), server.Password());
    }
    // A site logged in to the server with passive transfers, its home
    // folder loaded (not listed).
    Ref<TYFTPFileSystemRep> openSite(const FtpTestServer& server) {
        auto site = ftpSite(server);
        site->isPassive(1);
        std::string error;
        EXPECT_EQ(site->loadHomeDirectory(&error), TYRetCode::Done) << error;
        return site;
    }
    // A logged-in control connection, or null with the reason in *error.
    Ref<TYFTPFileHandle> connect(const Ref<TYFTPFileSystemRep>& site, std::string* error, int* result = nullptr) {
        auto owner = platform::make<TestOwner>();
        Ref<TYFTPFileHandle> handle;
        const int r = site->allocateFTPHandle(error, &handle, owner.get());
        if (result) *result = r;
        track(handle);
        return handle;
    }
    // A handle on a plain connection to the raw peer (no greeting read).
    Ref<TYFTPFileHandle> rawHandle(const Ref<TYFTPFileSystemRep>& site, const RawPeer& peer) {
        platform::net::Socket socket(peer.connectClient());
        auto handle = TYFTPFileHandle::newWithDelegate(site, socket);
        track(handle);
        return handle;
    }
    // An operation of the site on its own connection from the site's pool.
    Ref<TYFTPOperation> operation(const Ref<TYFTPFileSystemRep>& site) {
        auto op = platform::make<TYFTPOperation>();
        op->connectionObject(site);
        operations.push_back(op);
        EXPECT_EQ(op->allocateHandle(), TYRetCode::Done) << op->errorString();
        track(op->ftpTargetHandle());
        return op;
    }
    void track(const Ref<TYFTPFileHandle>& handle) {
        if (!handle) return;
        std::lock_guard lock(watchLock);
        handles.push_back(handle);
    }
    static std::string text(const platform::Data& data) {
        std::string s(data.begin(), data.end());
        if (!s.empty() && s.back() == '\0') s.pop_back();
        return s;
    }
};

// A figure of /proc/self/status ("VmRSS", "VmHWM") in bytes.
inline std::uint64_t processStatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::strtoull(line.c_str() + prefix.size(), nullptr, 10) * 1024;
    return 0;
}

// Watches a figure (the process's memory, a file's size) while the test
// meets a server that sends without end, and keeps its largest value. A
// figure past the bound stops the server, which ends whatever it sends: a
// client without limits then fails the test instead of running until the
// machine has no memory or disk left.
class RunawayGuard {
public:
    RunawayGuard(std::function<std::uint64_t()> figure, std::uint64_t bound, FtpTestServer& server)
        : figure_(std::move(figure)) {
        thread_ = std::thread([this, bound, &server] {
            std::unique_lock lock(mutex_);
            do {
                const std::uint64_t value = figure_();
                if (value > peak_) peak_ = value;
                if (value > bound && !tripped_) {
                    tripped_ = true;
                    server.Stop();
                }
            } while (!wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return done_; }));
        });
    }
    ~RunawayGuard() { stop(); }
    // Ends the watch; the largest value seen, and whether it passed the bound.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    std::uint64_t peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    bool tripped() {
        std::lock_guard lock(mutex_);
        return tripped_;
    }

private:
    std::function<std::uint64_t()> figure_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool tripped_ = false;
    std::uint64_t peak_ = 0;
    std::thread thread_;
};

// Collects the trace lines while it lives, at log level 2.
class TraceCapture {
public:
    TraceCapture() {
        level_ = platform::logLevel();
        platform::setLogLevel(2);
        previous_ = setTraceSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            text_ += line;
        });
    }
    ~TraceCapture() {
        setTraceSink(previous_);
        platform::setLogLevel(level_);
    }
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    int level_ = 0;
    std::function<void(const std::string&)> previous_;
    std::mutex mutex_;
    std::string text_;
};

}   // namespace ftpconntest

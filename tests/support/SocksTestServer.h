// SOCKS proxies on loopback for the tests of connections through a proxy:
// danted (SOCKS 4 CONNECT and BIND, with "socks block" rules that refuse some
// destination ports with 91) and the small SOCKS 4/4a fixture of
// tests/fixtures/socks (4a host names from a table, and the refusals 92 and
// 93 by user id). Each runs as a child of the test in a process group of its
// own, on a free port of 127.0.0.1, and is stopped when the object goes away.
//
//   REQUIRE_REAL_PEER(SocksTestServer::DanteAvailable(), SocksTestServer::kDanteMissing);
//   auto proxy = SocksTestServer::StartDante(&error, {blockedPort});
//   ASSERT_TRUE(proxy) << error;
//
// A LoopbackListener is a destination: it accepts connections on a thread
// and greets each with a line.
#pragma once

#include "support/RealPeer.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace testsupport {

class SocksTestServer {
public:
    static constexpr const char* kDanteMissing =
        "danted is not installed (scripts/install-deps test installs the Debian package dante-server)";
    static constexpr const char* kFixtureMissing = "python3 is not installed (scripts/install-deps test installs it)";

    static bool DanteAvailable();
    static bool FixtureAvailable();

    // danted granting CONNECT from and to 127.0.0.0/8, refusing (91) every
    // destination port listed. Null on failure, with the reason in *error.
    static std::unique_ptr<SocksTestServer> StartDante(std::string* error, const std::vector<int>& blockedPorts = {});

    struct FixtureOptions {
        std::map<std::string, std::string> names;   // 4a host name -> IPv4 address
        std::map<std::string, int> replies;         // user id -> reply code
    };
    static std::unique_ptr<SocksTestServer> StartFixture(const FixtureOptions& options, std::string* error);

    ~SocksTestServer();
    SocksTestServer(const SocksTestServer&) = delete;
    SocksTestServer& operator=(const SocksTestServer&) = delete;

    std::string Host() const { return "127.0.0.1"; }
    int Port() const { return fPort; }
    // The fixture's requests in order ("user=me host=name port=21 command=1").
    std::vector<std::string> Requests() const;
    // Stops the proxy (also done by the destructor).
    void Stop();

    static constexpr std::chrono::seconds kStartLimit{30};
    static constexpr std::chrono::seconds kStopLimit{10};

private:
    SocksTestServer() = default;
    bool MakeFolder(std::string* error);

    pid_t fPid = -1;
    int fPort = 0;
    std::string fFolder;
    std::string fLogPath;
    std::string fRequestLog;
};

// A TCP listener on a loopback address (any of 127.0.0.0/8) and a free
// port (or the one given); each connection gets the greeting and is closed.
class LoopbackListener {
public:
    explicit LoopbackListener(const std::string& address = "127.0.0.1", int port = 0, std::string greeting = "hello\n");
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool ok() const { return fFd >= 0; }
    int Port() const { return fPort; }
    int Accepted() const { return fAccepted.load(); }

private:
    int fFd = -1;
    int fWake[2] = {-1, -1};
    int fPort = 0;
    std::string fGreeting;
    std::atomic<int> fAccepted{0};
    std::thread fThread;
};

}   // namespace testsupport

// Real FTP servers on loopback for the FTP client's tests: vsftpd (anonymous,
// read-write, in a fresh folder) and a scripted server on pyftpdlib for
// replies that real servers do not give. Each server runs as a child of the
// test in a process group of its own, on a free port, and is stopped when
// the object goes away, which also removes its folder.
//
//   REQUIRE_VSFTPD();
//   auto server = Vsftpd();
//   ASSERT_TRUE(server);
//   client.Connect(server->Address().c_str());
#pragma once

#include "support/RealPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace brimfile {

class FtpTestServer {
public:
    enum class Kind { Vsftpd, Scripted, Proftpd, PureFtpd };

    static constexpr const char* kVsftpdMissing =
        "vsftpd is not installed (scripts/install-deps installs the Debian package)";
    static constexpr const char* kProftpdMissing =
        "proftpd is not installed (scripts/install-deps test unpacks the Debian package proftpd-core "
        "into /opt/tessaray-test-servers)";
    static constexpr const char* kPureFtpdMissing =
        "pure-ftpd is not installed (scripts/install-deps test unpacks the Debian package pure-ftpd "
        "into /opt/tessaray-test-servers)";
    static constexpr const char* kScriptedMissing =
        "python3 with pyftpdlib is not installed (scripts/install-deps installs the Debian package "
        "python3-pyftpdlib)";

    // Whether the server programs are there.
    static bool VsftpdAvailable();
    static bool ScriptedAvailable();
    static bool ProftpdAvailable();
    static bool PureFtpdAvailable();

    // vsftpd serving a fresh folder to "anonymous" (any password). Extra
    // configuration lines ("force_dot_files=YES") are appended. Null on
    // failure, with the reason in *error.
    static std::unique_ptr<FtpTestServer> StartVsftpd(std::string* error,
                                                      const std::vector<std::string>& extraConfig = {});
    // proftpd serving a fresh folder to "anonymous" (any password).
    static std::unique_ptr<FtpTestServer> StartProftpd(std::string* error);
    // pure-ftpd serving a fresh folder to the virtual user user() /
    // password() (it refuses anonymous log-ins).
    static std::unique_ptr<FtpTestServer> StartPureFtpd(std::string* error);
    // The scripted server; scriptKeys are further keys of its JSON script
    // (see scripted_ftpd.py), e.g. R"("replies": {"NOOP": "421 Bye."})".
    // The account is user() / password(); "anonymous" works too. Another
    // program of tests/fixtures/ftp that takes the same script and prints
    // its port the same way may be named (fault_ftpd.py).
    static std::unique_ptr<FtpTestServer> StartScripted(const std::string& scriptKeys, std::string* error,
                                                        const char* program = "scripted_ftpd.py");

    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    Kind ServerKind() const { return fKind; }
    const std::string& Host() const { return fHost; }
    int Port() const { return fPort; }
    // "127.0.0.1:port", the form the engine's connect command takes.
    std::string Address() const;
    const std::string& User() const { return fUser; }
    const std::string& Password() const { return fPassword; }
    // The local folder the server serves (writable by the test).
    const std::string& Root() const { return fRoot; }
    // The folder the server reports after log-in (vsftpd: the real path of
    // Root(); the scripted server: "/").
    const std::string& Home() const { return fHome; }
    // A scratch folder beside the root that the test may use and that goes
    // away with the server.
    const std::string& Scratch() const { return fScratch; }
    // The command lines the scripted server received, in order.
    std::vector<std::string> ReceivedCommands() const;

    // Stops the server (also done by the destructor); a test failure when
    // it does not end within kStopLimit of SIGTERM (it is killed then).
    void Stop();

    // How long a server may take to start and to stop: only safety nets.
    static constexpr std::chrono::seconds kStartLimit{30};
    static constexpr std::chrono::seconds kStopLimit{30};

private:
    FtpTestServer() = default;
    bool MakeFolders(std::string* error);

    Kind fKind = Kind::Vsftpd;
    pid_t fPid = -1;
    int fStdinPipe = -1;
    std::string fHost = "127.0.0.1";
    int fPort = 0;
    std::string fUser;
    std::string fPassword;
    std::string fFolder;   // the temporary folder holding everything
    std::string fRoot;
    std::string fHome;
    std::string fScratch;
    std::string fLogPath;

    // Runs the server program until it listens on a free port (tried again
    // on another port when it stops at start).
    bool Launch(const std::string& what, const std::function<std::vector<std::string>(int port)>& arguments,
                std::string* error);
};

// End the test when the server program is not installed: a failure under
// CI, a skip elsewhere (support/RealPeer.h).
#define REQUIRE_VSFTPD() REQUIRE_REAL_PEER(FtpTestServer::VsftpdAvailable(), FtpTestServer::kVsftpdMissing)
#define REQUIRE_PROFTPD() REQUIRE_REAL_PEER(FtpTestServer::ProftpdAvailable(), FtpTestServer::kProftpdMissing)
#define REQUIRE_PUREFTPD() REQUIRE_REAL_PEER(FtpTestServer::PureFtpdAvailable(), FtpTestServer::kPureFtpdMissing)
#define REQUIRE_SCRIPTED() REQUIRE_REAL_PEER(FtpTestServer::ScriptedAvailable(), FtpTestServer::kScriptedMissing)

// A started server, or null when it did not start (a test failure that
// names the reason).
inline std::unique_ptr<FtpTestServer> Vsftpd() {
    std::string error;
    auto server = FtpTestServer::StartVsftpd(&error);
    EXPECT_TRUE(server) << error;
    return server;
}

inline std::unique_ptr<FtpTestServer> Scripted(const std::string& keys) {
    std::string error;
    auto server = FtpTestServer::StartScripted(keys, &error);
    EXPECT_TRUE(server) << error;
    return server;
}

// Tests on a fresh vsftpd, which REQUIRE_VSFTPD when it is not installed. A derived
// SetUp calls this one first and returns when fServer is null.
class VsftpdFixture : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_VSFTPD();
        std::string error;
        fServer = FtpTestServer::StartVsftpd(&error);
        ASSERT_TRUE(fServer) << error;
    }
    // Paths in the served folder and in the scratch folder.
    std::string Remote(const std::string& relative) const { return fServer->Root() + "/" + relative; }
    std::string Local(const std::string& relative) const { return fServer->Scratch() + "/" + relative; }

    std::unique_ptr<FtpTestServer> fServer;
};

}   // namespace brimfile

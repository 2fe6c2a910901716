// The rexec server of tests/fixtures/rexec on loopback: it checks the user
// and password against its own arguments and runs a real shell on the
// connection. Started by the test on a free port, stopped with the object.
//
//   RexecTestServer::Options options;
//   options.shell = "/bin/dash";
//   auto server = RexecTestServer::Start(options, &error);
//   ASSERT_TRUE(server) << error;
#pragma once

#include "support/RealPeer.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace shelltest {

class RexecTestServer {
public:
    static constexpr const char* kMissing = "python3 is not installed (scripts/install-deps test installs it)";
    static bool Available();

    struct Options {
        std::string user = "tester";
        std::string password = "s3cret-Pa55";
        std::string shell = "/bin/sh";
        std::string banner;
        bool pty = false;
        int closeAfter = -1;   // bytes of output, -1 for no limit
        bool noStatus = false;
        double delayShell = 0;   // seconds before the banner and the shell
        int maxParallel = 0;
        std::string home;
        // A hostile host: a line of the client holding this text is answered
        // at once with a prompt of the host's own, and the shell's output is
        // swallowed from then on.
        std::string fakePrompt;
        // A wrong user or password closes the connection without a status
        // byte, as a daemon checking passwords through PAM does.
        bool refuseSilently = false;
    };
    static std::unique_ptr<RexecTestServer> Start(const Options& options, std::string* error);

    ~RexecTestServer();
    RexecTestServer(const RexecTestServer&) = delete;
    RexecTestServer& operator=(const RexecTestServer&) = delete;

    int Port() const { return fPort; }
    // The requests received, as raw bytes, in order.
    std::vector<std::string> Requests() const;
    // Whether the status byte 0 went out for some request.
    bool StatusSent() const;
    // The server's own diagnostics.
    std::string Log() const;
    void Stop();

private:
    RexecTestServer() = default;
    pid_t fPid = -1;
    int fPort = 0;
    std::string fFolder;
    std::string fLogPath;
    std::string fRequestLog;
};

// The full path of an installed shell ("" when missing).
std::string ShellPath(const std::string& name);

}   // namespace shelltest

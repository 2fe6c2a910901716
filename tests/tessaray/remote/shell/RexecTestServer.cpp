/*
 * Runs the Python rexec server as a child process that lives no longer than its object. Start
 * makes a scratch folder, turns the options into arguments and obtains the port. The server notes
 * what it receives in a request log in that folder, which Requests and StatusSent read afresh on
 * each call. Stop ends the process group and deletes the folder with both logs, so they must be
 * read before it. It also runs on destruction and does nothing the second time.
 */
#include "RexecTestServer.h"

#include "support/ServerProcess.h"
#include "support/TempPath.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace shelltest {

using namespace testsupport;

namespace {
const char* const kPython = "/usr/bin/python3";
// Bounds the start and each of the two waits in Stop, which can therefore take up to about 60 s.
constexpr std::chrono::seconds kLimit{30};
}   // namespace

bool RexecTestServer::Available() { return ::access(kPython, X_OK) == 0; }

std::string ShellPath(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/bin/"}) {
        const std::string path = folder + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

std::unique_ptr<RexecTestServer> RexecTestServer::Start(const Options& options, std::string* error) {
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<RexecTestServer> server(new RexecTestServer);
    std::string tmpl = testsupport::TempPath("ty-rexec-XXXXXX");
    if (!::mkdtemp(tmpl.data())) {
        *error = "no scratch folder";
        return nullptr;
    }
    // Set as soon as the folder exists, so that the destructor removes it on any later way out.
    server->fFolder = tmpl;
    server->fLogPath = server->fFolder + "/server.log";
    server->fRequestLog = server->fFolder + "/requests.log";
    std::vector<std::string> args{kPython,      std::string(TY_FIXTURES_DIR) + "/rexec/rexec_server.py",
                                  "--user",     options.user,
                                  "--password", options.password,
                                  "--shell",    options.shell,
                                  "--log",      server->fRequestLog};
    if (!options.banner.empty()) args.insert(args.end(), {"--banner", options.banner});
    if (options.pty) args.push_back("--pty");
    // Here 0 is a real limit and is passed on; only a negative value means none. For the delay and
    // the parallel limit below, 0 leaves the argument out.
    if (options.closeAfter >= 0) args.insert(args.end(), {"--close-after", std::to_string(options.closeAfter)});
    if (options.noStatus) args.push_back("--no-status");
    if (options.delayShell > 0) args.insert(args.end(), {"--delay-shell", std::to_string(options.delayShell)});
    if (options.maxParallel > 0) args.insert(args.end(), {"--max-parallel", std::to_string(options.maxParallel)});
    if (!options.fakePrompt.empty()) args.insert(args.end(), {"--fake-prompt", options.fakePrompt});
    if (options.refuseSilently) args.push_back("--refuse-silently");
    if (!options.home.empty()) {
        args.insert(args.end(), {"--home", options.home});
    } else {
        // An empty HOME of its own: an interactive shell would otherwise run
        // the start-up files of whoever runs the tests (a slow or chatty
        // ~/.bashrc), and the tests would depend on them.
        const std::string home = server->fFolder + "/home";
        std::filesystem::create_directory(home);
        args.insert(args.end(), {"--rc-home", home});
    }
    server->fPort = StartPortFixture(args, server->fLogPath, "rexec fixture", kLimit, &server->fPid, error);
    if (server->fPort < 0) {
        server->Stop();
        return nullptr;
    }
    return server;
}

std::vector<std::string> RexecTestServer::Requests() const {
    std::vector<std::string> requests;
    std::istringstream in(ReadFile(fRequestLog));
    for (std::string line; std::getline(in, line);) {
        // The status lines share this log with the requests and are not hexadecimal: std::stoi
        // would throw on them.
        if (line.empty() || line == "status sent") continue;
        std::string bytes;
        // Two digits make one byte: "6c73" gives "ls". A single digit left at the end is dropped.
        for (std::size_t i = 0; i + 1 < line.size(); i += 2)
            bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        requests.push_back(bytes);
    }
    return requests;
}

// The newline is part of the search, so a line still being written does not count.
bool RexecTestServer::StatusSent() const { return ReadFile(fRequestLog).find("status sent\n") != std::string::npos; }

std::string RexecTestServer::Log() const { return ReadFile(fLogPath); }

void RexecTestServer::Stop() {
    if (fPid > 0) {
        // The server, its shells and their children share its process group.
        ::kill(-fPid, SIGTERM);
        // Only the server itself is waited for. Shells in its group may outlive SIGTERM, so the
        // group gets SIGKILL afterwards even when the server ended in time.
        if (!Reaped(fPid, std::chrono::steady_clock::now() + kLimit)) {
            ADD_FAILURE() << "the rexec fixture did not end within " << kLimit.count() << " s of SIGTERM";
            ::kill(-fPid, SIGKILL);
            Reaped(fPid, std::chrono::steady_clock::now() + kLimit);
        }
        ::kill(-fPid, SIGKILL);
        // Keeps a second call from signalling a group number the system may have given to other
        // processes.
        fPid = -1;
    }
    if (!fFolder.empty()) {
        // With an error code remove_all reports failure instead of throwing, which matters because
        // the destructor comes through here.
        std::error_code ec;
        std::filesystem::remove_all(fFolder, ec);
        fFolder.clear();
    }
}

RexecTestServer::~RexecTestServer() { Stop(); }

}   // namespace shelltest

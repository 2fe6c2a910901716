// URL requests in the launch tests: python's http.server on a free loopback
// port, and a download tool that records each URL it gets (its first
// argument) before running the real curl.
#pragma once

#include "tessaray/app/LaunchFixture.h"
#include "platform/core/Process.h"
#include "support/WaitUntil.h"
#include "tessaray/views/TYProcessPanelManager.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sstream>

namespace launchtest {

class HttpServer {
public:
    explicit HttpServer(const std::string& folder)
        : process_({.program = "/usr/bin/python3",
                    .arguments = {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder},
                    .output = platform::Process::Stream::pipe(),
                    .error = platform::Process::Stream::null(),
                    .newProcessGroup = true}) {}
    ~HttpServer() {
        process_.kill(SIGTERM);
        process_.wait();
    }
    // Starts it and reads its port from its first line; false (with a test
    // failure) when that fails.
    bool start() {
        if (!process_.start()) {
            ADD_FAILURE() << "http.server did not start: " << process_.errorText();
            return false;
        }
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kWaitLimit;
        while (line.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{process_.outputDescriptor(), POLLIN, 0};
            char c;
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0 ||
                ::read(process_.outputDescriptor(), &c, 1) != 1) {
                ADD_FAILURE() << "http.server did not say its port: " << line;
                return false;
            }
            line.push_back(c);
        }
        const auto at = line.find(" port ");
        if (at == std::string::npos) {
            ADD_FAILURE() << "unexpected first line of http.server: " << line;
            return false;
        }
        port_ = std::stoi(line.substr(at + 6));
        return true;
    }
    std::string base() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    platform::Process process_;
    int port_ = 0;
};

class UrlFixture : public LaunchFixture {
protected:
    std::string served, downloads, agentLog;
    std::unique_ptr<HttpServer> server;

    void SetUp() override {
        LaunchFixture::SetUp();
        served = root + "/served";
        downloads = root + "/downloads";
        agentLog = root + "/agent.log";
        fs::create_directories(served);
        fs::create_directories(downloads);
        fs::create_directories(root + "/bin");
        // Named curl, so that it is given curl's switches.
        const std::string agent = root + "/bin/curl";
        writeFile(agent, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + agentLog + "'\nexec /usr/bin/curl \"$@\"\n");
        ::chmod(agent.c_str(), 0755);
        setUserDefault("TYDownloadAgent", agent);
        setUserDefault("TYDownloadDirectory", downloads);
        setUserDefault("TYDownloadDecode", "NO");
        setUserDefault("TYURLShowProgress", "NO");
        setUserDefault("TYShowLocalBrowser", "NO");
        setUserDefault("TYDisplayLoginAtStartup", "NO");
    }

    void TearDown() override {
        // Downloads still running end before the site goes.
        settle();
        server.reset();
        LaunchFixture::TearDown();
    }

    bool startServer() {
        server = std::make_unique<HttpServer>(served);
        return server->start();
    }

    // The URLs the tool was given, one per line, in order.
    std::vector<std::string> agentCalls() const {
        std::vector<std::string> lines;
        std::istringstream in(readFile(agentLog));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Runs the main loop until every operation row has ended.
    void settle() {
        if (!tyGlobals().processPanelManager) return;
        testsupport::waitUntil(
            [&] {
                clock->advance(0.2);
                platform::ui::Application::shared().processEvents();
                auto panel = std::dynamic_pointer_cast<TYProcessPanelManager>(tyGlobals().processPanelManager);
                return !panel || (panel->processCells().empty() && panel->abortedCells().empty());
            },
            "the operations to end");
    }
};

}   // namespace launchtest

// Shell sites for the tests, connected to the rexec fixture on loopback
// (directly or through a SOCKS proxy), with the bundle's command templates.
#pragma once

#include "RexecTestServer.h"
#include "tessaray/model/RemoteSiteTestSupport.h"
#include "tessaray/remote/shell/CommandParser.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"
#include "tessaray/remote/shell/TYShellTrace.h"
#include "platform/core/Log.h"
#include "support/StallWatchdog.h"
#include "support/WaitUntil.h"
#include "support/TempPath.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <sys/socket.h>

namespace shelltest {

using namespace tessaray;
using platform::Ref;

// An owner of connections being opened, as an operation is: it records the
// registered descriptor, and its cancel shuts that descriptor down.
class TestOwner : public platform::Object, public TYHandleOwner {
public:
    std::atomic<int> fd{-1};
    std::atomic<int> registrations{0};
    void registerDescriptor(int descriptor) override {
        fd.store(descriptor);
        registrations.fetch_add(1);
    }
    void deallocateHandle() override {
        const int descriptor = fd.load();
        if (descriptor >= 0) ::shutdown(descriptor, SHUT_RDWR);
    }
    void reallyDeallocateHandle() override { deallocateHandle(); }
};

class ShellSiteFixture : public remotetest::RemoteSiteFixture {
protected:
    std::vector<Ref<TYRexecFileSystemRep>> shellSites;
    std::vector<Ref<TYRemoteFileHandle>> sessions;   // guarded by watchLock

    // Replies are read until the prompt comes, without a time-out of their
    // own. Each command is traced to this fixture's sink, and counts as
    // progress for the watchdog; a test that hangs has its sessions closed,
    // which fails the blocked read.
    std::mutex watchLock;
    testsupport::StallWatchdog watchdog;
    std::function<void(const std::string&)> previousSink;
    int previousLevel = 0;
    std::vector<std::string> scratchFolders;

    void SetUp() override {
        RemoteSiteFixture::SetUp();
        previousLevel = platform::logLevel();
        if (previousLevel < 1) platform::setLogLevel(1);   // commands are traced from level 1
        previousSink = setTraceSink([this](const std::string& line) {
            if (line.rfind("COMMAND[", 0) == 0) watchdog.progressed();
        });
        watchdog.start(
            [this] {
                std::lock_guard lock(watchLock);
                for (auto& session : sessions) session->closeFile();
            },
            "its sessions are closed");
        TYFileSystemRep::commandTemplatesPath(std::string(TY_SOURCE_DIR) + "/resources/tessaray/CommandTemplate.xml");
        hosts["127.0.0.1"] = {"127.0.0.1"};
    }
    void TearDown() override {
        watchdog.stop();
        setTraceSink(previousSink);
        platform::setLogLevel(previousLevel);
        for (auto& session : sessions) session->closeFile();
        sessions.clear();
        for (auto& site : shellSites) site->unload();
        shellSites.clear();
        TYFileSystemRep::commandTemplatesPath("");
        RemoteSiteFixture::TearDown();
        std::error_code ec;
        for (const auto& folder : scratchFolders) std::filesystem::remove_all(folder, ec);
    }

    // A fresh temporary folder, removed with everything in it after the
    // test (once its sessions are closed).
    std::string scratchFolder() {
        std::string tmpl = testsupport::TempPath("ty-shell-XXXXXX");
        if (!::mkdtemp(tmpl.data())) {
            ADD_FAILURE() << "no temporary folder: " << std::strerror(errno);
            return {};
        }
        scratchFolders.push_back(tmpl);
        return tmpl;
    }

    // A shell site for the server's port, as the user with the password, ready to connect.
    Ref<TYRexecFileSystemRep> shellSite(int port, const RexecTestServer::Options& options,
                                        const std::string& host = "127.0.0.1") {
        auto site = platform::make<TYRexecFileSystemRep>();
        EXPECT_TRUE(site->init());
        site->remoteHostName(host);
        site->remoteHostPort(static_cast<std::uint16_t>(port));
        site->remoteUserName(options.user);
        site->remotePassword(options.password);
        site->remoteShell(options.shell);
        site->characterEncoding(platform::TextEncoding::UTF8);
        EXPECT_EQ(site->setAddressInfo(), std::nullopt);
        shellSites.push_back(site);
        return site;
    }

    // A connected and set-up session, or null with the reason in *error.
    Ref<TYRemoteFileHandle> openSession(const Ref<TYRexecFileSystemRep>& site, std::string* error,
                                        const Ref<platform::Object>& owner = nullptr) {
        auto object = site->newRevolvingObjectFor(nullptr, owner ? owner : site, error);
        auto session = std::dynamic_pointer_cast<TYRemoteFileHandle>(object);
        std::lock_guard lock(watchLock);
        if (session) sessions.push_back(session);
        return session;
    }

    // Starts the fixture; skips (or fails under CI) without python3.
    std::unique_ptr<RexecTestServer> startServer(const RexecTestServer::Options& options) {
        std::string error;
        auto server = RexecTestServer::Start(options, &error);
        EXPECT_TRUE(server) << error;
        return server;
    }
};

// The shells the sessions are tried with; zsh and mksh where installed (a
// missing one fails under CI, where scripts/install-deps installs them).
inline const std::vector<std::string> kTestShellNames{"dash", "bash", "zsh", "mksh"};

// The path of one of those shells; empty when it is not installed.
inline std::string TestShell(const std::string& name) {
    const std::string path = ShellPath(name);
    if (path.empty() && testsupport::RunningUnderCI()) ADD_FAILURE() << name << " is not installed";
    return path;
}

inline std::vector<std::string> TestShells() {
    std::vector<std::string> shells;
    for (const std::string& name : kTestShellNames)
        if (std::string path = TestShell(name); !path.empty()) shells.push_back(path);
    return shells;
}

}   // namespace shelltest

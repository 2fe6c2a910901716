// Shell sites for the tests, connected to the rexec fixture on loopback
// (directly or through a SOCKS proxy), with the bundle's command templates.
#pragma once

#include "RexecTestServer.h"
#include "model/RemoteSiteTestSupport.h"
#include "remote/shell/CommandParser.h"
#include "remote/shell/TYRexecFileSystemRep.h"
#include "remote/shell/TYShellTrace.h"
#include "platform/core/Log.h"
#include "support/WaitUntil.h"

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
    // own. A test that only runs slowly (a loaded machine) keeps sending
    // commands (each is traced to this fixture's sink) or keeps working on
    // data (the process uses processor time); one that does neither for that
    // long has hung: the watchdog closes its sessions, which fails the blocked
    // read, and fails the test.
    static constexpr std::chrono::seconds kStallLimit = 2 * testsupport::kWaitLimit;
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool watchDone = false;
    std::thread watchdog;
    std::atomic<std::chrono::steady_clock::rep> lastProgress{0};
    std::function<void(const std::string&)> previousSink;
    int previousLevel = 0;
    std::vector<std::string> scratchFolders;

    static std::chrono::nanoseconds processTime() {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }
    void progressed() { lastProgress.store(std::chrono::steady_clock::now().time_since_epoch().count()); }

    void SetUp() override {
        RemoteSiteFixture::SetUp();
        progressed();
        previousLevel = platform::logLevel();
        if (previousLevel < 1) platform::setLogLevel(1);   // commands are traced from level 1
        previousSink = setTraceSink([this](const std::string& line) {
            if (line.rfind("COMMAND[", 0) == 0) progressed();
        });
        watchdog = std::thread([this] {
            std::unique_lock lock(watchLock);
            const auto stalled = [this] {
                const std::chrono::steady_clock::time_point last{
                    std::chrono::steady_clock::duration(lastProgress.load())};
                return std::chrono::steady_clock::now() - last > kStallLimit;
            };
            std::chrono::nanoseconds used = processTime();
            while (!watchWake.wait_for(lock, std::chrono::seconds(1), [this] { return watchDone; })) {
                const std::chrono::nanoseconds now = processTime();
                if (now - used > std::chrono::milliseconds(20)) progressed();   // blocked reads use none
                used = now;
                if (!stalled()) continue;
                ADD_FAILURE() << "the test hung: no command went out for " << kStallLimit.count()
                              << " s; its sessions are closed";
                for (auto& session : sessions) session->closeFile();
                return;
            }
        });
        TYFileSystemRep::commandTemplatesPath(std::string(TY_SOURCE_DIR) + "/resources/tessaray/CommandTemplate.xml");
        hosts["127.0.0.1"] = {"127.0.0.1"};
    }
    void TearDown() override {
        {
            std::lock_guard lock(watchLock);
            watchDone = true;
        }
        watchWake.notify_all();
        if (watchdog.joinable()) watchdog.join();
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
        char tmpl[] = "/tmp/ty-shell-XXXXXX";
        if (!::mkdtemp(tmpl)) {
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

} // namespace shelltest

// A remote site for the tests of the remote site base: its connections are
// plain TCP connections opened by the base's connect step (through the
// proxy when the site says so), its log-in takes one from the pool. Host
// look-ups come from a table and the machine's networks are fixed, so the
// tests do not depend on the machine's resolver or interfaces.
#pragma once

#include "ModelTestDoubles.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "platform/core/ErrorText.h"
#include "platform/core/UserDefaults.h"

#include <arpa/inet.h>

#include <map>
#include <mutex>

namespace remotetest {

using namespace tessaray;
using platform::Ref;

inline std::uint32_t ip(const char* text) { return inet_addr(text); }

class TestRemoteSite : public TYRemoteFileSystemRep {
public:
    std::uint16_t defaultPort = 21;
    std::uint16_t defaultProtocolPort() const override { return defaultPort; }

    // Every connection attempt: where it went.
    std::mutex lock;
    std::vector<TYSocketAddress> attempts;
    std::vector<TYSiteConnection> outcomes;

    Ref<TYRevolvingObjectProtocol> newRevolvingObjectFor(const Ref<ZNRevolvingArray>&, const Ref<platform::Object>&,
                                                         std::string* error) override {
        const TYSiteConnection c = connectToSite(this);
        {
            std::lock_guard guard(lock);
            attempts.push_back(addressStruct());
            outcomes.push_back(c);
        }
        if (!c.ok()) {
            if (error) *error += "cannot connect: " + platform::errorText(c.errorNumber);
            return nullptr;
        }
        registerDescriptor(-1);
        return ZNFileHandle::newWithReadFD(c.fd, c.fd);
    }

    Ref<ZNFileHandle> handle;
    int loadHomeDirectory(std::string* error) override {
        handle = getFileHandle(error, self());
        return handle ? TYRetCode::Done : TYRetCode::ErrorText;
    }
};

// The user defaults the remote site base reads; set per test, removed after.
inline const char* const kRemoteDefaults[] = {
    "TYUseSocksProxy",  "TYSocksProxyServer",      "TYDefaultSocksPort",         "TYSocksUserId",
    "TYNameResolution", "TYNoSocksOnLocalNetwork", "TYNoSocksDomains",           "TYUseFirewallToolkit",
    "TYFTPProxyServer", "TYMaxConnections",        "TYMaxPersistentConnections", "TYUseHighTCPPort",
};

class RemoteSiteFixture : public modeltest::ModelFixture {
protected:
    std::map<std::string, std::vector<std::string>> hosts;
    std::vector<std::string> lookups;
    std::mutex lookupLock;

    void SetUp() override {
        ModelFixture::SetUp();
        for (const char* key : kRemoteDefaults) platform::UserDefaults::standard().remove(key);
        set("TYMaxConnections", 2);
        set("TYMaxPersistentConnections", 2);
        TYRemoteFileSystemRep::localAddressMasks(TYNetworkAddressList{
            TYNetworkAddress::newWithNetMask(ip("255.0.0.0"), ip("127.0.0.1"), "127"),
            TYNetworkAddress::newWithNetMask(ip("255.255.255.0"), ip("192.168.10.2"), "192.168.10"),
        });
        TYRemoteFileSystemRep::hostResolver([this](const std::string& name) {
            std::lock_guard guard(lookupLock);
            lookups.push_back(name);
            std::vector<platform::net::Address> found;
            auto it = hosts.find(name);
            if (it == hosts.end()) return found;
            for (const auto& text : it->second) found.push_back(*platform::net::Address::parse(text));
            return found;
        });
    }
    void TearDown() override {
        for (auto& site : sites) site->unload();
        sites.clear();
        TYRemoteFileSystemRep::hostResolver(nullptr);
        TYRemoteFileSystemRep::localAddressMasks(std::nullopt);
        for (const char* key : kRemoteDefaults) platform::UserDefaults::standard().remove(key);
        ModelFixture::TearDown();
    }
    static void set(const char* key, platform::Value value) {
        platform::UserDefaults::standard().set(key, std::move(value));
    }
    static void set(const char* key, int value) { set(key, platform::Value(static_cast<std::int64_t>(value))); }
    static void set(const char* key, const char* value) { set(key, platform::Value(std::string(value))); }
    static void set(const char* key, bool value) { set(key, platform::Value(value)); }

    std::vector<Ref<TestRemoteSite>> sites;
    Ref<TestRemoteSite> newSite(const std::string& host, std::uint16_t port = 0) {
        auto site = platform::make<TestRemoteSite>();
        EXPECT_TRUE(site->init());
        site->remoteHostName(host);
        site->remoteHostPort(port);
        sites.push_back(site);
        return site;
    }
    // SOCKS on through the proxy "socks.test" (127.0.0.1) and the port, as the user.
    void useSocks(int proxyPort, const char* user = "tester", int mode = 1) {
        set("TYUseSocksProxy", true);
        set("TYSocksProxyServer", "socks.test");
        hosts["socks.test"] = {"127.0.0.1"};
        hosts["127.0.0.1"] = {"127.0.0.1"};
        set("TYDefaultSocksPort", proxyPort);
        set("TYSocksUserId", user);
        set("TYNameResolution", mode);
    }
};

}   // namespace remotetest

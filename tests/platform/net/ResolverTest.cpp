#include "platform/net/Resolver.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform::net;

namespace {
bool contains(const std::vector<Address>& list, const char* text) {
    Address wanted = *Address::parse(text);
    return std::find(list.begin(), list.end(), wanted) != list.end();
}
}   // namespace

TEST(Resolver, LocalhostHasTheLoopbackAddress) {
    std::string error = "stale";
    auto list = lookupHost("localhost", Family::IPv4, &error);
    EXPECT_TRUE(contains(list, "127.0.0.1"));
    EXPECT_EQ(error, "");
    for (const auto& a : list) {
        EXPECT_TRUE(a.isIPv4());
        EXPECT_EQ(a.port(), 0);
    }
    // No address twice, although the resolver answers once per socket type.
    auto all = lookupHost("localhost");
    auto sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_TRUE(contains(all, "127.0.0.1"));
}

TEST(Resolver, NumericAddressesNeedNoLookUp) {
    auto v4 = lookupHost("192.0.2.77");
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0].text(), "192.0.2.77");

    auto v6 = lookupHost("2001:db8::5", Family::IPv6);
    ASSERT_EQ(v6.size(), 1u);
    EXPECT_EQ(v6[0].text(), "2001:db8::5");
}

TEST(Resolver, RefusedNamesGiveAnEmptyListAndAText) {
    std::string error;
    EXPECT_TRUE(lookupHost("", Family::Unspecified, &error).empty());
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_TRUE(lookupHost(std::string("127.0.0.1\0evil", 14), Family::Unspecified, &error).empty());
    EXPECT_FALSE(error.empty());
    error.clear();
    // An IPv4 number asked for as IPv6 is not an answer.
    EXPECT_TRUE(lookupHost("127.0.0.1", Family::IPv6, &error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(Resolver, ServicePorts) {
    EXPECT_EQ(servicePort("exec", "tcp", 512), 512);
    EXPECT_EQ(servicePort("ftp", "tcp", 0), 21);
    EXPECT_EQ(servicePort("no-such-service-here", "tcp", 512), 512);
    EXPECT_EQ(servicePort("exec", "no-such-protocol", 4242), 4242);
}

TEST(Resolver, LocalHostName) { EXPECT_FALSE(localHostName().empty()); }

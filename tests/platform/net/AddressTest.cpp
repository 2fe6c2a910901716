#include "platform/net/Address.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

using platform::net::Address;
using platform::net::Family;

TEST(Address, ParsesNumericTextOnly) {
    struct Case {
        const char* text;
        Family family;
        const char* canonical;   // nullptr: must be refused
    };
    const Case cases[] = {
        {"127.0.0.1", Family::IPv4, "127.0.0.1"},
        {"192.0.2.255", Family::IPv4, "192.0.2.255"},
        {"0.0.0.0", Family::IPv4, "0.0.0.0"},
        {"::1", Family::IPv6, "::1"},
        {"2001:DB8:0:0:0:0:0:1", Family::IPv6, "2001:db8::1"},
        {"fe80::1%3", Family::IPv6, "fe80::1%3"},
        {"::ffff:192.0.2.1", Family::IPv6, "::ffff:192.0.2.1"},
        {"", Family::Unspecified, nullptr},
        {"256.1.1.1", Family::Unspecified, nullptr},
        {"1.2.3", Family::Unspecified, nullptr},   // short forms are not addresses here
        {"10.1", Family::Unspecified, nullptr},
        {"0x7f.0.0.1", Family::Unspecified, nullptr},
        {" 127.0.0.1", Family::Unspecified, nullptr},
        {"localhost", Family::Unspecified, nullptr},   // never looked up
        {"::g", Family::Unspecified, nullptr},
        {"fe80::1%", Family::Unspecified, nullptr},
        {"fe80::1%no-such-interface", Family::Unspecified, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto a = Address::parse(c.text, 21);
        if (!c.canonical) {
            EXPECT_FALSE(a.has_value());
            continue;
        }
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->family(), c.family);
        EXPECT_EQ(a->text(), c.canonical);
        EXPECT_EQ(a->port(), 21);
    }
}

TEST(Address, ParsesInterfaceNameAsScope) {
    auto a = Address::parse("fe80::1%lo");
    ASSERT_TRUE(a.has_value());
    EXPECT_NE(a->scopeId(), 0u);
}

TEST(Address, TextAndDescription) {
    EXPECT_EQ(Address::ipv4({192, 0, 2, 1}, 2121).description(), "192.0.2.1:2121");
    EXPECT_EQ(Address::loopback(Family::IPv6, 21).description(), "[::1]:21");
    EXPECT_EQ(Address().text(), "");
    EXPECT_EQ(Address().description(), "");
    EXPECT_FALSE(Address().isValid());
    EXPECT_EQ(Address::any(Family::IPv4).text(), "0.0.0.0");
    EXPECT_EQ(Address::any(Family::IPv6).text(), "::");
}

TEST(Address, NetworkOrderNumberKeepsOctetOrder) {
    Address a = Address::ipv4({10, 20, 30, 40});
    std::uint32_t n = a.ipv4NetworkOrder();
    EXPECT_EQ(n, htonl(0x0a141e28u));
    EXPECT_EQ(Address::ipv4NetworkOrder(n), a);
    EXPECT_EQ(a.bytes()[0], 10);
    EXPECT_EQ(a.byteCount(), 4u);
    EXPECT_EQ(Address::loopback(Family::IPv6).ipv4NetworkOrder(), 0u);
}

TEST(Address, SocketAddressRoundTrip) {
    for (const char* text : {"192.0.2.9", "2001:db8::7", "fe80::2%5"}) {
        SCOPED_TRACE(text);
        Address a = *Address::parse(text, 65535);
        sockaddr_storage ss;
        std::size_t len = a.toSockaddr(ss);
        ASSERT_GT(len, 0u);
        EXPECT_EQ(Address::fromSockaddr(reinterpret_cast<sockaddr*>(&ss), len), a);
    }
    sockaddr_storage ss;
    EXPECT_EQ(Address().toSockaddr(ss), 0u);
    {
        sockaddr other{};
        other.sa_family = AF_UNIX;
        EXPECT_FALSE(Address::fromSockaddr(&other, sizeof other).isValid());
    }
    // A length shorter than the family's structure is refused.
    Address v4 = Address::ipv4({1, 2, 3, 4}, 5);
    v4.toSockaddr(ss);
    EXPECT_FALSE(Address::fromSockaddr(reinterpret_cast<sockaddr*>(&ss), 4).isValid());
}

TEST(Address, ComparesHostsAndPorts) {
    Address a = Address::ipv4({127, 0, 0, 1}, 21);
    Address b = Address::ipv4({127, 0, 0, 1}, 2121);
    Address c = Address::ipv4({127, 0, 0, 2}, 21);
    Address mapped = *Address::parse("::ffff:127.0.0.1", 21);

    EXPECT_TRUE(a.sameHost(b));
    EXPECT_NE(a, b);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);   // bytes count before ports
    EXPECT_FALSE(a.sameHost(c));
    EXPECT_FALSE(a.sameHost(mapped));   // other family
    EXPECT_LT(a, mapped);
    EXPECT_EQ(a.withPort(2121), b);
    EXPECT_FALSE(Address().withPort(5).isValid());

    Address s1 = *Address::parse("fe80::1%1");
    Address s2 = *Address::parse("fe80::1%2");
    EXPECT_FALSE(s1.sameHost(s2));
}

TEST(Address, LoopbackAndWildcard) {
    EXPECT_TRUE(Address::ipv4({127, 1, 2, 3}).isLoopback());
    EXPECT_FALSE(Address::ipv4({128, 0, 0, 1}).isLoopback());
    EXPECT_TRUE(Address::loopback(Family::IPv6).isLoopback());
    EXPECT_FALSE(Address::any(Family::IPv6).isLoopback());
    EXPECT_TRUE(Address::any(Family::IPv6).isAny());
    EXPECT_TRUE(Address::any(Family::IPv4, 80).isAny());
    EXPECT_FALSE(Address().isAny());
    EXPECT_FALSE(Address::loopback(Family::Unspecified).isValid());
}

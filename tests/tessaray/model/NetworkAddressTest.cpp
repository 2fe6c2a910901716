// Network address entries and the machine's networks as the remote sites
// judge addresses by them.
#include "tessaray/model/TYNetworkAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>

namespace {

using namespace tessaray;
using platform::net::Address;
using platform::net::InterfaceAddress;

std::uint32_t ip(const char* text) { return inet_addr(text); }

TEST(NetworkAddress, MatchesAddressesOfItsNetwork) {
    auto any = TYNetworkAddress::newWithNetMask(0, ip("10.1.2.3"), "");
    EXPECT_EQ(any->isSameNetworkAddress(ip("192.0.2.1")), 1) << "mask 0 holds every address";
    EXPECT_EQ(any->isSameNetworkAddress(0), 1);

    auto lan = TYNetworkAddress::newWithNetMask(ip("255.255.255.0"), ip("192.168.10.20"), "192.168.10");
    EXPECT_EQ(lan->isSameNetworkAddress(ip("192.168.10.200")), 1);
    EXPECT_EQ(lan->isSameNetworkAddress(ip("192.168.11.20")), 0);
    EXPECT_EQ(lan->isSameNetworkIP("192.168.10.1"), 1);
    EXPECT_EQ(lan->isSameNetworkIP("192.168.110.1"), 0);
    EXPECT_EQ(lan->isLoopBack(), 0);
    EXPECT_EQ(TYNetworkAddress::newWithNetMask(ip("255.0.0.0"), ip("127.0.0.1"), "127")->isLoopBack(), 1);
}

TEST(NetworkAddress, FullIpAddressPadsToFourParts) {
    // Missing parts are filled with zeros on the right. Text with more than four parts and empty
    // text come back unchanged.
    const struct {
        const char* text;
        const char* full;
    } cases[] = {
        {"10", "10.0.0.0"},     {"10.5", "10.5.0.0"},       {"192.168.1", "192.168.1.0"},
        {"1.2.3.4", "1.2.3.4"}, {"1.2.3.4.5", "1.2.3.4.5"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TYNetworkAddress::newWithNetMask(0, 0, c.text)->fullIpAddress(), c.full) << c.text;
}

// Both texts must parse, because the results are dereferenced without a check. A null mask leaves
// the netmask as a new entry has it.
InterfaceAddress interface(const char* name, const char* address, const char* mask,
                           unsigned flags = IFF_UP | IFF_RUNNING) {
    InterfaceAddress entry;
    entry.name = name;
    entry.flags = flags;
    entry.address = *Address::parse(address);
    if (mask) entry.netmask = *Address::parse(mask);
    return entry;
}

TEST(NetworkAddress, LocalNetworksComeFromUpAndRunningIPv4Interfaces) {
    const std::vector<InterfaceAddress> interfaces = {
        interface("lo", "127.0.0.1", "255.0.0.0", IFF_UP | IFF_RUNNING | IFF_LOOPBACK),
        interface("eth0", "192.168.1.20", "255.255.255.0"),
        interface("eth0", "fe80::1", "ffff:ffff:ffff:ffff::"),         // IPv6: left out
        interface("eth1", "10.9.8.7", "255.255.255.0", IFF_UP),        // up, not running
        interface("eth2", "10.1.1.1", "255.255.255.0", IFF_RUNNING),   // running, not up
        interface("eth3", "172.16.5.4", "255.255.240.0"),              // 20 bits: two octets
        interface("eth4", "192.168.2.130", "255.255.255.128"),         // 25 bits: three octets
        interface("eth5", "10.0.0.7", "255.255.255.255"),              // 32 bits: the address
        interface("eth6", "11.0.0.1", "254.0.0.0"),                    // 7 bits: no whole octet
        interface("eth7", "12.0.0.1", nullptr),                        // no mask
        interface("eth8", "13.0.0.1", "0.0.0.0"),                      // mask 0
    };
    const auto masks = localAddressMasksFrom(interfaces);
    const struct {
        const char* text;
        const char* mask;
        const char* address;
    } expected[] = {
        {"127", "255.0.0.0", "127.0.0.1"},           {"192.168.1", "255.255.255.0", "192.168.1.20"},
        {"172.16", "255.255.240.0", "172.16.5.4"},   {"192.168.2", "255.255.255.128", "192.168.2.130"},
        {"10.0.0.7", "255.255.255.255", "10.0.0.7"},
    };
    // This has to stop the test on a mismatch, since the loop below indexes expected by the size
    // of masks. Eleven interfaces go in and five entries come out, in the order of the interfaces.
    ASSERT_EQ(masks.size(), std::size(expected));
    for (std::size_t i = 0; i < masks.size(); ++i) {
        EXPECT_EQ(masks[i]->ipAddress(), expected[i].text);
        EXPECT_EQ(masks[i]->netMask(), ip(expected[i].mask)) << expected[i].text;
        EXPECT_EQ(masks[i]->netAddress(), ip(expected[i].address)) << expected[i].text;
        EXPECT_EQ(masks[i]->hasBeenTried() + masks[i]->isLocal() + masks[i]->needProxy(), 0);
    }
    EXPECT_EQ(masks[0]->isLoopBack(), 1);
    // The mask decides here, not the prefix text alone: 5 & 240 and 12 & 240 are both 0, so the
    // two addresses share the network 172.16.0.0.
    EXPECT_EQ(masks[2]->isSameNetworkIP("172.16.12.1"), 1);
}

// The list depends on the machine, so only rules that hold for any entry are checked; with an
// empty list the loop checks nothing.
TEST(NetworkAddress, TheMachineListsOnlyNetworksItCanJudge) {
    // Whatever this machine has: every entry has a mask and a prefix text.
    for (const auto& entry : getLocalAddressMasks()) {
        // A zero mask would match every address, so such an entry could not tell one network from
        // another.
        EXPECT_NE(entry->netMask(), 0u);
        EXPECT_FALSE(entry->ipAddress().empty());
        EXPECT_EQ(entry->isSameNetworkAddress(entry->netAddress()), 1);
    }
}

}   // namespace

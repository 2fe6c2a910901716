/*
 * Walks the system's interface list and turns each IPv4 or IPv6 entry into a value holding its
 * name, flags, address and mask. The values are copies, so the system's list is freed before the
 * function returns. The flag tests and the prefix length are worked out later from those stored
 * fields, without asking the system again.
 */
#include "platform/net/Interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace platform::net {

namespace {

// getifaddrs gives no lengths, so the length comes from the family. The 0 for null or another
// family makes Address::fromSockaddr() return an empty address, which the caller skips.
std::size_t sockaddrLength(const sockaddr* sa) {
    if (!sa) return 0;
    if (sa->sa_family == AF_INET) return sizeof(sockaddr_in);
    if (sa->sa_family == AF_INET6) return sizeof(sockaddr_in6);
    return 0;
}

// The mask's bytes, read by the address's family (some systems leave the mask's own family unset).
Address maskOf(Family family, const sockaddr* mask) {
    if (family == Family::IPv4) {
        sockaddr_in in{};
        std::memcpy(&in, mask, sizeof in);
        return Address::ipv4NetworkOrder(in.sin_addr.s_addr);
    }
    // The caller has already dropped other families, so this is IPv6; it also checks that the mask
    // is not null.
    sockaddr_in6 in6{};
    std::memcpy(&in6, mask, sizeof in6);
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
    return Address::ipv6(bytes);
}

}   // namespace

bool InterfaceAddress::isUp() const { return (flags & IFF_UP) != 0; }
bool InterfaceAddress::isRunning() const { return (flags & IFF_RUNNING) != 0; }
// Goes by the interface's flag, whereas Address::isLoopback() goes by the address bytes.
bool InterfaceAddress::isLoopback() const { return (flags & IFF_LOOPBACK) != 0; }

int InterfaceAddress::prefixLength() const {
    if (!netmask.isValid()) return -1;
    int bits = 0;
    for (std::size_t i = 0; i < netmask.byteCount(); ++i) {
        std::uint8_t b = netmask.bytes()[i];
        for (int bit = 7; bit >= 0; --bit) {
            if (!(b & (1u << bit))) return bits;
            ++bits;
        }
    }
    return bits;
}

std::vector<InterfaceAddress> networkInterfaces(int* error) {
    std::vector<InterfaceAddress> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        if (error) *error = errno;
        return result;
    }
    // An interface with several addresses appears once for each, so names can repeat in the
    // result.
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        Address address = Address::fromSockaddr(i->ifa_addr, sockaddrLength(i->ifa_addr));
        if (!address.isValid()) continue;
        InterfaceAddress entry;
        entry.name = i->ifa_name ? i->ifa_name : "";
        entry.flags = i->ifa_flags;
        entry.address = address;
        if (i->ifa_netmask) entry.netmask = maskOf(address.family(), i->ifa_netmask);
        result.push_back(entry);
    }
    ::freeifaddrs(list);
    if (error) *error = 0;
    return result;
}

}   // namespace platform::net

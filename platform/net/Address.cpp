/*
 * Converts IP addresses between numeric text, the system's socket address structures and one
 * comparable value. The value keeps its bytes in network order and its port in host order, so
 * ports are swapped only when read from or written to a sockaddr. Text and sockaddr input both end
 * in the two byte-array factories, and comparisons read just as many bytes as the family uses. An
 * unsupported family gives an empty value, malformed text gives no value at all.
 */
#include "platform/net/Address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace platform::net {

Address Address::ipv4(const std::array<std::uint8_t, 4>& bytes, std::uint16_t port) {
    Address a;
    a.family_ = Family::IPv4;
    std::copy(bytes.begin(), bytes.end(), a.bytes_.begin());
    a.port_ = port;
    return a;
}

Address Address::ipv4NetworkOrder(std::uint32_t address, std::uint16_t port) {
    std::array<std::uint8_t, 4> b{};
    // Copying memory needs no byte swap: a number in network order already lies first octet first,
    // whatever the machine's endianness.
    std::memcpy(b.data(), &address, 4);
    return ipv4(b, port);
}

Address Address::ipv6(const std::array<std::uint8_t, 16>& bytes, std::uint16_t port, std::uint32_t scopeId) {
    Address a;
    a.family_ = Family::IPv6;
    a.bytes_ = bytes;
    a.port_ = port;
    a.scopeId_ = scopeId;
    return a;
}

Address Address::any(Family family, std::uint16_t port) {
    if (family == Family::IPv4) return ipv4({0, 0, 0, 0}, port);
    if (family == Family::IPv6) return ipv6({}, port);
    // An unspecified family has no wildcard, so the result is empty and the port is dropped.
    return {};
}

Address Address::loopback(Family family, std::uint16_t port) {
    if (family == Family::IPv4) return ipv4({127, 0, 0, 1}, port);
    if (family == Family::IPv6) {
        std::array<std::uint8_t, 16> b{};
        b[15] = 1;
        return ipv6(b, port);
    }
    return {};
}

std::optional<Address> Address::parse(const std::string& text, std::uint16_t port) {
    if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return ipv4NetworkOrder(v4.s_addr, port);

    std::string host = text;
    std::uint32_t scope = 0;
    auto percent = text.find('%');
    if (percent != std::string::npos) {
        host = text.substr(0, percent);
        std::string zone = text.substr(percent + 1);
        if (zone.empty()) return std::nullopt;
        // A zone of digits is the scope number itself: "fe80::1%2" gives scope 2.
        if (std::all_of(zone.begin(), zone.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // Ten digits are enough for 4294967295 and keep std::stoull from throwing on overflow;
            // the next check rejects ten-digit values above that.
            if (zone.size() > 10) return std::nullopt;
            unsigned long long n = std::stoull(zone);
            if (n > 0xffffffffULL) return std::nullopt;
            scope = static_cast<std::uint32_t>(n);
        } else {
            // Other zones are interface names, so the result depends on the interfaces this
            // machine has now; index 0 means no such interface.
            scope = if_nametoindex(zone.c_str());
            if (scope == 0) return std::nullopt;
        }
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return std::nullopt;
    std::array<std::uint8_t, 16> b{};
    std::memcpy(b.data(), &v6, 16);
    return ipv6(b, port, scope);
}

Address Address::fromSockaddr(const sockaddr* address, std::size_t length) {
    if (!address) return {};
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        // Copying into a local structure avoids reading the caller's buffer through a type or
        // alignment it may not have.
        sockaddr_in in{};
        std::memcpy(&in, address, sizeof in);
        return ipv4NetworkOrder(in.sin_addr.s_addr, ntohs(in.sin_port));
    }
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        std::array<std::uint8_t, 16> b{};
        std::memcpy(b.data(), &in6.sin6_addr, 16);
        return ipv6(b, ntohs(in6.sin6_port), in6.sin6_scope_id);
    }
    return {};
}

std::size_t Address::byteCount() const {
    switch (family_) {
    case Family::IPv4: return 4;
    case Family::IPv6: return 16;
    default: return 0;
    }
}

std::uint32_t Address::ipv4NetworkOrder() const {
    if (family_ != Family::IPv4) return 0;
    std::uint32_t v = 0;
    std::memcpy(&v, bytes_.data(), 4);
    return v;
}

Address Address::withPort(std::uint16_t port) const {
    Address a = *this;
    // An empty address keeps port 0, so it still equals a default-constructed one.
    if (a.isValid()) a.port_ = port;
    return a;
}

bool Address::isLoopback() const {
    if (family_ == Family::IPv4) return bytes_[0] == 127;
    if (family_ == Family::IPv6) return sameHost(loopback(Family::IPv6));
    return false;
}

bool Address::isAny() const {
    // std::all_of is true on an empty range, so an empty address would otherwise pass as the
    // wildcard.
    if (!isValid()) return false;
    return std::all_of(bytes_.begin(), bytes_.begin() + static_cast<long>(byteCount()),
                       [](std::uint8_t b) { return b == 0; });
}

std::string Address::text() const {
    char buf[INET6_ADDRSTRLEN + 16] = {};
    if (family_ == Family::IPv4) {
        inet_ntop(AF_INET, bytes_.data(), buf, sizeof buf);
        return buf;
    }
    if (family_ == Family::IPv6) {
        inet_ntop(AF_INET6, bytes_.data(), buf, sizeof buf);
        std::string s = buf;
        // The scope is written as a number even when it was parsed from a name: "fe80::1%eth0"
        // with index 2 becomes "fe80::1%2", which parse() reads back.
        if (scopeId_ != 0) s += "%" + std::to_string(scopeId_);
        return s;
    }
    return {};
}

std::string Address::description() const {
    if (family_ == Family::IPv4) return text() + ":" + std::to_string(port_);
    // The brackets keep the port's colon apart from those of the address.
    if (family_ == Family::IPv6) return "[" + text() + "]:" + std::to_string(port_);
    return {};
}

std::size_t Address::toSockaddr(sockaddr_storage& out) const {
    // Clears the whole storage, so the bytes beyond the shorter family structures are zero as
    // well.
    std::memset(&out, 0, sizeof out);
    if (family_ == Family::IPv4) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port_);
        std::memcpy(&in.sin_addr, bytes_.data(), 4);
        std::memcpy(&out, &in, sizeof in);
        return sizeof in;
    }
    if (family_ == Family::IPv6) {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port_);
        std::memcpy(&in6.sin6_addr, bytes_.data(), 16);
        in6.sin6_scope_id = scopeId_;
        std::memcpy(&out, &in6, sizeof in6);
        return sizeof in6;
    }
    return 0;
}

bool Address::sameHost(const Address& other) const {
    // The families are compared first, so byteCount() fits both sides. Two empty addresses compare
    // zero bytes and are equal.
    return family_ == other.family_ && scopeId_ == other.scopeId_ &&
           std::equal(bytes_.begin(), bytes_.begin() + static_cast<long>(byteCount()), other.bytes_.begin());
}

bool Address::operator==(const Address& other) const { return sameHost(other) && port_ == other.port_; }

std::strong_ordering Address::operator<=>(const Address& other) const {
    if (auto c = family_ <=> other.family_; c != 0) return c;
    auto n = static_cast<long>(byteCount());
    if (auto c = std::lexicographical_compare_three_way(bytes_.begin(), bytes_.begin() + n, other.bytes_.begin(),
                                                        other.bytes_.begin() + n);
        c != 0)
        return c;
    if (auto c = scopeId_ <=> other.scopeId_; c != 0) return c;
    return port_ <=> other.port_;
}

}   // namespace platform::net

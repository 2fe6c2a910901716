// A network address value: IPv4 or IPv6 bytes with a port, in numeric form.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

struct sockaddr;
struct sockaddr_storage;

namespace platform::net {

enum class Family { Unspecified, IPv4, IPv6 };

class Address {
public:
    // An empty address (family Unspecified); isValid() is false.
    Address() = default;

    // Four address bytes, first octet first.
    static Address ipv4(const std::array<std::uint8_t, 4>& bytes, std::uint16_t port = 0);
    // An IPv4 address held as a 32-bit number in network byte order (the form of in_addr).
    static Address ipv4NetworkOrder(std::uint32_t address, std::uint16_t port = 0);
    static Address ipv6(const std::array<std::uint8_t, 16>& bytes, std::uint16_t port = 0, std::uint32_t scopeId = 0);
    // The wildcard address of a family ("0.0.0.0" or "::").
    static Address any(Family family, std::uint16_t port = 0);
    // The loopback address of a family ("127.0.0.1" or "::1").
    static Address loopback(Family family, std::uint16_t port = 0);
    // Numeric text only ("192.0.2.1", "::1", "fe80::1%eth0"); no name look-up. Nothing when the text is not an address.
    static std::optional<Address> parse(const std::string& text, std::uint16_t port = 0);
    // From a socket address of family AF_INET or AF_INET6; empty for any other.
    static Address fromSockaddr(const sockaddr* address, std::size_t length);

    Family family() const { return family_; }
    bool isValid() const { return family_ != Family::Unspecified; }
    bool isIPv4() const { return family_ == Family::IPv4; }
    bool isIPv6() const { return family_ == Family::IPv6; }
    // Address bytes in network order: 4 for IPv4, 16 for IPv6, 0 when empty.
    const std::uint8_t* bytes() const { return bytes_.data(); }
    std::size_t byteCount() const;
    // The IPv4 address as a 32-bit number in network byte order; 0 for other families.
    std::uint32_t ipv4NetworkOrder() const;
    std::uint16_t port() const { return port_; }
    std::uint32_t scopeId() const { return scopeId_; }
    Address withPort(std::uint16_t port) const;

    bool isLoopback() const;
    bool isAny() const;

    // Numeric text of the host part: "127.0.0.1", "::1", "fe80::1%2". Empty for an empty address.
    std::string text() const;
    // Text and port: "127.0.0.1:21", "[::1]:21".
    std::string description() const;

    // Fills a socket address; returns its length (0 for an empty address).
    std::size_t toSockaddr(sockaddr_storage& out) const;

    // Same family and bytes (and scope), whatever the ports.
    bool sameHost(const Address& other) const;

    bool operator==(const Address& other) const;
    // Orders by family, then bytes, then scope, then port.
    std::strong_ordering operator<=>(const Address& other) const;

private:
    Family family_ = Family::Unspecified;
    std::array<std::uint8_t, 16> bytes_{};
    std::uint16_t port_ = 0;
    std::uint32_t scopeId_ = 0;
};

}   // namespace platform::net

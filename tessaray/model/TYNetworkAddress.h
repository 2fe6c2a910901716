// IPv4 addresses and networks as the remote site base works with them: each
// address a host name resolves to (with the flags that order and route the
// connection attempts), and each network of the machine, against which
// addresses are judged local.
//
// Numbers are 32-bit values in network byte order (the form of in_addr).
// The flags are atomic; the text is guarded by the entry's own lock.
#pragma once

#include "platform/core/Object.h"
#include "platform/net/Interfaces.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tessaray {

class TYNetworkAddress : public platform::Object {
public:
    TYNetworkAddress() = default;
    TYNetworkAddress(std::uint32_t netMask, std::uint32_t netAddress, std::string ipAddress);

    // A new entry with the three values and the flags clear. An empty text
    // stands for none.
    static platform::Ref<TYNetworkAddress> newWithNetMask(std::uint32_t netMask, std::uint32_t netAddress,
                                                          const std::string& ip);

    std::string description() const override;

    // Whether the address, masked with netMask, equals netAddress masked
    // with netMask (an entry with mask 0 holds every address).
    int isSameNetworkAddress(std::uint32_t address) const;
    // The same for a dotted text (read as inet_addr reads it).
    int isSameNetworkIP(const std::string& dotted) const;
    // Whether the text is exactly "127", the prefix of the loopback network.
    int isLoopBack() const;
    // ipAddress padded with ".0" parts to four parts ("10.5" -> "10.5.0.0");
    // a text of four or more parts as it is; "" without a text.
    std::string fullIpAddress() const;

    std::uint32_t netMask() const { return netMask_.load(); }
    void netMask(std::uint32_t mask) { netMask_.store(mask); }
    std::uint32_t netAddress() const { return netAddress_.load(); }
    void netAddress(std::uint32_t address) { netAddress_.store(address); }
    // For a machine network its prefix of whole octets ("192.168.1"); for an
    // address given as a dotted quad that text; "" for a looked-up address.
    std::string ipAddress() const;
    void ipAddress(const std::string& text);
    int hasBeenTried() const { return hasBeenTried_.load(); }
    void hasBeenTried(int flag) { hasBeenTried_.store(flag); }
    int isLocal() const { return isLocal_.load(); }
    void isLocal(int flag) { isLocal_.store(flag); }
    int needProxy() const { return needProxy_.load(); }
    void needProxy(int flag) { needProxy_.store(flag); }

private:
    std::atomic<std::uint32_t> netMask_{0};
    std::atomic<std::uint32_t> netAddress_{0};
    mutable std::mutex textLock_;
    std::string ipAddress_;
    std::atomic<int> hasBeenTried_{0};
    std::atomic<int> isLocal_{0};
    std::atomic<int> needProxy_{0};
};

using TYNetworkAddressList = std::vector<platform::Ref<TYNetworkAddress>>;

// The machine's IPv4 networks, one entry per interface address that is up
// and running with a mask of at least 8 bits, in the order of the interface
// list: the mask, the interface's own address and the network's prefix of
// whole octets. When the interface list cannot be read the failure is
// logged and the list is empty.
TYNetworkAddressList getLocalAddressMasks();
// The same from a given interface list (what getLocalAddressMasks reads).
TYNetworkAddressList localAddressMasksFrom(const std::vector<platform::net::InterfaceAddress>& interfaces);

// The 32-bit value of a dotted text as inet_addr reads it (network byte
// order); 0xffffffff (INADDR_NONE) when the text is not an address.
std::uint32_t inetAddr(const std::string& text);
// The dotted text of an address in network byte order.
std::string dottedText(std::uint32_t address);

}   // namespace tessaray

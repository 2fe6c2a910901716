/*
 * Converts IPv4 addresses between text and network-order numbers, tests whether an address lies in
 * a network, and builds the list of the machine's own networks. getLocalAddressMasks reads the
 * interfaces and leaves the filtering to localAddressMasksFrom, which can also run on a given
 * list. Each resulting entry keeps mask, address and a shortened prefix text.
 */
#include "tessaray/model/TYNetworkAddress.h"

#include "platform/core/ErrorText.h"
#include "platform/core/Log.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <bit>

namespace tessaray {

std::uint32_t inetAddr(const std::string& text) {
    in_addr address{};
    if (text.empty() || inet_aton(text.c_str(), &address) == 0) return INADDR_NONE;
    return address.s_addr;
}

std::string dottedText(std::uint32_t address) {
    const std::uint32_t host = ntohl(address);
    return std::to_string(host >> 24) + "." + std::to_string((host >> 16) & 0xff) + "." +
           std::to_string((host >> 8) & 0xff) + "." + std::to_string(host & 0xff);
}

TYNetworkAddress::TYNetworkAddress(std::uint32_t netMask, std::uint32_t netAddress, std::string ipAddress)
    : netMask_(netMask), netAddress_(netAddress), ipAddress_(std::move(ipAddress)) {}

platform::Ref<TYNetworkAddress> TYNetworkAddress::newWithNetMask(std::uint32_t netMask, std::uint32_t netAddress,
                                                                 const std::string& ip) {
    return platform::make<TYNetworkAddress>(netMask, netAddress, ip);
}

std::string TYNetworkAddress::description() const {
    std::string text = ipAddress();
    if (text.empty()) text = dottedText(netAddress());
    return text + "/" + dottedText(netMask());
}

int TYNetworkAddress::isSameNetworkAddress(std::uint32_t address) const {
    // Loaded once, so both sides use the same mask even if another thread sets a new one.
    const std::uint32_t mask = netMask();
    return (address & mask) == (netAddress() & mask) ? 1 : 0;
}

int TYNetworkAddress::isSameNetworkIP(const std::string& dotted) const {
    return isSameNetworkAddress(inetAddr(dotted));
}

int TYNetworkAddress::isLoopBack() const { return ipAddress() == "127" ? 1 : 0; }

std::string TYNetworkAddress::fullIpAddress() const {
    std::string text = ipAddress();
    if (text.empty()) return text;
    const auto parts = std::count(text.begin(), text.end(), '.') + 1;
    for (auto i = parts; i < 4; ++i) text += ".0";
    return text;
}

std::string TYNetworkAddress::ipAddress() const {
    std::lock_guard guard(textLock_);
    return ipAddress_;
}

void TYNetworkAddress::ipAddress(const std::string& text) {
    std::lock_guard guard(textLock_);
    ipAddress_ = text;
}

// ---- the machine's networks ------------------------------------------------------------------

TYNetworkAddressList localAddressMasksFrom(const std::vector<platform::net::InterfaceAddress>& interfaces) {
    TYNetworkAddressList list;
    for (const auto& entry : interfaces) {
        if (!entry.address.isIPv4()) continue;
        if (!entry.isUp() || !entry.isRunning()) continue;
        // An entry without an IPv4 mask counts as mask 0 and is left out.
        const std::uint32_t mask = entry.netmask.isIPv4() ? entry.netmask.ipv4NetworkOrder() : 0;
        if (mask == 0) continue;
        // The prefix: 32 less the zero bits below the lowest one bit, in
        // whole octets; a network of fewer than 8 bits is left out.
        const int prefix = 32 - std::countr_zero(ntohl(mask));
        const int octets = prefix / 8;
        if (octets == 0) continue;
        const std::uint32_t address = entry.address.ipv4NetworkOrder();
        std::string text = dottedText(mask & address);
        if (octets < 4) {
            std::size_t cut = 0;
            for (int i = 0; i < octets; ++i) cut = text.find('.', i == 0 ? 0 : cut + 1);
            text.resize(cut);
        }
        // The address is stored unmasked, since isSameNetworkAddress masks both sides.
        list.push_back(TYNetworkAddress::newWithNetMask(mask, address, text));
    }
    return list;
}

TYNetworkAddressList getLocalAddressMasks() {
    int error = 0;
    const auto interfaces = platform::net::networkInterfaces(&error);
    // An empty list without an error is a valid result and is not logged.
    if (interfaces.empty() && error != 0) {
        platform::log(0, "TYNetworkAddress", "getLocalAddressMasks",
                      "the interface list cannot be read: " + platform::errorText(error));
        return {};
    }
    return localAddressMasksFrom(interfaces);
}

}   // namespace tessaray

// The machine's network interfaces and their addresses.
#pragma once

#include "platform/net/Address.h"

#include <string>
#include <vector>

namespace platform::net {

struct InterfaceAddress {
    std::string name;         // "lo", "eth0"
    unsigned int flags = 0;   // the system's interface flags (IFF_UP, IFF_RUNNING, ...)
    Address address;          // the interface's own address on this network
    Address netmask;          // empty when the system gives none

    bool isUp() const;
    bool isRunning() const;
    bool isLoopback() const;
    // Number of leading one bits of the mask; -1 without a mask.
    int prefixLength() const;
};

// One entry per IPv4 or IPv6 address of every interface, in the system's order
// (entries without such an address are left out). On failure the list is empty
// and *error holds errno.
std::vector<InterfaceAddress> networkInterfaces(int* error = nullptr);

}   // namespace platform::net

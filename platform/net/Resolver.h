// Name and service look-up.
#pragma once

#include "platform/net/Address.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

// The addresses of a host name or numeric address, in the resolver's order,
// without repeats; their ports are 0. Family::Unspecified asks for IPv4 and IPv6.
// Empty when the name is unknown; *error then holds the resolver's text.
std::vector<Address> lookupHost(const std::string& name, Family family = Family::Unspecified,
                                std::string* error = nullptr);

// The port of a named service ("exec", "ftp") for the protocol ("tcp"), or
// `fallback` when the service database does not know it.
int servicePort(const std::string& service, const std::string& protocol, int fallback);

// This machine's host name; empty when it cannot be read.
std::string localHostName();

}   // namespace platform::net

/*
 * Answers name, service and host name queries through the C library's resolver and databases. Host
 * results pass through Address::fromSockaddr(), so callers get plain values and the library's list
 * is freed here. The calls are synchronous: a look-up can block its thread while a name server is
 * asked.
 */
#include "platform/net/Resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace platform::net {

std::vector<Address> lookupHost(const std::string& name, Family family, std::string* error) {
    std::vector<Address> result;
    if (error) error->clear();
    if (name.empty() || name.find('\0') != std::string::npos) {
        if (error) *error = gai_strerror(EAI_NONAME);
        return result;
    }
    addrinfo hints{};
    hints.ai_family = family == Family::IPv4 ? AF_INET : family == Family::IPv6 ? AF_INET6 : AF_UNSPEC;
    // Without a socket type, getaddrinfo would return the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        if (error) *error = gai_strerror(rc);
        return result;
    }
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        Address a = Address::fromSockaddr(ai->ai_addr, ai->ai_addrlen);
        if (!a.isValid()) continue;
        // The search is linear but keeps the resolver's order, which a sort would lose.
        if (std::find(result.begin(), result.end(), a) == result.end()) result.push_back(a);
    }
    ::freeaddrinfo(list);
    // A look-up can succeed and still yield no usable address; that is reported as an unknown
    // name.
    if (result.empty() && error) *error = gai_strerror(EAI_NONAME);
    return result;
}

int servicePort(const std::string& service, const std::string& protocol, int fallback) {
    servent entry{};
    servent* found = nullptr;
    std::vector<char> buffer(4096);
    for (;;) {
        int rc = ::getservbyname_r(service.c_str(), protocol.empty() ? nullptr : protocol.c_str(), &entry,
                                   buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer was too small: it doubles from 4096 bytes up to 1 MiB, after
        // which the fallback is returned.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        break;
    }
    if (!found) return fallback;
    // s_port is in network byte order.
    return ntohs(static_cast<std::uint16_t>(found->s_port));
}

std::string localHostName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    // The last byte is left out and stays zero, so the text is terminated even if the call fills
    // the rest.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return buffer;
}

}   // namespace platform::net

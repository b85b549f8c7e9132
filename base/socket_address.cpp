/*
 * Builds the sockaddr that socket calls take from a Qt address and a port, for IPv4 or IPv6. Both
 * ways of failing return nothing and leave the reason in errno.
 */
#include "base/socket_address.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

namespace {

// The interface a link-local address's scope names, by its name ("eth0") or
// its number; 0 for no scope, nothing with errno set for an unknown name.
std::optional<uint32_t> InterfaceIndex(const QString& scope)
{
    if (scope.isEmpty())
        return 0;
    // A number is tried first and taken without a lookup: scope 2 gives index 2 whether or not
    // such an interface exists.
    bool isNumber = false;
    const uint32_t number = scope.toUInt(&isNumber);
    if (isNumber)
        return number;
    const uint32_t index = ::if_nametoindex(scope.toLocal8Bit().constData());
    // if_nametoindex returns 0 for failure, as no interface has that index, and sets errno itself.
    if (index == 0)
        return std::nullopt;
    return index;
}

} // namespace

std::optional<SocketAddress> SocketAddressOf(const QHostAddress& address, uint16_t port)
{
    SocketAddress made;
    switch (address.protocol()) {
    case QAbstractSocket::IPv6Protocol: {
        const std::optional<uint32_t> scope = InterfaceIndex(address.scopeId());
        if (!scope)
            return std::nullopt;
        auto& in6 = reinterpret_cast<sockaddr_in6&>(made.storage);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // These bytes are already in network order, so they are copied unchanged.
        std::memcpy(&in6.sin6_addr, bytes.c, sizeof bytes.c);
        in6.sin6_scope_id = *scope;
        made.size = sizeof in6;
        return made;
    }
    case QAbstractSocket::IPv4Protocol: {
        auto& in4 = reinterpret_cast<sockaddr_in&>(made.storage);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        in4.sin_addr.s_addr = htonl(address.toIPv4Address());
        made.size = sizeof in4;
        return made;
    }
    default:
        errno = EAFNOSUPPORT;
        return std::nullopt;
    }
}

#pragma once
// A socket address for bind, connect or sendto, made from a host address and
// a port: IPv4, or IPv6 with the scope of a link-local address ("fe80::1%eth0",
// or the interface's number) as its scope id.
#include <sys/socket.h>

#include <cstdint>
#include <optional>

class QHostAddress;

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t size = 0;

    int Family() const { return storage.ss_family; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// The socket address of `address` and `port`; nothing, with errno set, for an
// address of neither family (EAFNOSUPPORT) or a scope that names no interface
// (if_nametoindex's reason).
std::optional<SocketAddress> SocketAddressOf(const QHostAddress& address, uint16_t port);

#include "network/keepalive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

void SetOption(qintptr descriptor, int level, int name, int value)
{
    ::setsockopt(static_cast<int>(descriptor), level, name, &value, sizeof value);
}

} // namespace

void ApplyKeepalive(qintptr descriptor, const KeepaliveTimes& t)
{
    SetOption(descriptor, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetOption(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(t.idle.count()));
    SetOption(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(t.interval.count()));
    SetOption(descriptor, IPPROTO_TCP, TCP_KEEPCNT, t.count);
    // Bytes sent to a vanished peer keep the connection out of keepalive's
    // reach; this bounds their retransmission instead.
    SetOption(descriptor, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(t.userTimeout.count()));
}

/*
 * Writes peer addresses as text, showing IPv4-mapped ones as plain IPv4, and strips a typed host
 * down to its bare form.
 */
#include "network/address_text.h"

#include <algorithm>

namespace {

// ::ffff:a.b.c.d, the form an IPv6 socket gives an IPv4 peer.
bool IsIPv4Mapped(const QHostAddress& address)
{
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    return std::all_of(bytes.c, bytes.c + 10, [](quint8 byte) { return byte == 0; }) && bytes[10] == 0xff
           && bytes[11] == 0xff;
}

} // namespace

QString AddressText(const QHostAddress& address)
{
    return IsIPv4Mapped(address) ? QHostAddress(address.toIPv4Address()).toString() : address.toString();
}

QString EndpointText(const QString& address, uint16_t port)
{
    // Only IPv6 text holds a colon; the brackets keep the port apart, so "::1" with port 80 gives
    // "[::1]:80".
    const QString host = address.contains(u':') ? u'[' + address + u']' : address;
    return host + u':' + QString::number(port);
}

QString HostFromText(const QString& text)
{
    const QString host = text.trimmed();
    // A bare "[]" stays as typed, since nothing would be left inside.
    return host.size() > 2 && host.startsWith(u'[') && host.endsWith(u']') ? host.mid(1, host.size() - 2) : host;
}

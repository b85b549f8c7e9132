#pragma once
// How the window, the log and the traffic log write a peer's address.
#include <QHostAddress>
#include <QString>

#include <cstdint>

// An IPv4 address in dotted form, also one that reached an IPv6 socket as
// "::ffff:a.b.c.d"; an IPv6 address in its short form. Empty for no address.
QString AddressText(const QHostAddress& address);

// "a.b.c.d:port", or "[address]:port" when the address is an IPv6 one.
QString EndpointText(const QString& address, uint16_t port);

// The host an operator typed in an address box, as a connection takes it:
// without spaces around it, and an IPv6 address without the brackets it is
// often written in ("[::1]").
QString HostFromText(const QString& text);

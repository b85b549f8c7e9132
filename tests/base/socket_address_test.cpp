// The socket addresses the endpoints bind, listen and send with, read back by
// the system (getnameinfo): each family with its port, a link-local address
// with its scope, given by the interface's name or number; and the failures
// with the system's reason.
#include <QHostAddress>
#include <gtest/gtest.h>

#include <net/if.h>
#include <netdb.h>

#include <cerrno>

#include "base/socket_address.h"

namespace {

// "address port" as the system reads the socket address back.
QString ReadBack(const SocketAddress& address)
{
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (const int error = ::getnameinfo(address.Get(), address.size, host, sizeof host, service, sizeof service,
                                        NI_NUMERICHOST | NI_NUMERICSERV);
        error != 0)
        return QString::fromLocal8Bit(::gai_strerror(error));
    return QStringLiteral("%1 %2").arg(QString::fromLocal8Bit(host), QString::fromLocal8Bit(service));
}

TEST(BaseSocketAddress, IsTheAddressAndPortWithALinkLocalAddressesScope)
{
    const unsigned int loopback = ::if_nametoindex("lo");
    ASSERT_NE(loopback, 0u) << "no interface lo";
    const struct {
        QString address;
        QString readBack;
    } cases[] = {
        {QStringLiteral("192.0.2.7"), QStringLiteral("192.0.2.7 7799")},
        {QStringLiteral("::1"), QStringLiteral("::1 7799")},
        {QStringLiteral("fe80::1%lo"), QStringLiteral("fe80::1%lo 7799")},
        {QStringLiteral("fe80::1%%1").arg(loopback), QStringLiteral("fe80::1%lo 7799")},
    };
    for (const auto& c : cases) {
        const std::optional<SocketAddress> made = SocketAddressOf(QHostAddress(c.address), 7799);
        ASSERT_TRUE(made) << c.address.toStdString();
        EXPECT_EQ(ReadBack(*made), c.readBack);
    }
}

TEST(BaseSocketAddress, AnAddressOfNoFamilyOrAnUnknownScopeGivesTheSystemsReason)
{
    const struct {
        QHostAddress address;
        int error;
    } cases[] = {
        {QHostAddress(), EAFNOSUPPORT},
        {QHostAddress(QStringLiteral("fe80::1%nosuchif0")), ENODEV},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_FALSE(SocketAddressOf(c.address, 7799)) << c.address.toString().toStdString();
        EXPECT_EQ(errno, c.error) << c.address.toString().toStdString();
    }
}

} // namespace

// The UDP endpoint against real datagram sockets on 127.0.0.1.
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QTest>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "codec/str_to_int.h"
#include "network/socket_error.h"
#include "network/udp_server.h"
#include "tests/network/loopback_peer.h"

namespace {

// Bytes waiting unread in the queue of the UDP socket bound to every IPv4
// address on `port`, as the kernel counts them; -1 when there is no such socket.
qint64 UnreadBytes(uint16_t port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    // "sl local_address rem_address st tx_queue:rx_queue ...", in hexadecimal
    const QByteArray local = "00000000:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields[1] == local)
            return fields[4].split(':').value(1).toLongLong(nullptr, 16);
    }
    return -1;
}

struct NetworkUdp : testing::Test {
    TIdUDPServer udp;
    QUdpSocket receiver;

    NetworkUdp()
    {
        receiver.bind(QHostAddress::LocalHost, 0);
        udp.Bindings().push_back({QStringLiteral("127.0.0.1"), 0});
    }

    QNetworkDatagram Receive()
    {
        if (!receiver.hasPendingDatagrams()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.hasPendingDatagrams(); }, 20000))
                << "no datagram arrived";
        }
        return receiver.receiveDatagram(70000);
    }

    // The message of the error the action raises, empty when it raises none.
    template <class Action>
    static QString Raised(Action action)
    {
        try {
            action();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    }
};

TEST_F(NetworkUdp, SendsOneDatagramFromTheFirstBindingToEachFormOfHost)
{
    for (const char* host : {"LOCALHOST", "localhost", "LocalHost", "127.0.0.1"}) {
        udp.SendDatagram(QString::fromLatin1(host), receiver.localPort(), QByteArray("hi\0there", 8));
        const QNetworkDatagram datagram = Receive();
        EXPECT_EQ(datagram.data(), QByteArray("hi\0there", 8)) << host;
        EXPECT_EQ(datagram.senderPort(), udp.LocalPort()) << host;
    }
}

TEST_F(NetworkUdp, SendingActivatesTheBindingsFirst)
{
    EXPECT_FALSE(udp.Active());
    udp.SendDatagram(QStringLiteral("127.0.0.1"), receiver.localPort(), QByteArray());
    EXPECT_TRUE(udp.Active());
    const QNetworkDatagram datagram = Receive();
    EXPECT_TRUE(datagram.isValid());
    EXPECT_TRUE(datagram.data().isEmpty());
}

TEST_F(NetworkUdp, LargestDatagramGoesOutWhole)
{
    const QByteArray largest(65507, 'x');
    udp.SendDatagram(QStringLiteral("127.0.0.1"), receiver.localPort(), largest);
    EXPECT_EQ(Receive().data(), largest);
}

// A datagram too large raises at once; a name not found is reported as the
// endpoint's failure once its lookup ends. Neither sends anything: the next
// datagram the receiver gets is the marker sent after them.
TEST_F(NetworkUdp, SendErrorsRaiseOrAreReportedWithTheirTexts)
{
    EXPECT_EQ(Raised([&] { udp.SendDatagram(QStringLiteral("127.0.0.1"), receiver.localPort(), QByteArray(65508, 'x')); }),
              QStringLiteral("Package Size Too Big."));
    QStringList reported;
    udp.OnEndpointError = [&](int code, const QString& text) { reported << QStringLiteral("%1 %2").arg(code).arg(text); };
    EXPECT_EQ(Raised([&] { udp.SendDatagram(QStringLiteral("no such host"), receiver.localPort(), "xxxx"); }),
              QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !udp.Resolving(); }, 20000));
    EXPECT_EQ(reported, QStringList{QStringLiteral("1 Socket Error # 1\r\nHost not found.")});
    udp.SendDatagram(QStringLiteral("127.0.0.1"), receiver.localPort(), "|");
    EXPECT_EQ(Receive().data(), QByteArray("|"));
}

// A binding on an IPv6 address sends to IPv6 peers, and the traffic log's
// peer is written "[address]:port".
TEST_F(NetworkUdp, AnIPv6BindingSendsToAnIPv6Address)
{
    if (!IPv6LoopbackUsable())
        GTEST_SKIP() << "this machine cannot use ::1";
    QUdpSocket ipv6Receiver;
    ASSERT_TRUE(ipv6Receiver.bind(QHostAddress::LocalHostIPv6, 0));
    udp.Bindings() = {{QStringLiteral("::1"), 0}};
    QStringList sent;
    udp.OnDatagramSent = [&](const QString& peer, const QByteArray& text) { sent << peer + u' ' + text; };
    udp.SendDatagram(QStringLiteral("::1"), ipv6Receiver.localPort(), "six");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ipv6Receiver.hasPendingDatagrams(); }, 20000));
    const QNetworkDatagram datagram = ipv6Receiver.receiveDatagram();
    EXPECT_EQ(datagram.data(), QByteArray("six"));
    EXPECT_EQ(datagram.senderPort(), udp.LocalPort());
    EXPECT_EQ(sent, QStringList{QStringLiteral("[::1]:%1 six").arg(ipv6Receiver.localPort())});
}

TEST_F(NetworkUdp, BindFailuresRaiseKeepTheBindingsAndStayInactive)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, 0));
    const QString notAvailable = QStringLiteral("Socket Error # %1\r\n%2")
                                     .arg(EADDRNOTAVAIL)
                                     .arg(QString::fromLocal8Bit(std::strerror(EADDRNOTAVAIL)));
    const struct {
        QString ip;
        uint16_t port;
        QString message;
    } cases[] = {
        {QStringLiteral("127.0.0.1"), holder.localPort(),
         QStringLiteral("Could not bind socket. Address and port are already in use.")},
        {QStringLiteral("abc"), 0, QStringLiteral("'abc' is not a valid integer value")},
        {QStringLiteral("127.0.x.1"), 0, QStringLiteral("'x' is not a valid integer value")},
        {QStringLiteral("192.0.2.1"), 0, notAvailable},
        {QStringLiteral("12:x"), 0, notAvailable}, // neither IPv4 nor IPv6
    };
    for (const auto& c : cases) {
        udp.Bindings() = {{c.ip, c.port}};
        EXPECT_EQ(Raised([&] { udp.SetActive(true); }), c.message) << c.ip.toStdString();
        EXPECT_FALSE(udp.Active());
        ASSERT_EQ(udp.Bindings().size(), 1u);
        EXPECT_EQ(udp.Bindings()[0].IP, c.ip);
    }
}

TEST_F(NetworkUdp, EmptyAddressBindsEveryLocalAddressAndDropsWhatArrives)
{
    udp.Bindings() = {{QString(), 0}};
    udp.SetActive(true);
    ASSERT_TRUE(udp.Active());
    const uint16_t port = udp.LocalPort();
    ASSERT_EQ(UnreadBytes(port), 0) << "no socket on 0.0.0.0:" << port;
    for (int i = 0; i < 3; ++i)
        receiver.writeDatagram("dropped", QHostAddress::LocalHost, port);
    // What came waits in the socket's queue while the event loop does not run...
    const QDeadlineTimer deadline(20000);
    while (UnreadBytes(port) == 0 && !deadline.hasExpired())
        QThread::msleep(1);
    EXPECT_GT(UnreadBytes(port), 0);
    // ...and is read once it runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return UnreadBytes(port) == 0; }, 20000));
    // Still bound and working after reading what came.
    udp.SendDatagram(QStringLiteral("127.0.0.1"), receiver.localPort(), "reply");
    EXPECT_EQ(Receive().data(), QByteArray("reply"));
    udp.SetActive(false);
    EXPECT_FALSE(udp.Active());
    EXPECT_EQ(udp.Bindings().size(), 1u);
}

} // namespace

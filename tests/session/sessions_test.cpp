// The serial and network sessions driven without a window: a QCoreApplication,
// a real pseudo-terminal and real loopback peers. Every batch either way
// passes the tap once, with its channel and its peer.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <vector>

#include "network/client_socket.h"
#include "network/server_socket.h"
#include "network/udp_server.h"
#include "serial/comm.h"
#include "session/network_session.h"
#include "session/serial_session.h"
#include "session/traffic_tap.h"
#include "tests/network/loopback_peer.h"
#include "tests/serial/pty_pair.h"

namespace {

// Drives a serial and a network session against real peers and checks both ends of each exchange:
// what the peer received and what the tap reported. Recorded holds the tap and copies its batches
// into a list; it is declared before the session that uses its tap, so it outlives it. Incoming
// data needs the event loop, so the tests wait for it with QTest::qWaitFor, up to this many
// milliseconds. The network test takes one session through TCP server, TCP client and UDP in turn,
// stopping it and clearing the list before each change of mode.
constexpr int kWaitMs = 5000;

// What the tap showed its listener, copied.
struct Seen {
    TrafficDirection direction;
    QString channel;
    QString peer;
    QByteArray bytes;
    bool operator==(const Seen&) const = default;
};

struct Recorded {
    TrafficTap tap;
    std::vector<Seen> seen;
    Recorded()
    {
        // The copies own their text and bytes, so they can be read after the callback returns. The
        // listener captures this, so a Recorded must stay at the address where it was built.
        tap.Listen([this](const TrafficBatch& b) {
            seen.push_back({b.direction, b.channel.toString(), b.peer.toString(), b.bytes.toByteArray()});
        });
    }
    // A stream may arrive in several batches, so the tests compare the joined bytes: "O" and then
    // "K\r\n" still make "OK\r\n". Channels and peers are not kept apart here.
    QByteArray Joined(TrafficDirection direction) const
    {
        QByteArray all;
        for (const Seen& s : seen)
            if (s.direction == direction)
                all += s.bytes;
        return all;
    }
};

// GoogleTest prints a failed comparison with this. Hex keeps control characters legible: "AT\r\n"
// shows as 41 54 0d 0a.
std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << (s.direction == TrafficDirection::Sent ? "sent " : "received ") << s.channel.toStdString() << ' '
               << s.peer.toStdString() << ' ' << s.bytes.toHex(' ').toStdString();
}

} // namespace

TEST(SessionSerial, SendsReceivesAndLosesTheDeviceWithoutAWindow)
{
    // className gives the object's real class, so a QGuiApplication or QApplication would fail
    // here.
    ASSERT_EQ(QCoreApplication::instance()->metaObject()->className(), std::string("QCoreApplication"));
    PtyPair pair;
    Recorded r;
    SerialSession serial(r.tap);
    EXPECT_EQ(serial.Send("x").text, QStringLiteral("串口未打开"));
    ASSERT_TRUE(serial.Open(QString::fromStdString(pair.Name()), 115200).Ok());
    const QString name = QString::fromStdString(pair.Name());

    ASSERT_TRUE(serial.Send("AT\r\n").Ok());
    EXPECT_EQ(pair.Read(4), QByteArray("AT\r\n"));
    pair.Write("OK\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.Joined(TrafficDirection::Received) == "OK\r\n"; }, kWaitMs));
    // The first batch is this send, which also shows that the "x" refused before the port was open
    // never reached the tap.
    EXPECT_EQ(r.seen.front(), (Seen{TrafficDirection::Sent, QStringLiteral("serial"), name, "AT\r\n"}));
    EXPECT_EQ(r.seen.back().channel, QStringLiteral("serial"));
    EXPECT_EQ(r.seen.back().peer, name);
    // The counters count bytes, not batches: "AT\r\n" is 4.
    EXPECT_EQ(r.tap.Counters.Count(Side::Serial, TrafficDirection::Sent), 4u);
    EXPECT_EQ(r.tap.Counters.Count(Side::Serial, TrafficDirection::Received), 4u);

    QString lost;
    serial.OnLost = [&](const QString& port) { lost = port; };
    // Closing the master side hangs up the terminal, which the session meets as a lost device.
    pair.CloseMaster();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lost.isEmpty(); }, kWaitMs));
    EXPECT_EQ(lost, name);
    EXPECT_EQ(serial.Lost(), name);
    EXPECT_FALSE(serial.Opened());
}

TEST(SessionNetwork, EachModeSendsAndReceivesThroughTheTapWithoutAWindow)
{
    Recorded r;
    NetworkSession network(r.tap);

    // TCP server: every display gets the send, and what one sends names it.
    network.SetMode(TcpServer);
    // Port 0 lets the system pick a free port, which LocalPort then tells.
    network.Listen(0);
    const quint16 port = network.Server().LocalPort();
    auto displays = RawPeer::ConnectTogether(port, 2);
    // Connections are accepted while the event loop runs; a send before both are in would miss a
    // display.
    ASSERT_TRUE(QTest::qWaitFor([&] { return network.Server().ConnectionCount() == 2; }, kWaitMs));
    ASSERT_TRUE(network.Send("/P022012>").Ok());
    for (auto& display : displays)
        EXPECT_EQ(display->Read(9), QByteArray("/P022012>"));
    displays[0]->Send("ack");
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.Joined(TrafficDirection::Received) == "ack"; }, kWaitMs));
    EXPECT_EQ(r.seen.back().channel, QStringLiteral("tcp-server"));
    EXPECT_EQ(r.seen.back().peer, network.Server().ConnectionAt(0)->PeerEndpoint());
    // Bytes are counted for each display that gets them: 9 bytes to 2 displays make 18.
    EXPECT_EQ(r.tap.Counters.Count(Side::Network, TrafficDirection::Sent), 18u);
    network.StopAll();
    // Without this, the next mode's received bytes would be joined to "ack" and the wait for
    // "world" would never succeed.
    r.seen.clear();

    // TCP client: not connected says so; connected, the bytes reach the peer.
    network.SetMode(TcpClient);
    EXPECT_EQ(network.Send("x").text, QStringLiteral("未连接"));
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    bool up = false;
    network.Client().OnConnect = [&](QObject*, TCustomWinSocket*) { up = true; };
    network.Connect(QStringLiteral("127.0.0.1"), peer.serverPort());
    // Each end learns of the connection on its own, so both are awaited; nextPendingConnection
    // would return null if the peer's side were not ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return up && peer.hasPendingConnections(); }, kWaitMs));
    QTcpSocket* far = peer.nextPendingConnection();
    ASSERT_TRUE(network.Send("hello").Ok());
    // TCP may deliver the five bytes in pieces, so all of them are awaited before reading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return far->bytesAvailable() >= 5; }, kWaitMs));
    EXPECT_EQ(far->readAll(), QByteArray("hello"));
    far->write("world");
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.Joined(TrafficDirection::Received) == "world"; }, kWaitMs));
    EXPECT_EQ(r.seen.back().channel, QStringLiteral("tcp-client"));
    network.StopAll();
    r.seen.clear();

    // UDP: unbound says so; bound, a datagram goes to the peer and one comes back.
    network.SetMode(Udp);
    EXPECT_EQ(network.Send("x").text, QStringLiteral("UDP 未启动"));
    QUdpSocket udpPeer;
    ASSERT_TRUE(udpPeer.bind(QHostAddress::LocalHost, 0));
    // The address and port are filled in through this reference before SetActive starts the server
    // on them.
    TIdSocketHandle& binding = network.UdpServer().Bindings().emplace_back();
    binding.IP = QStringLiteral("127.0.0.1");
    binding.Port = 0;
    network.UdpServer().SetActive(true);
    network.SetUdpPeer(QStringLiteral("127.0.0.1"), udpPeer.localPort());
    ASSERT_TRUE(network.Send("dgram").Ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return udpPeer.hasPendingDatagrams(); }, kWaitMs));
    // The buffer is sized first because readDatagram discards whatever does not fit.
    QByteArray datagram(static_cast<qsizetype>(udpPeer.pendingDatagramSize()), '\0');
    udpPeer.readDatagram(datagram.data(), datagram.size());
    EXPECT_EQ(datagram, QByteArray("dgram"));
    udpPeer.writeDatagram("back", QHostAddress::LocalHost, network.UdpServer().LocalPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.Joined(TrafficDirection::Received) == "back"; }, kWaitMs));
    // The list was cleared before this mode, so a first batch of "dgram" shows that the send
    // refused while unbound left no record.
    EXPECT_EQ(r.seen.front(),
              (Seen{TrafficDirection::Sent, QStringLiteral("udp"),
                    QStringLiteral("127.0.0.1:%1").arg(udpPeer.localPort()), "dgram"}));
    EXPECT_EQ(r.seen.back().channel, QStringLiteral("udp"));
    EXPECT_EQ(r.seen.back().peer, QStringLiteral("127.0.0.1:%1").arg(udpPeer.localPort()));
}

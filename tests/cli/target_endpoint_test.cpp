// Targets opened for the commands, against real peers: a pseudo-terminal
// with the line the target names, loopback TCP and UDP peers, and the
// failures said in words.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <termios.h>

#include "cli/target_endpoint.h"
#include "network/server_socket.h"
#include "serial/comm.h"
#include "session/serial_session.h"
#include "network/udp_server.h"
#include "session/network_session.h"
#include "session/traffic_tap.h"
#include "tests/network/loopback_peer.h"
#include "tests/serial/pty_pair.h"

namespace {

// Opens targets from their text form and checks them from the far side: the terminal settings, the
// bytes a peer receives, or the reason for a failure. Parsed turns the text into a Target, a
// TargetEndpoint is built from it and a tap, Open must succeed before Send, and the Serial or
// Network accessor reaches the session behind it. The peers are Qt sockets, a RawPeer or a
// pseudo-terminal.
constexpr int kWaitMs = 5000;

Target Parsed(const QString& text)
{
    QString error;
    const std::optional<Target> target = ParseTarget(text, &error);
    EXPECT_TRUE(target) << error.toStdString();
    // A text that does not parse is recorded as a failure, and an empty Target lets the test go on
    // without reading a missing value.
    return target.value_or(Target{});
}

} // namespace

TEST(CliTargetEndpoint, ASerialTargetOpensWithItsLineAndSends)
{
    PtyPair pair;
    TrafficTap tap;
    TargetEndpoint port(Parsed(QStringLiteral("serial:%1,19200,7E2").arg(QString::fromStdString(pair.Name()))), tap);
    ASSERT_TRUE(port.Open(kWaitMs).Ok());
    termios line{};
    // Both descriptors name the same terminal, so the slave end held by the pair shows the
    // settings the port has made.
    ASSERT_EQ(tcgetattr(pair.Slave(), &line), 0);
    // CSTOPB stands for two stop bits, the 2 in 7E2.
    EXPECT_TRUE(line.c_cflag & CSTOPB);
    EXPECT_EQ(cfgetospeed(&line), speed_t(B19200));
    // A pseudo-terminal keeps 8 bits without parity, and the port says so.
    EXPECT_TRUE(port.Serial()->Port().RefusedSettings().contains(QStringLiteral("数据位 7")));
    ASSERT_TRUE(port.Send("AT\r").Ok());
    EXPECT_EQ(pair.Read(3), QByteArray("AT\r"));
}

TEST(CliTargetEndpoint, NetworkTargetsConnectListenAndBind)
{
    TrafficTap tap;
    // A client connects and sends.
    QTcpServer host;
    ASSERT_TRUE(host.listen(QHostAddress::LocalHost));
    TargetEndpoint client(Parsed(QStringLiteral("tcp:127.0.0.1:%1").arg(host.serverPort())), tap);
    ASSERT_TRUE(client.Open(kWaitMs).Ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.hasPendingConnections(); }, kWaitMs));
    QTcpSocket* far = host.nextPendingConnection();
    ASSERT_TRUE(client.Send("hello").Ok());
    // Waits for the full 5 bytes, since readyRead data on TCP need not match one Send.
    ASSERT_TRUE(QTest::qWaitFor([&] { return far->bytesAvailable() >= 5; }, kWaitMs));
    EXPECT_EQ(far->readAll(), QByteArray("hello"));

    // A server on a port the system chose takes a client.
    TargetEndpoint server(Parsed(QStringLiteral("tcp-server:0")), tap);
    ASSERT_TRUE(server.Open(kWaitMs).Ok());
    // The target asked for port 0, so the number to connect to is known after Open and is read
    // from the server.
    RawPeer display(server.Network()->Server().LocalPort());
    // The connection has to be accepted before Send, or there would be no client to send to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Network()->Server().ConnectionCount() == 1; }, kWaitMs));
    ASSERT_TRUE(server.Send("/P022012>").Ok());
    EXPECT_EQ(display.Read(9), QByteArray("/P022012>"));

    // UDP sends to its to=.
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    TargetEndpoint udp(Parsed(QStringLiteral("udp:127.0.0.1:0,to=127.0.0.1:%1").arg(peer.localPort())), tap);
    ASSERT_TRUE(udp.Open(kWaitMs).Ok());
    ASSERT_TRUE(udp.Send("dgram").Ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.hasPendingDatagrams(); }, kWaitMs));
    // Sized to the waiting datagram, because readDatagram drops whatever does not fit.
    QByteArray datagram(peer.pendingDatagramSize(), '\0');
    peer.readDatagram(datagram.data(), datagram.size());
    EXPECT_EQ(datagram, QByteArray("dgram"));
}

TEST(CliTargetEndpoint, WhatCannotBeOpenedSaysWhy)
{
    TrafficTap tap;
    TargetEndpoint refused(Parsed(QStringLiteral("tcp:127.0.0.1:%1").arg(UnusedPort())), tap);
    const Result connect = refused.Open(kWaitMs);
    EXPECT_FALSE(connect.Ok());
    EXPECT_TRUE(connect.text.startsWith(QStringLiteral("cannot connect to 127.0.0.1:"))) << connect.text.toStdString();

    TargetEndpoint missing(Parsed(QStringLiteral("serial:/dev/tcpcom-no-such-port")), tap);
    EXPECT_FALSE(missing.Open(kWaitMs).Ok());

    TargetEndpoint first(Parsed(QStringLiteral("tcp-server:0")), tap);
    ASSERT_TRUE(first.Open(kWaitMs).Ok());
    // The first server still holds its port, so a second one on the same number cannot open.
    TargetEndpoint second(Parsed(QStringLiteral("tcp-server:%1").arg(first.Network()->Server().LocalPort())), tap);
    EXPECT_FALSE(second.Open(kWaitMs).Ok());

    TargetEndpoint silent(Parsed(QStringLiteral("udp:127.0.0.1:0")), tap);
    ASSERT_TRUE(silent.Open(kWaitMs).Ok());
    // Opening works without to=, but no peer has sent anything either, so Send has no destination
    // and its message names the missing option.
    EXPECT_TRUE(silent.Send("x").text.contains(QStringLiteral("to=HOST:PORT")));
}

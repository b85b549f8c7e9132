// The TCP client against real peers on 127.0.0.1.
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>

#include "network/client_socket.h"
#include "tests/common/listener.h"
#include "tests/common/modal_boxes.h"
#include "tests/network/event_log.h"
#include "tests/network/loopback_peer.h"

namespace {

struct NetworkClient : testing::Test {
    TClientSocket client;
    EventLog log;

    NetworkClient() { log.Watch(client); }

    void Start(const QString& host, uint16_t port)
    {
        client.Host = host;
        client.Port = port;
        client.SetActive(true);
    }
};

TEST_F(NetworkClient, ConnectsFromTheEventLoopAndIsActiveFromOnConnectOn)
{
    Listener peer;
    Start(QStringLiteral("127.0.0.1"), peer.Port());
    EXPECT_FALSE(client.Active());
    EXPECT_TRUE(log.lines.isEmpty());
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_EQ(log.lines, QStringList{"connect 127.0.0.1 active"});
    EXPECT_TRUE(client.Active());
}

TEST_F(NetworkClient, ConnectsToAnIPv6Address)
{
    if (!IPv6LoopbackUsable())
        GTEST_SKIP() << "this machine cannot use ::1";
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHostIPv6, 0));
    Start(QStringLiteral("::1"), peer.serverPort());
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_EQ(log.lines, QStringList{"connect ::1 active"});
    EXPECT_EQ(client.Socket()->PeerEndpoint(), QStringLiteral("[::1]:%1").arg(peer.serverPort()));
}

TEST_F(NetworkClient, ReadsAndSendsBytesUnchanged)
{
    Listener peer;
    Start(QStringLiteral("127.0.0.1"), peer.Port());
    ASSERT_TRUE(log.WaitFor(1));
    ASSERT_TRUE(peer.WaitForAccepted());
    const QByteArray bytes("a\0b\xff\r\n", 6);
    peer.accepted->write(bytes);
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.received == bytes; }));
    EXPECT_EQ(client.Socket()->SendString(bytes), bytes.size());
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.received == bytes; }));
}

TEST_F(NetworkClient, PeerClosingGivesDisconnectWithItsAddress)
{
    Listener peer;
    Start(QStringLiteral("127.0.0.1"), peer.Port());
    ASSERT_TRUE(log.WaitFor(1));
    ASSERT_TRUE(peer.WaitForAccepted());
    peer.accepted->close();
    ASSERT_TRUE(log.WaitFor(2));
    EXPECT_EQ(log.lines, (QStringList{"connect 127.0.0.1 active", "disconnect 127.0.0.1"}));
    EXPECT_FALSE(client.Active());
    EXPECT_EQ(client.Socket()->PeerAddress(), QString());
    EXPECT_EQ(client.Socket()->SendString("lost"), 0);
}

TEST_F(NetworkClient, DeactivatingRaisesDisconnectThenClosesAfterEveryQueuedByte)
{
    Listener peer;
    Start(QStringLiteral("127.0.0.1"), peer.Port());
    ASSERT_TRUE(log.WaitFor(1));
    const QByteArray bulk(8 << 20, 'x');
    client.Socket()->SendString(bulk);
    client.SetActive(false);
    EXPECT_EQ(log.lines, (QStringList{"connect 127.0.0.1 active", "disconnect 127.0.0.1"}));
    EXPECT_FALSE(client.Active());
    ASSERT_TRUE(peer.WaitForClosed());
    EXPECT_EQ(peer.received.size(), bulk.size());
    EXPECT_EQ(log.lines.size(), 2);
}

TEST_F(NetworkClient, CanConnectAgainAfterADisconnect)
{
    Listener peer;
    Start(QStringLiteral("127.0.0.1"), peer.Port());
    ASSERT_TRUE(log.WaitFor(1));
    client.SetActive(false);
    client.SetActive(true);
    ASSERT_TRUE(log.WaitFor(3));
    EXPECT_EQ(log.lines[2], QStringLiteral("connect 127.0.0.1 active"));
}

TEST_F(NetworkClient, DeactivatingLeavesAnAttemptUnderWayAlone)
{
    Listener peer;
    Start(QStringLiteral("127.0.0.1"), peer.Port());
    client.SetActive(false);
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_EQ(log.lines, QStringList{"connect 127.0.0.1 active"});
}

TEST_F(NetworkClient, RefusedConnectGivesOnlyTheErrorEvent)
{
    for (const ErrorAnswer& c : ErrorAnswers(ECONNREFUSED)) {
        log.Clear();
        log.answer = c.answer;
        EXPECT_TRUE(AnswerBoxes([&] {
                        Start(QStringLiteral("127.0.0.1"), UnusedPort());
                        ASSERT_TRUE(log.WaitFor(1));
                        QTest::qWait(100);
                    }).empty());
        EXPECT_EQ(log.lines, QStringList{QStringLiteral("error %1 %2").arg(eeConnect).arg(ECONNREFUSED)});
        EXPECT_EQ(log.reported, c.reported);
        EXPECT_FALSE(client.Active());
    }
}

TEST_F(NetworkClient, FailedLookupGivesErrorThenDisconnectWithoutAddress)
{
    for (const QString& host : {QString(), QStringLiteral("no such host")}) {
        log.lines.clear();
        Start(host, 7799);
        ASSERT_TRUE(log.WaitFor(2)) << host.toStdString();
        EXPECT_EQ(log.lines, (QStringList{QStringLiteral("error %1 1").arg(eeLookup), "disconnect "}));
        EXPECT_FALSE(client.Active());
    }
}

} // namespace

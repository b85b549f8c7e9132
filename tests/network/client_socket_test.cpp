// The TCP client against real peers on 127.0.0.1.
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>

#include "network/client_socket.h"
#include "tests/common/listener.h"
#include "tests/common/modal_boxes.h"
#include "tests/network/child_run.h"
#include "tests/network/event_log.h"
#include "tests/network/loopback_peer.h"
#include "tests/network/net_namespace.h"
#include "tests/network/resetting_peer.h"

namespace {

// The log is hooked to the client before a test starts it, so the first event is caught too.
// Events become lines in order, while received bytes gather apart in log.received; WaitFor(n) runs
// until n lines are there, which makes an exact comparison of log.lines also a check that nothing
// extra came.
struct NetworkClient : testing::Test {
    TClientSocket client;
    EventLog log;

    NetworkClient() { log.Watch(client); }

    // Host and Port must be set before SetActive(true), which only begins the attempt; the outcome
    // arrives later as events.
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
    // Nothing may be raised from inside SetActive; the connect line comes only once WaitFor lets
    // the event loop run.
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
    // Port 0 lets the system pick a free port, which serverPort() then tells.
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
    // The length is given because the second byte is zero: built from the literal alone, the array
    // would end after "a".
    const QByteArray bytes("a\0b\xff\r\n", 6);
    peer.accepted->write(bytes);
    // TCP may deliver the six bytes in pieces, so the gathered total is compared rather than one
    // read.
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
    // The disconnect line above still carries the address, so it is there during the event and
    // gone afterwards. A send on the ended connection takes 0 bytes.
    EXPECT_EQ(client.Socket()->PeerAddress(), QString());
    EXPECT_EQ(client.Socket()->SendString("lost"), 0);
}

TEST_F(NetworkClient, DeactivatingRaisesDisconnectThenClosesAfterEveryQueuedByte)
{
    Listener peer;
    Start(QStringLiteral("127.0.0.1"), peer.Port());
    ASSERT_TRUE(log.WaitFor(1));
    // 8 << 20 is 8388608 bytes, far more than a socket usually takes at once, so that much is
    // still queued when the client is deactivated on the next lines.
    const QByteArray bulk(8 << 20, 'x');
    client.Socket()->SendString(bulk);
    client.SetActive(false);
    // No event loop has run since SetActive(false), so the disconnect was raised inside that call,
    // before the queued bytes were out.
    EXPECT_EQ(log.lines, (QStringList{"connect 127.0.0.1 active", "disconnect 127.0.0.1"}));
    EXPECT_FALSE(client.Active());
    ASSERT_TRUE(peer.WaitForClosed());
    EXPECT_EQ(peer.received.size(), bulk.size());
    // The real close, after the last byte, must not raise a second disconnect.
    EXPECT_EQ(log.lines.size(), 2);
}

TEST_F(NetworkClient, CanConnectAgainAfterADisconnect)
{
    Listener peer;
    Start(QStringLiteral("127.0.0.1"), peer.Port());
    ASSERT_TRUE(log.WaitFor(1));
    client.SetActive(false);
    // Follows the deactivation with no turn of the event loop between, so a new attempt must not
    // depend on the old connection having finished closing.
    client.SetActive(true);
    ASSERT_TRUE(log.WaitFor(3));
    EXPECT_EQ(log.lines[2], QStringLiteral("connect 127.0.0.1 active"));
}

TEST_F(NetworkClient, DeactivatingLeavesAnAttemptUnderWayAlone)
{
    Listener peer;
    Start(QStringLiteral("127.0.0.1"), peer.Port());
    // The attempt has not finished, so Active() is still false and there is no connection to end;
    // the connect event must still come.
    client.SetActive(false);
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_EQ(log.lines, QStringList{"connect 127.0.0.1 active"});
}

TEST_F(NetworkClient, RefusedConnectGivesOnlyTheErrorEvent)
{
    // Each round has the error handler give a different answer, and log.reported must match the
    // value paired with it. The event line is the same whatever the answer.
    for (const ErrorAnswer& c : ErrorAnswers(ECONNREFUSED)) {
        log.Clear();
        log.answer = c.answer;
        // An empty result means that no message box came up during the attempt.
        EXPECT_TRUE(AnswerBoxes([&] {
                        Start(QStringLiteral("127.0.0.1"), UnusedPort());
                        ASSERT_TRUE(log.WaitFor(1));
                        // Leaves time for a disconnect event that must not follow: no connection
                        // was ever made.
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
        // Unlike a refused connect, a failed lookup is followed by a disconnect. Its line ends in
        // a space because no peer address was known.
        EXPECT_EQ(log.lines, (QStringList{QStringLiteral("error %1 1").arg(eeLookup), "disconnect "}));
        EXPECT_FALSE(client.Active());
    }
}

// A name is tried at each of its addresses: one that resets each connection
// at once, reached after another that refuses, is refused once too, and
// connected to once. The name is made for a mount namespace of the test's
// own, the resetting peer needs a network namespace.
TEST(NetworkClientReset, AtANamesSecondAddressIsRefusedOnce)
{
    // A machine without the tools or the right to make namespaces skips the test instead of
    // failing it.
    if (const std::string missing = NamespaceMissing({"nft", "ip", "mount"}); !missing.empty())
        GTEST_SKIP() << missing;
    // The added --mount keeps the child's bind mount over /etc/hosts out of the rest of the
    // system.
    EXPECT_TRUE(RunInChild(QStringLiteral("DISABLED_NetworkClientResetInNamespaces.AtANamesSecondAddressIsRefusedOnce"),
                           NamespaceLauncher() << QStringLiteral("--mount")));
}

// Runs only inside the namespaces that NetworkClientReset.AtANamesSecondAddressIsRefusedOnce
// makes. Disabled, so that no ordinary run lists it.
TEST(DISABLED_NetworkClientResetInNamespaces, AtANamesSecondAddressIsRefusedOnce)
{
    // Must come before any command below: outside the child run, they would change the machine's
    // own loopback device and hosts file.
    if (!InChildRun())
        GTEST_SKIP() << "runs only in the namespaces of NetworkClientReset.AtANamesSecondAddressIsRefusedOnce";
    // A new network namespace starts with its loopback device down, and neither address could be
    // reached.
    ASSERT_EQ(RunTool(QStringLiteral("ip"), {"link", "set", "lo", "up"}), "");
    // ::1 first, where nothing listens on the peer's port, then 127.0.0.1.
    QTemporaryDir folder;
    QFile hosts(folder.filePath(QStringLiteral("hosts")));
    ASSERT_TRUE(hosts.open(QIODevice::WriteOnly));
    hosts.write("::1 tcpcom-peer\n127.0.0.1 tcpcom-peer\n");
    // Closing writes out what QFile still buffers, so the lookup finds both lines.
    hosts.close();
    ASSERT_EQ(RunTool(QStringLiteral("mount"), {"--bind", hosts.fileName(), "/etc/hosts"}), "");
    ResettingPeer peer;
    ASSERT_EQ(peer.Error(), "");

    TClientSocket client;
    EventLog log;
    log.Watch(client);
    client.Host = QStringLiteral("tcpcom-peer");
    client.Port = peer.Port();
    client.SetActive(true);
    ASSERT_TRUE(log.WaitFor(1));
    QTest::qWait(1000); // time for connects that must not come
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("error %1 %2").arg(eeConnect).arg(ECONNREFUSED)});
    // The one connect shows that the client did go on past ::1, and that it did not try the
    // resetting address again.
    EXPECT_EQ(peer.Connects(), 1);
    EXPECT_FALSE(client.Active());
}

} // namespace

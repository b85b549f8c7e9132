// The TCP server against real peers on 127.0.0.1.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "network/server_socket.h"
#include "network/socket_error.h"
#include "tests/common/modal_boxes.h"
#include "tests/network/event_log.h"
#include "tests/network/loopback_peer.h"

namespace {

// The network log's lines while it lives, with their level.
class NetworkLogLines {
public:
    NetworkLogLines() { previous_ = qInstallMessageHandler(&NetworkLogLines::Handle); }
    ~NetworkLogLines()
    {
        qInstallMessageHandler(previous_);
        lines_.clear();
    }
    static const std::vector<std::pair<QtMsgType, QString>>& Lines() { return lines_; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (QLatin1StringView(context.category) == QLatin1StringView("tcpcom.network"))
            lines_.emplace_back(type, message);
    }
    static inline std::vector<std::pair<QtMsgType, QString>> lines_;
    QtMessageHandler previous_;
};

struct NetworkServer : testing::Test {
    TServerSocket server;
    EventLog log;
    std::vector<std::unique_ptr<RawPeer>> peers;

    NetworkServer()
    {
        log.Watch(server);
        server.SetActive(true);
    }

    // Connects one more peer and waits until the server has taken it.
    RawPeer& Join()
    {
        const qsizetype before = log.lines.size();
        peers.push_back(std::make_unique<RawPeer>(server.LocalPort()));
        EXPECT_TRUE(peers.back()->Connected());
        EXPECT_TRUE(log.WaitFor(before + 1));
        return *peers.back();
    }
};

TEST_F(NetworkServer, ListensBeforeActivationReturns)
{
    EXPECT_TRUE(server.Active());
    ASSERT_NE(server.LocalPort(), 0);
    // The backlog takes a connection before the event loop ever runs.
    RawPeer peer(server.LocalPort());
    EXPECT_TRUE(peer.Connected());
}

// One listener on :: takes IPv6 peers and IPv4 peers alike; an IPv4 peer
// shows as before, without the "::ffff:" that the IPv6 socket sees it by.
TEST_F(NetworkServer, TakesIPv6PeersBesideIPv4Ones)
{
    if (!IPv6LoopbackUsable())
        GTEST_SKIP() << "this machine cannot use ::1";
    QStringList endpoints;
    server.OnClientConnect = [&](QObject*, TCustomWinSocket* socket) { endpoints << socket->PeerEndpoint(); };
    QTcpSocket ipv6, ipv4;
    ipv6.connectToHost(QHostAddress::LocalHostIPv6, server.LocalPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoints.size() == 1; }, 20000));
    ipv4.connectToHost(QHostAddress::LocalHost, server.LocalPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoints.size() == 2; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ipv4.state() == QAbstractSocket::ConnectedState; }, 20000));

    EXPECT_EQ(endpoints, (QStringList{QStringLiteral("[::1]:%1").arg(ipv6.localPort()),
                                      QStringLiteral("127.0.0.1:%1").arg(ipv4.localPort())}));
    EXPECT_EQ(server.ConnectionAt(0)->PeerAddress(), QStringLiteral("::1"));
    EXPECT_EQ(server.ConnectionAt(1)->PeerAddress(), QStringLiteral("127.0.0.1"));
    for (int i = 0; i < 2; ++i)
        server.ConnectionAt(i)->SendString("both");
    for (QTcpSocket* peer : {&ipv6, &ipv4}) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() >= 4; }, 20000));
        EXPECT_EQ(peer->readAll(), QByteArray("both"));
    }
}

TEST_F(NetworkServer, CountsConnectionsInAcceptOrder)
{
    for (int i = 0; i < 3; ++i)
        Join().Send(QByteArray::number(i));
    EXPECT_EQ(log.lines, (QStringList{"connect 127.0.0.1 count 1", "connect 127.0.0.1 count 2",
                                      "connect 127.0.0.1 count 3"}));
    ASSERT_EQ(server.ConnectionCount(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.received.size() == 3; }));
    for (int i = 0; i < 3; ++i) {
        // Each connection answers with what its own peer sends.
        server.ConnectionAt(i)->SendString(QByteArray("to ") + QByteArray::number(i));
        EXPECT_EQ(peers[i]->Read(4), QByteArray("to ") + QByteArray::number(i));
    }
}

TEST_F(NetworkServer, LeavingConnectionIsCountedDuringItsEventAndReleasedAfter)
{
    Join();
    Join();
    TCustomWinSocket* staying = server.ConnectionAt(1);
    TCustomWinSocket* leaving = server.ConnectionAt(0);
    TCustomWinSocket* seen = nullptr;
    const auto logged = server.OnClientDisconnect;
    server.OnClientDisconnect = [&](QObject* sender, TCustomWinSocket* socket) {
        seen = socket;
        logged(sender, socket);
    };
    peers[0]->Close();
    ASSERT_TRUE(log.WaitFor(3));
    EXPECT_EQ(log.lines[2], QStringLiteral("disconnect 127.0.0.1 count 2"));
    EXPECT_EQ(seen, leaving);
    EXPECT_EQ(server.ConnectionCount(), 1);
    EXPECT_EQ(server.ConnectionAt(0), staying);
}

TEST_F(NetworkServer, DeactivatingClosesEveryConnectionWithoutEvents)
{
    Join();
    Join();
    for (int i = 0; i < 2; ++i)
        server.ConnectionAt(i)->SendString("bye");
    const uint16_t port = server.LocalPort();
    server.SetActive(false);
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(server.ConnectionCount(), 0);
    for (auto& peer : peers) {
        bool closed = false;
        EXPECT_EQ(peer->ReadUntilClosed(&closed), QByteArray("bye"));
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(log.lines.size(), 2);
    EXPECT_FALSE(RawPeer(port).Connected());
}

TEST_F(NetworkServer, PortInUseRaisesTheSystemReasonAndStaysInactive)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    server.SetActive(false);
    server.Port = holder.serverPort();
    try {
        server.SetActive(true);
        ADD_FAILURE() << "no error";
    } catch (const ESocketError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("Windows socket error: Address already in use (%1), on API 'bind'").arg(EADDRINUSE));
    }
    EXPECT_FALSE(server.Active());
}

TEST_F(NetworkServer, RestartsOnTheSamePortWhileClosedConnectionsLinger)
{
    const uint16_t port = UnusedPort();
    server.SetActive(false);
    server.Port = port;
    server.SetActive(true);
    Join();
    server.SetActive(false);
    EXPECT_NO_THROW(server.SetActive(true));
    EXPECT_EQ(server.LocalPort(), port);
}

TEST_F(NetworkServer, KeepsWholeMessagesInOrderWhileThePeerDoesNotRead)
{
    RawPeer& peer = Join();
    // Far more than the peer's buffers hold: most of it waits in the queue.
    QByteArray expected;
    for (int i = 0; i < 40000; ++i) {
        const QByteArray message = "/P0220" + QByteArray::number(i).rightJustified(6, '0') + ">"
            + QByteArray(400, char('a' + i % 26));
        expected += message;
        server.ConnectionAt(0)->SendString(message);
    }
    // The server writes what the connection takes while the peer reads nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.ConnectionAt(0)->BytesToWrite() < expected.size(); }));
    EXPECT_EQ(peer.Read(expected.size()), expected);
}

TEST_F(NetworkServer, PeerResettingMidSendGivesErrorThenDisconnect)
{
    for (const ErrorAnswer& c : ErrorAnswers(ECONNRESET)) {
        log.Clear();
        log.answer = c.answer;
        Join().Reset();
        EXPECT_TRUE(AnswerBoxes([&] {
                        server.ConnectionAt(0)->SendString(QByteArray(16 << 20, 'x'));
                        ASSERT_TRUE(log.WaitFor(3));
                    }).empty());
        EXPECT_EQ(log.lines, (QStringList{"connect 127.0.0.1 count 1", QStringLiteral("error %1 %2").arg(eeSend).arg(ECONNRESET),
                                          "disconnect 127.0.0.1 count 1"}));
        EXPECT_EQ(log.reported, c.reported);
        QTest::qWait(0);
        EXPECT_EQ(server.ConnectionCount(), 0);
    }
}

TEST_F(NetworkServer, ServesEveryPeerOfABurstThatArrivesBeforeItAccepts)
{
    // Displays reconnect together after a restart. They all connect while the
    // event loop does not run, so none is accepted yet: a short listen queue
    // leaves most connected on their side but never accepted by the server.
    constexpr int kBurst = 300;
    peers = RawPeer::ConnectTogether(server.LocalPort(), kBurst);
    for (const auto& peer : peers)
        ASSERT_TRUE(peer->Connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.ConnectionCount() == kBurst; }, 10000))
        << server.ConnectionCount() << " of " << kBurst << " accepted";
    for (int i = 0; i < kBurst; ++i)
        server.ConnectionAt(i)->SendString("/P02201212>");
    int served = 0;
    for (auto& peer : peers)
        served += peer->Read(11) == QByteArray("/P02201212>");
    EXPECT_EQ(served, kBurst);
}

TEST_F(NetworkServer, PeerClosingWithNothingToSendIsAPlainDisconnect)
{
    Join().Reset();
    ASSERT_TRUE(log.WaitFor(2));
    EXPECT_EQ(log.lines[1], QStringLiteral("disconnect 127.0.0.1 count 1"));
}

// A display that left in order is an info line as before; one dropped for a
// reason is a warning that names it, so that the journal ranks it <4>. The
// system reports a reset that finds nothing waiting for the peer as an
// orderly close, so the reset comes while bytes wait for the display.
TEST_F(NetworkServer, LogsADroppedDisplayAsAWarningWithItsReason)
{
    const struct {
        const char* name;
        bool reset;
        QtMsgType level;
        QString line; // after "display <endpoint>"
    } cases[] = {
        {"orderly close", false, QtInfoMsg, QStringLiteral(" gone, 0 connected")},
        {"reset while bytes wait", true, QtWarningMsg, QStringLiteral(" dropped (connection reset), 0 connected")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkLogLines logged;
        RawPeer& peer = Join();
        const QString endpoint = server.ConnectionAt(0)->PeerEndpoint();
        if (c.reset) {
            peer.Reset();
            server.ConnectionAt(0)->SendString(QByteArray(1 << 20, 'x'));
        } else {
            peer.Close();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.ConnectionCount() == 0; }, 20000));
        ASSERT_FALSE(logged.Lines().empty());
        EXPECT_EQ(logged.Lines().back(), std::make_pair(c.level, QStringLiteral("display ") + endpoint + c.line));
    }
}

} // namespace

// The reply rules at work on real endpoints: a pseudo-terminal for the
// serial port and loopback peers for the TCP client, the TCP server and UDP.
// Each frame gets the first matching rule's reply, back to its sender only,
// through the session's send path.
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <vector>

#include "automation/rule_engine.h"
#include "network/client_socket.h"
#include "network/server_socket.h"
#include "network/udp_server.h"
#include "session/network_session.h"
#include "session/serial_session.h"
#include "session/traffic_tap.h"
#include "tests/automation/device_reads.h"
#include "tests/network/loopback_peer.h"
#include "tests/serial/pty_pair.h"

namespace {

// The longest a condition may take, not a fixed sleep: qWaitFor returns as soon as its condition
// holds.
constexpr int kWaitMs = 5000;

// Leaves `on`, `delayMs` and `replyHex` at their defaults, so the rule is active, answers without
// a delay and sends `reply` as text. With no delimiter given, a frame ends at the idle gap.
ReplyRule Rule(const char* channel, const QJsonObject& match, const QString& reply, const QByteArray& delimiter = {})
{
    ReplyRule rule;
    rule.name = QString::fromLatin1(channel) + QStringLiteral(" rule");
    rule.channel = QString::fromLatin1(channel);
    rule.match = match;
    rule.reply = reply;
    rule.frame.delimiter = delimiter;
    return rule;
}

ReplyRule HexRule(const char* channel, const char* pattern, const char* reply)
{
    ReplyRule rule = Rule(channel, {{"hex", QLatin1String(pattern)}}, QLatin1String(reply));
    rule.replyHex = true;
    return rule;
}

// Joins the batches so that the checks depend on the bytes and their order, not on how many
// batches carried them.
QByteArray Sent(const std::vector<QByteArray>& sent)
{
    QByteArray all;
    for (const QByteArray& bytes : sent)
        all += bytes;
    return all;
}

} // namespace

TEST(AutomationRules, TheSerialDeviceGetsTheFirstMatchingRulesReplyWhereverTheReadsCut)
{
    PtyPair pair;
    TrafficTap tap;
    std::vector<QByteArray> sent;
    // The tap passes received traffic too, hence the filter on direction.
    tap.Listen([&](const TrafficBatch& b) {
        if (b.direction == TrafficDirection::Sent)
            sent.push_back(b.bytes.toByteArray());
    });
    SerialSession serial(tap);
    ASSERT_TRUE(serial.Open(QString::fromStdString(pair.Name()), 9600).Ok());
    RuleEngine rules(tap);
    rules.Reply = ReplyThroughSessions(&serial, nullptr);
    // The order is what is tested. Rule 0 would match `AT` but belongs to another channel; rules 1
    // and 2 both match it, and the earlier one answers. `ATZ` fails the exact match and falls
    // through to rule 2.
    rules.SetRules({
        Rule("tcp-server", {{"exact", "AT"}}, "not for the serial port", "\r\n"),
        Rule("serial", {{"exact", "AT"}}, "OK\r\n", "\r\n"),
        Rule("any", {{"prefix", "AT"}}, "ERROR {counter}\r\n", "\r\n"),
        Rule("serial", {{"regex", "^VER\\?(\\d)$"}}, "V$1 {xor}", "\r\n"),
        HexRule("serial", "01 03 00 00 00 02 ?? ??", "01 03 04 00 2A 00 2B {crc16-modbus}"),
    });

    // `{counter}` is the rule's own count, not that of all replies: `OK` went out first, yet `ATZ`
    // is answered with 1. The xor covers `V3 ` with its space: 0x56 ^ 0x33 ^ 0x20 = 0x45, so the
    // device reads `V3 E`.
    const struct {
        const char* what;
        // Written one at a time with a pause between, so that a frame can reach the session in
        // several reads.
        std::vector<QByteArray> writes;
        QByteArray reply;
    } cases[] = {
        {"exact, cut over three reads", {"A", "T\r", "\n"}, "OK\r\n"},
        {"the first rule that matches answers", {"ATZ\r\n"}, "ERROR 1\r\n"},
        {"and counts its hits", {"ATI\r\n"}, "ERROR 2\r\n"},
        {"a regex group and a checksum", {"VER?3\r\n"}, QByteArray("V3 ") + char('V' ^ '3' ^ ' ')},
        {"a binary frame ended by the idle gap",
         {QByteArray::fromHex("010300000002c40b")},
         QByteArray::fromHex("010304002a002b9be4")},
    };
    for (const auto& c : cases) {
        for (const QByteArray& write : c.writes) {
            pair.Write(write);
            // Turns the event loop, giving the session a chance to read this piece before the next
            // is written.
            QTest::qWait(5);
        }
        // Takes only as many bytes as the reply should have; any surplus would turn up at the
        // front of the next case's reply and fail it.
        EXPECT_EQ(DeviceReads(pair, c.reply.size()).toHex(' '), c.reply.toHex(' ')) << c.what;
    }
    EXPECT_EQ(Sent(sent),
              QByteArray("OK\r\nERROR 1\r\nERROR 2\r\nV3 ") + char('V' ^ '3' ^ ' ') +
                  QByteArray::fromHex("010304002a002b9be4"))
        << "every reply passed the tap as a send";
    // The counter is in bytes, not replies: 4 + 9 + 9 + 4 + 9 = 35 for the five cases.
    EXPECT_EQ(tap.Counters.Count(Side::Serial, TrafficDirection::Sent), std::uint64_t(Sent(sent).size()));
    EXPECT_EQ(rules.Hits(0), 0u);
    EXPECT_EQ(rules.Hits(1), 1u);
    EXPECT_EQ(rules.Hits(2), 2u);

    // The side's line ending follows each reply; a rule that is off is skipped.
    rules.LineEnding = [](QStringView) { return QByteArray("\r\n"); };
    // Both rules match the same frame, so only switching off the first lets the second answer.
    std::vector<ReplyRule> list{Rule("serial", {{"exact", "AT"}}, "first", "\r\n"),
                                Rule("serial", {{"exact", "AT"}}, "second", "\r\n")};
    list[0].on = false;
    rules.SetRules(list);
    pair.Write("AT\r\n");
    // Eight bytes: six of `second` and the two of the line ending, which the rule's reply does not
    // contain itself.
    EXPECT_EQ(DeviceReads(pair, 8), QByteArray("second\r\n"));
}

TEST(AutomationRules, ANetworkReplyGoesBackToTheOneSenderOnEachChannel)
{
    TrafficTap tap;
    NetworkSession network(tap);
    // One engine and one rule list serve all three modes below; the channel of each rule picks
    // which one may answer.
    RuleEngine rules(tap);
    rules.Reply = ReplyThroughSessions(nullptr, &network);
    ReplyRule delayed = Rule("tcp-client", {{"contains", "ping"}}, "pong");
    delayed.delayMs = 100;
    rules.SetRules({
        Rule("tcp-server", {{"regex", "^/P0220(\\d+)>$"}}, "OK $1\r\n", ">"),
        delayed,
        Rule("udp", {{"exact", "who"}}, "you #{counter}"),
    });

    // The server: only the display whose frame matched hears the reply.
    network.SetMode(TcpServer);
    // Port 0 lets the system choose a free port, read back through `LocalPort`.
    network.Listen(0);
    auto displays = RawPeer::ConnectTogether(network.Server().LocalPort(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return network.Server().ConnectionCount() == 2; }, kWaitMs));
    // The frame comes in two pieces, `/P02` and `20768>`, and must be joined within this
    // connection before the regex can capture 768.
    displays[1]->Send("/P02");
    QTest::qWait(20);
    displays[1]->Send("20768>");
    EXPECT_EQ(displays[1]->Read(8), QByteArray("OK 768\r\n"));
    // Here the capture is just `1`. Had the earlier reply also gone to this display, its first six
    // bytes would be `OK 768` instead.
    displays[0]->Send("/P02201>");
    EXPECT_EQ(displays[0]->Read(6), QByteArray("OK 1\r\n")) << "the other display heard nothing before";
    network.StopAll();

    // The client: the reply after its delay.
    QTcpServer host;
    ASSERT_TRUE(host.listen(QHostAddress::LocalHost));
    network.SetMode(TcpClient);
    network.Connect(QStringLiteral("127.0.0.1"), host.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.hasPendingConnections(); }, kWaitMs));
    QTcpSocket* far = host.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return network.Client().Socket()->Connected(); }, kWaitMs));
    far->write("ping");
    // Well short of the 100 ms delay, so a reply sent at once would show up here.
    QTest::qWait(30);
    EXPECT_EQ(far->bytesAvailable(), 0) << "not before the delay";
    ASSERT_TRUE(QTest::qWaitFor([&] { return far->bytesAvailable() >= 4; }, kWaitMs));
    EXPECT_EQ(far->readAll(), QByteArray("pong"));
    network.StopAll();

    // UDP: each datagram's source gets its own reply.
    network.SetMode(Udp);
    // The address and port must be set before the server becomes active, as activation is what
    // binds them; port 0 again asks for a free one.
    TIdSocketHandle& binding = network.UdpServer().Bindings().emplace_back();
    binding.IP = QStringLiteral("127.0.0.1");
    binding.Port = 0;
    network.UdpServer().SetActive(true);
    QUdpSocket a, b;
    ASSERT_TRUE(a.bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(b.bind(QHostAddress::LocalHost, 0));
    // The first two datagrams share one rule, so its counter tells their replies apart, and the
    // order of sending decides that `a` gets 1 and `b` gets 2. The third starts with the same
    // letters but must get nothing.
    a.writeDatagram("who", QHostAddress::LocalHost, network.UdpServer().LocalPort());
    b.writeDatagram("who", QHostAddress::LocalHost, network.UdpServer().LocalPort());
    a.writeDatagram("whom", QHostAddress::LocalHost, network.UdpServer().LocalPort());
    for (QUdpSocket* peer : {&a, &b})
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer->hasPendingDatagrams(); }, kWaitMs));
    // Leaves time for a wrong reply to `whom` to arrive, without which the last check would prove
    // little.
    QTest::qWait(50);
    QByteArray first(a.pendingDatagramSize(), '\0'), second(b.pendingDatagramSize(), '\0');
    a.readDatagram(first.data(), first.size());
    b.readDatagram(second.data(), second.size());
    EXPECT_EQ(QList<QByteArray>({first, second}), QList<QByteArray>({"you #1", "you #2"}));
    EXPECT_FALSE(a.hasPendingDatagrams()) << "\"whom\" is not an exact match";
}

// Two ends that answer each other: a peer that echoes every byte (socat) and
// a rule that answers what it echoes. The rule is paused, said once, and no
// more replies go.
TEST(AutomationRules, ARuleThatFeedsALoopIsPaused)
{
    const quint16 port = UnusedPort();
    QProcess echo;
    echo.start(QStringLiteral("socat"),
               {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port), QStringLiteral("EXEC:cat")});
    ASSERT_TRUE(echo.waitForStarted());
    TrafficTap tap;
    NetworkSession network(tap);
    RuleEngine rules(tap);
    rules.Reply = ReplyThroughSessions(nullptr, &network);
    // The reply is itself a frame that the rule matches: `x\n` goes out, the peer echoes it, and
    // the echo asks for the next `x\n`.
    ReplyRule answer = Rule("tcp-client", {{"exact", "x"}}, "x\n", "\n");
    answer.name = QStringLiteral("echo loop");
    rules.SetRules({answer});
    std::vector<QString> paused;
    // A loop of its own: QTest::qWaitFor sleeps between its looks, which
    // would slow the exchange far below the rate that pauses a rule.
    QEventLoop loop;
    rules.OnPaused = [&](int index, const QString& text) {
        EXPECT_EQ(index, 0);
        paused.push_back(text);
        loop.quit();
    };
    network.SetMode(TcpClient);
    // A started socat process may not be listening yet, so the connection is tried again, with up
    // to 200 ms for each attempt, until it stands.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!network.Client().Socket()->Connected())
                network.Connect(QStringLiteral("127.0.0.1"), port);
            return QTest::qWaitFor([&] { return network.Client().Socket()->Connected(); }, 200);
        },
        kWaitMs));
    // One frame sent by hand starts the exchange; after that the echo and the rule keep it going.
    ASSERT_TRUE(network.Send("x\n").Ok());
    // Ends the loop if the rule is never paused, so that the test fails on the empty `paused`
    // below instead of hanging.
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_FALSE(paused.empty()) << rules.Hits(0) << " replies";
    EXPECT_TRUE(rules.Paused(0));
    EXPECT_GE(rules.Hits(0), quint64(RuleEngine::kRunawayReplies));
    // Taken after the pause and compared again 200 ms later: echoes still on their way may arrive,
    // but must not add a hit.
    const quint64 hits = rules.Hits(0);
    QTest::qWait(200);
    EXPECT_EQ(rules.Hits(0), hits) << "no reply after the pause";
    EXPECT_EQ(paused.size(), 1u);
    EXPECT_TRUE(paused.front().contains(QStringLiteral("“echo loop”"))) << paused.front().toStdString();
    network.StopAll();
    echo.kill();
    echo.waitForFinished();
}

TEST(AutomationRules, ARuleThatDoesNotParseNeverAnswersAndSaysWhy)
{
    TrafficTap tap;
    RuleEngine rules(tap);
    std::vector<QByteArray> replies;
    rules.Reply = [&](QStringView, const QString&, const QByteArray& bytes) {
        replies.push_back(bytes); // no session: only whether a reply would go is looked at
        return Result{};
    };
    // Each rule fails in a different part: the pattern, the channel, and a reply that asks for
    // `$1` from an exact match, which has no captures.
    rules.SetRules({Rule("serial", {{"regex", "(AT"}}, "bad"), Rule("modem", {{"exact", "AT"}}, "bad"),
                    Rule("serial", {{"exact", "AT"}}, "$1")});
    EXPECT_TRUE(rules.Error(0).contains(QStringLiteral("正则表达式有误")));
    EXPECT_TRUE(rules.Error(1).contains(QStringLiteral("通道“modem”")));
    EXPECT_TRUE(rules.Error(2).contains(QStringLiteral("只有 0 个分组")));
    // Goes straight into the tap, as no port is open. The third rule's channel and condition both
    // fit this `AT`, so only its bad reply keeps it silent.
    tap.Pass({TrafficDirection::Received, TrafficChannel::kSerial, u"COM1", "AT"});
    // These rules have no delimiter, so the frame ends only at the idle gap; checking at once
    // would find no replies in any case.
    QTest::qWait(50);
    EXPECT_TRUE(replies.empty());
}

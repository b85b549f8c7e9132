// TCP-COM standing in for a Modbus device with two reply rules, read by a
// real Modbus master (mbpoll, Debian's package): over RTU on a pseudo-terminal
// pair that socat makes, and over TCP on loopback. Registers 1 and 2 hold 42
// and 43; the RTU reply carries its CRC, the TCP reply the request's
// transaction id.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "automation/rule_engine.h"
#include "network/server_socket.h"
#include "session/network_session.h"
#include "session/serial_session.h"
#include "session/traffic_tap.h"

namespace {

constexpr int kWaitMs = 15'000;

ReplyRule Register(const char* channel, const char* request, const char* reply)
{
    ReplyRule rule;
    rule.name = QStringLiteral("register read");
    rule.channel = QLatin1String(channel);
    rule.match = {{"hex", QLatin1String(request)}};
    rule.reply = QLatin1String(reply);
    rule.replyHex = true;
    return rule;
}

// mbpoll's output once it has ended, the event loop running meanwhile so
// that the session under test can answer.
QString Poll(const QStringList& arguments)
{
    QProcess master;
    master.setProcessChannelMode(QProcess::MergedChannels);
    master.start(QStringLiteral("mbpoll"), arguments);
    EXPECT_TRUE(master.waitForStarted()) << "mbpoll is in scripts/install";
    EXPECT_TRUE(QTest::qWaitFor([&] { return master.state() == QProcess::NotRunning; }, kWaitMs));
    EXPECT_EQ(master.exitCode(), 0);
    return QString::fromLocal8Bit(master.readAll());
}

void ExpectRegisters(const QString& output)
{
    EXPECT_TRUE(output.contains(QRegularExpression(QStringLiteral("\\[1\\]:\\s+42")))) << output.toStdString();
    EXPECT_TRUE(output.contains(QRegularExpression(QStringLiteral("\\[2\\]:\\s+43")))) << output.toStdString();
}

} // namespace

TEST(AutomationModbus, AnRtuMasterOnAPseudoTerminalReadsTheRegisters)
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("device"));
    const QString master = dir.filePath(QStringLiteral("master"));
    QProcess pair;
    pair.start(
        QStringLiteral("socat"),
        {QStringLiteral("pty,link=%1,raw,echo=0").arg(device), QStringLiteral("pty,link=%1,raw,echo=0").arg(master)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(device) && QFile::exists(master); }, kWaitMs));

    TrafficTap tap;
    SerialSession serial(tap);
    ASSERT_TRUE(serial.Open(device, 9600).Ok());
    RuleEngine rules(tap);
    rules.Reply = ReplyThroughSessions(&serial, nullptr);
    rules.SetRules({Register("serial", "01 03 00 00 00 02 ?? ??", "01 03 04 00 2A 00 2B {crc16-modbus}")});

    ExpectRegisters(
        Poll({"-m", "rtu", "-a", "1", "-r", "1", "-c", "2", "-b", "9600", "-P", "none", "-o", "2", "-1", master}));
    EXPECT_EQ(rules.Hits(0), 1u);
    serial.Close();
    pair.kill();
    pair.waitForFinished();
}

TEST(AutomationModbus, ATcpMasterOnLoopbackReadsTheRegisters)
{
    TrafficTap tap;
    NetworkSession network(tap);
    network.SetMode(TcpServer);
    network.Listen(0);
    RuleEngine rules(tap);
    rules.Reply = ReplyThroughSessions(nullptr, &network);
    rules.SetRules(
        {Register("tcp-server", "(?? ?\?) 00 00 00 06 01 03 00 00 00 02", "$1 00 00 00 07 01 03 04 00 2A 00 2B")});

    const QString port = QString::number(network.Server().LocalPort());
    for (int poll = 1; poll <= 2; ++poll) // a new transaction id each time
        ExpectRegisters(Poll({"-m", "tcp", "-a", "1", "-r", "1", "-c", "2", "-p", port, "-o", "2", "-1", "127.0.0.1"}));
    EXPECT_EQ(rules.Hits(0), 2u);
}

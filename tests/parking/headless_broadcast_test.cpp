// The broadcast without a window, as a service runs it: the program as a
// child process without a display, counting on SQLite or on the PostgreSQL
// server, with displays on loopback.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "tests/common/traffic_lines.h"
#include "tests/network/loopback_peer.h"
#include "tests/parking/loopback_display.h"
#include "tests/parking/program_process.h"
#include "tests/parking/test_databases.h"
#include "tests/parking/written_settings.h"

namespace {

constexpr int kCycleWaitMs = 12000; // a cycle is 11 s: the countdown and the count

class ParkingHeadless : public testing::TestWithParam<DatabaseKind> {};

TEST_P(ParkingHeadless, EveryCycleSendsEveryDisplayTheCountAndTheLogNotesEachChange)
{
    const std::unique_ptr<TestDatabase> database = MakeDatabase(GetParam());
    if (!database)
        GTEST_SKIP() << kNoPostgres;
    database->Exec(CarParkTables(995, 4)); // ids 1-4 have left, 5-999 are inside
    QTemporaryDir dir;
    const uint16_t port = UnusedPort();
    ProgramProcess program(HeadlessArguments(WriteSettings(dir.path(), database->ConnectionString()), port) +
                           QStringList{"--total", "1000"});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitUntilListening(port));
    const std::unique_ptr<QTcpSocket> displays[] = {ConnectDisplay(port), ConnectDisplay(port)};
    ASSERT_TRUE(program.WaitForLine(QRegularExpression(QStringLiteral(" 2 connected$")), kCycleWaitMs));

    // Free spaces of the --total: 1000 - 995, in three digits at least.
    for (int cycle = 0; cycle < 2; ++cycle)
        for (const auto& display : displays)
            EXPECT_EQ(ReadBytes(*display, 10, kCycleWaitMs), QByteArray("/P0220005>")) << "cycle " << cycle;

    // Two vehicles leave: the next cycle counts them.
    database->Exec({QStringLiteral("UPDATE TC_Inoutls SET Out_time = CURRENT_TIMESTAMP WHERE Inout_id IN (5, 6)")});
    for (const auto& display : displays)
        EXPECT_EQ(ReadBytes(*display, 10, kCycleWaitMs), QByteArray("/P0220007>"));

    // One line per change of the figures, none for the cycle that found them
    // unchanged. The line comes once the sends are done.
    ASSERT_TRUE(program.WaitForLine(QRegularExpression(QStringLiteral(" free 7 ")), kCycleWaitMs));
    QStringList counts = program.LogLines().filter(QStringLiteral(" tcpcom.broadcast count: "));
    for (QString& line : counts)
        line = line.section(u' ', 1);
    EXPECT_EQ(counts, (QStringList{"tcpcom.broadcast count: occupied 995 free 5 sent to 2 displays",
                                   "tcpcom.broadcast count: occupied 993 free 7 sent to 2 displays"}));
}

// The program without a window on a SQLite car park with 5 of 1000 spaces
// free, logging its traffic.
struct ParkingHeadlessTrafficLog : testing::Test {
    SqliteDatabase database;
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("traffic.log"));
    const uint16_t port = UnusedPort();
    std::unique_ptr<ProgramProcess> started;

    ProgramProcess& Start()
    {
        database.Exec(CarParkTables(995, 4));
        started = std::make_unique<ProgramProcess>(
            HeadlessArguments(WriteSettings(dir.path(), database.ConnectionString()), port) +
            QStringList{"--total", "1000", "--log-traffic", log});
        return *started;
    }
};

// With --log-traffic each message sent and what a display sends go to the
// log, which is complete once the program has ended.
TEST_F(ParkingHeadlessTrafficLog, HasEachMessageAndWhatDisplaysSend)
{
    ProgramProcess& program = Start();
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitUntilListening(port));
    const std::unique_ptr<QTcpSocket> display = ConnectDisplay(port);
    const QString displayEndpoint = QStringLiteral("127.0.0.1:%1").arg(display->localPort());
    display->write("status?");
    EXPECT_EQ(ReadBytes(*display, 10, kCycleWaitMs), QByteArray("/P0220005>"));
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kCycleWaitMs));

    const std::vector<TrafficLine> expected{
        {QStringLiteral("RX"), QStringLiteral("tcp-server"), displayEndpoint, "status?"},
        {QStringLiteral("TX"), QStringLiteral("broadcast"), displayEndpoint, "/P0220005>"},
    };
    EXPECT_EQ(ReadTrafficLines(log), expected);
}

// The server listens on :: for IPv6 and IPv4 displays alike: both get the
// count, and the log and the traffic log name each as it is, the IPv4 one
// without "::ffff:".
TEST_F(ParkingHeadlessTrafficLog, AnIPv6DisplayGetsTheCountBesideAnIPv4One)
{
    if (!IPv6LoopbackUsable())
        GTEST_SKIP() << "this machine cannot use ::1 (no IPv6)";
    ProgramProcess& program = Start();
    ASSERT_TRUE(program.WaitUntilListening(port));
    const std::unique_ptr<QTcpSocket> ipv6 = ConnectDisplay(port, QHostAddress::LocalHostIPv6);
    const std::unique_ptr<QTcpSocket> ipv4 = ConnectDisplay(port);
    ASSERT_TRUE(program.WaitForLine(QRegularExpression(QStringLiteral(" 2 connected$")), kCycleWaitMs));
    for (const auto& display : {ipv6.get(), ipv4.get()})
        EXPECT_EQ(ReadBytes(*display, 10, kCycleWaitMs), QByteArray("/P0220005>")) << display->peerName().toStdString();

    const QString ipv6Endpoint = QStringLiteral("[::1]:%1").arg(ipv6->localPort());
    const QString ipv4Endpoint = QStringLiteral("127.0.0.1:%1").arg(ipv4->localPort());
    const QStringList lines = program.LogLines();
    EXPECT_EQ(lines.filter(QStringLiteral("display %1 connected").arg(ipv6Endpoint)).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("display %1 connected").arg(ipv4Endpoint)).size(), 1);
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kCycleWaitMs));
    QStringList peers;
    for (const TrafficLine& line : ReadTrafficLines(log))
        peers << line.peer;
    peers.sort();
    EXPECT_EQ(peers, (QStringList{ipv4Endpoint, ipv6Endpoint}));
}

// Asked for by --greet or by broadcast/greet in tcpcom.conf, a display that
// connects after a good count gets the figure at once, long before the next
// cycle; one connected before it gets nothing extra.
TEST(ParkingHeadlessGreeting, ANewDisplayGetsTheFigureAtOnce)
{
    QTemporaryDir config;
    QDir(config.path()).mkpath(QStringLiteral("tcpcom"));
    QFile conf(config.filePath(QStringLiteral("tcpcom/tcpcom.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[broadcast]\ngreet=true\n");
    conf.close();
    const struct {
        const char* name;
        QStringList arguments;
        QStringList environment;
    } cases[] = {
        {"--greet", {"--greet"}, {}},
        {"tcpcom.conf", {}, {QStringLiteral("XDG_CONFIG_HOME=") + config.path()}},
    };
    for (const auto& c : cases) {
        SqliteDatabase database;
        database.Exec(CarParkTables(995, 4));
        QTemporaryDir dir;
        const uint16_t port = UnusedPort();
        ProgramProcess program(HeadlessArguments(WriteSettings(dir.path(), database.ConnectionString()), port) +
                                   QStringList{"--total", "1000"} + c.arguments,
                               ProgramProcess::Start{ProgramProcess::User::Same, c.environment, false});
        ASSERT_TRUE(program.WaitUntilListening(port)) << c.name;
        const std::unique_ptr<QTcpSocket> first = ConnectDisplay(port);
        ASSERT_EQ(ReadBytes(*first, 10, kCycleWaitMs), QByteArray("/P0220005>")) << c.name;
        // The next cycle is ten seconds away: a greeting comes long before.
        const std::unique_ptr<QTcpSocket> second = ConnectDisplay(port);
        EXPECT_EQ(ReadBytes(*second, 10, 5000), QByteArray("/P0220005>")) << c.name;
        EXPECT_EQ(ReadBytes(*first, 1, 1000), QByteArray()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, ParkingHeadless, testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& test) { return std::string(KindName(test.param)); });

} // namespace

// The broadcast without a window stops on SIGTERM (a service manager's stop)
// and on SIGINT (Ctrl+C): it closes every display connection, stops
// listening and exits with status 0.
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

#include "tests/network/loopback_peer.h"
#include "tests/parking/loopback_display.h"
#include "tests/parking/program_process.h"
#include "tests/parking/test_databases.h"
#include "tests/parking/written_settings.h"

namespace {

constexpr int kWaitMs = 12000;
constexpr int kExitWaitMs = 2000; // the stop takes no count, however slow, longer than that

class ParkingHeadlessStop : public testing::TestWithParam<int> {};

TEST_P(ParkingHeadlessStop, ClosesTheDisplaysStopsListeningAndExitsWithZero)
{
    SqliteDatabase database;
    database.Exec(CarParkTables(1, 0));
    QTemporaryDir dir;
    const uint16_t port = UnusedPort();
    ProgramProcess program(HeadlessArguments(WriteSettings(dir.path(), database.ConnectionString()), port));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitUntilListening(port));
    const std::unique_ptr<QTcpSocket> display = ConnectDisplay(port);
    ASSERT_TRUE(program.WaitForLine(QRegularExpression(QStringLiteral(" 1 connected$")), kWaitMs));

    program.Signal(GetParam());
    ASSERT_TRUE(program.WaitForExit(kExitWaitMs));
    EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return display->state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    EXPECT_EQ(display->error(), QAbstractSocket::RemoteHostClosedError); // an orderly close, no reset
    EXPECT_FALSE(RawPeer(port).Connected());
    const QString stopped =
        QStringLiteral(" tcpcom\\.network stopped listening on port %1 and closed 1 display connections$");
    EXPECT_TRUE(program.WaitForLine(QRegularExpression(stopped.arg(port)), 0));
}

INSTANTIATE_TEST_SUITE_P(Signals, ParkingHeadlessStop, testing::Values(SIGTERM, SIGINT),
                         [](const auto& test) { return std::string(test.param == SIGTERM ? "Term" : "Int"); });

} // namespace

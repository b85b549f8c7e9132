// The broadcast without a window stops on SIGTERM (a service manager's stop)
// and on SIGINT (Ctrl+C): it closes every display connection, stops
// listening and exits with status 0, also while a count hangs on the database.
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

#include "tests/network/loopback_peer.h"
#include "tests/parking/loopback_display.h"
#include "tests/parking/program_process.h"
#include "tests/parking/tds_responder.h"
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
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "Term" : "Int"); });

// A count that hangs on a silent SQL Server cannot be interrupted, and it gives
// up by itself only at its statement's time-out (5 s) or later. The stop does
// not wait for it: the program closes the displays and exits with status 0
// while the count still waits, so no failed count reaches the log.
TEST(ParkingHeadlessStopDuringAHungCount, ClosesTheDisplaysAndExitsWithZeroWithoutWaitingForTheCount)
{
    constexpr int kCountWaitMs = 20000; // the first count comes after a cycle of 11 s
    const struct {
        TdsResponder::Silence silence;
        const char* name;
    } cases[] = {
        {TdsResponder::Silence::CountQuery, "the count query unanswered"},
        {TdsResponder::Silence::AfterLogin, "silent after the login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TdsResponder database(c.silence);
        QTemporaryDir dir;
        const uint16_t port = UnusedPort();
        ProgramProcess program(HeadlessArguments(WriteSettings(dir.path(), database.ConnectionString()), port));
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.WaitUntilListening(port));
        const std::unique_ptr<QTcpSocket> display = ConnectDisplay(port);
        ASSERT_TRUE(program.WaitForLine(QRegularExpression(QStringLiteral(" 1 connected$")), kWaitMs));
        const auto hangs = [&] {
            return c.silence == TdsResponder::Silence::CountQuery ? database.CountQueries() == 1 : database.Logins() == 1;
        };
        ASSERT_TRUE(QTest::qWaitFor(hangs, kCountWaitMs)) << "no count reached the server";

        program.Signal(SIGTERM);
        ASSERT_TRUE(program.WaitForExit(kCountWaitMs)) << "the stop hangs on the count";
        EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.ExitCode(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return display->state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
        EXPECT_EQ(display->error(), QAbstractSocket::RemoteHostClosedError);
        EXPECT_TRUE(program.LogLines().filter(QStringLiteral("count failed")).isEmpty())
            << "the stop waited for the count to fail:\n"
            << program.ErrorOutput().toStdString();
    }
}

} // namespace

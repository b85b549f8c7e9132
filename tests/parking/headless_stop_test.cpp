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

constexpr int kWaitMs = 20000; // the first count comes after a cycle of 11 s

// The program without a window, counting with a connection string, and one
// display connected to it.
struct Broadcast {
    QTemporaryDir dir;
    const uint16_t port = UnusedPort();
    ProgramProcess program;
    std::unique_ptr<QTcpSocket> display;

    explicit Broadcast(const QString& connectionString)
        : program(HeadlessArguments(WriteSettings(dir.path(), connectionString), port))
    {
    }

    // Waits until the program listens and has taken the display.
    void ConnectDisplay()
    {
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.WaitUntilListening(port));
        display = ::ConnectDisplay(port);
        ASSERT_TRUE(program.WaitForLine(QRegularExpression(QStringLiteral(" 1 connected$")), kWaitMs));
    }

    // Sends the signal: the program closes the display in order, stops
    // listening, says so and exits with status 0.
    void ExpectStopsOn(int signal)
    {
        program.Signal(signal);
        ASSERT_TRUE(program.WaitForExit(kWaitMs)) << "the stop hangs";
        EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.ExitCode(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return display->state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
        EXPECT_EQ(display->error(), QAbstractSocket::RemoteHostClosedError); // an orderly close, no reset
        EXPECT_FALSE(RawPeer(port).Connected());
        const QString stopped =
            QStringLiteral(" tcpcom\\.network stopped listening on port %1 and closed 1 display connections$");
        EXPECT_TRUE(program.WaitForLine(QRegularExpression(stopped.arg(port)), 0));
    }
};

class ParkingHeadlessStop : public testing::TestWithParam<int> {};

TEST_P(ParkingHeadlessStop, ClosesTheDisplaysStopsListeningAndExitsWithZero)
{
    SqliteDatabase database;
    database.Exec(CarParkTables(1, 0));
    Broadcast broadcast(database.ConnectionString());
    ASSERT_NO_FATAL_FAILURE(broadcast.ConnectDisplay());
    broadcast.ExpectStopsOn(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, ParkingHeadlessStop, testing::Values(SIGTERM, SIGINT),
                         [](const auto& test) { return std::string(test.param == SIGTERM ? "Term" : "Int"); });

// A count that hangs on a silent SQL Server cannot be interrupted, and it gives
// up by itself only at its statement's time-out (5 s) or later. The stop does
// not wait for it: the program stops as always while the count still waits,
// so no failed count reaches the log.
TEST(ParkingHeadlessStopDuringAHungCount, StopsAsAlwaysWithoutWaitingForTheCount)
{
    const struct {
        TdsResponder::Silence silence;
        const char* name;
    } cases[] = {
        {TdsResponder::Silence::CountQuery, "the count query unanswered"},
        {TdsResponder::Silence::AfterLogin, "silent after the login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TdsResponder server(c.silence);
        Broadcast broadcast(server.ConnectionString());
        ASSERT_NO_FATAL_FAILURE(broadcast.ConnectDisplay());
        const auto counting = [&] {
            return c.silence == TdsResponder::Silence::CountQuery ? server.CountQueries() == 1 : server.Logins() == 1;
        };
        ASSERT_TRUE(QTest::qWaitFor(counting, kWaitMs)) << "no count reached the server";
        broadcast.ExpectStopsOn(SIGTERM);
        EXPECT_TRUE(broadcast.program.LogLines().filter(QStringLiteral("count failed")).isEmpty())
            << "the stop waited for the count to fail:\n"
            << broadcast.program.ErrorOutput().toStdString();
    }
}

} // namespace

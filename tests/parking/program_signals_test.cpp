// Signals that systemd counts as a clean exit must not end the program, with
// the window (on Qt's offscreen platform) as without: SIGPIPE when standard
// error is a pipe whose reader has left, and SIGHUP, which without a window
// only writes a line (and reopens a traffic log) and with the window does
// nothing. SIGTERM ends either face in order, with exit status 0 and the
// traffic log written to its end.
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

#include "tests/common/traffic_lines.h"
#include "tests/network/loopback_peer.h"
#include "tests/parking/loopback_display.h"
#include "tests/parking/program_process.h"
#include "tests/parking/test_databases.h"
#include "tests/parking/written_settings.h"

namespace {

constexpr int kStartWaitMs = 20000;
constexpr int kCycleWaitMs = 12000; // a cycle is 11 s: the countdown and the count
constexpr int kExitWaitMs = 10000;

enum class Face { Window, Headless };

// The window needs a platform; standard error may be a pipe without a reader.
ProgramProcess::Start Started(Face face, bool errorReaderGone)
{
    ProgramProcess::Start start;
    if (face == Face::Window)
        start.environment << QStringLiteral("QT_QPA_PLATFORM=offscreen");
    start.errorReaderGone = errorReaderGone;
    return start;
}

// The broadcast on `port` counting with `settings`, in the window started at
// once (--start) or without a window.
QStringList Arguments(Face face, const QString& settings, quint16 port)
{
    if (face == Face::Headless)
        return HeadlessArguments(settings, port);
    return {QStringLiteral("--settings"), settings, QStringLiteral("--port"), QString::number(port),
            QStringLiteral("--start")};
}

// A display that connects once the program listens and receives the count
// (the program has gone on through its log lines of the connection).
void ExpectServed(quint16 port)
{
    std::unique_ptr<QTcpSocket> display;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            display = ConnectDisplay(port);
            return display->state() == QAbstractSocket::ConnectedState;
        },
        kStartWaitMs));
    EXPECT_EQ(ReadBytes(*display, 10, kCycleWaitMs), QByteArray("/P0220005>"));
}

// SIGTERM stops the program, with the window as without, and it exits with 0.
void ExpectEndsOnTerm(ProgramProcess& program)
{
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitWaitMs));
    EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.ExitCode(), 0) << program.ErrorOutput().toStdString();
}

class ParkingProgramSignals : public testing::TestWithParam<Face> {
protected:
    ParkingProgramSignals()
    {
        database_.Exec(CarParkTables(995, 4));
        settings_ = WriteSettings(dir_.path(), database_.ConnectionString());
    }

    SqliteDatabase database_;
    QTemporaryDir dir_;
    QString settings_;
    const quint16 port_ = UnusedPort();
};

// Each log line goes to a pipe nobody reads any more: the write fails, and the
// program serves on.
TEST_P(ParkingProgramSignals, StandardErrorWithoutAReaderDoesNotEndIt)
{
    ProgramProcess program(Arguments(GetParam(), settings_, port_) + QStringList{"--total", "1000"},
                           Started(GetParam(), true));
    ASSERT_TRUE(program.Started());
    ASSERT_NO_FATAL_FAILURE(ExpectServed(port_));
    ExpectEndsOnTerm(program);
}

TEST_P(ParkingProgramSignals, HangUpDoesNotEndIt)
{
    ProgramProcess program(Arguments(GetParam(), settings_, port_) + QStringList{"--total", "1000"},
                           Started(GetParam(), false));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitUntilListening(port_));
    program.Signal(SIGHUP);
    if (GetParam() == Face::Headless) {
        EXPECT_TRUE(program.WaitForLine(
            QRegularExpression(QStringLiteral(" tcpcom\\.broadcast SIGHUP: there is no traffic log to reopen$")),
            kExitWaitMs));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectServed(port_));
    ExpectEndsOnTerm(program);
}

// The traffic log's lines wait up to a second before they are written: after
// SIGTERM the program writes them before it ends, as when the window is closed.
TEST_P(ParkingProgramSignals, TermWritesTheTrafficLogToItsEnd)
{
    const QString log = dir_.filePath(QStringLiteral("traffic.log"));
    ProgramProcess program(Arguments(GetParam(), settings_, port_) +
                               QStringList{"--total", "1000", "--log-traffic", log},
                           Started(GetParam(), false));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitUntilListening(port_));
    const std::unique_ptr<QTcpSocket> display = ConnectDisplay(port_);
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(display->localPort());
    display->write("status?");
    ASSERT_EQ(ReadBytes(*display, 10, kCycleWaitMs), QByteArray("/P0220005>"));
    ExpectEndsOnTerm(program);

    const std::vector<TrafficLine> expected{
        {QStringLiteral("RX"), QStringLiteral("tcp-server"), endpoint, "status?"},
        {QStringLiteral("TX"), QStringLiteral("broadcast"), endpoint, "/P0220005>"},
    };
    EXPECT_EQ(ReadTrafficLines(log), expected);
}

INSTANTIATE_TEST_SUITE_P(Faces, ParkingProgramSignals, testing::Values(Face::Window, Face::Headless),
                         [](const auto& test) { return std::string(test.param == Face::Window ? "Window" : "Headless"); });

} // namespace

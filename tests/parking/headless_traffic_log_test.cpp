// The traffic log of the broadcast without a window, as a service keeps it for
// weeks: only a regular file is taken, and at once; the file has a size limit;
// SIGHUP reopens it after an outside rotation (logrotate); a write that hangs
// does not keep the stopped program alive.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "tests/common/silent_file_system.h"
#include "tests/common/traffic_lines.h"
#include "tests/network/loopback_peer.h"
#include "tests/parking/loopback_display.h"
#include "tests/parking/program_process.h"
#include "tests/parking/test_databases.h"
#include "tests/parking/written_settings.h"

namespace {

constexpr int kExitWaitMs = 10000; // opening never waits: this only tells a hang
constexpr int kWriteWaitMs = 10000; // lines are written at least once a second

class ParkingHeadlessTrafficLogFile : public testing::Test {
protected:
    ParkingHeadlessTrafficLogFile()
    {
        database_.Exec(CarParkTables(995, 4));
        settings_ = WriteSettings(dir_.path(), database_.ConnectionString());
    }

    QStringList Arguments(const QStringList& more) const { return HeadlessArguments(settings_, port_) + more; }

    // The payloads of the RX lines in `path`.
    static QByteArrayList Received(const QString& path)
    {
        QByteArrayList received;
        for (const TrafficLine& line : ReadTrafficLines(path))
            if (line.direction == QLatin1String("RX"))
                received << line.bytes;
        return received;
    }

    SqliteDatabase database_;
    QTemporaryDir dir_;
    QString settings_;
    const quint16 port_ = UnusedPort();
};

// A FIFO would hold the start (no reader) or, later, the end (a reader that
// never reads): the program refuses it at once, before it listens.
TEST_F(ParkingHeadlessTrafficLogFile, AFifoIsRefusedAtOnceWithStatusOne)
{
    const QString fifo = dir_.filePath(QStringLiteral("traffic.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "a reader that never reads" : "no reader");
        const int reader = withReader ? ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK) : -1;
        ProgramProcess program(Arguments({"--log-traffic", fifo}));
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.WaitForExit(kExitWaitMs)) << "still waiting on the FIFO";
        EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.ExitCode(), 1);
        EXPECT_TRUE(program.ErrorOutput().contains(
            QStringLiteral("tcpcom: traffic log %1: not a regular file\n").arg(fifo).toUtf8()))
            << program.ErrorOutput().toStdString();
        EXPECT_FALSE(program.ErrorOutput().contains("listening"));
        if (reader >= 0)
            ::close(reader);
    }
}

// With --log-traffic-size 1 a display that sends 2 MiB (about 6 MiB of log)
// leaves two files of at most 1 MiB.
TEST_F(ParkingHeadlessTrafficLogFile, KeepsTwoFilesOfAtMostTheSizeGiven)
{
    constexpr qint64 kMiB = qint64{1024} * 1024;
    const QString log = dir_.filePath(QStringLiteral("traffic.log"));
    ProgramProcess program(Arguments({"--log-traffic", log, "--log-traffic-size", "1"}));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitUntilListening(port_));
    const std::unique_ptr<QTcpSocket> display = ConnectDisplay(port_);
    display->write(QByteArray(2 * kMiB, 'D'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return display->bytesToWrite() == 0; }, kWriteWaitMs));
    const QString previous = log + QStringLiteral(".1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(previous); }, kWriteWaitMs));
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitWaitMs));
    EXPECT_EQ(program.ExitCode(), 0);

    for (const QString& file : {log, previous}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_LE(QFileInfo(file).size(), kMiB);
        for (const QByteArray& bytes : Received(file)) // whole lines of what came
            EXPECT_EQ(bytes, QByteArray(bytes.size(), 'D'));
    }
    EXPECT_FALSE(QFile::exists(log + QStringLiteral(".2")));
}

// logrotate moves the file away and sends SIGHUP: what came before stays in
// the moved file, what comes after goes to a new file under the name.
TEST_F(ParkingHeadlessTrafficLogFile, HangUpReopensTheFileAfterAnOutsideRotation)
{
    const QString log = dir_.filePath(QStringLiteral("traffic.log"));
    const QString moved = dir_.filePath(QStringLiteral("traffic.log.1"));
    ProgramProcess program(Arguments({"--log-traffic", log}));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitUntilListening(port_));
    const std::unique_ptr<QTcpSocket> display = ConnectDisplay(port_);
    display->write("before");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(log).size() > 0; }, kWriteWaitMs));
    ASSERT_TRUE(QFile::rename(log, moved));

    const qsizetype linesBefore = program.LogLines().size();
    program.Signal(SIGHUP);
    ASSERT_TRUE(program.WaitForLine(
        QRegularExpression(QStringLiteral(" tcpcom\\.broadcast SIGHUP: the traffic log is reopened$")), kExitWaitMs,
        linesBefore));
    display->write("after");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(log).size() > 0; }, kWriteWaitMs));
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitWaitMs));
    EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.ExitCode(), 0);

    EXPECT_EQ(Received(moved), QByteArrayList{"before"});
    EXPECT_EQ(Received(log), QByteArrayList{"after"});
}

// A file system that no longer answers holds the log's write: after SIGTERM
// the program gives the write a second, says it gave up, and ends.
TEST_F(ParkingHeadlessTrafficLogFile, AWriteThatHangsIsGivenUpOnAtTheEnd)
{
    SilentFileSystem silent;
    ASSERT_TRUE(silent.Mounted()) << "mounting a FUSE file system takes root";
    ProgramProcess program(Arguments({"--log-traffic", silent.FilePath(QStringLiteral("traffic.log"))}));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitUntilListening(port_));
    const std::unique_ptr<QTcpSocket> display = ConnectDisplay(port_);
    display->write("status?");
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.WritesWaiting() > 0; }, kWriteWaitMs));

    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitWaitMs)) << "still waiting on the write";
    EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_TRUE(program.ErrorOutput().contains(
        "tcpcom: traffic log: its last write did not end within 1 s; giving up on it\n"))
        << program.ErrorOutput().toStdString();
}

} // namespace

// The traffic log on real files: the form of its lines, writing at least once a
// second and at the end, a write that fails, what it refuses to open, its size
// limit and its reopening after an outside rotation.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "session/traffic_log.h"
#include "tests/common/full_file_system.h"
#include "tests/common/silent_file_system.h"
#include "tests/common/traffic_lines.h"

namespace {

constexpr auto kEndWait = std::chrono::seconds(10);

TEST(SessionTrafficLog, EachBatchIsOneLineWithTimeDirectionChannelPeerCountAndHex)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("traffic.log"));
    {
        QFile before(path);
        before.open(QIODevice::WriteOnly);
        before.write("2026-01-01T00:00:00.000+08:00 TX udp 127.0.0.1:1 1 00\n"); // an earlier run's line
    }
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    {
        TrafficLog log(path);
        log.Record(TrafficDirection::Received, TrafficChannel::kClient, u"127.0.0.1:7799", QByteArray("AB\r\n\0\xFF", 6));
        log.Record(TrafficDirection::Sent, TrafficChannel::kSerial, u"COM1", QByteArray());
    }
    QStringList stamps;
    const std::vector<TrafficLine> lines = ReadTrafficLines(path, &stamps);
    const std::vector<TrafficLine> expected{
        // the earlier run's line stays: the log appends
        {QStringLiteral("TX"), QStringLiteral("udp"), QStringLiteral("127.0.0.1:1"), QByteArray(1, '\0')},
        {QStringLiteral("RX"), QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1:7799"), QByteArray("AB\r\n\0\xFF", 6)},
        {QStringLiteral("TX"), QStringLiteral("serial"), QStringLiteral("COM1"), QByteArray()},
    };
    ASSERT_EQ(lines, expected);
    const QDateTime stamped = QDateTime::fromString(stamps[1], Qt::ISODateWithMs);
    EXPECT_TRUE(stamped.isValid());
    EXPECT_GE(stamped, start);
    EXPECT_LE(stamped, QDateTime::currentDateTime());
}

// Lines reach the file while the log is open, without an end or a full buffer.
TEST(SessionTrafficLog, WritesWhileOpen)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("traffic.log"));
    TrafficLog log(path);
    log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", "x");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile(path).size() > 0; }, 5000));
}

// A write that fails says so once, with the reason, and the log stops.
TEST(SessionTrafficLog, AWriteThatFailsSaysSoOnceAndTheLogStops)
{
    QTemporaryDir folder;
    FullFileSystem full;
    ASSERT_TRUE(full.Mounted()) << "mounting a small tmpfs takes root";
    const QString removed = folder.filePath(QStringLiteral("removed.log"));
    const QString replaced = folder.filePath(QStringLiteral("replaced.log"));
    const struct {
        const char* name;
        QString path;
        QString reason;
        std::function<void(TrafficLog&)> afterOpen;
    } cases[] = {
        {"disk full", full.FilePath(QStringLiteral("traffic.log")), QString::fromLocal8Bit(std::strerror(ENOSPC)),
         [](TrafficLog&) {}},
        {"file removed", removed, QString::fromLocal8Bit(std::strerror(ENOENT)), [&](TrafficLog&) { QFile::remove(removed); }},
        // what an outside rotation leaves under the name is opened anew, and
        // refused, without waiting for a reader
        {"reopened on a FIFO", replaced, QStringLiteral("not a regular file"),
         [&](TrafficLog& log) {
             QFile::remove(replaced);
             ASSERT_EQ(::mkfifo(QFile::encodeName(replaced).constData(), 0644), 0);
             log.Reopen();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrafficLog log(c.path);
        c.afterOpen(log);
        std::vector<QString> reasons;
        log.OnFailed = [&](const QString& reason) { reasons.push_back(reason); };
        log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", "first");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reasons.empty(); }, 5000));
        log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", "second");
        log.Finish(); // the writer has ended: what it posted is all there is
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_EQ(reasons[0], c.reason);
    }
}

TEST(SessionTrafficLog, AFileThatCannotBeOpenedRaisesTheSystemsReason)
{
    QTemporaryDir folder;
    try {
        TrafficLog log(folder.filePath(QStringLiteral("no folder/traffic.log")));
        ADD_FAILURE() << "opened";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), std::strerror(ENOENT));
    }
}

// Only a regular file is taken, and opening never waits: a FIFO's reader that
// never reads would hold the writer, and then the program's end, for ever; a
// FIFO without a reader would hold the open itself.
TEST(SessionTrafficLog, RefusesAnythingButARegularFileWithoutWaiting)
{
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const struct {
        const char* name;
        QString path;
        bool withReader; // a reader that never reads holds the FIFO open
        const char* reason;
    } cases[] = {
        {"FIFO with a reader", fifo, true, "not a regular file"},
        {"FIFO without a reader", fifo, false, "not a regular file"},
        {"device", QStringLiteral("/dev/null"), false, "not a regular file"},
        {"folder", folder.path(), false, std::strerror(EISDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int reader = c.withReader ? ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK) : -1;
        try {
            TrafficLog log(c.path);
            ADD_FAILURE() << "opened";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), c.reason);
        }
        if (reader >= 0)
            ::close(reader);
    }
}

// A write that hangs (a file system that no longer answers) does not hold
// the end for ever: Finish gives up after the time it was given.
TEST(SessionTrafficLog, FinishGivesUpOnAWriteThatHangs)
{
    SilentFileSystem silent;
    ASSERT_TRUE(silent.Mounted()) << "mounting a FUSE file system takes root";
    TrafficLog log(silent.FilePath(QStringLiteral("traffic.log")));
    log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", "x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.WritesWaiting() > 0; }, 5000));
    EXPECT_FALSE(log.Finish(std::chrono::seconds(1)));
    silent.Unmount(); // the write fails, and the log's own end can come
}

// The lines of batches "0", "1", ... as recorded, in the files given in order.
std::vector<int> BatchNumbers(const QStringList& paths)
{
    std::vector<int> numbers;
    for (const QString& path : paths)
        for (const TrafficLine& line : ReadTrafficLines(path))
            numbers.push_back(line.bytes.trimmed().toInt());
    return numbers;
}

// At the limit the file becomes FILE.1, replacing an older one, and a new FILE
// starts: the last lines are kept, whole and in order, in two files of at most
// the limit each. The file's size at the start counts.
TEST(SessionTrafficLog, AtItsLimitTheFileBecomesFileDotOneAndANewOneStarts)
{
    constexpr std::uint64_t kLimit = 1000;
    constexpr int kBatches = 40; // each line about 150 bytes: several files' worth
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("traffic.log"));
    const QString older = path + QStringLiteral(".1");
    const QByteArray olderLine = "2026-01-01T00:00:00.000+08:00 TX udp 127.0.0.1:1 1 00\n";
    for (const QString& file : {path, older}) {
        QFile earlier(file);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(file == path ? olderLine.repeated(6) : olderLine); // FILE a third full
    }
    {
        TrafficLog log(path, kLimit);
        for (int i = 0; i < kBatches; ++i)
            log.Record(TrafficDirection::Received, TrafficChannel::kServer, u"127.0.0.1:40000",
                       QByteArray::number(i).leftJustified(32, ' '));
        ASSERT_TRUE(log.Finish(kEndWait));
    }
    EXPECT_LE(QFileInfo(path).size(), qint64(kLimit));
    EXPECT_LE(QFileInfo(older).size(), qint64(kLimit));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".2")));
    const std::vector<int> kept = BatchNumbers({older, path});
    ASSERT_GE(kept.size(), 6u) << "more than a file's worth is kept";
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], kBatches - int(kept.size()) + int(i)) << "the last lines, in order";
}

// A line longer than the limit is not cut: it fills a file of its own.
TEST(SessionTrafficLog, ALineLongerThanTheLimitGoesWholeIntoAFileOfItsOwn)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("traffic.log"));
    const QByteArray large(2000, 'L');
    {
        TrafficLog log(path, 1000);
        log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", "small");
        log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", large);
        ASSERT_TRUE(log.Finish(kEndWait));
    }
    const std::vector<TrafficLine> before = ReadTrafficLines(path + QStringLiteral(".1"));
    const std::vector<TrafficLine> last = ReadTrafficLines(path);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].bytes, "small");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].bytes, large);
}

// An outside rotation (logrotate) moves the file away and asks for a reopen:
// what was recorded before the request stays in the moved file, what comes
// after it goes to a new file under the log's name.
TEST(SessionTrafficLog, AReopenAfterAnOutsideRotationStartsANewFileUnderTheName)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("traffic.log"));
    const QString moved = folder.filePath(QStringLiteral("traffic.log-20261216"));
    {
        TrafficLog log(path);
        log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", "before");
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(path).size() > 0; }, 5000));
        ASSERT_TRUE(QFile::rename(path, moved));
        log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", "moving");
        log.Reopen();
        log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", "after");
        ASSERT_TRUE(log.Finish(kEndWait));
    }
    const std::vector<TrafficLine> old = ReadTrafficLines(moved);
    const std::vector<TrafficLine> anew = ReadTrafficLines(path);
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(old[0].bytes, "before");
    EXPECT_EQ(old[1].bytes, "moving");
    ASSERT_EQ(anew.size(), 1u);
    EXPECT_EQ(anew[0].bytes, "after");
}

} // namespace

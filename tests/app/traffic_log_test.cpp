// The traffic log on real files: the form of its lines, writing at least once a
// second and at the end, and a write that fails.
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "app/traffic_log.h"
#include "tests/common/traffic_lines.h"

namespace {

TEST(AppTrafficLog, EachBatchIsOneLineWithTimeDirectionChannelPeerCountAndHex)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("traffic.log"));
    {
        QFile before(path);
        before.open(QIODevice::WriteOnly);
        // This becomes lines[0], so the two records below are lines[1] and lines[2] only if the
        // log appends.
        before.write("2026-01-01T00:00:00.000+08:00 TX udp 127.0.0.1:1 1 00\n"); // an earlier run's line
    }
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    {
        // Finish is not called here: the log's destruction at the end of the scope has to bring
        // both lines into the file before it is read.
        TrafficLog log(path);
        // The length is given because the data holds a zero byte: without it the array would end
        // after "AB\r\n", at 4 bytes instead of 6.
        log.Record(TrafficDirection::Received, TrafficChannel::kClient, u"127.0.0.1:7799", QByteArray("AB\r\n\0\xFF", 6));
        // An empty batch still gets its line, with the count 0.
        log.Record(TrafficDirection::Sent, TrafficChannel::kSerial, u"COM1", QByteArray());
    }
    const std::vector<TrafficLine> lines = ReadTrafficLines(path);
    ASSERT_EQ(lines.size(), 3u) << "appended";
    EXPECT_EQ(lines[1].direction, "RX");
    EXPECT_EQ(lines[1].channel, "tcp-client");
    EXPECT_EQ(lines[1].peer, "127.0.0.1:7799");
    EXPECT_EQ(lines[1].bytes, QByteArray("AB\r\n\0\xFF", 6));
    EXPECT_EQ(lines[2].direction, "TX");
    EXPECT_EQ(lines[2].channel, "serial");
    EXPECT_EQ(lines[2].count, 0);
    const QDateTime stamped = QDateTime::fromString(lines[1].stamp, Qt::ISODateWithMs);
    EXPECT_TRUE(stamped.isValid());
    EXPECT_GE(stamped, start);
    EXPECT_LE(stamped, QDateTime::currentDateTime());
}

// Lines reach the file while the log is open, without an end or a full buffer.
TEST(AppTrafficLog, WritesWhileOpen)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("traffic.log"));
    TrafficLog log(path);
    log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", "x");
    // Each poll asks a new QFile for the size, so it sees what has reached the file and not what
    // the log still holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile(path).size() > 0; }, 5000));
}

// A write that fails says so once, with the system's reason, and the log stops.
TEST(AppTrafficLog, AWriteThatFailsSaysSoOnceAndTheLogStops)
{
    QTemporaryDir folder;
    const QString removed = folder.filePath(QStringLiteral("removed.log"));
    const struct {
        const char* name;
        QString path;
        int error;
        // Runs once the log has its file open. /dev/full needs nothing here, as it opens normally
        // and refuses each write with ENOSPC. On Linux a removed file still takes writes through
        // an open descriptor, so ENOENT has to come from looking up the path again.
        std::function<void()> afterOpen;
    } cases[] = {
        {"disk full", QStringLiteral("/dev/full"), ENOSPC, [] {}},
        {"file removed", removed, ENOENT, [&] { QFile::remove(removed); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrafficLog log(c.path);
        c.afterOpen();
        std::vector<QString> reasons;
        log.OnFailed = [&](const QString& reason) { reasons.push_back(reason); };
        log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", "first");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reasons.empty(); }, 5000));
        log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", "second");
        log.Finish();
        // Gives a late second report time to arrive; without the wait the count could be checked
        // too soon.
        QTest::qWait(50);
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_EQ(reasons[0], QString::fromLocal8Bit(std::strerror(c.error)));
    }
}

TEST(AppTrafficLog, AFileThatCannotBeOpenedRaisesTheSystemsReason)
{
    QTemporaryDir folder;
    try {
        // The folder "no folder" is never made, so opening fails with ENOENT and the constructor
        // throws.
        TrafficLog log(folder.filePath(QStringLiteral("no folder/traffic.log")));
        ADD_FAILURE() << "opened";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), std::strerror(ENOENT));
    }
}

} // namespace

// The traffic log's buffer on real files: lines left out when the writer does
// not keep up, and a deferred delete while the writer is busy.
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "session/traffic_log.h"
#include "tests/common/silent_file_system.h"

namespace {

using namespace std::chrono_literals;

// Lines past the buffer's limit are left out and counted in a line of their
// own, after the lines that were kept. The writer is never woken before the
// end (a period of an hour, a flush threshold past the limit), so what the
// buffer holds is decided by the records alone.
TEST(SessionTrafficLogBuffer, LinesPastItsLimitAreLeftOutAndCounted)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("traffic.log"));
    const QByteArray batch(100, 'B'); // each line about 350 bytes: two fit in 1000
    {
        TrafficLog log(path, TrafficLog::kDefaultSizeLimit, {.period = 1h, .flushBytes = 1 << 20, .mostPending = 1000});
        for (int i = 0; i < 5; ++i)
            log.Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", batch);
        ASSERT_TRUE(log.Finish(10s));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4) << "two lines, the count, and the empty text after the last newline";
    const QByteArray hex = batch.toHex(' ').toUpper();
    EXPECT_TRUE(lines[0].endsWith(" TX udp 127.0.0.1:9 100 " + hex)) << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith(" TX udp 127.0.0.1:9 100 " + hex)) << lines[1].constData();
    const QRegularExpression count(QStringLiteral(R"(^\S+ 3 lines left out: the disk did not keep up$)"));
    EXPECT_TRUE(count.match(QString::fromUtf8(lines[2])).hasMatch()) << lines[2].constData();
    EXPECT_TRUE(lines[3].isEmpty());
}

// A deferred delete of the log runs its destructor, which waits for the
// writer. Here the writer is held in a write that a file system no longer
// answers when the delete is delivered, and is let go only then: the delete
// must not hold the mutex the writer needs to end.
TEST(SessionTrafficLogBuffer, ADeferredDeleteWhileTheWriterIsBusyEnds)
{
    SilentFileSystem silent;
    ASSERT_TRUE(silent.Mounted()) << "mounting a FUSE file system takes root";
    QPointer<TrafficLog> log = new TrafficLog(silent.FilePath(QStringLiteral("traffic.log")));
    log->Record(TrafficDirection::Sent, TrafficChannel::kUdp, u"127.0.0.1:9", "x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.WritesWaiting() > 0; }, 5000));

    // Sees the delete arrive before the log does.
    struct DeleteSeen : QObject {
        std::atomic<bool> seen{false};
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::DeferredDelete)
                seen = true;
            return false;
        }
    } filter;
    log->installEventFilter(&filter);
    std::thread release([&] {
        // A delete that never comes fails below rather than hold the test.
        for (const auto until = std::chrono::steady_clock::now() + 60s;
             !filter.seen && std::chrono::steady_clock::now() < until;)
            std::this_thread::yield();
        silent.Unmount(); // the write fails, and the writer can end
    });
    log->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    release.join();
    EXPECT_TRUE(filter.seen);
    EXPECT_TRUE(log.isNull());
}

} // namespace

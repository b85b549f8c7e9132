#include <QCoreApplication>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "serial/notifier.h"
#include "tests/serial/comm_fixture.h"
#include "tests/serial/process_counts.h"

namespace {

// Bytes in which a block lost or out of place anywhere shows.
QByteArray Unrepeating(qsizetype count)
{
    std::mt19937 random(20);
    QByteArray bytes(count, Qt::Uninitialized);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });
    return bytes;
}

// Writes `bytes` from `offset` on while the device takes them at once; the new offset.
qsizetype WriteWhatFits(PtyPair& pair, const QByteArray& bytes, qsizetype offset)
{
    while (offset < bytes.size()) {
        const ssize_t n = ::write(pair.Master(), bytes.constData() + offset, bytes.size() - offset);
        if (n <= 0)
            break;
        offset += n;
    }
    return offset;
}

// Writes `bytes` without running the event loop, until the device has taken no
// byte for a second (the component reads no more) or all are written; how many
// were written.
qsizetype WriteUntilHeldBack(PtyPair& pair, const QByteArray& bytes)
{
    qsizetype offset = 0;
    pollfd room{pair.Master(), POLLOUT, 0};
    while ((offset = WriteWhatFits(pair, bytes, offset)) < bytes.size() && (errno == EAGAIN || errno == EINTR))
        if (poll(&room, 1, 1000) == 0)
            break;
    return offset;
}

qsizetype ReceivedSize(const CommProbe& probe)
{
    qsizetype size = 0;
    for (const QByteArray& block : probe.blocks)
        size += block.size();
    return size;
}

// Where `received` first differs from the start of `sent`; -1 when it is that
// start. (Comparing megabytes with EXPECT_EQ would print them.)
qsizetype FirstDifference(const QByteArray& received, const QByteArray& sent)
{
    if (received.size() > sent.size())
        return sent.size();
    const auto at = std::mismatch(received.begin(), received.end(), sent.begin()).first;
    return at == received.end() ? -1 : at - received.begin();
}

constexpr auto kBound = static_cast<qsizetype>(kWaitingBytesBound);
// What the device and its line discipline buffer beyond the bound, with room to spare.
constexpr qsizetype kDeviceBuffers = qsizetype{1} << 20;

} // namespace

class SerialCommRead : public CommOnPty {};

TEST_F(SerialCommRead, ABurstArrivesWholeAndInOrderInBlocksTheReceiveEventCanCarry)
{
    comm.OpenPort();
    const QByteArray burst = Pattern(300000);
    pair.Write(burst);
    ASSERT_TRUE(WaitUntil([&] { return probe.Received().size() >= burst.size(); }));
    EXPECT_EQ(probe.Received(), burst);
    EXPECT_GE(probe.blocks.size(), 5);
    for (const QByteArray& block : probe.blocks)
        EXPECT_LE(block.size(), 65535);
    EXPECT_TRUE(probe.zero_after_each_block);
}

TEST_F(SerialCommRead, ASilenceSplitsTwoMessagesAndZeroBytesPass)
{
    // The panel's settings have a 10 ms read interval.
    comm.OpenPort();
    pair.Write("hello");
    ASSERT_TRUE(WaitUntil([&] { return probe.blocks.size() == 1; }));
    const QByteArray second("wor\0ld", 6);
    pair.Write(second);
    ASSERT_TRUE(WaitUntil([&] { return probe.blocks.size() == 2; }));
    EXPECT_EQ(probe.blocks[0], "hello");
    EXPECT_EQ(probe.blocks[1], second);
    EXPECT_TRUE(probe.zero_after_each_block);
    EXPECT_EQ(probe.hangups, 0);
}

TEST_F(SerialCommRead, IgnoreNullCharDropsReceivedZeroBytes)
{
    comm.SetIgnoreNullChar(true);
    comm.OpenPort();
    pair.Write(QByteArray("\0a\0\0b\0", 6));
    ASSERT_TRUE(WaitUntil([&] { return probe.Received().size() >= 2; }));
    pair.Write(QByteArray(3, '\0')); // nothing to hand on
    pair.Write("c");
    ASSERT_TRUE(WaitUntil([&] { return probe.Received().size() >= 3; }));
    EXPECT_EQ(probe.Received(), "abc");
    // Switched off while open, zero bytes come through again.
    comm.SetIgnoreNullChar(false);
    pair.Write(QByteArray("d\0", 2));
    ASSERT_TRUE(WaitUntil([&] { return probe.Received().size() >= 5; }));
    EXPECT_EQ(probe.Received(), QByteArray("abcd\0", 5));
}

TEST_F(SerialCommRead, AReadThatTheTimeoutsEndEmptyEndsTheThreadSilently)
{
    comm.SetReadTotalTimeoutConstant(50);
    comm.OpenPort();
    ASSERT_TRUE(WaitUntil([&] { return ThreadsNamed("comm-read") == 0; })); // the read thread is gone
    pair.Write("late");
    // The bytes wait at the port unread, and the ended thread posted nothing.
    pollfd waiting{pair.Slave(), POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 5000), 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(probe.blocks.isEmpty());
    EXPECT_EQ(probe.hangups, 0);
    comm.ClosePort();
    EXPECT_EQ(SerialThreads(), 0);
}

TEST_F(SerialCommRead, TimeoutsWrittenWhileOpenServeTheNextRead)
{
    comm.OpenPort();
    pair.Write("a");
    ASSERT_TRUE(WaitUntil([&] { return probe.blocks.size() == 1; }));
    // The read now pending waits without limit; the read after it may end empty.
    comm.SetReadTotalTimeoutConstant(300);
    pair.Write("b");
    ASSERT_TRUE(WaitUntil([&] { return probe.blocks.size() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return ThreadsNamed("comm-read") == 0; }));
    EXPECT_EQ(probe.blocks, (QList<QByteArray>{"a", "b"}));
    EXPECT_EQ(probe.hangups, 0);
}

TEST_F(SerialCommRead, ADeviceThatGoesAwayAsksForAHangUp)
{
    comm.OpenPort();
    pair.Write("bye");
    ASSERT_TRUE(WaitUntil([&] { return probe.blocks.size() == 1; }));

    pair.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return probe.hangups == 1; }));
    // The read thread has ended rather than spinning on the hung-up device.
    ASSERT_TRUE(WaitUntil([&] { return ThreadsNamed("comm-read") == 0; }));
    // The write thread ends at its first failed write; from then on nothing is queued.
    ASSERT_TRUE(WaitUntil([&] { return !comm.SendData("x", 1); }));
    ASSERT_TRUE(WaitUntil([&] { return SerialThreads() == 0; }));
    EXPECT_TRUE(comm.Opened());

    comm.ClosePort();
    EXPECT_FALSE(comm.Opened());
    EXPECT_EQ(probe.blocks, QList<QByteArray>{"bye"});
}

TEST_F(SerialCommRead, AWindowThatTakesNothingHoldsTheDeviceBackAndLosesNothing)
{
    comm.OpenPort();
    const QByteArray sent = Unrepeating(3 * kBound);
    qsizetype written = WriteUntilHeldBack(pair, sent);
    EXPECT_LT(written, kBound + kDeviceBuffers);
    EXPECT_TRUE(probe.blocks.isEmpty());

    // The window takes its data again, and the device goes on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            written = WriteWhatFits(pair, sent, written);
            return ReceivedSize(probe) >= sent.size();
        },
        120000));
    EXPECT_EQ(FirstDifference(probe.Received(), sent), -1);
    EXPECT_EQ(probe.hangups, 0);
}

TEST_F(SerialCommRead, ClosingWhileTheWindowTakesNothingEndsTheReadThread)
{
    comm.OpenPort();
    const QByteArray sent = Unrepeating(2 * kBound);
    EXPECT_LT(WriteUntilHeldBack(pair, sent), sent.size());
    comm.ClosePort();
    EXPECT_EQ(SerialThreads(), 0);

    // What was read before the close still arrives, in order: each turn of the
    // notifier asks for the next while data waits.
    for (qsizetype before = -1; before != ReceivedSize(probe);) {
        before = ReceivedSize(probe);
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_GT(ReceivedSize(probe), 0);
    EXPECT_EQ(FirstDifference(probe.Received(), sent), -1);
    EXPECT_EQ(probe.hangups, 0);
}

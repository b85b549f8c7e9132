#include <QCoreApplication>
#include <gtest/gtest.h>
#include <poll.h>

#include "tests/serial/comm_fixture.h"
#include "tests/serial/process_counts.h"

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

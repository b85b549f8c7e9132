#include <gtest/gtest.h>
#include <termios.h>

#include "tests/serial/comm_fixture.h"

class SerialCommWrite : public CommOnPty {};

TEST_F(SerialCommWrite, NothingIsQueuedOnAClosedPortOrWithoutBytes)
{
    EXPECT_FALSE(comm.SendData("abc", 3));
    EXPECT_FALSE(SendAll(comm, "abc", 3));
    comm.OpenPort();
    EXPECT_FALSE(comm.SendData("abc", 0));
    EXPECT_FALSE(SendAll(comm, "abc", 0));
    EXPECT_TRUE(comm.SendQueueEmpty());
    // The next byte sent is the first the device gets.
    EXPECT_TRUE(comm.SendData("x", 1));
    EXPECT_EQ(pair.Read(1), "x");
}

TEST_F(SerialCommWrite, TenQueuedRequestsGoOutInOrderWithOneEmptyQueueEvent)
{
    ASSERT_TRUE(OpenAndSettle()); // the queue starts empty

    // The device takes nothing until all ten are queued.
    ASSERT_EQ(tcflow(pair.Slave(), TCOOFF), 0);
    QByteArray expected;
    for (int i = 0; i < 10; ++i) {
        const QByteArray request = QByteArray::number(i).repeated(100 + i);
        expected += request;
        EXPECT_TRUE(comm.SendData(request.constData(), static_cast<std::uint16_t>(request.size())));
        EXPECT_FALSE(comm.SendQueueEmpty());
    }
    ASSERT_EQ(tcflow(pair.Slave(), TCOON), 0);

    EXPECT_EQ(pair.Read(expected.size()), expected);
    ASSERT_TRUE(WaitUntil([&] { return probe.empties == 2; }));
    EXPECT_TRUE(comm.SendQueueEmpty());
    CloseAndDeliver();
    EXPECT_EQ(probe.empties, 2);
}

TEST_F(SerialCommWrite, SendsLongerThan65535BytesGoOutWhole)
{
    ASSERT_TRUE(OpenAndSettle());
    // Far more than the pseudo-terminal holds, so the writes are partial too.
    const QByteArray text = Pattern(200000);
    ASSERT_EQ(tcflow(pair.Slave(), TCOOFF), 0);
    ASSERT_TRUE(SendAll(comm, text.constData(), static_cast<std::size_t>(text.size())));
    ASSERT_EQ(tcflow(pair.Slave(), TCOON), 0);
    EXPECT_EQ(pair.Read(text.size()), text);
    ASSERT_TRUE(WaitUntil([&] { return comm.SendQueueEmpty() && probe.empties == 2; }));
    EXPECT_EQ(probe.hangups, 0);
}

TEST_F(SerialCommWrite, ClosingDuringALongWriteDiscardsTheRest)
{
    ASSERT_TRUE(OpenAndSettle());
    // The device reads nothing for now: the first request stalls mid-write.
    const QByteArray text = Pattern(qsizetype{4} * 65535);
    ASSERT_TRUE(SendAll(comm, text.constData(), static_cast<std::size_t>(text.size())));
    EXPECT_FALSE(comm.SendQueueEmpty());

    CloseAndDeliver();
    EXPECT_TRUE(comm.SendQueueEmpty());
    const QByteArray written = pair.Read(text.size(), 200);
    EXPECT_LT(written.size(), text.size());
    EXPECT_TRUE(text.startsWith(written));
    EXPECT_EQ(probe.empties, 1);
    EXPECT_EQ(probe.hangups, 0);
}

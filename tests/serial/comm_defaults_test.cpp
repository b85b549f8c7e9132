// A component left at its defaults, as the device on the other side of a
// pseudo-terminal meets it.
#include <gtest/gtest.h>
#include <termios.h>

#include "serial/comm.h"
#include "tests/common/config_home.h"
#include "tests/serial/comm_probe.h"
#include "tests/serial/pty_pair.h"

namespace {

constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

class SerialCommDefaults : public testing::Test {
protected:
    // Only the device's name is set.
    SerialCommDefaults() { comm.SetCommName(pair.Name()); }

    // The line's settings as the device's side of the terminal reads them.
    termios Line() const
    {
        termios t{};
        EXPECT_EQ(tcgetattr(pair.Master(), &t), 0);
        return t;
    }

    // Sends the bytes through the component and reads them at the device.
    void ExpectSent(const QByteArray& bytes)
    {
        EXPECT_TRUE(comm.SendData(bytes.constData(), static_cast<std::uint16_t>(bytes.size())));
        EXPECT_EQ(pair.Read(bytes.size()), bytes);
    }

    PtyPair pair;
    TComm comm;
    CommProbe probe{comm};
};

// A terminal left cooked and at another line by its last user comes out raw,
// at 9600 baud, one stop bit, no parity and no hardware flow control.
TEST_F(SerialCommDefaults, OpenSetsTheLineTo9600BaudOneStopBitNoParityRaw)
{
    termios before = Line();
    cfsetispeed(&before, B115200);
    cfsetospeed(&before, B115200);
    before.c_cflag |= CSTOPB | PARODD | CMSPAR | CRTSCTS;
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_oflag |= OPOST;
    ASSERT_EQ(tcsetattr(pair.Slave(), TCSANOW, &before), 0);

    comm.OpenPort();
    const termios t = Line();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & (CSTOPB | PARODD | CMSPAR | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

// XON/XOFF flow control is on: the device's XON and XOFF steer the port's
// output and never reach the receive event; every other byte value does,
// unchanged.
TEST_F(SerialCommDefaults, XonXoffFlowSwallowsTheFlowCharacters)
{
    comm.OpenPort();
    const QByteArray every = Pattern(256);
    QByteArray expected = every;
    expected.removeIf([](char c) { return c == kXon || c == kXoff; });
    pair.Write(every + kXon); // the pattern's XOFF comes after its XON: one more XON ends it
    ASSERT_TRUE(WaitUntil([&] { return probe.Received().size() >= expected.size(); }));
    EXPECT_EQ(probe.Received(), expected);
    ExpectSent("after XON");
}

// A setting written while the port is open applies to the open port at once.
TEST_F(SerialCommDefaults, AChangeWhileOpenAppliesToTheOpenPort)
{
    comm.OpenPort();
    comm.SetOutx_XonXoffFlow(false);
    comm.SetBaudRate(19200);
    const termios t = Line();
    EXPECT_EQ(cfgetospeed(&t), B19200);
    // XOFF is an ordinary byte now: it comes through and holds nothing back.
    const QByteArray bytes{"a\x13z"};
    pair.Write(bytes);
    ASSERT_TRUE(WaitUntil([&] { return probe.Received().size() >= bytes.size(); }));
    EXPECT_EQ(probe.Received(), bytes);
    ExpectSent("not held");
}

// A component given no name opens COM2 of the ports folder.
TEST_F(SerialCommDefaults, WithoutANameTheComponentOpensCom2)
{
    const ConfigHome config;
    config.Link("COM2", pair.Name());
    TComm unnamed;
    unnamed.OpenPort();
    const QByteArray bytes = "COM2";
    EXPECT_TRUE(unnamed.SendData(bytes.constData(), static_cast<std::uint16_t>(bytes.size())));
    EXPECT_EQ(pair.Read(bytes.size()), bytes);
}

} // namespace

/*
 * Checks which settings of a TComm reach the device and when, by reading termios and the line rate
 * back from the pseudo-terminal. Most setters called on an open port apply the whole set of held
 * settings at once, while parity waits for the next application and a value already held causes
 * none. Further tests cover settings the device refuses, which are reported without failing the
 * open, and the return of the device's earlier settings on close.
 */
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <functional>

#include "serial/arbitrary_baud.h"
#include "serial/comm.h"
#include "tests/common/device_settings.h"
#include "tests/serial/comm_probe.h"
#include "tests/serial/pty_pair.h"

TEST(SerialCommSettings, OpenAppliesTheSettingsAndWritesReapplyThem)
{
    PtyPair pair;
    termios cooked = DeviceSettings(pair);
    // Starts the device from the opposite of what the open should leave, so the zero checks below
    // cannot pass by chance.
    cooked.c_lflag |= ICANON | ECHO;
    cooked.c_oflag |= OPOST;
    ASSERT_EQ(tcsetattr(pair.Slave(), TCSANOW, &cooked), 0);

    TComm comm;
    UsePanelSettings(comm, pair.Name());
    comm.SetBaudRate(115200);
    comm.OpenPort();
    termios t = DeviceSettings(pair);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & (CSTOPB | PARODD | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(cfgetospeed(&t), B115200);

    // A pseudo-terminal always reports 8 data bits and no parity enable, so those
    // are checked on the termios mapping alone.
    comm.SetBaudRate(19200);
    comm.SetStopBits(TStopBits::_2);
    comm.SetOutx_XonXoffFlow(true);
    comm.SetXonChar('Q');
    comm.SetOutx_CtsFlow(true);
    t = DeviceSettings(pair);
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), CSTOPB | CRTSCTS);
    // Only outgoing flow control was switched on, so IXON appears and IXOFF stays clear.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t{IXON});
    EXPECT_EQ(t.c_cc[VSTART], 'Q');
}

TEST(SerialCommSettings, RatesWithoutTermiosConstantUseTheArbitraryRate)
{
    PtyPair pair;
    TComm comm;
    UsePanelSettings(comm, pair.Name());
    // 43000 goes in with the open and 56000 on the open port. The step to 9600, which has a
    // termios constant, shows that the device also gets back from an arbitrary rate to an ordinary
    // one.
    comm.SetBaudRate(43000);
    comm.OpenPort();
    EXPECT_EQ(OutputRate(pair.Slave()), 43000u);
    comm.SetBaudRate(56000);
    EXPECT_EQ(OutputRate(pair.Slave()), 56000u);
    comm.SetBaudRate(9600);
    EXPECT_EQ(OutputRate(pair.Slave()), 9600u);
}

TEST(SerialCommSettings, ParityWaitsForTheNextApplication)
{
    PtyPair pair;
    TComm comm;
    UsePanelSettings(comm, pair.Name());
    comm.OpenPort();
    // PARODD and CMSPAR show the parity (a pseudo-terminal clears PARENB).
    comm.SetParity(TParity::Odd);
    EXPECT_EQ(DeviceSettings(pair).c_cflag & (PARODD | CMSPAR), 0u);
    // Any other new setting applies the full set, and the odd parity held since the line above
    // goes along with it.
    comm.SetStopBits(TStopBits::_2);
    EXPECT_EQ(DeviceSettings(pair).c_cflag & (PARODD | CMSPAR), tcflag_t{PARODD});

    comm.SetParity(TParity::Space);
    EXPECT_EQ(DeviceSettings(pair).c_cflag & (PARODD | CMSPAR), tcflag_t{PARODD});
    comm.ClosePort();
    comm.OpenPort();
    // Space parity is CMSPAR without PARODD; both together would mean mark. PARODD must therefore
    // be cleared here, not just CMSPAR added.
    EXPECT_EQ(DeviceSettings(pair).c_cflag & (PARODD | CMSPAR), tcflag_t{CMSPAR});
}

TEST(SerialCommSettings, WritingTheHeldValueLeavesTheDeviceAlone)
{
    PtyPair pair;
    TComm comm;
    UsePanelSettings(comm, pair.Name());
    comm.OpenPort();
    // Something else changes the device behind the component's back.
    termios changed = DeviceSettings(pair);
    // The extra stop bit serves as a marker: the component holds one stop bit, so applying its
    // settings would clear CSTOPB.
    changed.c_cflag |= CSTOPB;
    ASSERT_EQ(tcsetattr(pair.Slave(), TCSANOW, &changed), 0);

    comm.SetBaudRate(9600);
    comm.SetByteSize(TByteSize::_8);
    comm.SetOutx_XonXoffFlow(false);
    comm.SetReadIntervalTimeout(10);
    // The marker survives only if none of the four writes above touched the device.
    EXPECT_EQ(DeviceSettings(pair).c_cflag & CSTOPB, tcflag_t{CSTOPB});

    comm.SetIgnoreNullChar(true); // a new value: everything is applied again
    EXPECT_EQ(DeviceSettings(pair).c_cflag & CSTOPB, 0u);
}

// A pseudo-terminal keeps 8 data bits and clears the parity enable whatever it is
// asked: it is a device that refuses both.
TEST(SerialCommSettings, SettingsTheDeviceRefusesAreNamedAndThePortStaysOpen)
{
    PtyPair pair;
    TComm comm;
    UsePanelSettings(comm, pair.Name());
    comm.OpenPort();
    // The baseline: with 8 data bits and no parity there is nothing to refuse, and the text is
    // empty.
    EXPECT_EQ(comm.RefusedSettings(), QString());
    comm.ClosePort();

    comm.SetByteSize(TByteSize::_7);
    comm.SetParity(TParity::Even);
    comm.OpenPort();
    EXPECT_TRUE(comm.Opened());
    EXPECT_EQ(comm.RefusedSettings(), QStringLiteral("设备未接受：数据位 7、校验 偶校验"));
    const QByteArray line = "7E1?\r\n";
    EXPECT_TRUE(comm.SendData(line.constData(), static_cast<std::uint16_t>(line.size())));
    EXPECT_EQ(pair.Read(line.size()), line);

    // Applied again while open: what is refused now.
    comm.SetByteSize(TByteSize::_8);
    // The list is made anew on each application: 8 data bits now match the device, while even
    // parity is still held and still refused.
    EXPECT_EQ(comm.RefusedSettings(), QStringLiteral("设备未接受：校验 偶校验"));
    comm.ClosePort();
    // Closing empties the list, although the component keeps its even parity.
    EXPECT_EQ(comm.RefusedSettings(), QString());
}

TEST(SerialCommSettings, CloseGivesBackTheSettingsTheOpenFound)
{
    const struct {
        const char* name;
        // Runs before the component exists. An ASSERT inside it leaves only the lambda, not the
        // test.
        std::function<void(PtyPair&)> set; // the settings someone left on the device
    } cases[] = {
        {"cooked at 2400 with two stop bits and XON/XOFF",
         [](PtyPair& pair) {
             termios t = DeviceSettings(pair);
             t.c_lflag |= ICANON | ECHO | ISIG;
             t.c_oflag |= OPOST | ONLCR;
             t.c_iflag |= ICRNL | IXON | IXOFF;
             t.c_cflag |= CSTOPB | CRTSCTS;
             t.c_cc[VSTART] = 'Q';
             // VMIN 0 and VTIME 7 give the comparison of c_cc something distinctive to find again
             // after the close.
             t.c_cc[VMIN] = 0;
             t.c_cc[VTIME] = 7;
             cfsetispeed(&t, B2400);
             cfsetospeed(&t, B2400);
             ASSERT_EQ(tcsetattr(pair.Slave(), TCSANOW, &t), 0);
         }},
        {"a rate without termios constant", [](PtyPair& pair) { ASSERT_TRUE(SetArbitraryBaud(pair.Slave(), 43000)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pair for each case, so nothing the first case left behind reaches the second.
        PtyPair pair;
        c.set(pair);
        // Read back rather than taken from what was asked for, since a pseudo-terminal does not
        // keep every bit it is given.
        const termios found = DeviceSettings(pair);
        // Kept as a number next to the termios, because a rate such as 43000 has no constant there
        // to compare.
        const std::uint32_t foundRate = OutputRate(pair.Slave());

        TComm comm;
        UsePanelSettings(comm, pair.Name());
        comm.SetBaudRate(115200);
        comm.OpenPort();
        // Proves that the open really changed the rate; otherwise finding the old one after the
        // close would show nothing.
        ASSERT_EQ(OutputRate(pair.Slave()), 115200u);
        comm.ClosePort();

        const termios back = DeviceSettings(pair);
        EXPECT_EQ(back.c_iflag, found.c_iflag);
        EXPECT_EQ(back.c_oflag, found.c_oflag);
        EXPECT_EQ(back.c_cflag, found.c_cflag);
        EXPECT_EQ(back.c_lflag, found.c_lflag);
        EXPECT_TRUE(std::equal(std::begin(back.c_cc), std::end(back.c_cc), std::begin(found.c_cc)));
        EXPECT_EQ(OutputRate(pair.Slave()), foundRate);
    }
}

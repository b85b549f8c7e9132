#include <gtest/gtest.h>
#include <termios.h>

#include "serial/comm.h"
#include "tests/common/device_settings.h"
#include "tests/serial/comm_probe.h"
#include "tests/serial/output_speed.h"
#include "tests/serial/pty_pair.h"

TEST(SerialCommSettings, OpenAppliesTheSettingsAndWritesReapplyThem)
{
    PtyPair pair;
    termios cooked = DeviceSettings(pair);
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
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t{IXON});
    EXPECT_EQ(t.c_cc[VSTART], 'Q');
}

TEST(SerialCommSettings, RatesWithoutTermiosConstantUseTheArbitraryRate)
{
    PtyPair pair;
    TComm comm;
    UsePanelSettings(comm, pair.Name());
    comm.SetBaudRate(43000);
    comm.OpenPort();
    EXPECT_EQ(OutputSpeed(pair.Slave()), 43000u);
    comm.SetBaudRate(56000);
    EXPECT_EQ(OutputSpeed(pair.Slave()), 56000u);
    comm.SetBaudRate(9600);
    EXPECT_EQ(OutputSpeed(pair.Slave()), 9600u);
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
    comm.SetStopBits(TStopBits::_2);
    EXPECT_EQ(DeviceSettings(pair).c_cflag & (PARODD | CMSPAR), tcflag_t{PARODD});

    comm.SetParity(TParity::Space);
    EXPECT_EQ(DeviceSettings(pair).c_cflag & (PARODD | CMSPAR), tcflag_t{PARODD});
    comm.ClosePort();
    comm.OpenPort();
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
    changed.c_cflag |= CSTOPB;
    ASSERT_EQ(tcsetattr(pair.Slave(), TCSANOW, &changed), 0);

    comm.SetBaudRate(9600);
    comm.SetByteSize(TByteSize::_8);
    comm.SetOutx_XonXoffFlow(false);
    comm.SetReadIntervalTimeout(10);
    EXPECT_EQ(DeviceSettings(pair).c_cflag & CSTOPB, tcflag_t{CSTOPB});

    comm.SetIgnoreNullChar(true); // a new value: everything is applied again
    EXPECT_EQ(DeviceSettings(pair).c_cflag & CSTOPB, 0u);
}

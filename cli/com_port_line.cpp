/*
 * Translates between a port's termios flags and the numbers of the COM-PORT-OPTION. LineInForce
 * reads the device and maps its flags to one ComPortLine, while SetFlow goes the other way and
 * changes the port's settings. ModemState packs the modem lines into a byte, and ModemDeltas
 * compares two such bytes, so both its arguments must have that layout.
 */
#include "cli/com_port_line.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <optional>

#include "serial/arbitrary_baud.h"
#include "serial/comm.h"
#include "serial/termios_settings.h"

namespace {

std::uint8_t DataSize(tcflag_t c)
{
    switch (c & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

// CMSPAR changes what PARODD selects: with it the pair is mark or space, without it odd or even,
// so it has to be tested first.
std::uint8_t Parity(tcflag_t c)
{
    if (!(c & PARENB))
        return 1;
    if (c & CMSPAR)
        return c & PARODD ? 4 : 5;
    return c & PARODD ? 2 : 3;
}

} // namespace

ComPortLine LineInForce(const TComm& port)
{
    // If the port is closed or tcgetattr fails, the flags come from the settings and the rate
    // stays 0, which makes the configured baud rate stand in below.
    termios t{};
    std::uint32_t rate = 0;
    if (port.Opened() && tcgetattr(port.Handle(), &t) == 0)
        rate = OutputRate(port.Handle());
    else
        ToTermios(port.Settings(), t);
    ComPortLine line;
    line.rate = rate != 0 ? rate : port.BaudRate();
    line.dataSize = DataSize(t.c_cflag);
    line.parity = Parity(t.c_cflag);
    // With five data bits a UART sends one and a half stop bits for CSTOPB.
    line.stopSize = !(t.c_cflag & CSTOPB) ? 1 : (t.c_cflag & CSIZE) == CS5 ? 3 : 2;
    line.outboundFlow = t.c_cflag & CRTSCTS ? 3 : t.c_iflag & IXON ? 2 : 1;
    line.inboundFlow = t.c_cflag & CRTSCTS ? 16 : t.c_iflag & IXOFF ? 15 : 14;
    return line;
}

void SetFlow(TComm& port, std::uint8_t value)
{
    const bool both = value <= 3;
    // The inbound values shift onto the same scale: 14 becomes 1, 15 becomes 2 and 16 becomes 3.
    const int kind = both ? value : value - 13; // 1 none, 2 XON/XOFF, 3 hardware
    if (both) {
        port.SetOutx_XonXoffFlow(kind == 2);
        port.SetOutx_CtsFlow(kind == 3);
    }
    port.SetInx_XonXoffFlow(kind == 2);
    // RTS is released only from handshaking; a port whose RTS was set some other way keeps that
    // setting.
    if (kind == 3)
        port.SetRtsControl(TRtsControl::RtsHandshake);
    else if (port.RtsControl() == TRtsControl::RtsHandshake)
        port.SetRtsControl(TRtsControl::RtsEnable);
}

std::uint8_t ModemState(const TComm& port)
{
    const int bits = port.ModemStatus().value_or(0);
    int state = 0;
    if (bits & TIOCM_CD)
        state |= 0x80;
    if (bits & TIOCM_RI)
        state |= 0x40;
    if (bits & TIOCM_DSR)
        state |= 0x20;
    if (bits & TIOCM_CTS)
        state |= 0x10;
    return static_cast<std::uint8_t>(state);
}

std::uint8_t ModemDeltas(std::uint8_t before, std::uint8_t now)
{
    // Each delta bit stands four places below its line: CD, DSR and CTS on any
    // change, the ring only when it ends.
    const int changed = (before ^ now) >> 4 & 0x0B;
    // From 0x50 (ring, CTS) to 0x80 (CD), the lines changed give 0x09 and the ended ring 0x04,
    // together 0x0D.
    const int ringEnded = (before & ~now) >> 4 & 0x04;
    return static_cast<std::uint8_t>(changed | ringEnded);
}

bool LineRaised(const TComm& port, int line)
{
    if (const std::optional<int> lines = port.ModemStatus())
        return (*lines & line) != 0;
    if (line == TIOCM_DTR)
        return port.DtrControl() != TDtrControl::DtrDisable;
    return port.RtsControl() != TRtsControl::RtsDisable;
}

#include "serial/termios_settings.h"

#include <sys/ioctl.h>

#include <array>
#include <utility>

speed_t StandardSpeed(std::uint32_t baud_rate)
{
    static constexpr std::array<std::pair<std::uint32_t, speed_t>, 30> speeds{{
        {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200},
        {300, B300}, {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400},
        {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
        {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
        {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
        {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
        {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000},
        {4000000, B4000000},
    }};
    for (const auto& [rate, speed] : speeds)
        if (rate == baud_rate)
            return speed;
    return B0;
}

static tcflag_t DataBits(TByteSize size)
{
    switch (size) {
    case TByteSize::_5: return CS5;
    case TByteSize::_6: return CS6;
    case TByteSize::_7: return CS7;
    case TByteSize::_8: break;
    }
    return CS8;
}

static tcflag_t ParityBits(TParity parity)
{
    switch (parity) {
    case TParity::None: break;
    case TParity::Odd: return PARENB | PARODD;
    case TParity::Even: return PARENB;
    case TParity::Mark: return PARENB | CMSPAR | PARODD;
    case TParity::Space: return PARENB | CMSPAR;
    }
    return 0;
}

void ToTermios(const LineSettings& s, termios& t)
{
    // Binary mode: no input or output processing, no echo, no signal characters.
    cfmakeraw(&t);
    t.c_iflag &= ~(IGNPAR | INPCK | IXON | IXOFF | IXANY);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    // The port ignores the carrier for its reads and writes.
    t.c_cflag |= CREAD | CLOCAL;
    // A read with nothing to take answers EAGAIN; with VMIN 0 it would look like end of file.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    t.c_cflag |= DataBits(s.ByteSize);
    // Linux has no one-and-a-half stop bits; two is the nearest.
    if (s.StopBits != TStopBits::_1)
        t.c_cflag |= CSTOPB;
    t.c_cflag |= ParityBits(s.Parity);

    // The driver counts parity and framing errors whether or not INPCK is set, so
    // ParityCheck alone reports them and keeps the byte. INPCK makes the line
    // discipline replace a faulty byte, always with NUL: a ReplacedChar other than
    // 0 has no equivalent.
    if (s.ParityCheck && s.ReplaceWhenParityError)
        t.c_iflag |= INPCK;
    // IgnoreNullChar: termios cannot drop received NUL bytes; the read thread does.

    // CRTSCTS is CTS output flow and RTS input handshake in one flag.
    if (s.Outx_CtsFlow || s.RtsControl == TRtsControl::RtsHandshake)
        t.c_cflag |= CRTSCTS;
    // Outx_DsrFlow, DsrSensitivity and DTR handshake: no equivalent on Linux.

    if (s.Outx_XonXoffFlow)
        t.c_iflag |= IXON;
    if (s.Inx_XonXoffFlow)
        t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(s.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(s.XoffChar);
    // XonLimit and XoffLimit: the line discipline keeps its own thresholds; no
    // equivalent. TxContinueOnXoff: Linux always goes on sending after it has sent
    // XOFF, as with the flag set.

    if (const speed_t speed = StandardSpeed(s.BaudRate); speed != B0) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
}

namespace {

constexpr tcflag_t kParityBits = PARENB | PARODD | CMSPAR;
constexpr tcflag_t kHardwareFlow = CRTSCTS;
constexpr tcflag_t kSoftwareFlow = IXON | IXOFF;

// Drivers may give the nearest rate they can make; as the kernel itself does, a
// rate within 2 % of the one asked for counts as that rate.
bool RateTaken(std::uint32_t wanted, std::uint32_t got)
{
    const std::uint64_t off = got > wanted ? got - wanted : wanted - got;
    return got != 0 && off * 50 <= wanted;
}

QString FlowCaption(const termios& t)
{
    QStringList parts;
    if (t.c_cflag & kHardwareFlow)
        parts += QStringLiteral("RTS/CTS");
    if (t.c_iflag & kSoftwareFlow)
        parts += QStringLiteral("XON/XOFF");
    return parts.isEmpty() ? QStringLiteral("无流控") : parts.join('+');
}

} // namespace

QStringList RefusedLineSettings(const LineSettings& wanted, const termios& got, std::uint32_t gotRate)
{
    termios asked = got;
    ToTermios(wanted, asked);
    const auto differs = [&](tcflag_t termios::*field, tcflag_t mask) {
        return (asked.*field & mask) != (got.*field & mask);
    };
    QStringList refused;
    if (!RateTaken(wanted.BaudRate, gotRate))
        refused += QStringLiteral("波特率 %1").arg(wanted.BaudRate);
    if (differs(&termios::c_cflag, CSIZE))
        refused += QStringLiteral("数据位 %1").arg(static_cast<int>(wanted.ByteSize) + 5);
    if (differs(&termios::c_cflag, kParityBits)) {
        static const QString parities[] = {QStringLiteral("无校验"), QStringLiteral("奇校验"), QStringLiteral("偶校验"),
                                           QStringLiteral("Mark"), QStringLiteral("Space")};
        refused += QStringLiteral("校验 ") + parities[static_cast<int>(wanted.Parity)];
    }
    if (differs(&termios::c_cflag, CSTOPB)) {
        static const QString stops[] = {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
        refused += QStringLiteral("停止位 ") + stops[static_cast<int>(wanted.StopBits)];
    }
    if (differs(&termios::c_cflag, kHardwareFlow) || differs(&termios::c_iflag, kSoftwareFlow))
        refused += QStringLiteral("流控 ") + FlowCaption(asked);
    return refused;
}

ModemLines ModemLinesFor(const LineSettings& s)
{
    ModemLines lines;
    // DTR handshake has no equivalent: DTR stays as the open raised it.
    if (s.DtrControl == TDtrControl::DtrEnable)
        lines.raise |= TIOCM_DTR;
    else if (s.DtrControl == TDtrControl::DtrDisable)
        lines.lower |= TIOCM_DTR;
    // Under RTS handshake the driver moves RTS itself (CRTSCTS). Raising RTS only
    // while transmitting has no termios equivalent: RTS stays as it is.
    if (s.RtsControl == TRtsControl::RtsEnable)
        lines.raise |= TIOCM_RTS;
    else if (s.RtsControl == TRtsControl::RtsDisable)
        lines.lower |= TIOCM_RTS;
    return lines;
}

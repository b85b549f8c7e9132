/*
 * Checks the mapping between LineSettings and the terminal flags on plain values, without opening
 * a device. Cooked() supplies a termios full of unwanted flags, a test changes a default
 * LineSettings, ToTermios writes it over that termios, and the result is compared through masks or
 * field by field. In the other direction, RefusedLineSettings gets a termios and a rate altered to
 * look like a device that ignored part of the request, and must return the display names of what
 * differs. StandardSpeed and ModemLinesFor work without a termios and are checked alone.
 */
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <functional>

#include "serial/termios_settings.h"

namespace {

// A terminal in its everyday cooked state, with every flag the mapping must clear set.
termios Cooked()
{
    termios t{};
    t.c_iflag = ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP | IGNBRK | BRKINT;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS7 | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | HUPCL;
    t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    // Both values differ from the 1 and 0 that raw mode needs, so a mapping that forgot to write
    // them would be noticed.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 5;
    // No test asks for 2400, so finding B2400 after ToTermios proves that the speed was left
    // alone.
    cfsetispeed(&t, B2400);
    cfsetospeed(&t, B2400);
    return t;
}

// CSIZE is a field of several bits, so the data size is compared as a whole. CREAD and CLOCAL lie
// outside this mask and are checked in the raw mode test.
constexpr tcflag_t kFrame = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
constexpr tcflag_t kInput = INPCK | IGNPAR | PARMRK | IXON | IXOFF | IXANY;

// The expected values are everything left inside the two masks, not just the bit the case is
// about, so a stray flag kept from Cooked() fails the row too.
struct FlagCase {
    const char* name;
    std::function<void(LineSettings&)> change;
    tcflag_t frame; // expected c_cflag & kFrame
    tcflag_t input; // expected c_iflag & kInput
};

} // namespace

TEST(SerialTermiosSettings, FieldsReachTheirFlags)
{
    // The rows start from the defaults: 8 data bits, no parity, one stop bit, XON/XOFF both ways.
    // That is why IXON | IXOFF recurs; Outx_XonXoffFlow governs IXON and Inx_XonXoffFlow governs
    // IXOFF.
    const FlagCase cases[] = {
        {"defaults", [](LineSettings&) {}, CS8, IXON | IXOFF},
        {"5 data bits", [](LineSettings& s) { s.ByteSize = TByteSize::_5; }, CS5, IXON | IXOFF},
        {"6 data bits", [](LineSettings& s) { s.ByteSize = TByteSize::_6; }, CS6, IXON | IXOFF},
        {"7 data bits", [](LineSettings& s) { s.ByteSize = TByteSize::_7; }, CS7, IXON | IXOFF},
        {"1.5 stop bits are 2", [](LineSettings& s) { s.StopBits = TStopBits::_1_5; }, CS8 | CSTOPB, IXON | IXOFF},
        {"2 stop bits", [](LineSettings& s) { s.StopBits = TStopBits::_2; }, CS8 | CSTOPB, IXON | IXOFF},
        {"odd", [](LineSettings& s) { s.Parity = TParity::Odd; }, CS8 | PARENB | PARODD, IXON | IXOFF},
        {"even", [](LineSettings& s) { s.Parity = TParity::Even; }, CS8 | PARENB, IXON | IXOFF},
        {"mark", [](LineSettings& s) { s.Parity = TParity::Mark; }, CS8 | PARENB | CMSPAR | PARODD, IXON | IXOFF},
        {"space", [](LineSettings& s) { s.Parity = TParity::Space; }, CS8 | PARENB | CMSPAR, IXON | IXOFF},
        {"parity check keeps faulty bytes", [](LineSettings& s) { s.ParityCheck = true; }, CS8, IXON | IXOFF},
        {"parity check with replacement",
         [](LineSettings& s) {
             // INPCK is expected only when both fields are set. With IGNPAR and PARMRK clear, the
             // terminal then delivers a faulty byte as a zero byte; the check alone must leave
             // INPCK off so that the byte arrives as received.
             s.ParityCheck = true;
             s.ReplaceWhenParityError = true;
         },
         CS8, INPCK | IXON | IXOFF},
        {"replacement without check", [](LineSettings& s) { s.ReplaceWhenParityError = true; }, CS8, IXON | IXOFF},
        {"CTS output flow", [](LineSettings& s) { s.Outx_CtsFlow = true; }, CS8 | CRTSCTS, IXON | IXOFF},
        {"RTS handshake", [](LineSettings& s) { s.RtsControl = TRtsControl::RtsHandshake; }, CS8 | CRTSCTS,
         IXON | IXOFF},
        {"no XON/XOFF output", [](LineSettings& s) { s.Outx_XonXoffFlow = false; }, CS8, IXOFF},
        {"no XON/XOFF input", [](LineSettings& s) { s.Inx_XonXoffFlow = false; }, CS8, IXON},
        {"fields without equivalent change nothing",
         [](LineSettings& s) {
             // None of these may move a bit inside kFrame or kInput; the DTR handshake in
             // particular must not switch on CRTSCTS, which stands for RTS/CTS.
             s.Outx_DsrFlow = true;
             s.DsrSensitivity = true;
             s.TxContinueOnXoff = false;
             s.IgnoreNullChar = true;
             s.XonLimit = 1;
             s.XoffLimit = 2;
             s.DtrControl = TDtrControl::DtrHandshake;
         },
         CS8, IXON | IXOFF},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        LineSettings settings;
        c.change(settings);
        termios t = Cooked();
        ToTermios(settings, t);
        EXPECT_EQ(t.c_cflag & kFrame, c.frame);
        EXPECT_EQ(t.c_iflag & kInput, c.input);
    }
}

TEST(SerialTermiosSettings, RawBinaryModeWithCharactersAndSpeed)
{
    LineSettings settings;
    // Cooked() leaves VSTART and VSTOP at zero, so these letters can only come from the settings.
    settings.XonChar = 'A';
    settings.XoffChar = 'B';
    settings.BaudRate = 115200;
    termios t = Cooked();
    ToTermios(settings, t);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | ISTRIP | IGNBRK | BRKINT), 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), CREAD | CLOCAL);
    // VMIN 1 with VTIME 0 makes a blocking read return as soon as one byte is there, with no timer
    // in the terminal itself.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(t.c_cc[VSTART], 'A');
    EXPECT_EQ(t.c_cc[VSTOP], 'B');
    EXPECT_EQ(cfgetospeed(&t), B115200);
    EXPECT_EQ(cfgetispeed(&t), B115200);
}

TEST(SerialTermiosSettings, RatesWithoutConstantLeaveTheSpeedToTheArbitraryRate)
{
    // B0 is the answer for a rate that has no constant, as for 43000, and also for rate 0.
    const struct {
        std::uint32_t rate;
        speed_t speed;
    } cases[] = {{300, B300}, {9600, B9600}, {57600, B57600}, {115200, B115200}, {4000000, B4000000},
                 {43000, B0}, {56000, B0}, {0, B0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(StandardSpeed(c.rate), c.speed);
    }
    LineSettings settings;
    settings.BaudRate = 43000;
    termios t = Cooked();
    ToTermios(settings, t);
    // B0 written to a terminal means hang up, so ToTermios must not store it for 43000; the speed
    // that was in the termios before stays.
    EXPECT_EQ(cfgetospeed(&t), B2400);
}

TEST(SerialTermiosSettings, DtrAndRtsLines)
{
    // raise and lower are masks of modem lines to switch on and off. A line in neither mask is
    // left as it is, as both are for the handshake modes and RTS is for RtsTransmissionAvailable.
    const struct {
        TDtrControl dtr;
        TRtsControl rts;
        int raise;
        int lower;
    } cases[] = {
        {TDtrControl::DtrEnable, TRtsControl::RtsEnable, TIOCM_DTR | TIOCM_RTS, 0},
        {TDtrControl::DtrDisable, TRtsControl::RtsDisable, 0, TIOCM_DTR | TIOCM_RTS},
        {TDtrControl::DtrEnable, TRtsControl::RtsDisable, TIOCM_DTR, TIOCM_RTS},
        {TDtrControl::DtrHandshake, TRtsControl::RtsHandshake, 0, 0},
        {TDtrControl::DtrDisable, TRtsControl::RtsTransmissionAvailable, 0, TIOCM_DTR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.dtr) << " " << int(c.rts));
        LineSettings settings;
        settings.DtrControl = c.dtr;
        settings.RtsControl = c.rts;
        const ModemLines lines = ModemLinesFor(settings);
        EXPECT_EQ(lines.raise, c.raise);
        EXPECT_EQ(lines.lower, c.lower);
    }
}

// The device read back after the settings were applied: `took` changes what it
// holds from what was asked.
TEST(SerialTermiosSettings, SettingsTheDeviceDidNotTakeAreNamed)
{
    // A rate counts as taken when it is close enough: 42500 for 43000 is off by 500, about 1.2 %,
    // and passes. A rate of 0, meaning none could be read, counts as refused.
    const struct {
        const char* name;
        std::function<void(LineSettings&)> ask;
        std::function<void(termios&, std::uint32_t&)> took;
        QStringList refused;
    } cases[] = {
        {"everything took", [](LineSettings&) {}, [](termios&, std::uint32_t&) {}, {}},
        {"another rate",
         [](LineSettings&) {},
         [](termios&, std::uint32_t& rate) { rate = 115200; },
         {QStringLiteral("波特率 9600")}},
        {"a rate within 2 %",
         [](LineSettings& s) { s.BaudRate = 43000; },
         [](termios&, std::uint32_t& rate) { rate = 42500; },
         {}},
        {"no rate to read",
         [](LineSettings&) {},
         [](termios&, std::uint32_t& rate) { rate = 0; },
         {QStringLiteral("波特率 9600")}},
        {"5 data bits and mark parity",
         [](LineSettings& s) {
             // The simulated device drops CMSPAR but keeps PARENB and PARODD, which turns mark
             // into odd parity. Parity is still on, yet it must be reported, along with the 8 data
             // bits.
             s.ByteSize = TByteSize::_5;
             s.Parity = TParity::Mark;
         },
         [](termios& t, std::uint32_t&) { t.c_cflag = (t.c_cflag & ~(CSIZE | CMSPAR)) | CS8; },
         {QStringLiteral("数据位 5"), QStringLiteral("校验 Mark")}},
        {"parity off that stayed on",
         [](LineSettings&) {},
         [](termios& t, std::uint32_t&) { t.c_cflag |= PARENB; },
         {QStringLiteral("校验 无校验")}},
        {"1.5 stop bits",
         [](LineSettings& s) { s.StopBits = TStopBits::_1_5; },
         [](termios& t, std::uint32_t&) { t.c_cflag &= ~CSTOPB; },
         {QStringLiteral("停止位 1.5")}},
        {"RTS/CTS",
         [](LineSettings& s) { s.RtsControl = TRtsControl::RtsHandshake; },
         [](termios& t, std::uint32_t&) { t.c_cflag &= ~CRTSCTS; },
         {QStringLiteral("流控 RTS/CTS+XON/XOFF")}},
        {"XON/XOFF input only",
         [](LineSettings& s) { s.Outx_XonXoffFlow = false; },
         [](termios& t, std::uint32_t&) { t.c_iflag &= ~IXOFF; },
         {QStringLiteral("流控 XON/XOFF")}},
        {"no flow control",
         [](LineSettings& s) {
             // Both directions are on by default and must be switched off here, or the request
             // would not be for no flow control. The name reported is that of the whole request,
             // even if only one flag differs.
             s.Outx_XonXoffFlow = false;
             s.Inx_XonXoffFlow = false;
         },
         [](termios& t, std::uint32_t&) { t.c_cflag |= CRTSCTS; },
         {QStringLiteral("流控 无流控")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineSettings settings;
        c.ask(settings);
        termios got = Cooked();
        // Starting from a correctly mapped termios leaves the change made by took as the only
        // difference. The rate travels separately because one like 43000 has no speed constant in
        // the termios.
        ToTermios(settings, got);
        std::uint32_t rate = settings.BaudRate;
        c.took(got, rate);
        EXPECT_EQ(RefusedLineSettings(settings, got, rate), c.refused);
    }
}

// The targets of send, listen and bridge, one syntax for all three.
#include <gtest/gtest.h>

#include "cli/target.h"

namespace {

// A row that leaves out toHost and toPort expects an empty host and port 0, so targets without a
// to= option also check that the parser fills in no destination of its own.
struct Case {
    const char* text;
    Target::Kind kind;
    const char* host;
    int port;
    const char* toHost = "";
    int toPort = 0;
};

} // namespace

TEST(CliTarget, EachKindReadsItsAddressPortAndOptions)
{
    // The brackets around an IPv6 address belong to the syntax and not to the host: tcp:[::1]:7799
    // gives host ::1 and port 7799. A server or UDP target may give the port alone, which leaves
    // the host empty. Port 0 is accepted for those two kinds, while the next-to-last group of
    // forms, a TCP client's, needs a real port.
    const Case cases[] = {
        {"tcp:127.0.0.1:7799", Target::Kind::TcpClient, "127.0.0.1", 7799},
        {"tcp:display-3.local:7799", Target::Kind::TcpClient, "display-3.local", 7799},
        {"tcp:[::1]:7799", Target::Kind::TcpClient, "::1", 7799},
        {"tcp-server:7799", Target::Kind::TcpServer, "", 7799},
        {"tcp-server:0", Target::Kind::TcpServer, "", 0},
        {"tcp-server:127.0.0.1:7799", Target::Kind::TcpServer, "127.0.0.1", 7799},
        {"tcp-server:[::1]:0", Target::Kind::TcpServer, "::1", 0},
        {"udp:5000", Target::Kind::Udp, "", 5000},
        {"udp:127.0.0.1:0,to=127.0.0.1:6000", Target::Kind::Udp, "127.0.0.1", 0, "127.0.0.1", 6000},
        {"udp:[::1]:5000,to=[::1]:6000", Target::Kind::Udp, "::1", 5000, "::1", 6000},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<Target> target = ParseTarget(QString::fromLatin1(c.text), &error);
        // Stops the test here on a failed parse, since the checks below read through the optional,
        // and prints the parser's own message.
        ASSERT_TRUE(target) << c.text << ": " << error.toStdString();
        EXPECT_EQ(target->kind, c.kind) << c.text;
        EXPECT_EQ(target->host, QLatin1String(c.host)) << c.text;
        EXPECT_EQ(target->port, c.port) << c.text;
        EXPECT_EQ(target->toHost, QLatin1String(c.toHost)) << c.text;
        EXPECT_EQ(target->toPort, c.toPort) << c.text;
    }
}

TEST(CliTarget, ASerialTargetTakesItsRateLineAndFlowInAnyOrder)
{
    // The first row fixes the defaults: 9600, eight data bits, no parity, one stop bit, no flow
    // control. The options after the device are told apart by their form and not by their place,
    // so 7E2,19200 gives 7, even, 2 and then the rate. The parity letter may be lower case, as in
    // 8o1.5.
    const struct {
        const char* text;
        const char* device;
        unsigned rate;
        int dataBits;
        const char* parity;
        const char* stopBits;
        const char* flow;
    } cases[] = {
        {"serial:/dev/ttyUSB0", "/dev/ttyUSB0", 9600, 8, "none", "1", "none"},
        {"serial:COM3,115200", "COM3", 115200, 8, "none", "1", "none"},
        {"serial:/dev/ttyS0,7E2,19200", "/dev/ttyS0", 19200, 7, "even", "2", "none"},
        {"serial:/dev/serial/by-id/usb-FTDI_FT232R-if00-port0,8o1.5,flow=rtscts",
         "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", 9600, 8, "odd", "1.5", "rtscts"},
        {"serial:COM1,250000,8N1,flow=xonxoff", "COM1", 250000, 8, "none", "1", "xonxoff"},
    };
    for (const auto& c : cases) {
        QString error;
        const std::optional<Target> target = ParseTarget(QString::fromLatin1(c.text), &error);
        ASSERT_TRUE(target) << c.text << ": " << error.toStdString();
        EXPECT_EQ(target->kind, Target::Kind::Serial);
        EXPECT_EQ(target->device, QLatin1String(c.device)) << c.text;
        EXPECT_EQ(target->rate, c.rate) << c.text;
        EXPECT_EQ(target->dataBits, c.dataBits) << c.text;
        EXPECT_EQ(target->parity, QLatin1String(c.parity)) << c.text;
        EXPECT_EQ(target->stopBits, QLatin1String(c.stopBits)) << c.text;
        EXPECT_EQ(target->flow, QLatin1String(c.flow)) << c.text;
    }
}

TEST(CliTarget, ATargetThatDoesNotParseSaysWhatIsWrongAndTheFormsExpected)
{
    // Each row holds only the part of the message that matters, since the whole text also lists
    // the forms. An IPv6 address without brackets is refused because its colons cannot be told
    // from the one before the port, and brackets around an IPv4 address are refused too. Ports
    // stop at 65535, a to= port may not be 0, and a server takes an IP address, not a name. A
    // second rate is an error, not an override.
    const struct {
        const char* text;
        const char* what;
    } cases[] = {
        {"localhost:7799", "'localhost' is not a kind of target"},
        {"7799", "names no kind of target"},
        {"tcp:7799", "'7799' is not an address and port"},
        {"tcp:127.0.0.1:0", "a TCP client needs a port"},
        {"tcp:127.0.0.1:65536", "is not an address and port"},
        {"tcp:::1:7799", "is not an address and port"},
        {"tcp:[127.0.0.1]:7799", "is not an address and port"},
        {"tcp-server:[::1:7799", "is not an address and port"},
        {"tcp-server:display.local:7799", "'display.local' is not a local IP address"},
        {"tcp:127.0.0.1:7799,to=x:1", "is not an option of tcp"},
        {"udp:5000,to=127.0.0.1", "'127.0.0.1' is not an address and port"},
        {"udp:5000,to=127.0.0.1:0", "is not an address and port"},
        {"serial:", "needs a device"},
        {"serial:COM1,9N1", "'9N1' is not a rate"},
        {"serial:COM1,flow=dtr", "'flow=dtr' is not a rate"},
        {"serial:COM1,9600,9600", "'9600' is not a rate"},
    };
    for (const auto& c : cases) {
        // A new string for each row, so a message left by the row before cannot satisfy the checks
        // below.
        QString error;
        EXPECT_FALSE(ParseTarget(QString::fromLatin1(c.text), &error)) << c.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.what))) << c.text << ": " << error.toStdString();
        // Whatever was wrong, the message must also carry the list of forms, of which this is one.
        EXPECT_TRUE(error.contains(QStringLiteral("expected tcp:HOST:PORT"))) << error.toStdString();
    }
}

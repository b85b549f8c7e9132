/*
 * Tables of argument lists are run through ParseCommandLine(), which yields either a CommandLine
 * holding the parsed settings or a CommandLineExit holding a status and a text. Each test asserts
 * which alternative came back before reading it, because std::get throws on the wrong one.
 * Accepted rows are compared field by field. Refused rows must give status 2 and a text that names
 * the problem and mentions --help, whereas asking for --help gives status 0.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/command_line.h"

namespace {

// Puts a program name in front, where argv[0] would be, so the rows list only what is typed after
// it.
std::variant<CommandLine, CommandLineExit> Parse(const QStringList& arguments)
{
    return ParseCommandLine(QStringList{"tcpcom"} + arguments);
}

TEST(AppCommandLine, TakesEachOptionWithItsValue)
{
    // An empty optional means the option was not given, which is different from a given zero:
    // "--total 0" must yield 0, while a row without --total must yield no value. The rows cover
    // both spellings, "--port 1" and "--port=65535", and the two ends of each range: 1 to 65535
    // for the port, 0 to the largest int for the total.
    const struct {
        QStringList arguments;
        std::optional<QString> settingsFile;
        std::optional<quint16> port;
        bool start;
        bool headless;
        std::optional<int> total;
    } cases[] = {
        {{}, {}, {}, false, false, {}},
        {{"--settings", "/etc/tcpcom/RegInfo.INI"}, "/etc/tcpcom/RegInfo.INI", {}, false, false, {}},
        {{"--settings=car park.ini"}, "car park.ini", {}, false, false, {}},
        {{"--port", "1"}, {}, 1, false, false, {}},
        {{"--port=65535"}, {}, 65535, false, false, {}},
        {{"--total", "0"}, {}, {}, false, false, 0},
        {{"--total", "2147483647"}, {}, {}, false, false, std::numeric_limits<int>::max()},
        {{"--start", "--port", "17799"}, {}, 17799, true, false, {}},
        {{"--headless", "--settings", "s.ini", "--port", "8000", "--total", "1000"}, "s.ini", 8000, false, true, 1000},
    };
    for (const auto& c : cases) {
        // The joined arguments identify the row in a failure message, since the loop gives no
        // other clue. The row without arguments has an empty name.
        const std::string name = c.arguments.join(u' ').toStdString();
        const auto parsed = Parse(c.arguments);
        // A failed ASSERT leaves the whole test, so later rows do not run; the EXPECTs below let
        // the remaining fields and rows be checked.
        ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << name;
        const CommandLine& line = std::get<CommandLine>(parsed);
        EXPECT_EQ(line.settingsFile, c.settingsFile) << name;
        EXPECT_EQ(line.port, c.port) << name;
        EXPECT_EQ(line.start, c.start) << name;
        EXPECT_EQ(line.headless, c.headless) << name;
        EXPECT_EQ(line.total, c.total) << name;
    }
}

TEST(AppCommandLine, TakesTheLongRunOptions)
{
    // The accepted ends of the ranges are here, and their neighbours are in the refusal table: a
    // receive limit of 1024 passes and 1025 does not, a log size of 1 or 1048576 passes and 0 or
    // 1048577 does not. The last row gives the size before the log file, so the order of the two
    // options must not matter.
    const struct {
        QStringList arguments;
        std::optional<int> receiveLimit;
        std::optional<QString> trafficLog;
        std::optional<int> trafficLogSize;
    } cases[] = {
        {{}, {}, {}, {}},
        {{"--receive-limit", "0"}, 0, {}, {}},
        {{"--receive-limit=1024"}, 1024, {}, {}},
        {{"--log-traffic", "/var/log/tcpcom traffic.log"}, {}, "/var/log/tcpcom traffic.log", {}},
        {{"--receive-limit", "8", "--log-traffic=t.log", "--start"}, 8, "t.log", {}},
        {{"--log-traffic", "t.log", "--log-traffic-size", "1"}, {}, "t.log", 1},
        {{"--log-traffic-size=1048576", "--log-traffic", "t.log"}, {}, "t.log", 1048576},
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.join(u' ').toStdString();
        const auto parsed = Parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << name;
        EXPECT_EQ(std::get<CommandLine>(parsed).receiveLimit, c.receiveLimit) << name;
        EXPECT_EQ(std::get<CommandLine>(parsed).trafficLog, c.trafficLog) << name;
        EXPECT_EQ(std::get<CommandLine>(parsed).trafficLogSize, c.trafficLogSize) << name;
    }
}

TEST(AppCommandLine, TakesTheWorkbench)
{
    // The last row puts the flag between others, which shows that it takes no value: "--port"
    // after it is still read as an option.
    const struct {
        QStringList arguments;
        bool workbench;
    } cases[] = {
        {{}, false},
        {{"--workbench"}, true},
        {{"--start", "--workbench", "--port", "8000"}, true},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(std::get<CommandLine>(parsed).workbench, c.workbench) << c.arguments.join(u' ').toStdString();
    }
}

TEST(AppCommandLine, TakesTheMetricsAddressWithTheBroadcastWithoutAWindow)
{
    // The expected address is written without the brackets. An IPv6 address needs them on the
    // command line because it contains colons itself, and they set it apart from the port:
    // "[::1]:65535" splits into "::1" and 65535.
    const struct {
        QStringList arguments;
        const char* address;
        quint16 port;
    } cases[] = {
        {{"--headless", "--metrics", "127.0.0.1:9100"}, "127.0.0.1", 9100},
        {{"--metrics=0.0.0.0:1", "--headless"}, "0.0.0.0", 1},
        {{"--headless", "--metrics", "[::1]:65535"}, "::1", 65535},
        {{"--headless", "--metrics", "[::]:9100"}, "::", 9100},
        {{"--headless", "--metrics", "[fe80::1%v0]:9100"}, "fe80::1%v0", 9100}, // a link-local address names its link
        {{"--headless", "--metrics", "[::ffff:127.0.0.1]:9100"}, "::ffff:127.0.0.1", 9100},
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.join(u' ').toStdString();
        const auto parsed = Parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << name;
        const std::optional<MetricsAddress>& metrics = std::get<CommandLine>(parsed).metrics;
        // The optional must hold a value before the arrows below dereference it.
        ASSERT_TRUE(metrics) << name;
        EXPECT_EQ(metrics->address, QHostAddress(QLatin1String(c.address))) << name;
        EXPECT_EQ(metrics->port, c.port) << name;
    }
    const auto plain = Parse({"--headless"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(plain));
    EXPECT_FALSE(std::get<CommandLine>(plain).metrics); // off unless asked for
}

TEST(AppCommandLine, RefusesBadValuesAndUnknownOptionsWithStatusTwoNamingWhat)
{
    // Most rows sit just outside a range or use a form that a lenient number parser might let
    // through, such as "0x50", "1e3" or "32M". An option with its value missing is named itself,
    // '--port', while "--port=" has an empty value and is quoted as ''. An unknown option is
    // quoted without its dashes. "::1:9100" is refused because, without brackets, the last group
    // could belong to the address as well as be a port. The last row has a valid address and fails
    // only because --headless is absent.
    const struct {
        QStringList arguments;
        const char* named; // what the message quotes
    } cases[] = {
        {{"--port", "0"}, "'0'"},
        {{"--port", "65536"}, "'65536'"},
        {{"--port", "70000"}, "'70000'"},
        {{"--port", "-1"}, "'-1'"},
        {{"--port", "abc"}, "'abc'"},
        {{"--port", "12.5"}, "'12.5'"},
        {{"--port", "0x50"}, "'0x50'"},
        {{"--port="}, "''"},
        {{"--port"}, "'--port'"},
        {{"--total", "-1"}, "'-1'"},
        {{"--total", "2147483648"}, "'2147483648'"},
        {{"--total", "x"}, "'x'"},
        {{"--total", "1e3"}, "'1e3'"},
        {{"--receive-limit", "-1"}, "'-1'"},
        {{"--receive-limit", "1025"}, "'1025'"},
        {{"--receive-limit", "32M"}, "'32M'"},
        {{"--log-traffic"}, "'--log-traffic'"},
        {{"--log-traffic-size", "0"}, "traffic log size '0'"},
        {{"--log-traffic-size", "1048577"}, "traffic log size '1048577'"},
        {{"--log-traffic-size", "-1"}, "traffic log size '-1'"},
        {{"--log-traffic-size", "1.5"}, "traffic log size '1.5'"},
        {{"--log-traffic-size", "100M"}, "traffic log size '100M'"},
        {{"--log-traffic-size="}, "traffic log size ''"},
        {{"--bogus"}, "'bogus'"},
        {{"--headless", "extra"}, "'extra'"},
        {{"--headless", "--metrics", "9100"}, "metrics address '9100'"},
        {{"--headless", "--metrics", "localhost:9100"}, "metrics address 'localhost:9100'"},
        {{"--headless", "--metrics", "127.0.0.1"}, "metrics address '127.0.0.1'"},
        {{"--headless", "--metrics", "127.0.0.1:"}, "metrics address '127.0.0.1:'"},
        {{"--headless", "--metrics", "127.0.0.1:0"}, "metrics address '127.0.0.1:0'"},
        {{"--headless", "--metrics", "127.0.0.1:65536"}, "metrics address '127.0.0.1:65536'"},
        {{"--headless", "--metrics", "127.0.0.256:9100"}, "metrics address '127.0.0.256:9100'"},
        {{"--headless", "--metrics", ":9100"}, "metrics address ':9100'"},
        {{"--headless", "--metrics", "::1:9100"}, "metrics address '::1:9100'"},
        {{"--headless", "--metrics", "[::1]"}, "metrics address '[::1]'"},
        // Dotted quads only: the system's short forms would pass for addresses.
        {{"--headless", "--metrics", "0:9100"}, "metrics address '0:9100'"},
        {{"--headless", "--metrics", "127.1:9100"}, "metrics address '127.1:9100'"},
        {{"--headless", "--metrics", "2130706433:9100"}, "metrics address '2130706433:9100'"},
        {{"--headless", "--metrics", "0x7f.0.0.1:9100"}, "metrics address '0x7f.0.0.1:9100'"},
        {{"--headless", "--metrics", "127.0.0.1.:9100"}, "metrics address '127.0.0.1.:9100'"},
        {{"--headless", "--metrics", " 127.0.0.1:9100"}, "metrics address ' 127.0.0.1:9100'"},
        {{"--headless", "--metrics", "[127.0.0.1]:9100"}, "metrics address '[127.0.0.1]:9100'"},
        {{"--headless", "--metrics", "[localhost]:9100"}, "metrics address '[localhost]:9100'"},
        {{"--headless", "--metrics", "[::1:9100"}, "metrics address '[::1:9100'"},
        {{"--headless", "--metrics="}, "metrics address ''"},
        {{"--metrics", "127.0.0.1:9100"}, "--headless too"},
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.join(u' ').toStdString();
        const auto parsed = Parse(c.arguments);
        // A row that was wrongly accepted stops here, before std::get would throw.
        ASSERT_TRUE(std::holds_alternative<CommandLineExit>(parsed)) << name;
        const CommandLineExit& exit = std::get<CommandLineExit>(parsed);
        EXPECT_EQ(exit.status, 2) << name;
        // Only a fragment is matched, so the rest of the wording may change. Rows for the log size
        // and the metrics address include the words before the quote too, which ties the message
        // to the right option and not just to the value.
        EXPECT_TRUE(exit.text.contains(QLatin1String(c.named))) << name << ": " << exit.text.toStdString();
        EXPECT_TRUE(exit.text.contains(QLatin1String("--help"))) << name << ": " << exit.text.toStdString();
    }
}

TEST(AppCommandLine, HelpListsEveryOption)
{
    const auto parsed = Parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<CommandLineExit>(parsed));
    const CommandLineExit& help = std::get<CommandLineExit>(parsed);
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--settings <file>", "--port <n>", "--start", "--headless", "--total <n>",
                               "--receive-limit <n>", "--log-traffic <file>", "--log-traffic-size <n>", "--greet", "--workbench",
                               "--metrics <address:port>", "--help", "--version"})
        EXPECT_TRUE(help.text.contains(QLatin1String(option))) << option << " missing in:\n" << help.text.toStdString();
}

} // namespace

/*
 * Turns the argument list into either a filled CommandLine or a CommandLineExit with a text and a
 * status, and does not print or exit itself. QCommandLineParser splits the arguments; the checks
 * then run in a fixed order: syntax, stray arguments, help, version, then the options' values. The
 * first failure returns at once, so a caller never sees a half-filled CommandLine. Numbers go
 * through NumberIn, and the metrics address is split by MetricsAddressIn and its host judged by
 * MetricsHostIn.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include "network/ipv4_text.h"

namespace {

// A box's positions are counted in an int.
constexpr int kLargestReceiveLimit = 1024;
// 1 TiB: a limit past any disk the log is likely to be kept on.
constexpr int kLargestTrafficLogSize = 1024 * 1024;

// A whole decimal number within [low, high], or nothing.
std::optional<int> NumberIn(const QString& text, int low, int high)
{
    // Base 10 refuses "0x50" and reads "010" as ten. A number too large for an int also clears ok,
    // so it is refused rather than wrapped.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// The address of "ADDRESS:PORT": a dotted IPv4 address, or an IPv6 address
// in brackets ("[::1]", "[fe80::1%eth0]"); nothing for any other text, such
// as the short forms "0" or "127.1" that the system would read as addresses.
std::optional<QHostAddress> MetricsHostIn(const QString& host)
{
    if (const std::optional<uint32_t> ipv4 = ParseDottedIPv4(host))
        return QHostAddress(*ipv4);
    if (!host.startsWith(u'[') || !host.endsWith(u']') || !host.contains(u':'))
        return std::nullopt; // an IPv6 address without brackets: where its port starts is a guess
    // Drops the brackets: "[::1]" is 5 characters, so mid(1, 3) leaves "::1".
    QHostAddress ipv6(host.mid(1, host.size() - 2));
    // Text that QHostAddress cannot read leaves the protocol unknown, so this one test refuses
    // both bad text and other kinds of address.
    if (ipv6.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    return ipv6;
}

// "ADDRESS:PORT", or nothing.
std::optional<MetricsAddress> MetricsAddressIn(const QString& text)
{
    // The last colon is the one before the port, since an IPv6 address has its own: "[::1]:9100"
    // splits at index 5 into "[::1]" and "9100".
    const qsizetype colon = text.lastIndexOf(u':');
    const std::optional<QHostAddress> address = MetricsHostIn(text.left(colon));
    const std::optional<int> port = NumberIn(text.mid(colon + 1), 1, 65535);
    // Without a colon the index is -1 and both halves are the whole text; with ":9100" it is 0 and
    // the address is empty. Both end here as nothing.
    if (colon <= 0 || !address || !port)
        return std::nullopt;
    return MetricsAddress{*address, quint16(*port)};
}

} // namespace

std::variant<CommandLine, CommandLineExit> ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("TCP-COM: a debugging window for network and serial devices, and the car park's space-count "
                       "broadcast to its guidance displays."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption settings(
        QStringLiteral("settings"),
        QStringLiteral("Read the database connection string from the first line of <file> instead of RegInfo.INI "
                       "(looked for in the current directory, then in ~/.config/tcpcom and /etc/tcpcom)."),
        QStringLiteral("file"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The TCP server's port, 1 to 65535 (default 7799)."),
                                  QStringLiteral("n"));
    const QCommandLineOption start(QStringLiteral("start"),
                                   QStringLiteral("Open in TCP Server mode and start the server at once (what --headless "
                                                  "always does)."));
    const QCommandLineOption headless(
        QStringLiteral("headless"),
        QStringLiteral("No window: listen on every address on the port and send the space count every 11 s."));
    const QCommandLineOption total(QStringLiteral("total"),
                                   QStringLiteral("Total number of spaces (default 1500)."), QStringLiteral("n"));
    const QCommandLineOption receiveLimit(
        QStringLiteral("receive-limit"),
        QStringLiteral("Keep at most <n> Mi characters in each receive box, 0 to 1024; past it the oldest lines go "
                       "(default 32, 0: no limit)."),
        QStringLiteral("n"));
    const QCommandLineOption trafficLog(
        QStringLiteral("log-traffic"),
        QStringLiteral("Append a line for every batch of bytes sent or received, on every channel, to <file>, a "
                       "regular file; without a window SIGHUP reopens it."),
        QStringLiteral("file"));
    const QCommandLineOption trafficLogSize(
        QStringLiteral("log-traffic-size"),
        QStringLiteral("When the traffic log reaches <n> MiB, keep it as <file>.1 (replacing an older one) and start "
                       "a new <file>, so at most 2 x <n> MiB is kept; 1 to %1 (default 100).")
            .arg(kLargestTrafficLogSize),
        QStringLiteral("n"));
    const QCommandLineOption workbench(
        QStringLiteral("workbench"),
        QStringLiteral("Open the window as the workbench (every control in view, resizable) for this run, whatever "
                       "window/layout in tcpcom.conf says."));
    const QCommandLineOption greet(
        QStringLiteral("greet"),
        QStringLiteral("A display that connects gets the free count at once, when a count succeeded within the last "
                       "cycle, instead of at the next cycle (also broadcast/greet in tcpcom.conf)."));
    const QCommandLineOption metrics(
        QStringLiteral("metrics"),
        QStringLiteral("With --headless: serve the broadcast's figures in the Prometheus text format at "
                       "http://<address:port>/metrics, an IP address and a port such as 127.0.0.1:9100 or "
                       "[::1]:9100 (default: not served)."),
        QStringLiteral("address:port"));
    // An option missing from this list would be refused by parse as unknown, even though it is
    // declared above.
    parser.addOptions({settings, port, start, headless, total, receiveLimit, trafficLog, trafficLogSize, greet,
                       workbench, metrics});

    const auto usage = [](const QString& text) {
        return CommandLineExit{text + QStringLiteral("\nTry '--help' for the options."), 2};
    };
    // parse only reports what it finds, whereas process would print the message and end the
    // program itself.
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    // Help comes before the values are checked, so "--help --port 0" shows the help; an unknown
    // option or a stray argument still wins over it.
    if (parser.isSet(help))
        // The parser knows the program's name only from an application object,
        // which does not exist yet: help must work without a display.
        return CommandLineExit{parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                         QFileInfo(arguments.value(0)).fileName()),
                               0};
    // These calls are static and work before an application object exists, but the name and
    // version must have been set by then.
    if (parser.isSet(version))
        return CommandLineExit{QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                             QCoreApplication::applicationVersion()),
                               0};

    // Options that were not given leave their optional empty, so the defaults named in the help
    // text are not filled in here.
    CommandLine line;
    if (parser.isSet(settings))
        line.settingsFile = parser.value(settings);
    if (parser.isSet(port)) {
        // A server asked to listen on port 0 would get one the system picks, so the range starts
        // at 1. 65535 is the largest value quint16 holds, which makes the cast below lossless.
        const std::optional<int> number = NumberIn(parser.value(port), 1, 65535);
        if (!number)
            return usage(QStringLiteral("Invalid port '%1': give a number from 1 to 65535.").arg(parser.value(port)));
        line.port = quint16(*number);
    }
    if (parser.isSet(total)) {
        line.total = NumberIn(parser.value(total), 0, std::numeric_limits<int>::max());
        // This tests whether a number was read, not whether it is zero: "--total=0" is kept, while
        // "--total=-1" is refused.
        if (!line.total)
            return usage(
                QStringLiteral("Invalid total '%1': give a whole number of spaces, 0 or more.").arg(parser.value(total)));
    }
    if (parser.isSet(receiveLimit)) {
        // 1024 Mi is 2^30 characters, which an int can count; 2048 Mi would be 2^31, one more than
        // its largest value.
        line.receiveLimit = NumberIn(parser.value(receiveLimit), 0, kLargestReceiveLimit);
        if (!line.receiveLimit)
            return usage(QStringLiteral("Invalid receive limit '%1': give a number of Mi characters from 0 to %2.")
                             .arg(parser.value(receiveLimit))
                             .arg(kLargestReceiveLimit));
    }
    if (parser.isSet(trafficLog))
        line.trafficLog = parser.value(trafficLog);
    if (parser.isSet(trafficLogSize)) {
        // The upper bound of 1048576 MiB is 2^40 bytes, so code that turns this into bytes needs
        // 64-bit arithmetic.
        line.trafficLogSize = NumberIn(parser.value(trafficLogSize), 1, kLargestTrafficLogSize);
        if (!line.trafficLogSize)
            return usage(QStringLiteral("Invalid traffic log size '%1': give a number of MiB from 1 to %2.")
                             .arg(parser.value(trafficLogSize))
                             .arg(kLargestTrafficLogSize));
    }
    line.start = parser.isSet(start);
    line.headless = parser.isSet(headless);
    if (parser.isSet(metrics)) {
        line.metrics = MetricsAddressIn(parser.value(metrics));
        if (!line.metrics)
            return usage(QStringLiteral("Invalid metrics address '%1': give an IP address and a port, such as "
                                        "127.0.0.1:9100 or [::1]:9100.")
                             .arg(parser.value(metrics)));
        // Needs line.headless, so it must stay below the line that sets it. A bad address is
        // reported before a missing --headless.
        if (!line.headless)
            return usage(QStringLiteral("--metrics serves the broadcast without a window: give --headless too."));
    }
    line.greet = parser.isSet(greet);
    line.workbench = parser.isSet(workbench);
    return line;
}

/*
 * Turns a target's text into a filled Target, or into an error that ends with the forms expected.
 * ParseTarget splits the text at its first colon into a kind and a comma-separated rest, whose
 * first part is an address or a device and whose other parts are options. HostAndPort and Port
 * read the network forms and LineForm the serial frame; they only tell whether a text fits, and
 * ParseTarget words the error through Failed. Nothing is opened or resolved here, so a TCP host
 * name that does not exist still parses.
 */
#include "cli/target.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

const QString kForms =
    QStringLiteral("expected tcp:HOST:PORT, tcp-server:[ADDRESS:]PORT, udp:[ADDRESS:]PORT[,to=HOST:PORT] or "
                   "serial:DEVICE[,RATE][,8N1][,flow=none|rtscts|xonxoff]");

std::optional<std::uint16_t> Port(QStringView text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // toUInt takes a leading plus, so "+80" is refused separately. Port 0 passes; callers that
    // need a real port check for it themselves.
    if (!ok || port > 65535 || text.startsWith(u'+'))
        return std::nullopt;
    return std::uint16_t(port);
}

// "HOST:PORT" or "[v6]:PORT"; with `hostOptional`, "PORT" alone too.
bool HostAndPort(QStringView text, bool hostOptional, QString* host, std::uint16_t* port)
{
    // The last colon divides host from port, so "[::1]:7799" gives "[::1]" and "7799". Without a
    // colon the whole text is the port.
    const qsizetype colon = text.lastIndexOf(u':');
    QStringView hostText = colon < 0 ? QStringView() : text.first(colon);
    const QStringView portText = colon < 0 ? text : text.sliced(colon + 1);
    if (colon < 0 && !hostOptional)
        return false;
    if (hostText.startsWith(u'[')) {
        // "[::1]" without a port fails here, since its last colon splits it into "[:" and "1]".
        if (!hostText.endsWith(u']'))
            return false;
        hostText = hostText.sliced(1, hostText.size() - 2);
        if (QHostAddress(hostText.toString()).protocol() != QAbstractSocket::IPv6Protocol)
            return false;
    } else if (hostText.contains(u':')) {
        return false; // an IPv6 address without brackets
    }
    // ":80" is refused even where the host is optional; only a bare "80" leaves it out.
    if (colon >= 0 && hostText.isEmpty())
        return false;
    // Host and port are written only once the port has parsed too, so a failure leaves the
    // caller's values as they were.
    const std::optional<std::uint16_t> number = Port(portText);
    if (!number)
        return false;
    *host = hostText.toString();
    *port = *number;
    return true;
}

// "8N1", "7E2", "8N1.5".
bool LineForm(QStringView text, Target* target)
{
    static const QRegularExpression form(QStringLiteral("^([5-8])([NOEMS])(1|1\\.5|2)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text.toString());
    if (!m.hasMatch())
        return false;
    // The target is touched only after a match, so ParseTarget can try any option here and go on
    // to the next kind when it does not fit.
    target->dataBits = m.capturedView(1).toInt();
    static const QHash<QChar, QString> parities{{u'N', QStringLiteral("none")},
                                                {u'O', QStringLiteral("odd")},
                                                {u'E', QStringLiteral("even")},
                                                {u'M', QStringLiteral("mark")},
                                                {u'S', QStringLiteral("space")}};
    // The pattern ignores case but the table holds capitals, so "8n1" needs the toUpper to find
    // its parity.
    target->parity = parities.value(m.capturedView(2).front().toUpper());
    target->stopBits = m.captured(3);
    return true;
}

// Returns nullopt so that a caller can set the error and leave in one statement.
std::optional<Target> Failed(QString* error, const QString& what)
{
    *error = QStringLiteral("%1; %2").arg(what, kForms);
    return std::nullopt;
}

} // namespace

std::optional<Target> ParseTarget(QStringView text, QString* error)
{
    // The first colon ends the kind; later ones belong to the address, as in "tcp:[::1]:7799".
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return Failed(error, QStringLiteral("'%1' names no kind of target").arg(text));
    const QStringView kind = text.first(colon);
    const QList<QStringView> parts = text.sliced(colon + 1).split(u',');
    Target target;
    if (kind == u"tcp" || kind == u"tcp-server" || kind == u"udp") {
        target.kind = kind == u"tcp" ? Target::Kind::TcpClient
            : kind == u"udp"         ? Target::Kind::Udp
                                     : Target::Kind::TcpServer;
        if (!HostAndPort(parts.front(), target.kind != Target::Kind::TcpClient, &target.host, &target.port))
            return Failed(error, QStringLiteral("'%1' is not an address and port").arg(parts.front()));
        if (target.kind == Target::Kind::TcpClient && target.port == 0)
            return Failed(error, QStringLiteral("a TCP client needs a port from 1 to 65535"));
        // A server or UDP socket binds to a literal address, so "localhost" is refused here, while
        // a TCP client may name its host.
        if (target.kind != Target::Kind::TcpClient && !target.host.isEmpty() && QHostAddress(target.host).isNull())
            return Failed(error, QStringLiteral("'%1' is not a local IP address").arg(target.host));
        // A trailing comma makes an empty option, which is refused like any unknown one. A
        // repeated to= replaces the one before.
        for (const QStringView option : parts.sliced(1)) {
            if (target.kind != Target::Kind::Udp || !option.startsWith(u"to="))
                return Failed(error, QStringLiteral("'%1' is not an option of %2").arg(option, kind));
            if (!HostAndPort(option.sliced(3), false, &target.toHost, &target.toPort) || target.toPort == 0)
                return Failed(error, QStringLiteral("'%1' is not an address and port").arg(option.sliced(3)));
        }
        return target;
    }
    if (kind != u"serial")
        return Failed(error, QStringLiteral("'%1' is not a kind of target").arg(kind));
    target.kind = Target::Kind::Serial;
    target.device = parts.front().toString();
    if (target.device.isEmpty())
        return Failed(error, QStringLiteral("a serial target needs a device"));
    // Options may come in any order, but each kind only once: in "9600,8N1,115200" the second
    // number finds rateSeen set, fits no other branch and ends as an error.
    bool rateSeen = false, lineSeen = false, flowSeen = false;
    for (const QStringView option : parts.sliced(1)) {
        bool number = false;
        const uint rate = option.toUInt(&number);
        if (number && !rateSeen && rate > 0) {
            target.rate = rate;
            rateSeen = true;
        } else if (!lineSeen && LineForm(option, &target)) {
            lineSeen = true;
        } else if (!flowSeen && option.startsWith(u"flow=") &&
                   QStringList{QStringLiteral("none"), QStringLiteral("rtscts"), QStringLiteral("xonxoff")}.contains(
                       option.sliced(5).toString())) {
            target.flow = option.sliced(5).toString();
            flowSeen = true;
        } else {
            return Failed(error, QStringLiteral("'%1' is not a rate, a line form such as 8N1, or flow=…").arg(option));
        }
    }
    return target;
}

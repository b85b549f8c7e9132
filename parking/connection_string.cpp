#include "parking/connection_string.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct Setting {
    QString key; // lower case, blanks trimmed
    QString value;
    qsizetype valueStart, valueEnd; // where the value stands in the text, quotes included
    bool open = false;              // quoted, and the quote never closed: the value runs to the end
};

// How a value may be quoted so that it can hold ';'. OLE DB: in " or ', blanks
// around an unquoted value trimmed. ODBC: in braces, blanks kept. Either way a
// doubled closing quote inside stands for one.
enum class Quoting { OleDb, Odbc };

// Splits "key=value;key=value" as the quoting reads it; blanks around keys
// are trimmed.
QList<Setting> Settings(const QString& text, Quoting quoting)
{
    QList<Setting> settings;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // The next '=' and ';' at or after i, looked for again only once i passed
    // them: a text of many parts is read in one pass, not once a part.
    qsizetype equals = text.indexOf(u'='), semicolon = text.indexOf(u';');
    const auto next = [&text, &i](qsizetype& at, QChar c) {
        if (at >= 0 && at < i)
            at = text.indexOf(c, i);
    };
    while (i < n) {
        next(equals, u'=');
        next(semicolon, u';');
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            i = semicolon < 0 ? n : semicolon + 1; // a part without a value
            continue;
        }
        Setting setting{text.mid(i, equals - i).trimmed().toLower(), {}, 0, 0};
        i = equals + 1;
        if (quoting == Quoting::OleDb)
            while (i < n && text[i].isSpace())
                ++i;
        setting.valueStart = i;
        const QChar open = i < n ? text[i] : QChar();
        const bool quoted = quoting == Quoting::OleDb ? open == u'"' || open == u'\'' : open == u'{';
        if (quoted) {
            const QChar close = quoting == Quoting::OleDb ? open : QChar(u'}');
            setting.open = true;
            for (++i; i < n; ++i) {
                if (text[i] != close) {
                    setting.value += text[i];
                } else if (i + 1 < n && text[i + 1] == close) {
                    setting.value += close;
                    ++i;
                } else {
                    setting.open = false;
                    ++i;
                    break;
                }
            }
            setting.valueEnd = i;
        } else {
            const qsizetype end = text.indexOf(u';', i);
            setting.valueEnd = end < 0 ? n : end;
            setting.value = text.mid(i, setting.valueEnd - i);
            if (quoting == Quoting::OleDb)
                setting.value = setting.value.trimmed();
        }
        const qsizetype end = text.indexOf(u';', setting.valueEnd);
        i = end < 0 ? n : end + 1;
        settings.append(setting);
    }
    return settings;
}

// The setting with one of the keys; the last one wins, as the drivers read it.
const Setting* Find(const QList<Setting>& settings, std::initializer_list<QStringView> keys)
{
    const Setting* found = nullptr;
    for (const Setting& setting : settings)
        for (QStringView key : keys)
            if (setting.key == key)
                found = &setting;
    return found;
}

bool IsSqlServerProvider(const QString& provider)
{
    const QString p = provider.toLower();
    return p.startsWith(u"sqloledb") || p.startsWith(u"sqlncli") || p.startsWith(u"msoledbsql");
}

// A value as an ODBC connection string reads it: in braces (a closing brace
// doubled) when it holds a character that would end or open one.
QString OdbcValue(const QString& value)
{
    if (!value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') && value.trimmed() == value)
        return value;
    QString escaped = value;
    escaped.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

// ".", "(local)" and "localhost" name this machine; "tcp:" only picks the protocol.
QString ServerHost(QString host)
{
    if (host.startsWith(u"tcp:", Qt::CaseInsensitive))
        host = host.mid(4);
    const qsizetype instance = host.indexOf(u'\\');
    const QString name = instance < 0 ? host : host.left(instance);
    const QString rest = instance < 0 ? QString() : host.mid(instance);
    if (name == u"." || name.compare(u"(local)", Qt::CaseInsensitive) == 0
        || name.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return QStringLiteral("127.0.0.1") + rest;
    return host;
}

// Appends one more setting, with a separator unless the text ends in one.
QString WithSetting(const QString& text, const QString& setting)
{
    return text.isEmpty() || text.endsWith(u';') ? text + setting : text + u';' + setting;
}

// FreeTDS's own time-out for every statement on the connection, those that the
// ODBC layer runs by itself while it connects among them.
QString FreeTdsTimeout() { return QStringLiteral("Timeout=%1").arg(kQueryTimeoutSeconds); }

// How long the SQLite driver waits for a lock that another program holds, in
// milliseconds. It waits about twice its Timeout for one statement (measured),
// and a count runs two: a count on a locked database so fails within the query
// time-out, where the driver's own default let it wait minutes.
QString SqliteBusyTimeout() { return QStringLiteral("Timeout=%1").arg(kQueryTimeoutSeconds * 1000 / 4); }

// The drivers we name give up on a silent server after the login time-out only
// through options of their own: FreeTDS needs an explicit protocol version, and
// the PostgreSQL driver takes libpq's connect_timeout in its pqopt setting. The
// SQLite driver gives up on a lock only after its own Timeout.
QString WithDriverLoginTimeout(const QString& text)
{
    const QList<Setting> settings = Settings(text, Quoting::Odbc);
    const auto find = [&settings](QStringView key) { return Find(settings, {key}); };
    const Setting* driver = find(u"driver");
    if (!driver)
        return text;
    const QString name = driver->value.toLower();
    // What goes after a last value whose brace the text leaves open would become
    // part of it: it goes after the closing brace, which keeps the value as it was.
    const QString closed = settings.last().open ? text + u'}' : text;
    if (name.contains(u"freetds") || name.contains(u"tdsodbc")) {
        QStringList added;
        if (!find(u"tds_version"))
            added << QStringLiteral("TDS_Version=7.4");
        if (!find(u"timeout"))
            added << FreeTdsTimeout();
        return added.isEmpty() ? text : WithSetting(closed, added.join(u';'));
    }
    if (name.contains(u"sqlite"))
        return find(u"timeout") ? text : WithSetting(closed, SqliteBusyTimeout());
    if (!name.contains(u"postgresql") && !name.contains(u"psqlodbc"))
        return text;
    const QString timeout = QStringLiteral("connect_timeout=%1").arg(kLoginTimeoutSeconds);
    const Setting* options = find(u"pqopt");
    if (!options)
        return WithSetting(closed, QStringLiteral("pqopt={%1}").arg(timeout));
    if (options->value.contains(u"connect_timeout"))
        return text;
    QString joined = options->value.trimmed().isEmpty() ? timeout : options->value + u' ' + timeout;
    joined.replace(QStringLiteral("}"), QStringLiteral("}}"));
    QString result = text;
    return result.replace(options->valueStart, options->valueEnd - options->valueStart, u'{' + joined + u'}');
}

} // namespace

QString OdbcConnectionString(const QString& connectionString)
{
    const QList<Setting> settings = Settings(connectionString, Quoting::OleDb);
    const auto value = [&settings](std::initializer_list<QStringView> keys) -> std::optional<QString> {
        const Setting* found = Find(settings, keys);
        return found ? std::optional(found->value) : std::nullopt;
    };

    const std::optional<QString> provider = value({u"provider"});
    if (!provider || !IsSqlServerProvider(*provider))
        return WithDriverLoginTimeout(connectionString);

    QStringList parts{QStringLiteral("Driver=FreeTDS")};
    if (const auto source = value({u"data source", u"server", u"address", u"addr", u"network address"})) {
        QString server = source->trimmed();
        QString port;
        if (const qsizetype comma = server.indexOf(u','); comma >= 0) {
            port = server.mid(comma + 1).trimmed();
            server = server.left(comma).trimmed();
        }
        parts << QStringLiteral("Server=") + OdbcValue(ServerHost(server));
        if (!port.isEmpty())
            parts << QStringLiteral("Port=") + OdbcValue(port);
    }
    if (const auto database = value({u"initial catalog", u"database"}))
        parts << QStringLiteral("Database=") + OdbcValue(*database);
    if (const auto user = value({u"user id", u"uid"}))
        parts << QStringLiteral("UID=") + OdbcValue(*user);
    if (const auto password = value({u"password", u"pwd"}))
        parts << QStringLiteral("PWD=") + OdbcValue(*password);
    if (const auto integrated = value({u"integrated security", u"trusted_connection"})) {
        const QString v = integrated->toLower();
        if (v == u"sspi" || v == u"true" || v == u"yes")
            parts << QStringLiteral("Trusted_Connection=Yes");
    }
    parts << QStringLiteral("TDS_Version=7.4") << FreeTdsTimeout();
    return parts.join(u';');
}

QString ConnectionTarget(const QString& connectionString)
{
    const QList<Setting> settings = Settings(OdbcConnectionString(connectionString), Quoting::Odbc);
    const struct {
        QStringView name;
        std::initializer_list<QStringView> keys;
    } parts[] = {
        {u"driver", {u"driver"}},
        {u"data source", {u"dsn"}},
        {u"server", {u"server", u"servername", u"host", u"address"}},
        {u"port", {u"port"}},
        {u"database", {u"database", u"dbq"}},
    };
    QStringList target;
    for (const auto& part : parts)
        if (const Setting* found = Find(settings, part.keys))
            target << part.name.toString() + u' ' + found->value;
    return target.isEmpty() ? QStringLiteral("no driver named") : target.join(QStringLiteral(", "));
}

QString QodbcDatabaseName(const QString& odbcConnectionString)
{
    if (odbcConnectionString.contains(QStringLiteral("DRIVER="), Qt::CaseInsensitive)
        || odbcConnectionString.contains(QStringLiteral("SERVER="), Qt::CaseInsensitive))
        return odbcConnectionString;
    static const QRegularExpression dsn(QStringLiteral(R"((^|;)\s*DSN\s*=\s*([^;]*)(;|$))"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = dsn.match(odbcConnectionString);
    if (!match.hasMatch())
        return odbcConnectionString;
    QString rest = odbcConnectionString;
    const bool between = !match.captured(1).isEmpty() && !match.captured(3).isEmpty();
    rest.replace(match.capturedStart(), match.capturedLength(), between ? QStringLiteral(";") : QString());
    const QString name = match.captured(2).trimmed();
    return rest.isEmpty() ? name : name + u';' + rest;
}

#include "parking/connection_string.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct Setting {
    QString key; // lower case, blanks trimmed
    QString value;
};

// Splits "key=value;key=value" the way OLE DB reads it: blanks around keys and
// unquoted values are trimmed, a value may be quoted with " or ' (a doubled
// quote inside stands for one).
QList<Setting> OleDbSettings(const QString& text)
{
    QList<Setting> settings;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype equals = text.indexOf(u'=', i);
        const qsizetype semicolon = text.indexOf(u';', i);
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            i = semicolon < 0 ? n : semicolon + 1; // a part without a value
            continue;
        }
        Setting setting{text.mid(i, equals - i).trimmed().toLower(), {}};
        i = equals + 1;
        while (i < n && text[i].isSpace())
            ++i;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar quote = text[i++];
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        setting.value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                setting.value += text[i++];
            }
            const qsizetype end = text.indexOf(u';', i);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype end = text.indexOf(u';', i);
            setting.value = text.mid(i, (end < 0 ? n : end) - i).trimmed();
            i = end < 0 ? n : end + 1;
        }
        settings.append(setting);
    }
    return settings;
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

struct OdbcSetting {
    QString key; // lower case, blanks trimmed
    QString value;
    qsizetype valueStart, valueEnd; // where the value stands in the text, braces included
};

// Splits an ODBC string "key=value;key={value}" the way the driver manager
// reads it: a value in braces may hold ';', a closing brace inside is doubled.
QList<OdbcSetting> OdbcSettings(const QString& text)
{
    QList<OdbcSetting> settings;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype equals = text.indexOf(u'=', i);
        const qsizetype semicolon = text.indexOf(u';', i);
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            i = semicolon < 0 ? n : semicolon + 1;
            continue;
        }
        OdbcSetting setting{text.mid(i, equals - i).trimmed().toLower(), {}, equals + 1, 0};
        i = equals + 1;
        if (i < n && text[i] == u'{') {
            for (++i; i < n; ++i) {
                if (text[i] != u'}') {
                    setting.value += text[i];
                } else if (i + 1 < n && text[i + 1] == u'}') {
                    setting.value += u'}';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            setting.valueEnd = i;
            const qsizetype end = text.indexOf(u';', i);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype end = text.indexOf(u';', i);
            setting.valueEnd = end < 0 ? n : end;
            setting.value = text.mid(i, setting.valueEnd - i);
            i = end < 0 ? n : end + 1;
        }
        settings.append(setting);
    }
    return settings;
}

// Appends one more setting, with a separator unless the text ends in one.
QString WithSetting(const QString& text, const QString& setting)
{
    return text.isEmpty() || text.endsWith(u';') ? text + setting : text + u';' + setting;
}

// FreeTDS's own time-out for every statement on the connection, those that the
// ODBC layer runs by itself while it connects among them.
QString FreeTdsTimeout() { return QStringLiteral("Timeout=%1").arg(kQueryTimeoutSeconds); }

// The drivers we name give up on a silent server after the login time-out only
// through options of their own: FreeTDS needs an explicit protocol version, and
// the PostgreSQL driver takes libpq's connect_timeout in its pqopt setting.
QString WithDriverLoginTimeout(const QString& text)
{
    const QList<OdbcSetting> settings = OdbcSettings(text);
    const auto find = [&settings](QStringView key) -> const OdbcSetting* {
        const OdbcSetting* found = nullptr;
        for (const OdbcSetting& setting : settings)
            if (setting.key == key)
                found = &setting;
        return found;
    };
    const OdbcSetting* driver = find(u"driver");
    if (!driver)
        return text;
    const QString name = driver->value.toLower();
    if (name.contains(u"freetds") || name.contains(u"tdsodbc")) {
        QString result = find(u"tds_version") ? text : WithSetting(text, QStringLiteral("TDS_Version=7.4"));
        return find(u"timeout") ? result : WithSetting(result, FreeTdsTimeout());
    }
    if (!name.contains(u"postgresql") && !name.contains(u"psqlodbc"))
        return text;
    const QString timeout = QStringLiteral("connect_timeout=%1").arg(kLoginTimeoutSeconds);
    const OdbcSetting* options = find(u"pqopt");
    if (!options)
        return WithSetting(text, QStringLiteral("pqopt={%1}").arg(timeout));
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
    const QList<Setting> settings = OleDbSettings(connectionString);
    const auto value = [&settings](std::initializer_list<QStringView> keys) -> std::optional<QString> {
        std::optional<QString> found;
        for (const Setting& setting : settings)
            for (QStringView key : keys)
                if (setting.key == key)
                    found = setting.value; // the last one wins
        return found;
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

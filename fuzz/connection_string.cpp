// The connection string handed to the driver manager, for any text the
// settings file may hold: read back as ODBC reads it, it holds the settings
// the text gave, each value whole, and only the keys the mapping adds.
#include <QHash>

#include <cstddef>
#include <cstdint>

#include "fuzz/key_values.h"
#include "fuzz/require.h"
#include "parking/connection_string.h"

namespace {

const QString kQueryTimeout = QString::number(kQueryTimeoutSeconds);
// A quarter of the query time-out, in milliseconds: 20 seconds would give 5000.
const QString kSqliteTimeout = QString::number(kQueryTimeoutSeconds * 1000 / 4);
const QString kConnectTimeout = QStringLiteral("connect_timeout=%1").arg(kLoginTimeoutSeconds);

bool IsSqlServerProvider(const QString& provider)
{
    // Only the start is compared, so names with a version, such as "SQLNCLI11" or "SQLOLEDB.1",
    // count too.
    const QString p = provider.toLower();
    return p.startsWith(u"sqloledb") || p.startsWith(u"sqlncli") || p.startsWith(u"msoledbsql");
}

bool IsLocalName(QStringView name)
{
    // The whole name must match: "localhost2" is not local.
    return name == u"." || name.compare(u"(local)", Qt::CaseInsensitive) == 0
        || name.compare(u"localhost", Qt::CaseInsensitive) == 0;
}

// Server and Port as the OLE DB data source gives them.
void CheckServer(const std::optional<QString>& source, const KeyValues& out)
{
    if (!source) {
        Require(!out.Last({u"server"}) && !out.Last({u"port"}), "no data source, no Server or Port");
        return;
    }
    const QString text = source->trimmed();
    const qsizetype comma = text.indexOf(u',');
    QString host = comma < 0 ? text : text.left(comma).trimmed();
    const QString port = comma < 0 ? QString() : text.mid(comma + 1).trimmed();
    // An empty port, as in "host,", calls for no Port key at all, not for an empty one.
    Require(out.Last({u"port"}) == (port.isEmpty() ? std::nullopt : std::optional(port)), "Port is the data source's");
    // The prefix has to go before the name is compared, or "tcp:localhost" would not count as
    // local.
    if (host.startsWith(u"tcp:", Qt::CaseInsensitive))
        host = host.mid(4);
    const qsizetype instance = host.indexOf(u'\\');
    // A view into host, so host must not change from here on.
    const QStringView name = QStringView(host).first(instance < 0 ? host.size() : instance);
    const QString server = IsLocalName(name) ? QStringLiteral("127.0.0.1") + host.mid(name.size()) : host;
    Require(out.Last({u"server"}) == server, "Server is the data source's host");
}

// The FreeTDS string made from an OLE DB string for SQL Server.
void CheckMapped(const QString& text, const QString& mapped)
{
    // The input is read by OLE DB's rules and the result by ODBC's, so the values are compared,
    // not the way each string spells them.
    const KeyValues in = ReadKeyValues(text, Form::OleDb);
    const KeyValues out = ReadKeyValues(mapped, Form::Odbc);
    Require(out.clean, "the FreeTDS string reads cleanly");

    // Each key at most once, in this order.
    static const QStringList keys{QStringLiteral("driver"),   QStringLiteral("server"),
                                  QStringLiteral("port"),     QStringLiteral("database"),
                                  QStringLiteral("uid"),      QStringLiteral("pwd"),
                                  QStringLiteral("trusted_connection"), QStringLiteral("tds_version"),
                                  QStringLiteral("timeout")};
    // The search for each key starts after the one found before, so an unknown, repeated or
    // misplaced key gives -1. With Server first, next becomes 2 and a Driver after it is no longer
    // found.
    qsizetype next = 0;
    for (const KeyValue& setting : out.settings) {
        const qsizetype at = keys.indexOf(setting.key, next);
        Require(at >= 0, "the FreeTDS string holds only its own keys, once each");
        next = at + 1;
    }

    Require(out.Last({u"driver"}) == u"FreeTDS", "Driver is FreeTDS");
    Require(out.Last({u"tds_version"}) == u"7.4", "TDS_Version is given");
    Require(out.Last({u"timeout"}) == kQueryTimeout, "Timeout is given");
    CheckServer(in.Last({u"data source", u"server", u"address", u"addr", u"network address"}), out);
    // Optionals are compared here and below: a key absent from the input must be absent from the
    // result, not present with an empty value.
    Require(out.Last({u"database"}) == in.Last({u"initial catalog", u"database"}), "Database comes through whole");
    Require(out.Last({u"uid"}) == in.Last({u"user id", u"uid"}), "UID comes through whole");
    Require(out.Last({u"pwd"}) == in.Last({u"password", u"pwd"}), "PWD comes through whole");
    // With neither key the text is empty and the login not trusted. "no" or any other word also
    // calls for a result without Trusted_Connection, rather than one that says "No".
    const QString integrated = in.Last({u"integrated security", u"trusted_connection"}).value_or(QString()).toLower();
    const bool trusted = integrated == u"sspi" || integrated == u"true" || integrated == u"yes";
    Require(out.Last({u"trusted_connection"}) == (trusted ? std::optional(QStringLiteral("Yes")) : std::nullopt),
            "Trusted_Connection follows integrated security");
}

// Each key's value, as the last setting with the key gives it.
QHash<QString, QString> LastValues(const KeyValues& read)
{
    // insert replaces the value held for a key, so CheckPassedOn sees no difference when an
    // earlier duplicate is dropped.
    QHash<QString, QString> values;
    for (const KeyValue& setting : read.settings)
        values.insert(setting.key, setting.value);
    return values;
}

// An ODBC string (or any other): passed on, with the login time-outs added.
void CheckPassedOn(const QString& text, const QString& passed)
{
    const KeyValues in = ReadKeyValues(text, Form::Odbc);
    const KeyValues out = ReadKeyValues(passed, Form::Odbc);
    // A string without a Driver gives an empty name, matches none of the three and so has to come
    // back unchanged.
    const QString driver = in.Last({u"driver"}).value_or(QString()).toLower();
    // Found anywhere in the value, so a library path such as "/usr/lib/libtdsodbc.so" counts as
    // well as a driver's name.
    const bool freeTds = driver.contains(u"freetds") || driver.contains(u"tdsodbc");
    const bool postgres = driver.contains(u"postgresql") || driver.contains(u"psqlodbc");
    const bool sqlite = !freeTds && driver.contains(u"sqlite"); // a name may hold both: FreeTDS wins
    if (!freeTds && !postgres && !sqlite) {
        Require(passed == text, "a string for another driver passes on as it is");
        return;
    }

    const QHash<QString, QString> inValues = LastValues(in);
    const QHash<QString, QString> outValues = LastValues(out);
    for (auto setting = outValues.begin(); setting != outValues.end(); ++setting) {
        const QString& key = setting.key();
        const bool added = key == u"tds_version" || key == u"timeout" || key == u"pqopt";
        Require(added || inValues.contains(key), "no key comes out that went not in");
    }
    // pqopt is left out because PostgreSQL may get a longer one; each driver's checks below
    // compare it. contains is needed beside value, which gives an empty string for a missing key
    // and would pass for an empty setting.
    for (auto setting = inValues.begin(); setting != inValues.end(); ++setting)
        if (setting.key() != u"pqopt")
            Require(outValues.contains(setting.key()) && outValues.value(setting.key()) == setting.value(),
                    "every value comes through whole");

    // The order of the branches settles a name that fits several drivers: one with both "sqlite"
    // and "postgresql" is held to the SQLite rules, and only what is left reaches the pqopt checks
    // at the end.
    if (sqlite) {
        // The default stands in only when the key is absent; a Timeout the text gives must stay,
        // whatever its value.
        Require(out.Last({u"timeout"}) == in.Last({u"timeout"}).value_or(kSqliteTimeout), "SQLite gets a Timeout");
        Require(out.Last({u"pqopt"}) == in.Last({u"pqopt"}), "pqopt is left alone for SQLite");
        return;
    }
    if (freeTds) {
        Require(out.Last({u"tds_version"}) == in.Last({u"tds_version"}).value_or(QStringLiteral("7.4")),
                "FreeTDS gets a TDS_Version");
        Require(out.Last({u"timeout"}) == in.Last({u"timeout"}).value_or(kQueryTimeout), "FreeTDS gets a Timeout");
        Require(out.Last({u"pqopt"}) == in.Last({u"pqopt"}), "pqopt is left alone for FreeTDS");
        return;
    }
    const std::optional<QString> options = in.Last({u"pqopt"});
    const std::optional<QString> joined = out.Last({u"pqopt"});
    Require(joined.has_value(), "PostgreSQL gets pqopt");
    // The absent case comes first, as the others dereference options. If the login time-out were
    // 5, "sslmode=require" would have to become "sslmode=require connect_timeout=5".
    if (!options)
        Require(*joined == kConnectTimeout, "pqopt holds the connect time-out");
    else if (options->contains(u"connect_timeout"))
        Require(*joined == *options, "pqopt with a connect time-out is left alone");
    else if (options->trimmed().isEmpty())
        Require(*joined == kConnectTimeout, "blank pqopt becomes the connect time-out");
    else
        Require(*joined == *options + u' ' + kConnectTimeout, "pqopt gains the connect time-out");
}

} // namespace

// To libFuzzer, -1 means that the input is not to be added to the corpus, and 0 that the run was
// an ordinary one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Connection strings are a few hundred characters at most; longer inputs
    // find nothing new and only slow the run down.
    if (size > 256)
        return -1;
    // Malformed UTF-8 becomes U+FFFD, so arbitrary bytes still give a text, and the explicit size
    // keeps zero bytes in it.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString odbc = OdbcConnectionString(text);
    // The provider alone picks the set of checks: a missing one, or one for another database,
    // means the string must be passed on.
    const std::optional<QString> provider = ReadKeyValues(text, Form::OleDb).Last({u"provider"});
    if (provider && IsSqlServerProvider(*provider))
        CheckMapped(text, odbc);
    else
        CheckPassedOn(text, odbc);
    return 0;
}

/*
 * Checks three functions that turn one connection string into another text, by comparing whole
 * strings with tables of expected results. OdbcConnectionString rewrites an OLE DB string for SQL
 * Server into a FreeTDS one and adds time-outs to ODBC strings that lack them; ConnectionTarget
 * describes a string for the log; QodbcDatabaseName puts a string into the form QtSql's ODBC
 * driver wants. No test here opens a connection. A changed key order, default or spelling in the
 * output fails the matching row, so such a change has to be made in the tables too.
 */
#include <gtest/gtest.h>

#include "parking/connection_string.h"

// No SQL Server can run here, so the mapping to FreeTDS is checked as text;
// the tests of the database layer connect FreeTDS to real loopback listeners.
namespace {

struct MappingCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits, as GoogleTest requires.
    const char* name;
    const char* in;
    // Compared in full, so order counts. For a mapped OLE DB string the keys come out in a fixed
    // order whatever the input's: SqlLogin gives its password first and its server last, yet
    // Server, Database, UID, PWD come out in that order.
    const char* out;
};

// Test listings name a case rather than dump its bytes.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class ParkingConnectionString : public testing::TestWithParam<MappingCase> {};

TEST_P(ParkingConnectionString, MapsOleDbToFreeTdsAndPassesOthersOn)
{
    EXPECT_EQ(OdbcConnectionString(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}

// Three rules are easy to break. Values are unquoted, then braced where needed: "a;b""c" is read
// as a;b"c and written {a;b"c}, and a closing brace inside is doubled, so x}y{ becomes {x}}y{}. A
// setting already present, in any letter case, is kept and not added twice: timeout=100 stays
// alone. A brace left open is closed before anything is appended, or the new keys would be
// swallowed by the value: in {a;b}} the doubled brace is an escaped one, so the value is still
// open and becomes {a;b}}} before ;TDS_Version follows.
INSTANTIATE_TEST_SUITE_P(
    Strings, ParkingConnectionString,
    testing::Values(
        MappingCase{"BuiltIn",
                    "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial "
                    "Catalog=qelvo_Auto;Data Source=.;",
                    "Driver=FreeTDS;Server=127.0.0.1;Database=qelvo_Auto;Trusted_Connection=Yes;TDS_Version=7.4;Timeout=5"},
        MappingCase{"SqlLogin",
                    "Provider=SQLOLEDB.1;Password=s3cret;Persist Security Info=True;User ID=sa;Initial "
                    "Catalog=qelvo_Auto;Data Source=192.168.1.20",
                    "Driver=FreeTDS;Server=192.168.1.20;Database=qelvo_Auto;UID=sa;PWD=s3cret;TDS_Version=7.4;Timeout=5"},
        MappingCase{"LocalNamedInstance", "Provider=SQLNCLI11;Data Source=(local)\\SQLEXPRESS;Initial Catalog=park",
                    "Driver=FreeTDS;Server=127.0.0.1\\SQLEXPRESS;Database=park;TDS_Version=7.4;Timeout=5"},
        MappingCase{"DotInstance", "Provider=MSOLEDBSQL;Data Source=.\\SQLEXPRESS",
                    "Driver=FreeTDS;Server=127.0.0.1\\SQLEXPRESS;TDS_Version=7.4;Timeout=5"},
        MappingCase{"TcpPrefixAndPort", "provider=sqloledb;data source=tcp:db.example.org,14330;user id=park",
                    "Driver=FreeTDS;Server=db.example.org;Port=14330;UID=park;TDS_Version=7.4;Timeout=5"},
        MappingCase{"LocalhostWithPort", "Provider=SQLOLEDB;Server=LocalHost,1433;Database=x",
                    "Driver=FreeTDS;Server=127.0.0.1;Port=1433;Database=x;TDS_Version=7.4;Timeout=5"},
        MappingCase{"BlanksAroundKeysAndValues", " Provider = SQLOLEDB.1 ; Data Source = host1 ; Initial Catalog = db1 ",
                    "Driver=FreeTDS;Server=host1;Database=db1;TDS_Version=7.4;Timeout=5"},
        MappingCase{"QuotedPasswordWithSemicolon", "Provider=SQLOLEDB;Data Source=h;User ID=u;Password=\"a;b\"\"c\"",
                    "Driver=FreeTDS;Server=h;UID=u;PWD={a;b\"c};TDS_Version=7.4;Timeout=5"},
        MappingCase{"PasswordWithBraces", "Provider=SQLOLEDB;Data Source=h;Password='x}y{'",
                    "Driver=FreeTDS;Server=h;PWD={x}}y{};TDS_Version=7.4;Timeout=5"},
        MappingCase{"IntegratedSecurityOff", "Provider=SQLOLEDB;Data Source=h;Integrated Security=False",
                    "Driver=FreeTDS;Server=h;TDS_Version=7.4;Timeout=5"},
        MappingCase{"OdbcSqliteGetsALockTimeout", "Driver=SQLite3;Database=carpark.db",
                    "Driver=SQLite3;Database=carpark.db;Timeout=1250"},
        MappingCase{"OdbcSqliteKeepsItsLockTimeout", "Driver={SQLite3};timeout=100;Database=carpark.db",
                    "Driver={SQLite3};timeout=100;Database=carpark.db"},
        MappingCase{"OdbcOtherDriverPassesOn", "Driver=MySQL;Database=carpark", "Driver=MySQL;Database=carpark"},
        MappingCase{"OdbcFreeTdsGetsAVersion", "Driver={FreeTDS};Server=db1;Port=1433;",
                    "Driver={FreeTDS};Server=db1;Port=1433;TDS_Version=7.4;Timeout=5"},
        MappingCase{"OdbcFreeTdsVersionKeptTimeoutAdded", "Driver=FreeTDS;Server=db1;TDS_Version=7.2",
                    "Driver=FreeTDS;Server=db1;TDS_Version=7.2;Timeout=5"},
        MappingCase{"OdbcFreeTdsKeepsItsVersion", "DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;tds_version=7.2;TIMEOUT=30",
                    "DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;tds_version=7.2;TIMEOUT=30"},
        MappingCase{"OdbcPostgresGetsAConnectTimeout", "Driver=PostgreSQL Unicode;Server=db1;Database=park",
                    "Driver=PostgreSQL Unicode;Server=db1;Database=park;pqopt={connect_timeout=5}"},
        MappingCase{"OdbcPostgresOptionsKeptAndJoined",
                    "Driver={PostgreSQL ANSI};pqopt={passfile=/etc/a}}b sslmode=require};Uid=park",
                    "Driver={PostgreSQL ANSI};pqopt={passfile=/etc/a}}b sslmode=require connect_timeout=5};Uid=park"},
        MappingCase{"OdbcPostgresKeepsItsConnectTimeout", "Driver=PostgreSQL Unicode;pqopt={connect_timeout=20}",
                    "Driver=PostgreSQL Unicode;pqopt={connect_timeout=20}"},
        MappingCase{"OdbcFreeTdsBraceLeftOpen", "Driver=FreeTDS;Server=db1;PWD={a;b}}",
                    "Driver=FreeTDS;Server=db1;PWD={a;b}}};TDS_Version=7.4;Timeout=5"},
        MappingCase{"OdbcPostgresBraceLeftOpen", "Driver={PostgreSQL Unicode",
                    "Driver={PostgreSQL Unicode};pqopt={connect_timeout=5}"},
        MappingCase{"OdbcBraceLeftOpenInPqopt", "Driver=PostgreSQL Unicode;pqopt={sslmode=require",
                    "Driver=PostgreSQL Unicode;pqopt={sslmode=require connect_timeout=5}"},
        MappingCase{"OdbcDsnPassesOn", "DSN=carpark;UID=sa;PWD=x", "DSN=carpark;UID=sa;PWD=x"},
        MappingCase{"OtherProviderPassesOn", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\park.mdb",
                    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\park.mdb"},
        MappingCase{"EmptyPassesOn", "", ""},
        MappingCase{"BlanksKept", " Driver=MySQL;Database=carpark ", " Driver=MySQL;Database=carpark "}),
    [](const auto& test) { return std::string(test.param.name); });

// A log line names where a count went, never who logged in or with what.
TEST(ParkingConnectionTarget, NamesDriverServerAndDatabaseButNoLogin)
{
    // The first row shows that the string is mapped before it is described: its provider appears
    // as driver FreeTDS, and the server and port written together with a comma come out apart.
    // Parts follow the order driver, server, port, database, and one that is absent is left out,
    // as server and port are for SQLite. User names, passwords and pqopt do not appear in any
    // expected text.
    const struct {
        const char* in;
        const char* target;
    } cases[] = {
        {"Provider=SQLOLEDB.1;Password=s3cret;User ID=sa;Initial Catalog=qelvo_Auto;Data Source=192.168.1.20,1433",
         "driver FreeTDS, server 192.168.1.20, port 1433, database qelvo_Auto"},
        {"Driver=PostgreSQL Unicode;Server=db1;Port=5432;Database=park;Uid=park;Pwd=s3cret;pqopt={passfile=/p}",
         "driver PostgreSQL Unicode, server db1, port 5432, database park"},
        {"Driver=SQLite3;Database=/var/lib/park/carpark.db", "driver SQLite3, database /var/lib/park/carpark.db"},
        {"DSN=carpark;UID=sa;PWD=s3cret", "data source carpark"},
        {"", "no driver named"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectionTarget(QString::fromUtf8(c.in)).toStdString(), c.target) << c.in;
}

// QtSql's ODBC driver puts "DSN=" before any name without DRIVER= or SERVER=.
TEST(ParkingQodbcDatabaseName, DataSourceNameComesFirstWithoutItsKey)
{
    // With the prefix added by the driver, "UID=sa;DSN=Park" would turn into "DSN=UID=sa;DSN=Park"
    // and name the wrong source. Moved to the front without its key, the name gives "Park;UID=sa",
    // which the driver completes to "DSN=Park;UID=sa"; the other keys keep their order. A string
    // with Driver= or Server= gets no prefix, so it has to stay as it is, even when it holds a DSN
    // too, as "DSN=Park;Server=db1" does.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Driver=SQLite3;Database=carpark.db", "Driver=SQLite3;Database=carpark.db"},
        {"Driver=FreeTDS;Server=127.0.0.1;TDS_Version=7.4", "Driver=FreeTDS;Server=127.0.0.1;TDS_Version=7.4"},
        {"DSN=Park;UID=sa;PWD=x", "Park;UID=sa;PWD=x"},
        {"dsn = Park", "Park"},
        {"UID=sa;DSN=Park", "Park;UID=sa"},
        {"UID=sa;DSN=Park;PWD=x", "Park;UID=sa;PWD=x"},
        {"DSN=Park;Server=db1", "DSN=Park;Server=db1"},
        {"Park", "Park"},
        {"", ""},
    };
    // Compared as std::string so that a failure prints readable text, with the input after it to
    // tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(QodbcDatabaseName(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

} // namespace

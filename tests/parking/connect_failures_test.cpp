/*
 * Drives TADOConnection into connects that fail in different ways: a refused port, a listener that
 * stays silent, strings that name no usable source, a database file whose folder is missing, and a
 * rejected password. ExpectConnectFails takes both ways in, an explicit SetConnected(true) and a
 * query that opens the connection by itself, and wants EDatabaseError and a closed connection
 * after each. The listeners are opened on loopback by the tests themselves; the password test
 * needs a PostgreSQL server and skips without one.
 */
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

#include "parking/car_park_queries.h"
#include "parking/database.h"
#include "tests/parking/test_databases.h"

namespace {

// Everything Qt logs while the test runs.
class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::Handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QString Text()
    {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    // Static because Qt takes a plain function pointer, so what it gathers has to be static too.
    // Messages are not passed on to the previous handler, so they stay out of the usual output
    // while a capture lives.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard lock(mutex_);
        text_ += message + u'\n';
    }
    // Qt calls the handler in whichever thread logs, so Handle and Text both take this lock.
    static inline std::mutex mutex_;
    // Shared by every instance and not cleared by any: a second capture in the same process would
    // start with the text of the first.
    static inline QString text_;
    QtMessageHandler previous_;
};

// Connecting fails by raising; the next attempt connects anew.
void ExpectConnectFails(TADOConnection& conn)
{
    EXPECT_THROW(conn.SetConnected(true), EDatabaseError);
    EXPECT_FALSE(conn.Connected());
    TADOQuery query(conn);
    EXPECT_THROW(CountVehiclesInside(query), EDatabaseError);
    EXPECT_FALSE(conn.Connected());
}

// A port on 127.0.0.1 where nothing listens.
quint16 ClosedPort()
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The port is read before the local server is destroyed; its destruction then closes the
    // listener, so a connect to that port is refused.
    return server.serverPort();
}

TEST(ParkingConnectFailures, RefusedServerFailsForEachDriver)
{
    const quint16 port = ClosedPort();
    for (const QString& text :
         {QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;Password=x").arg(port),
          QStringLiteral("Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=%1;Database=x;Uid=x;Pwd=x").arg(port)}) {
        TADOConnection conn;
        conn.SetConnectionString(text);
        ExpectConnectFails(conn);
    }
}

// A server that accepts the connection and never answers, as a hung SQL
// Server does: the login time-out ends the attempt.
TEST(ParkingConnectFailures, SilentSqlServerEndsAtTheLoginTimeout)
{
    QTcpServer silent; // the kernel accepts; nothing ever reads or answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TADOConnection conn;
    conn.SetConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=qelvo_Auto;User ID=sa;Password=x")
            .arg(silent.serverPort()));
    EXPECT_THROW(conn.SetConnected(true), EDatabaseError);
    EXPECT_FALSE(conn.Connected());
}

TEST(ParkingConnectFailures, BuiltInStringFailsWithoutAServerHere)
{
    TADOConnection conn;
    EXPECT_EQ(conn.ConnectionString(), QString::fromLatin1(TADOConnection::kBuiltInConnectionString));
    ExpectConnectFails(conn);
}

TEST(ParkingConnectFailures, EmptyOrUnknownStringsFail)
{
    for (const QString& text : {QString(), QStringLiteral("RegInfo"), QStringLiteral("DSN=no_such_source"),
                                QStringLiteral("Driver=No Such Driver;Database=x")}) {
        TADOConnection conn;
        conn.SetConnectionString(text);
        ExpectConnectFails(conn);
    }
}

TEST(ParkingConnectFailures, SqliteFileThatCannotBeOpenedFailsUntilItCan)
{
    QTemporaryDir dir;
    // SQLite creates a missing file but not a missing folder, so opening fails until the folder is
    // made below.
    const QString folder = dir.filePath(QStringLiteral("later"));
    TADOConnection conn;
    conn.SetConnectionString(QStringLiteral("Driver=SQLite3;Database=%1/carpark.db").arg(folder));
    TADOQuery query(conn);
    EXPECT_THROW(CountVehiclesInside(query), EDatabaseError);
    EXPECT_FALSE(conn.Connected());

    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(ExecOn(QStringLiteral("Driver=SQLite3;Database=%1/carpark.db").arg(folder), CarParkTables(4, 2))
                    .isEmpty());
    // The same connection and query objects recover without SetConnected: the count itself opens
    // the connection. CarParkTables(4, 2) leaves 4 vehicles inside.
    EXPECT_EQ(CountVehiclesInside(query), 4);
    EXPECT_TRUE(conn.Connected());
}

TEST(ParkingConnectFailures, WrongPasswordFailsAndIsNeitherRaisedNorLogged)
{
    const QString server = PostgresSchema::ServerConnectionString();
    if (server.isEmpty())
        GTEST_SKIP() << kNoPostgres;
    const QString password = QStringLiteral("Wr0ng-pa55word-41");
    LogCapture log;
    // The first string reaches a running server, which has to refuse the login; the second is
    // refused at the port, before any login.
    for (const QString& text : {server + QStringLiteral(";Pwd=") + password,
                                QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;Password=%2")
                                    .arg(ClosedPort())
                                    .arg(password)}) {
        TADOConnection conn;
        conn.SetConnectionString(text);
        try {
            conn.SetConnected(true);
            ADD_FAILURE() << "connected with a wrong password";
        } catch (const EDatabaseError& error) {
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains(password)) << error.what();
        }
        TADOQuery query(conn);
        // The query makes an attempt of its own, so its error text is checked as well.
        try {
            CountVehiclesInside(query);
            ADD_FAILURE() << "counted with a wrong password";
        } catch (const EDatabaseError& error) {
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains(password)) << error.what();
        }
    }
    // Read after both strings have been tried, so it covers all four attempts.
    EXPECT_FALSE(LogCapture::Text().contains(password));
}

} // namespace

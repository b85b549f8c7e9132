/*
 * Creates the databases the parking tests count in and fills them over ODBC. MakeDatabase picks
 * the kind, and TestDatabase::Exec passes statements, such as those of CarParkTables, with the
 * object's own ConnectionString() to ExecOn, which opens and removes a named connection for each
 * call.
 */
#include "tests/parking/test_databases.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <atomic>

namespace {

QString UniqueName(const char* prefix)
{
    static std::atomic<int> next{0};
    // The process id keeps test programs on one server apart, the counter the names within one:
    // park_4711_0, then park_4711_1.
    return QStringLiteral("%1_%2_%3").arg(QLatin1String(prefix)).arg(QCoreApplication::applicationPid()).arg(next++);
}

// Rows i = 1..count of TC_Inoutls, ids from firstId on; Out_time set or NULL.
QString Rows(int firstId, int count, bool left)
{
    // Ids run from firstId + 1 to firstId + count. The recursion yields i = 1 before it tests
    // count, so a count of 0 would still insert one row; CarParkTables leaves the call out then.
    return QStringLiteral(
               "INSERT INTO TC_Inoutls (Inout_id, Car_no, In_time, Out_time) "
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
               "SELECT %1 + i, 'TEST' || i, CURRENT_TIMESTAMP, %3 FROM n")
        .arg(firstId)
        .arg(count)
        .arg(left ? QStringLiteral("CURRENT_TIMESTAMP") : QStringLiteral("NULL"));
}

} // namespace

QString ExecOn(const QString& odbcConnectionString, const QStringList& statements)
{
    const QString name = UniqueName("exec");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(odbcConnectionString);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            for (const QString& statement : statements) {
                if (!query.exec(statement)) {
                    error = query.lastError().text();
                    break;
                }
            }
        }
        db.close();
    }
    // Qt wants the handle and the query gone before this, hence the block above.
    QSqlDatabase::removeDatabase(name);
    return error;
}

QStringList CarParkTables(int inside, int left)
{
    QStringList statements{
        QStringLiteral("CREATE TABLE TC_Inoutls (Inout_id INTEGER PRIMARY KEY, Car_no VARCHAR(16), "
                       "In_time TIMESTAMP, Out_time TIMESTAMP NULL)"),
        QStringLiteral("CREATE TABLE TC_RunSET (CWZS INTEGER)"),
        QStringLiteral("INSERT INTO TC_RunSET (CWZS) VALUES (1500)"),
    };
    if (left > 0)
        statements << Rows(0, left, true);
    // Numbered on from the vehicles that left, so the primary key stays unique:
    // CarParkTables(1410, 3) gives them 1 to 3 and these 4 to 1413.
    if (inside > 0)
        statements << Rows(left, inside, false);
    return statements;
}

void TestDatabase::Exec(const QStringList& statements) const
{
    const QString error = ExecOn(ConnectionString(), statements);
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
}

SqliteDatabase::SqliteDatabase() = default;

QString SqliteDatabase::ConnectionString() const
{
    return QStringLiteral("Driver=SQLite3;Database=") + Path();
}

QString SqliteDatabase::Path() const
{
    return dir_.filePath(QStringLiteral("carpark.db"));
}

QString PostgresSchema::ServerConnectionString()
{
    return qEnvironmentVariable("TCPCOM_TEST_PG");
}

PostgresSchema::PostgresSchema() : schema_(UniqueName("park"))
{
    // This connection already names the schema in its search path; PostgreSQL accepts one that
    // does not exist yet.
    Exec({QStringLiteral("CREATE SCHEMA ") + schema_});
}

PostgresSchema::~PostgresSchema()
{
    ExecOn(ServerConnectionString(), {QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_)});
}

QString PostgresSchema::ConnectionString() const
{
    return ServerConnectionString() + QStringLiteral(";ConnSettings=SET search_path TO ") + schema_;
}

std::unique_ptr<TestDatabase> MakeDatabase(DatabaseKind kind)
{
    if (kind == DatabaseKind::Sqlite)
        return std::make_unique<SqliteDatabase>();
    if (PostgresSchema::ServerConnectionString().isEmpty())
        return nullptr;
    return std::make_unique<PostgresSchema>();
}

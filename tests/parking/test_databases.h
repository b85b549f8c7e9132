#pragma once
// Real databases for the parking tests: a SQLite file in a temporary folder
// through the SQLite ODBC driver, and a schema of its own on the PostgreSQL
// server named by TCPCOM_TEST_PG (scripts/pg_start) through the PostgreSQL
// ODBC driver.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Runs the statements on a connection of their own, closed again at the end.
// Returns the first error's text, empty when all ran.
QString ExecOn(const QString& odbcConnectionString, const QStringList& statements);

// The car park's tables: TC_Inoutls with `inside` vehicles without Out_time
// and `left` with one, and TC_RunSET with CWZS 1500.
QStringList CarParkTables(int inside, int left);

// One database a test owns for its whole life.
class TestDatabase {
public:
    virtual ~TestDatabase() = default;
    virtual QString ConnectionString() const = 0;
    // Runs statements on it; the test fails when one of them fails.
    void Exec(const QStringList& statements) const;
};

class SqliteDatabase : public TestDatabase {
public:
    SqliteDatabase();
    QString ConnectionString() const override;
    QString Path() const;

private:
    QTemporaryDir dir_;
};

// A schema created for the test and dropped after it, made the search path of
// every connection through the connection string.
class PostgresSchema : public TestDatabase {
public:
    // The server's connection string from TCPCOM_TEST_PG; empty when unset.
    static QString ServerConnectionString();
    PostgresSchema();
    ~PostgresSchema() override;
    QString ConnectionString() const override;

private:
    QString schema_;
};

enum class DatabaseKind { Sqlite, Postgres };

inline const char* KindName(DatabaseKind kind) { return kind == DatabaseKind::Sqlite ? "Sqlite" : "Postgres"; }
inline void PrintTo(DatabaseKind kind, std::ostream* os) { *os << KindName(kind); }

// The database of that kind, or nothing (PostgreSQL without TCPCOM_TEST_PG).
std::unique_ptr<TestDatabase> MakeDatabase(DatabaseKind kind);

inline constexpr const char* kNoPostgres =
    "TCPCOM_TEST_PG is not set: start a server with scripts/pg_start DIR PORT and export its output";

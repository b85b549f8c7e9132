#pragma once
// The window's database components: the connection to the car park database
// and the query that runs over it, both on QtSql's ODBC driver.
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include <optional>
#include <stdexcept>

// A failure of the database layer. Its text comes from the driver; it never
// holds the connection string, which may hold a password.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The connection. It keeps its connection string as given (OLE DB or ODBC
// form) and hands the driver manager the form that OdbcConnectionString gives.
// Connecting gives up after a login time-out of a few seconds, and every
// statement after a query time-out.
class TADOConnection {
public:
    // SQL Server on this machine, database qelvo_Auto, Windows authentication.
    static constexpr const char* kBuiltInConnectionString =
        "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
        "Initial Catalog=qelvo_Auto;Data Source=.;";

    TADOConnection();
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    QString ConnectionString() const;
    void SetConnectionString(const QString& connectionString);

    bool Connected() const;
    // true connects with the current connection string (nothing when already
    // connected) and raises EDatabaseError when that fails; false disconnects.
    void SetConnected(bool connected);

    // Whether the link to the server is gone, after a statement failed: the
    // driver's word, or yes when the driver cannot tell.
    bool LinkLost() const;

    // The open database, for the queries over this connection.
    QSqlDatabase Database() const;

private:
    QString connectionName_;
    QString connectionString_;
};

// A query over a connection: one statement at a time, opened on its first row.
// Opening reads that row and finishes the statement at once, so that between
// runs no statement holds a lock on the database.
class TADOQuery {
public:
    explicit TADOQuery(TADOConnection& connection);

    // Nothing happens when it is closed already.
    void Close();
    // Replaces the statement; the query must be closed.
    void SetSQL(const QString& statement);
    // Runs the statement, connecting first when the connection is not
    // connected; raises EDatabaseError when either fails.
    void Open();
    bool Active() const;
    // The named column (any letter case) of the current row as an integer;
    // raises EDatabaseError when the query is closed, has no row, has no such
    // column or the value is no integer.
    qint64 FieldAsInteger(const QString& name) const;

private:
    TADOConnection& connection_;
    QString statement_;
    bool active_ = false;
    std::optional<QSqlRecord> row_;
};

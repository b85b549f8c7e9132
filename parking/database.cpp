#include "parking/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>

#include <sql.h>
#include <sqlext.h>

#include <atomic>

#include "parking/connection_string.h"

namespace {

QString NewConnectionName()
{
    static std::atomic<int> next{0};
    return QStringLiteral("tcpcom-database-%1").arg(next++);
}

// The driver manager's handle of the open connection, or null.
SQLHANDLE ConnectionHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return nullptr;
    return *static_cast<const SQLHANDLE*>(handle.data());
}

// Gives up on a statement that has not finished after the time-out: a lock
// held by another session or a server that stopped answering then fails the
// statement instead of holding the count up without end. Set on the
// connection, it is the time-out of every statement made over it.
void SetQueryTimeout(const QSqlDatabase& db, int seconds)
{
    if (const SQLHANDLE connection = ConnectionHandle(db))
        // ODBC takes an integer attribute's value in its pointer argument.
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the cast is ODBC's calling convention, not an address.
        SQLSetConnectAttr(connection, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(seconds)), 0);
}

} // namespace

TADOConnection::TADOConnection()
    : connectionName_(NewConnectionName()), connectionString_(QString::fromLatin1(kBuiltInConnectionString))
{
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName_);
}

TADOConnection::~TADOConnection()
{
    QSqlDatabase::database(connectionName_, false).close();
    QSqlDatabase::removeDatabase(connectionName_);
}

QString TADOConnection::ConnectionString() const
{
    return connectionString_;
}

void TADOConnection::SetConnectionString(const QString& connectionString)
{
    connectionString_ = connectionString;
}

bool TADOConnection::Connected() const
{
    return QSqlDatabase::database(connectionName_, false).isOpen();
}

void TADOConnection::SetConnected(bool connected)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!connected) {
        db.close();
        return;
    }
    if (db.isOpen())
        return;
    db.setDatabaseName(QodbcDatabaseName(OdbcConnectionString(connectionString_)));
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(kLoginTimeoutSeconds));
    if (!db.open())
        throw EDatabaseError(db.lastError().text().toStdString());
    SetQueryTimeout(db, kQueryTimeoutSeconds);
}

bool TADOConnection::LinkLost() const
{
    const QSqlDatabase db = Database();
    const SQLHANDLE connection = db.isOpen() ? ConnectionHandle(db) : nullptr;
    SQLUINTEGER dead = SQL_CD_TRUE;
    if (!connection || !SQL_SUCCEEDED(SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        return true;
    return dead == SQL_CD_TRUE;
}

QSqlDatabase TADOConnection::Database() const
{
    return QSqlDatabase::database(connectionName_, false);
}

TADOQuery::TADOQuery(TADOConnection& connection) : connection_(connection) {}

void TADOQuery::Close()
{
    active_ = false;
    row_.reset();
}

void TADOQuery::SetSQL(const QString& statement)
{
    if (active_)
        throw EDatabaseError("Operation not allowed on an open query");
    statement_ = statement;
}

void TADOQuery::Open()
{
    if (active_)
        return;
    connection_.SetConnected(true);
    QSqlQuery query(connection_.Database());
    query.setForwardOnly(true);
    if (!query.exec(statement_))
        throw EDatabaseError(query.lastError().text().toStdString());
    if (query.next())
        row_ = query.record();
    // Finish the statement now: an open one keeps writers out of some
    // databases (SQLite), and the car park's own software writes all day.
    query.finish();
    active_ = true;
}

bool TADOQuery::Active() const
{
    return active_;
}

qint64 TADOQuery::FieldAsInteger(const QString& name) const
{
    if (!active_)
        throw EDatabaseError("Operation not allowed on a closed query");
    if (!row_)
        throw EDatabaseError("The query has no current row");
    const int index = row_->indexOf(name);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name).toStdString());
    const QVariant value = row_->value(index);
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (value.isNull() || !ok)
        throw EDatabaseError(QStringLiteral("Field '%1' holds no integer").arg(name).toStdString());
    return number;
}

#pragma once
#include <QString>

// Connecting gives up after this long when the server does not answer, and so
// does a statement.
inline constexpr int kLoginTimeoutSeconds = 5;
inline constexpr int kQueryTimeoutSeconds = 5;

// The connection string handed to the ODBC driver manager for the connection
// string that the window keeps. A string in the OLE DB form of SQL Server
// (Provider=SQLOLEDB..., SQLNCLI..., MSOLEDBSQL...) becomes a FreeTDS string:
// the data source gives Server (".", "(local)" and "localhost" mean 127.0.0.1,
// a "tcp:" prefix is dropped, host\instance is kept, host,port is split into
// Server and Port), the initial catalog gives Database, the user and password
// give UID and PWD, integrated security gives Trusted_Connection=Yes, and
// TDS_Version=7.4 is always added (FreeTDS honours a login time-out only with
// an explicit version), with FreeTDS's statement time-out (Timeout: the ODBC
// layer's own statements while it connects have no other). An ODBC string is returned as it is, except that the
// drivers' own login time-outs are added where the string leaves them out: an
// explicit TDS_Version and Timeout for FreeTDS, connect_timeout in pqopt for
// PostgreSQL, and a lock Timeout (milliseconds) for SQLite. When the string ends in a value whose brace it leaves open, the
// brace is closed before them, so that they do not become part of that value.
// Any other string is returned as it is.
QString OdbcConnectionString(const QString& connectionString);

// What a connection string reaches, for a log line: the driver (or the data
// source's name), the server, its port and the database, as the driver manager
// is given them, for example "driver FreeTDS, server 10.0.0.5, database
// qelvo_Auto". Never the user or the password.
QString ConnectionTarget(const QString& connectionString);

// The database name to give QtSql's ODBC driver for an ODBC connection string.
// That driver hands its database name to the driver manager as it is only when
// the name holds "DRIVER=" or "SERVER="; any other name it takes as a data
// source name and puts "DSN=" before it. So a string that names a data source
// (DSN=...) is given with that name first and without its "DSN=" key.
QString QodbcDatabaseName(const QString& odbcConnectionString);

#pragma once
// A PostgreSQL server of one test's own (scripts/pg_start in a temporary
// folder, on 127.0.0.1 and a free port), for tests that stop or restart the
// server and so must not share the suite's server.
#include <QString>
#include <QTemporaryDir>

class PrivatePostgres {
public:
    PrivatePostgres(); // starts it; Started() tells whether that worked
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    bool Started() const { return !connectionString_.isEmpty(); }
    // The ODBC string of its test database; the password stays in a file.
    QString ConnectionString() const { return connectionString_; }
    // Stops the server (fast shutdown: sessions are cut) and starts it again
    // on the same port; returns whether it is up again.
    bool Restart();

private:
    bool Start();
    bool Stop();

    QTemporaryDir dir_;
    quint16 port_ = 0;
    QString connectionString_;
};

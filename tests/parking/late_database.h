#pragma once
// A database that is not there yet when the program starts and comes up
// while it runs: on SQLite a file in a folder that does not exist yet (the
// connection fails), on the PostgreSQL server a schema without tables (the
// query fails). Its connection string holds a password, so that a test can
// check that it never shows.
#include <QString>

#include <memory>

#include "tests/parking/test_databases.h"

class LateDatabase {
public:
    virtual ~LateDatabase() = default;
    virtual QString ConnectionString() const = 0;
    virtual QString Password() const = 0;
    // Brings it up with the car park's tables and `inside` vehicles without Out_time.
    virtual void ComeUp(int inside) = 0;
};

// One of that kind, or nothing (PostgreSQL without TCPCOM_TEST_PG).
std::unique_ptr<LateDatabase> MakeLateDatabase(DatabaseKind kind);

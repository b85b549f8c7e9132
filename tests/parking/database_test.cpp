#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "parking/car_park_queries.h"
#include "parking/database.h"
#include "tests/common/saved_variable.h"
#include "tests/parking/test_databases.h"

namespace {

// The same behaviour on each real database the car park may use.
class ParkingDatabase : public testing::TestWithParam<DatabaseKind> {
protected:
    void SetUp() override
    {
        db_ = MakeDatabase(GetParam());
        if (!db_)
            GTEST_SKIP() << kNoPostgres;
        conn_.SetConnectionString(db_->ConnectionString());
    }

    std::unique_ptr<TestDatabase> db_;
    TADOConnection conn_;
    TADOQuery query_{conn_};
};

TEST_P(ParkingDatabase, CountsTheVehiclesWithoutOutTime)
{
    db_->Exec(CarParkTables(1410, 257));
    EXPECT_FALSE(conn_.Connected());
    EXPECT_EQ(CountVehiclesInside(query_), 1410); // connects on the way
    EXPECT_TRUE(conn_.Connected());
    EXPECT_EQ(ReadSpaceSetting(query_), 1500);

    db_->Exec({QStringLiteral("UPDATE TC_Inoutls SET Out_time = CURRENT_TIMESTAMP WHERE Inout_id > 1400")});
    EXPECT_EQ(CountVehiclesInside(query_), 1410 - 267);
    db_->Exec({QStringLiteral("UPDATE TC_Inoutls SET Out_time = CURRENT_TIMESTAMP")});
    EXPECT_EQ(CountVehiclesInside(query_), 0);
}

TEST_P(ParkingDatabase, MissingTableOrColumnFailsAndTheNextRunWorks)
{
    EXPECT_THROW(CountVehiclesInside(query_), EDatabaseError); // no table at all
    EXPECT_THROW(ReadSpaceSetting(query_), EDatabaseError);
    EXPECT_TRUE(conn_.Connected());

    db_->Exec({QStringLiteral("CREATE TABLE TC_Inoutls (Inout_id INTEGER, Car_no VARCHAR(16))"),
               QStringLiteral("INSERT INTO TC_Inoutls VALUES (1, 'A')"),
               QStringLiteral("CREATE TABLE TC_RunSET (Other INTEGER)"),
               QStringLiteral("INSERT INTO TC_RunSET VALUES (7)")});
    EXPECT_THROW(CountVehiclesInside(query_), EDatabaseError); // no Out_time
    EXPECT_THROW(ReadSpaceSetting(query_), EDatabaseError);     // no CWZS
    EXPECT_FALSE(query_.Active());

    db_->Exec({QStringLiteral("DROP TABLE TC_Inoutls"), QStringLiteral("DROP TABLE TC_RunSET")});
    db_->Exec(CarParkTables(3, 1));
    EXPECT_EQ(CountVehiclesInside(query_), 3);
}

TEST_P(ParkingDatabase, QueryReadsOneRowByNameInAnyCase)
{
    db_->Exec(CarParkTables(2, 0));
    query_.SetSQL(QStringLiteral("SELECT COUNT(*) AS dd, 'x' AS Word FROM TC_Inoutls"));
    query_.Open();
    EXPECT_EQ(query_.FieldAsInteger(QStringLiteral("DD")), 2);
    EXPECT_THROW(query_.FieldAsInteger(QStringLiteral("word")), EDatabaseError); // not a number
    EXPECT_THROW(query_.FieldAsInteger(QStringLiteral("missing")), EDatabaseError);
    EXPECT_THROW(query_.SetSQL(QStringLiteral("SELECT 1")), EDatabaseError);   // still open

    query_.Close();
    query_.Close();
    EXPECT_THROW(query_.FieldAsInteger(QStringLiteral("dd")), EDatabaseError);
    query_.SetSQL(QStringLiteral("SELECT Out_time AS dd FROM TC_Inoutls WHERE Inout_id < 0"));
    query_.Open();
    EXPECT_THROW(query_.FieldAsInteger(QStringLiteral("dd")), EDatabaseError); // no row
}

INSTANTIATE_TEST_SUITE_P(Kinds, ParkingDatabase, testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& test) { return KindName(test.param); });

// The car park's software writes to the table all day: between runs no
// statement may keep a writer out. SQLite's command-line tool does not wait
// for a lock, so a lock left behind fails its insert at once. StepAPI=1 makes
// the driver step statements as they are fetched (by default it reads whole
// results at once), so a statement left open keeps its read lock.
TEST(ParkingDatabaseSqlite, NoLockIsHeldBetweenRuns)
{
    SqliteDatabase db;
    db.Exec(CarParkTables(5, 5));
    TADOConnection conn;
    conn.SetConnectionString(db.ConnectionString() + QStringLiteral(";StepAPI=1"));
    TADOQuery query(conn);
    ASSERT_EQ(CountVehiclesInside(query), 5);
    ASSERT_EQ(ReadSpaceSetting(query), 1500);
    ASSERT_EQ(CountVehiclesInside(query), 5);

    QProcess writer;
    writer.start(QStringLiteral("sqlite3"),
                 {db.Path(), QStringLiteral("INSERT INTO TC_Inoutls (Inout_id, Car_no) VALUES (100, 'NEW')")});
    ASSERT_TRUE(writer.waitForFinished(30000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(CountVehiclesInside(query), 6);
}

// A data source of the driver manager's ini file, named with DSN=.
TEST(ParkingDatabaseSqlite, ConnectsThroughADataSourceName)
{
    // The driver reads the data source through unixODBC's ini library, which
    // keeps what it read for the life of the library. Kept loaded, that memory
    // stays referenced; unloaded with the driver, LeakSanitizer would count it
    // as lost.
    ASSERT_NE(dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE), nullptr);
    SqliteDatabase db;
    db.Exec(CarParkTables(12, 3));
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("odbc.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ParkTest]\nDriver=SQLite3\nDatabase=" + db.Path().toUtf8() + "\n");
    ini.close();
    const SavedVariable savedIni("ODBCINI");
    qputenv("ODBCINI", ini.fileName().toUtf8());
    for (const QString& text : {QStringLiteral("DSN=ParkTest"), QStringLiteral("Timeout=1000;DSN=ParkTest")}) {
        TADOConnection conn;
        conn.SetConnectionString(text);
        TADOQuery query(conn);
        EXPECT_EQ(CountVehiclesInside(query), 12) << text.toStdString();
    }
}

TEST(ParkingDatabaseSqlite, AMissingFileIsCreatedEmptyAndHasNoTable)
{
    SqliteDatabase db;
    TADOConnection conn;
    conn.SetConnectionString(db.ConnectionString());
    TADOQuery query(conn);
    EXPECT_THROW(CountVehiclesInside(query), EDatabaseError);
    EXPECT_TRUE(conn.Connected());
}

} // namespace

// The count of vehicles inside on a car park table of 1,000,000 visits, of
// which 1,200 are still inside, on SQLite through its ODBC driver: without an
// index (a full scan) and with an index on Out_time. Each run is the window's
// count step: close, set the statement, open, read dd.
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "parking/car_park_queries.h"
#include "parking/database.h"

namespace {

constexpr int kVisits = 1000000;
constexpr int kInside = 1200;

bool MakeDatabase(const QString& path, bool indexed)
{
    QString sql = QStringLiteral(
                      "CREATE TABLE TC_Inoutls (Inout_id INTEGER PRIMARY KEY, Car_no TEXT, In_time TEXT,"
                      " Out_time TEXT NULL);"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                      " INSERT INTO TC_Inoutls SELECT i, printf('B%05d', i % 100000),"
                      " datetime('2026-01-01', printf('+%d minutes', i / 2)),"
                      " CASE WHEN i % %2 = 0 THEN NULL ELSE datetime('2026-01-01', printf('+%d minutes', i / 2 + 90))"
                      " END FROM n;")
                      .arg(kVisits)
                      .arg(kVisits / kInside);
    if (indexed)
        sql += QStringLiteral("CREATE INDEX IX_TC_Inoutls_Out_time ON TC_Inoutls (Out_time);");
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, sql});
    return sqlite.waitForFinished(300000) && sqlite.exitCode() == 0;
}

void BM_CountVehiclesInside(benchmark::State& state)
{
    const bool indexed = state.range(0) != 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("carpark.db"));
    if (!MakeDatabase(path, indexed)) {
        state.SkipWithError("sqlite3 could not build the database");
        return;
    }
    TADOConnection conn;
    conn.SetConnectionString(QStringLiteral("Driver=SQLite3;Database=") + path);
    TADOQuery query(conn);
    qint64 inside = 0;
    for (auto _ : state)
        inside = CountVehiclesInside(query);
    state.counters["inside"] = double(inside);
    state.SetLabel(indexed ? "index on Out_time" : "no index");
}
BENCHMARK(BM_CountVehiclesInside)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

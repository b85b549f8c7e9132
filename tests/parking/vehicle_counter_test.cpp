// The count on its own connection against real SQLite files: a lock that
// another program holds, and a settings table that fails to give its figure.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include "parking/vehicle_counter.h"
#include "tests/parking/test_databases.h"

namespace {

// Another program that holds the database locked, as the car park's own
// software may: the sqlite3 shell in an exclusive transaction.
class SqliteLockHolder {
public:
    explicit SqliteLockHolder(const QString& path)
    {
        shell_.start(QStringLiteral("sqlite3"), {path});
        shell_.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
        while (!shell_.canReadLine() && shell_.waitForReadyRead(10000)) {
        }
        held_ = shell_.readLine() == "held\n";
    }
    ~SqliteLockHolder() { Release(); }

    bool Held() const { return held_; }
    void Release()
    {
        if (shell_.state() == QProcess::NotRunning)
            return;
        shell_.write("COMMIT;\n");
        shell_.closeWriteChannel();
        shell_.waitForFinished(10000);
    }

private:
    QProcess shell_;
    bool held_ = false;
};

TEST(ParkingVehicleCounter, ALockHeldByAnotherProgramFailsTheCountInTimeAndTheNextCountsAgain)
{
    SqliteDatabase db;
    db.Exec(CarParkTables(1410, 3));
    VehicleCounter counter;
    const VehicleCount first = counter.Count(db.ConnectionString());
    ASSERT_EQ(first.inside, 1410); // connected
    EXPECT_FALSE(first.reconnected); // the first connection is no reconnection

    SqliteLockHolder lock(db.Path());
    ASSERT_TRUE(lock.Held());
    QElapsedTimer took;
    took.start();
    const VehicleCount locked = counter.Count(db.ConnectionString());
    // The lock stays for far longer: the count gave up by itself.
    EXPECT_LT(took.elapsed(), 7000);
    EXPECT_FALSE(locked.inside.has_value());
    EXPECT_TRUE(locked.error.contains(QStringLiteral("locked"))) << locked.error.toStdString();

    lock.Release();
    // The failure dropped the connection: the count opens it anew, which the
    // metrics count as a reconnection; the count after it keeps it.
    const VehicleCount again = counter.Count(db.ConnectionString());
    EXPECT_EQ(again.inside, 1410);
    EXPECT_TRUE(again.reconnected);
    EXPECT_FALSE(counter.Count(db.ConnectionString()).reconnected);
}

// How often the database file has been opened since the watch began: each
// connection opens it once. Read after each open: the kernel reports opens
// that follow one not yet read as that one.
class OpenCount {
public:
    explicit OpenCount(const QString& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenCount() { ::close(fd_); }
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;

    int Opens()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                opens_ += (event->mask & IN_OPEN) != 0;
                at += sizeof(inotify_event) + event->len;
            }
        return opens_;
    }

private:
    int fd_;
    int opens_ = 0;
};

// The settings table's figure is not used, and its failure is ignored: the
// count goes on over the same connection, cycle after cycle.
TEST(ParkingVehicleCounter, ASettingsTableThatFailsKeepsTheConnection)
{
    const struct {
        const char* name;
        QStringList settingsTable;
    } cases[] = {
        {"no table", {QStringLiteral("DROP TABLE TC_RunSET")}},
        {"no column", {QStringLiteral("DROP TABLE TC_RunSET"), QStringLiteral("CREATE TABLE TC_RunSET (Other INT)"),
                       QStringLiteral("INSERT INTO TC_RunSET VALUES (1500)")}},
        {"no row", {QStringLiteral("DELETE FROM TC_RunSET")}},
        {"NULL", {QStringLiteral("UPDATE TC_RunSET SET CWZS = NULL")}},
        {"text", {QStringLiteral("UPDATE TC_RunSET SET CWZS = 'fifteen hundred'")}},
    };
    for (const auto& c : cases) {
        SqliteDatabase db;
        db.Exec(CarParkTables(1410, 3));
        db.Exec(c.settingsTable);
        VehicleCounter counter;
        OpenCount opened(db.Path());
        for (int cycle = 0; cycle < 3; ++cycle) {
            EXPECT_EQ(counter.Count(db.ConnectionString()).inside, 1410) << c.name;
            opened.Opens(); // the kernel joins an open to one not yet read
        }
        EXPECT_EQ(opened.Opens(), 1) << c.name;
    }
}

} // namespace

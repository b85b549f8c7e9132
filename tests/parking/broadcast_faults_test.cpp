// The broadcast through a real day's faults: a database server that restarts,
// and a table that another session keeps locked.
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <iostream>

#include "parking/database.h"
#include "parking/space_broadcast.h"
#include "tests/parking/parking_window.h"
#include "tests/parking/private_postgres.h"
#include "tests/parking/table_lock.h"

namespace {

const QString kCountFailed = QStringLiteral("车位统计失败，未发送。");
// Ten of the 1410 vehicles inside leave: 1400 stay.
const QString kTenLeave = QStringLiteral("UPDATE TC_Inoutls SET Out_time = CURRENT_TIMESTAMP WHERE Inout_id > 1403");

// The longest time the event loop went without turning while it lives.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, since_.restart());
        });
        since_.start();
        timer_.start();
    }
    qint64 LongestMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

using ParkingBroadcastFaults = ParkingWindowTest;

TEST_F(ParkingBroadcastFaults, RestartedPostgresIsCountedAgainAtTheFirstRunAfter)
{
    if (PostgresSchema::ServerConnectionString().isEmpty())
        GTEST_SKIP() << kNoPostgres;
    PrivatePostgres server;
    ASSERT_TRUE(server.Started());
    ASSERT_EQ(ExecOn(server.ConnectionString(), CarParkTables(1410, 3)), QString());
    form_.Conn->SetConnectionString(server.ConnectionString());
    StartServer();
    ConnectDisplays(1);
    SendAndWait(form_);
    EXPECT_EQ(displays_[0]->Read(10), "/P0220090>");

    ASSERT_TRUE(server.Restart()); // every session is cut
    ASSERT_EQ(ExecOn(server.ConnectionString(), {kTenLeave}), QString());
    SendAndWait(form_);
    EXPECT_NE(form_.StatusBar1->PanelText(0), kCountFailed);
    EXPECT_EQ(form_.DBNumberEditEh3->Value(), 100);
    EXPECT_EQ(StopAndCollect(), std::vector<QByteArray>{"/P0220100>"});
}

// A lock held for longer than the query time-out: the run fails as a failed
// count (status text, fields kept, nothing sent) while the window goes on
// serving displays, a click during the run brings one more run after it,
// and once the lock is gone the count is sent again.
TEST_F(ParkingBroadcastFaults, LockedTableFailsTheRunWhileTheWindowServesOn)
{
    const std::unique_ptr<TestDatabase> db = MakeDatabase(DatabaseKind::Postgres);
    if (!db)
        GTEST_SKIP() << kNoPostgres;
    db->Exec(CarParkTables(1410, 3));
    form_.Conn->SetConnectionString(db->ConnectionString());
    StartServer();
    ConnectDisplays(1);
    SendAndWait(form_);
    EXPECT_EQ(displays_[0]->Read(10), "/P0220090>");
    db->Exec({kTenLeave});

    TableLock lock(db->ConnectionString(), QStringLiteral("TC_Inoutls"));
    ASSERT_TRUE(lock.Held());
    const StallMeter meter;
    form_.Button7->click();
    form_.Button7->click(); // both during the run: one more run after it
    form_.Button7->click();
    ConnectDisplays(1); // accepted while the count waits for the lock
    EXPECT_TRUE(form_.Broadcast->Busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_.StatusBar1->PanelText(0) == kCountFailed; }, 20000));
    EXPECT_EQ(form_.DBNumberEditEh2->Value(), 1410);
    EXPECT_EQ(form_.DBNumberEditEh3->Value(), 90);

    lock.Release(); // the run after the failed one counts
    WaitForRuns(form_);
    std::cout << "longest stall of the event loop while the table was locked: " << meter.LongestMs() << " ms\n";
    RecordProperty("longest_stall_ms", int(meter.LongestMs()));
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QString()); // the failure note was the last text
    EXPECT_EQ(form_.DBNumberEditEh3->Value(), 100);
    EXPECT_EQ(StopAndCollect(), (std::vector<QByteArray>{"/P0220100>", "/P0220100>"}));
}

} // namespace
